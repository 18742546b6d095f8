#pragma once
// A texture produced by a procedural material: one output of its package.
// It can carry a baked copy of its pixels, uploaded while nothing has been
// generated; otherwise it shows a one-pixel placeholder. Made from code only
// (clones of a material's outputs): no entry in the class registry.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Procedural/SubstanceTypes.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/dynamic_array.h"

class ProceduralMaterial;

// A generated image of one output: pixels in the texture's derived format.
struct SubstanceOutputImage
{
    const void* pixels = nullptr;
    int width = 0;
    int height = 0;
    int mipCount = 0;
};

class ProceduralTexture : public Texture
{
    RAROD_DECLARE_CLASS(ProceduralTexture, Texture)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    enum UploadState
    {
        kUploadNothing = 0,
        kUploadPlaceholder = 1,
        kUploadBaked = 3,
        kUploadGenerated = 4,
    };
    enum
    {
        kFlagChangedByInputs = 0x1,
        kFlagHasGPUCopy = 0x2,
        kFlagCloneReplacesPrototype = 0x4,
    };

    ProceduralTexture(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void AwakeOnLoadingThread() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    bool ExcludeFromAssetWalk() const override { return true; }
    int GetMemoryFootprint() const override { return 0; }

    int GetTextureDimension() const override { return kTexDim2D; }
    bool CopyToImage(ImageView&, int) const override { return false; }
    int GetImageWidth() const override { return m_Uploaded.width; }
    int GetImageHeight() const override { return m_Uploaded.height; }
    bool HasMipLevels() const override { return m_Uploaded.mipLevels != 1; }
    int GetMipLevelCount() const override { return m_Uploaded.mipLevels; }
    void ReleaseFromDevice(bool force) override;
    void ReuploadToDevice() override;

    static ProceduralTexture* CreateClone(ProceduralTexture& prototype, ProceduralMaterial& material,
                                          AwakeFromLoadMode mode = kInstantiateOrCreateFromCodeAwakeFromLoad);
    void UploadBaked();
    void UploadPlaceholder();
    void ApplyGeneratedOutput(const SubstanceOutputImage& image);
    void ReplacePrototypeInMaterial();
    void DestroyDeviceTexture();
    // The last-uploaded record back to (0, 0, 0, 48).
    void ResetUploadedRecord() { m_Uploaded = TextureParameters(); }

    ProceduralMaterial* GetSubstanceMaterial() const { return m_SubstanceMaterial; }
    void SetSubstanceMaterial(ProceduralMaterial* material);
    int GetSubstanceMaterialInstanceID() const { return m_SubstanceMaterialPPtr.GetInstanceID(); }
    void ResolveMaterial();

    uint64_t GetSubstanceTextureUID() const { return m_SubstanceTextureUID; }
    // The output inside the package (the high half of the saved UID).
    uint32_t GetPackageOutputID() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    // The output inside the current packed binary (the low half).
    uint32_t GetCurrentOutputID() const { return uint32_t(m_SubstanceTextureUID); }
    void SetCurrentOutputID(uint32_t id) { m_SubstanceTextureUID = (m_SubstanceTextureUID >> 32 << 32) | id; }
    void SetSubstanceTextureUID(uint64_t uid) { m_SubstanceTextureUID = uid; }
    uint32_t GetSelectionID() const { return m_SelectionID; }
    void SetSelectionID(uint32_t id) { m_SelectionID = id; }

    int GetOutputType() const { return m_Type; }
    void SetOutputType(int type) { m_Type = type; }
    int GetAlphaSource() const { return m_AlphaSource; }
    void SetAlphaSource(int source) { m_AlphaSource = source; }
    int GetFormat() const { return m_Format; }
    // 1 RGBA32, 0 PVRTC4_RGBA; other values become 0.
    void SetFormat(int format);
    int GetDerivedFormat() const { return m_DerivedFormat; }
    // The generated format without touching Format (the next awake derives it again).
    void SetDerivedFormat(int format) { m_DerivedFormat = format; }

    uint8_t GetTextureFlags() const { return m_TextureFlags; }
    void SetTextureFlag(uint8_t flag, bool on) { m_TextureFlags = on ? (m_TextureFlags | flag) : (m_TextureFlags & ~flag); }
    int GetUploadState() const { return m_UploadState; }

    dynamic_array<uint8_t>& GetBakedData() { return m_BakedData; }
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }
    const TextureParameters& GetUploadedRecord() const { return m_Uploaded; }
    TextureID GetPrototypeTextureID() const { return m_PrototypeTextureID; }

private:
    void UpdateDerivedFormatAndUsageMode();
    void ApplySampler(bool mips, int colorSpace);

    PPtr<ProceduralMaterial> m_SubstanceMaterialPPtr;
    ProceduralMaterial* m_SubstanceMaterial;
    uint64_t m_SubstanceTextureUID;
    uint32_t m_SelectionID;
    int m_Type;
    int m_AlphaSource;
    uint8_t m_TextureFlags;
    int m_UploadState;
    int m_Format;
    int m_DerivedFormat;
    TextureParameters m_Uploaded;
    dynamic_array<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_PrototypeTextureID;
};
