#pragma once
// Texture uploads over the current GLES 2 context, in front of the device
// without pixels: each engine texture identifier gets a GL texture name
// (entered in the texture-ID map) on its first upload. BGRA pixels go up as
// they are when the context has GL_EXT_texture_format_BGRA8888, ARGB pixels
// are reordered to RGBA first. It stands until the ES 2.0 device lands.
#include "Runtime/GfxDevice/NullGfxDevice.h"

class GlTextureUploadDevice : public NullGfxDevice
{
public:
    // Reads the context's capabilities (and enters its non-power-of-two
    // level into the device capabilities); a GLES 2 context must be current.
    GlTextureUploadDevice();

    void PushTexture2D(GfxTextureId id, int dimension, const void* data, int dataSize, int width, int height,
                       int format, int mipCount, int uploadFlags, int skipMips, int usageMode,
                       int colorSpace) override;
    void PushTexture2DRegion(GfxTextureId id, const void* data, int dataSize, int mipLevel, int x, int y, int width,
                             int height, int format, int colorSpace) override;
    void ApplyTextureSampling(GfxTextureId id, int dimension, int filterMode, int wrapMode, int anisoLevel,
                              bool hasMips, int colorSpace) override;
    void DestroyTexture(GfxTextureId id) override;
    uint32_t TextureNameFor(GfxTextureId id) const override;

    // Level 0 from rows `rowBytes` apart.
    void PushTexture2D(GfxTextureId id, int width, int height, int format, const void* pixels, int rowBytes,
                       int colorSpace);
    void PushTexture2DRegion(GfxTextureId id, int x, int y, int width, int height, int format, const void* pixels,
                             int rowBytes, int colorSpace);

    bool HasBGRA() const { return m_HasBGRA; }

private:
    unsigned EnsureName(GfxTextureId id);

    bool m_HasBGRA = false;
    bool m_HasAniso = false;
};

// Reads level 0 of the texture back as RGBA8 rows, bottom row first, through
// a framebuffer of the current context. `out` is left as it was when the
// texture has no name or cannot be attached.
void ReadBackTextureRGBA(GfxTextureId id, int width, int height, unsigned char* out);
