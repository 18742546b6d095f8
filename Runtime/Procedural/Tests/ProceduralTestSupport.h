/*
 * Builds the objects that the procedural tests work on and takes them down again in a fixed order.
 * ProceduralTest gives each test a device and a ProceduralObjects, whose builders create an
 * object, record it and wire it up; its destructor cuts the service off before destroying what was
 * recorded.
 */
#pragma once
// Procedural materials built in code over the kit's packages: a recording
// device without pixels, packages, textures, materials and inputs, all
// destroyed after the test; the kit's failures and counts reset.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Kits/ProceduralKit/ProceduralKit.h"
#include "Kits/ProceduralKit/ProceduralKitPackage.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceGenerationService.h"
#include "Runtime/Textures/Tests/RecordingTextureDevice.h"

// Remembers objects by instance ID and not by pointer, so one that was already destroyed during
// the test is not found and is skipped.
class ProceduralObjects
{
public:
    ProceduralObjects()
    {
        EnsureEngineClassesRegistered();
        substanceKitReset();
    }
    ~ProceduralObjects()
    {
        // The tests' services are locals of the test body and are gone by now, so the objects
        // destroyed below must not reach one through the instance pointer.
        SubstanceGenerationService::SetInstance(nullptr);
        // Last made goes first: a material goes before the textures and package made for it. The
        // decrement in the condition keeps the unsigned index from running below zero inside the
        // loop.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectNow(o);
    }

    SubstanceArchive* Package(const SubstancePackageContents& contents)
    {
        const std::vector<uint8_t> bytes = WriteSubstancePackage(contents);
        return Track(SubstanceArchive::Create(bytes.data(), bytes.size()));
    }
    // An output of the package (its package identifier in the UID's high half).
    ProceduralTexture* Texture(uint32_t output, int type = 1, int format = 1, int usageMode = 0)
    {
        ProceduralTexture* texture =
            Track(CreateTextureObject<ProceduralTexture>(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemTexture));
        // The cast comes before the shift because a 32-bit value cannot be shifted by 32. Output
        // 20 gives 0x0000001400000014.
        texture->SetSubstanceTextureUID(uint64_t(output) << 32 | output);
        texture->SetOutputType(type);
        texture->SetFormat(format);
        texture->SetUsageMode(usageMode);
        return texture;
    }
    ProceduralMaterial* Material(SubstanceArchive* package, const std::vector<ProceduralTexture*>& textures,
                                 const std::vector<SubstanceInput>& inputs, const char* name = "bricks")
    {
        ProceduralMaterial* material =
            Track(CreateTextureObject<ProceduralMaterial>(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemShader));
        material->SetName(name);
        material->SetSubstancePackage(package);
        material->SetTextures(textures);
        for (ProceduralTexture* texture : textures)
            texture->SetSubstanceMaterial(material);
        material->GetInputs() = inputs;
        return material;
    }
    // Also takes objects the tested code made, such as clones, and returns its argument so a call
    // can be wrapped around their creation.
    template <class T>
    T* Track(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

private:
    std::vector<int> m_Objects;
};

// A scalar input: its kit identifier, kind and index in the package.
inline SubstanceInput MakeInput(const char* name, uint32_t identifier, int internalType = kSubstanceFloat,
                                uint32_t index = 0)
{
    SubstanceInput input;
    input.name = name;
    input.internalIdentifier = identifier;
    input.internalType = internalType;
    input.internalIndex = index;
    return input;
}

inline SubstanceValue Scalars(float a, float b = 0, float c = 0, float d = 0)
{
    SubstanceValue value;
    value.scalar[0] = a;
    value.scalar[1] = b;
    value.scalar[2] = c;
    value.scalar[3] = d;
    return value;
}

class ProceduralTest : public testing::Test
{
protected:
    // Members are destroyed in reverse, so the device must stay declared before the objects, which
    // are then destroyed while it still exists.
    RecordingTextureDevice m_Device;
    ProceduralObjects m_Objects;
};
