#pragma once
// A material whose textures the procedural-texture kit produces from a
// package and a set of named, typed inputs. Made only as a clone of another
// (material instancing) and never through the class registry; its fields are
// still the saved layout. Generation requests, input changes and packing go
// through the generation service, which may not exist: then input values
// go straight into the material and nothing is generated.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Threads/Mutex.h"

class ProceduralTexture;
struct SubstanceHandle;

// The packed binary shared by the materials packed together.
struct SubstanceLinkedData
{
    uint8_t* data = nullptr;
    size_t size = 0;
    SubstanceHandle* handle = nullptr;
    int count = 0;
    // False when the binary is the one a package caches.
    bool ownsData = true;
};
// Releases the kit handle, the binary when the record owns it, and the record.
void DestroySubstanceLinkedData(SubstanceLinkedData* record);

class ProceduralMaterial : public Rarod::Material
{
    RAROD_DECLARE_CLASS(ProceduralMaterial, Rarod::Material)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kFlagAnimated = 0x4,
        kFlagCloneOutputsPending = 0x8,
        kFlagKeepBakedData = 0x10,
        kFlagFixedSizeAndSeed = 0x20,
        kFlagQueuedWhileRunning = 0x40,
        kFlagClone = 0x80,
        kFlagPackingFailed = 0x800,
    };
    enum LoadingBehavior
    {
        kLoadingGenerateLater = 0,
        kLoadingGenerateOnLoad = 1,
        kLoadingBakeAndKeep = 2,
        kLoadingBakeAndDiscard = 3,
    };

    ProceduralMaterial(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;

    static ProceduralMaterial* CloneForInstance(ProceduralMaterial& source);
    void ResolveReferences(bool onLoadingThread);
    void CloneOutputs();
    void RequestUpdate();
    void ReleaseLinkedData();

    void SetInputValue(const EngineString& name, const SubstanceValue& value);
    void ApplyInputValue(const EngineString& name, const SubstanceValue& value);
    static void ClampInputValue(const SubstanceInput& input, float value[4]);
    void UpdateAnimation(float time);
    // Every live procedural material: textures released and/or restored.
    static void ReloadAll(bool release, bool reupload);
    // Installs ReloadAll behind the textures' reload and mip-skip change, and
    // the clone behind material instancing.
    static void InstallHooks();

    // The input of the name, or null.
    SubstanceInput* FindInput(const EngineString& name);
    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    std::vector<PPtr<ProceduralTexture>>& GetTextureReferences() { return m_Textures; }
    const std::vector<ProceduralTexture*>& GetTextures() const { return m_PingedTextures; }
    void SetTextures(const std::vector<ProceduralTexture*>& textures);
    // A texture being destroyed leaves the resolved list.
    void ForgetTexture(ProceduralTexture* texture);
    SubstanceArchive* GetSubstancePackage() const { return m_SubstancePackage; }
    void SetSubstancePackage(SubstanceArchive* package);
    SubstanceLinkedData* GetLinkedData() const { return m_LinkedData; }
    void SetLinkedData(SubstanceLinkedData* data) { m_LinkedData = data; }
    const EngineString& GetPrototypeName() const { return m_PrototypeName; }
    void SetPrototypeName(const EngineString& name) { m_PrototypeName = name; }
    uint32_t GetSubstanceFlags() const { return m_Flags; }
    void SetSubstanceFlags(uint32_t flags) { m_Flags = flags; }
    void AddSubstanceFlags(uint32_t flags) { m_Flags |= flags; }
    bool IsPackingFailed() const { return (m_Flags & kFlagPackingFailed) != 0; }
    int GetLoadingBehavior() const { return m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior = behavior; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int milliseconds) { m_AnimationUpdateRate = milliseconds; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    int GetRequestStamp() const { return m_RequestStamp; }
    Hash128& GetHash() { return m_Hash; }

    // The mutex every input read and write takes.
    static Mutex& InputMutex();

    template <class Function>
    static void ForEachLive(Function function);
    static int LiveCount();
    static ProceduralMaterial* LiveAt(int index);

private:
    // An empty prototype name takes the material's name.
    void FillPrototypeName();

    struct ImageInput
    {
        Texture2D* texture = nullptr;
        int inputIndex = -1;
    };

    PPtr<SubstanceArchive> m_SubstancePackagePPtr;
    SubstanceArchive* m_SubstancePackage;
    SubstanceLinkedData* m_LinkedData;
    EngineString m_PrototypeName;
    int m_Width;
    int m_Height;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    std::vector<ProceduralTexture*> m_PingedTextures;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<ImageInput> m_ImageInputs;
    int m_AnimationUpdateRate;
    float m_LastAnimationUpdate;
    uint32_t m_Flags;
    int m_LoadingBehavior;
    int m_RequestStamp;
    Hash128 m_Hash;
};

template <class Function>
void ProceduralMaterial::ForEachLive(Function function)
{
    for (int i = 0; i < LiveCount(); ++i)
        function(*LiveAt(i));
}
