#pragma once
// The 2D texture: a CPU copy of its pixels (one or more images, each with an
// optional mip chain, bottom row first), uploaded to the device, with pixel
// access for scripts and its pixel bytes serialized inline. Cube maps derive
// from it and reuse its image, upload queue and transfer.
//
// When the device cannot sample the picture's size as it is, the GPU copy is
// a scaled copy at the GL size and a second, unscaled copy (the picture at
// the bottom left, its last column and row repeated) is uploaded under a
// second texture ID.
#include <cstdint>
#include "Runtime/Textures/Texture.h"

struct ColorRGBAf;
struct ColorRGBA32;

enum
{
    kTextureCreateMipChain = 1, // creation flag bit 0
    kMaxTextureSide = 10000
};

class Texture2D : public Texture
{
    RAROD_DECLARE_CLASS(Texture2D, Texture)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    bool FreeRuntimeResources() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override { QueueForUploadFromLoadingThread(); }
    void SetDefaults() override;
    bool ExcludeFromAssetWalk() const override { return true; }
    // The object record only, not the image memory.
    int GetMemoryFootprint() const override { return int(sizeof(*this)); }

    int GetTextureDimension() const override { return m_TextureDimension; }
    bool CopyToImage(ImageView& destination, int imageIndex) const override;
    TextureID GetDeviceTextureID() const override;
    int GetImageWidth() const override { return m_Width; }
    int GetImageHeight() const override { return m_Height; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    bool HasMipLevels() const override { return m_MipMap; }
    bool HasOpaqueDevicePixels() const override { return m_Uploaded && m_OpaqueUpload; }
    bool HasUniformDeviceTexel(ColorRGBA32& texel) const override
    {
        texel = m_UniformTexel;
        return m_Uploaded && m_UniformUpload;
    }
    int GetMipLevelCount() const override;
    void ApplySamplerSettings() override;
    void ReleaseFromDevice(bool force) override;
    void ReuploadToDevice() override;

    virtual void PushToDevice(bool fullUpload);
    // Frees the old image and GPU copies and installs a new image (zeroed).
    // With a native handle no CPU image is made and the texture ID names the
    // handle's GL texture.
    virtual bool AllocateImage(int width, int height, int format, int flags, int imageCount,
                               uintptr_t nativeTexture = 0);
    virtual void RebuildMipsAndUpload();
    virtual void UploadKeepingMips();
    virtual void GenerateMipLevels();

    // False without a CPU copy or for a compressed format.
    bool GetMipImageView(ImageView& out, int imageIndex, int mipLevel) const;
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mipLevel,
                   int imageIndex);
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int imageIndex) const;
    // The level's pixels as RGBA32 (level width x level height).
    bool GetPixels32(int mipLevel, ColorRGBA32* colors) const;
    // Copies a rectangle of the current render target into image imageIndex.
    void ReadPixels(int imageIndex, int x, int y, int width, int height, int destX, int destY, bool flipped,
                    bool recalculateMipMaps);
    bool Resize(int width, int height, int format, bool hasMipMap);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // True with a CPU copy; otherwise reports why there is none.
    bool CheckReadable() const;

    // The loading thread queues textures it read; the main thread uploads them.
    void QueueForUploadFromLoadingThread();
    static void UploadQueuedTextures();
    // Queued textures and whether the last drain kept the queue locked (tests).
    static int QueuedTextureCount();
    static bool LastUploadHeldQueueLock();

    uint8_t* GetImageData() const { return m_Data; }
    int GetTextureFormat() const { return m_TextureFormat; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    int GetCreationFlags() const { return m_CreationFlags; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsReadAllowed() const { return m_ReadAllowed; }
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsUploaded() const { return m_Uploaded; }
    bool IsUnscaledUploaded() const { return m_UnscaledUploaded; }
    TextureID GetUnscaledTextureID() const { return m_UnscaledTexID; }
    // The CPU copy is gone for good: the GPU copy survives unforced releases.
    bool IsDroppedForGood() const { return m_DroppedForGood; }
    void MarkNoLongerReadable()
    {
        m_IsReadable = false;
        m_DroppedForGood = true;
    }

protected:
    // Frees the CPU image (the GPU copies stay).
    void FreeImage();
    void DestroyDeviceTextures();
    void UpdatePowerOfTwoFlag();
    // The image's own mip levels (1 without a chain).
    int CountImageMipLevels() const;
    // Scaled (filtered blit, decompressing when needed) or unscaled (corner
    // copy with the edges repeated) copy of image imageIndex into a view.
    bool CopyImageInto(ImageView& destination, bool scaled, int imageIndex) const;
    // Level mipLevel of image imageIndex.
    uint8_t* LevelData(int imageIndex, int mipLevel) const;
    int ColorSpaceForDevice() const { return GetActiveColorSpace(); }

    uint8_t* m_Data;
    int m_Width;
    int m_Height;
    int m_TextureFormat;
    int m_CompleteImageSize;
    TextureID m_UnscaledTexID;
    int m_ImageCount;
    int m_TextureDimension;
    int m_GLWidth;
    int m_GLHeight;
    int m_CreationFlags;
    bool m_MipMap;
    bool m_PowerOfTwo;
    bool m_Uploaded;
    bool m_UnscaledUploaded;
    bool m_IsReadable;
    bool m_ReadAllowed;
    bool m_DroppedForGood;
    bool m_OpaqueUpload = false; // the pixels last pushed to the device all have an alpha of 1
    bool m_UniformUpload = false; // ... are all m_UniformTexel
    ColorRGBA32 m_UniformTexel{0, 0, 0, 0};

private:
    // Both device images are the CPU image, or new images at the GL size.
    struct DeviceImage
    {
        uint8_t* data;
        int width, height, format, imageBytes;
    };
    void PrepareDeviceImages(DeviceImage& scaled, DeviceImage& unscaled);
    void FreeDeviceImages(DeviceImage& scaled, DeviceImage& unscaled);
    uint8_t* AllocateImageMemory(size_t bytes, int format, bool zeroImage = true) const;
    void FreeImageMemory(uint8_t* data) const;
    // The stored image block is 0 bytes or what the stored sizes call for.
    template <class TransferFunction>
    void TransferImageData(TransferFunction& transfer);
};

// Which source level serves a level of the given size: the larger over both
// axes of floor(log2(data side)) - floor(log2(level side)), at least 0.
int MipLevelForSize(int width, int height, int levelWidth, int levelHeight);

// Allocates, constructs and numbers a Texture2D, sets its defaults and awakes
// it with the mode (no image yet, so nothing is uploaded).
Texture2D* CreateTexture2DObject(AwakeFromLoadMode mode, MemLabelId label = kMemTexture);
