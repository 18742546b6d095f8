#pragma once
// What textures need of the graphics device: texture identifiers, 2D uploads
// from CPU pixels, sampler state, destruction, and the non-power-of-two
// capability. One device is current per process; without one set, a null
// device answers (identifiers are still handed out, uploads go nowhere).
#include <cstdint>

typedef uint32_t TextureID;

enum NonPowerOfTwoSupport
{
    kNPOTNone = 0,
    kNPOTRestricted = 1, // no mip chain and no repeat wrapping
    kNPOTFull = 2
};

class TextureDevice
{
public:
    virtual ~TextureDevice() {}

    // Identifiers start at 1; 0 names no texture.
    virtual TextureID NewTextureId();
    virtual void FreeTextureId(TextureID id);

    // Creates (or recreates) the texture with one level of `width` x `height`
    // pixels, bottom row first, `rowBytes` apart.
    virtual void PushTexture2D(TextureID id, int width, int height, int format, const void* pixels, int rowBytes,
                               int colorSpace) = 0;
    // Replaces a rectangle of level 0 of an existing texture.
    virtual void PushTexture2DRegion(TextureID id, int x, int y, int width, int height, int format, const void* pixels,
                                     int rowBytes, int colorSpace) = 0;
    virtual void ApplyTextureSampling(TextureID id, int dimension, int filterMode, int wrapMode, int anisoLevel,
                                      bool hasMips, int colorSpace) = 0;
    virtual void DestroyTexture(TextureID id) = 0;
    virtual int GetNonPowerOfTwoSupport() const = 0;
};

// Uploads go nowhere; the capability is whatever it was last set to (full by
// default), so code above it runs the same without a GPU.
class NullTextureDevice : public TextureDevice
{
public:
    void PushTexture2D(TextureID, int, int, int, const void*, int, int) override {}
    void PushTexture2DRegion(TextureID, int, int, int, int, int, const void*, int, int) override {}
    void ApplyTextureSampling(TextureID, int, int, int, int, bool, int) override {}
    void DestroyTexture(TextureID) override {}
    int GetNonPowerOfTwoSupport() const override { return m_NPOT; }
    void SetNonPowerOfTwoSupport(int level) { m_NPOT = level; }

private:
    int m_NPOT = kNPOTFull;
};

TextureDevice& GetTextureDevice();
// Null puts the null device back. The caller keeps ownership.
void SetTextureDevice(TextureDevice* device);

// Whether the device samples non-power-of-two textures: fully (`full`), or at all.
bool NonPowerOfTwoSupported(bool full);
