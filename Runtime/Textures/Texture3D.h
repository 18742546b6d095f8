#pragma once
// A volume of width x height x depth pixels with an optional mip chain,
// made from code (the built-in textures make them) and uploaded only on
// devices with 3D textures. It always keeps its data, so a device reset
// uploads it again. Class 117 has no entry in the class registry: every live
// volume is kept in a list of its own, which the texture reload walks too.
#include <cstdint>
#include "Runtime/Textures/Texture.h"

class Texture3D : public Texture
{
    RAROD_DECLARE_CLASS(Texture3D, Texture)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode);
    ~Texture3D() override;

    bool FreeRuntimeResources() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void SetDefaults() override;
    bool ExcludeFromAssetWalk() const override { return true; }
    int GetMemoryFootprint() const override { return int(m_DataSize); }

    int GetTextureDimension() const override { return kTexDim3D; }
    bool CopyToImage(ImageView& destination, int imageIndex) const override;
    int GetImageWidth() const override { return m_Width; }
    int GetImageHeight() const override { return m_Height; }
    bool HasMipLevels() const override { return m_MipMap; }
    int GetMipLevelCount() const override;
    void ReleaseFromDevice(bool force) override;
    void ReuploadToDevice() override { PushToDevice(true); }

    // Power-of-two sides below 1025 and formats 1..9; else reported, false.
    bool AllocateVolume(int width, int height, int depth, int format, bool mipMap);
    void Apply(bool updateMipmaps);
    void GenerateMipLevels();
    void PushToDevice(bool fullUpload);

    int GetDepth() const { return m_Depth; }
    int GetFormat() const { return int(m_Format); }
    uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_Uploaded; }

    // Every live volume texture.
    template <class Function>
    static void ForEachLive(Function function);
    static int LiveCount();
    static Texture3D* LiveAt(int index);

private:
    void DestroyDeviceTexture();
    void FreeData();

    int m_Width;
    int m_Height;
    int m_Depth;
    uint32_t m_Format;
    uint8_t* m_Data;
    uint32_t m_DataSize;
    bool m_MipMap;
    bool m_Uploaded;
};

template <class Function>
void Texture3D::ForEachLive(Function function)
{
    for (int i = LiveCount() - 1; i >= 0; --i)
        if (Texture3D* texture = LiveAt(i))
            function(*texture);
}

// Allocates, constructs and numbers a Texture3D, sets its defaults and awakes it.
Texture3D* CreateTexture3DObject(AwakeFromLoadMode mode, MemLabelId label = kMemTexture);
