/*
 * A gtest fixture that swaps global state for the length of one test and builds lights, textures
 * and cubemaps on demand. SetUp runs the camera fixture first, then saves the light services,
 * colour space and quality manager before putting its own in place; TearDown puts them back and
 * destroys what was made, ending with the camera fixture. The static readers look up a built-in
 * shader parameter by name and return the value the current device holds, so a test can check what
 * the code under test set.
 */
#pragma once
// Lights on game objects over the device without pixels, with the built-in
// textures made, a quality level of the tests' own in the manager slot
// (shadows off unless a test sets them) and the light services restored
// after each test.
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

class LightTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        BuiltinTextures::Create();
        m_SavedServices = GetLightSceneServices();
        m_SavedColorSpace = GetCurrentColorSpace();
        SetCurrentColorSpace(kGammaColorSpace);
        m_SavedQuality = GetManagerSlotOrNull(kQualitySettings);
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(CLASS_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
        // Level 0 is made current here and is the one Quality() returns, so a test's edits land on
        // the level in use.
        m_Quality->m_QualitySettings = QualitySettings::DefaultLevels();
        m_Quality->m_CurrentQuality = 0;
        SetManagerSlot(kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        GetLightSceneServices() = m_SavedServices;
        SetCurrentColorSpace(m_SavedColorSpace);
        // The slot gets its former manager back before m_Quality is destroyed, so it never points
        // at a dead object.
        SetManagerSlot(kQualitySettings, m_SavedQuality);
        DestroyObjectNow(m_Quality);
        for (Object* o : m_Assets)
            DestroyObjectChecked(o, false);
        CameraTest::TearDown();
    }

    Light* MakeLight(const char* name, int type, const Vector3f& position = Vector3f(0, 0, 0),
                     const Quaternionf& rotation = Quaternionf::identity(), bool active = true)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        // Deactivation comes before the Light is added, so the component joins an object that is
        // already inactive.
        if (!active)
            go->SetActiveFromScript(false);
        Transform* t = go->QueryComponent<Transform>();
        t->SetLocalPosition(position);
        t->SetLocalRotation(rotation);
        Light* light = static_cast<Light*>(AddComponentByName(*go, "Light", nullptr));
        light->SetType(type);
        return light;
    }

    Texture2D* MakeTexture(int width, int height)
    {
        Texture2D* t = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_TRUE(t->AllocateImage(width, height, kTexFormatRGBA32, 0, 1));
        m_Assets.push_back(t);
        return t;
    }

    Cubemap* MakeCube()
    {
        Cubemap* c = CreateCubemapObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        EXPECT_TRUE(c->AllocateImage(8, 8, kTexFormatRGBA32, 0, 6));
        m_Assets.push_back(c);
        return c;
    }

    static Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
        return CurrentGfxDevice().GetBuiltinParams().Vector(index);
    }
    static Matrix4x4f BuiltinMatrix(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(name, index)) << name;
        return CurrentGfxDevice().GetBuiltinParams().Matrix(index);
    }

    // Returns a reference into the vector; replacing or resizing m_QualitySettings would leave it
    // dangling.
    QualitySetting& Quality() { return m_Quality->m_QualitySettings[0]; }

    LightSceneServices m_SavedServices;
    QualitySettings* m_Quality = nullptr;
    // May be null, if the slot was empty before SetUp; TearDown writes that null back.
    Object* m_SavedQuality = nullptr;
    int m_SavedColorSpace = 0;
    // Textures and cubemaps from the Make methods, destroyed in TearDown; tests must not destroy
    // them themselves.
    std::vector<Object*> m_Assets;
};

