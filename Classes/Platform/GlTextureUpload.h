#pragma once
// The texture device over the current GLES 2 context: each engine texture
// identifier gets a GL texture name (entered in the texture-ID map) on its
// first upload. BGRA pixels go up as they are when the context has
// GL_EXT_texture_format_BGRA8888, ARGB pixels are reordered to RGBA first.
#include "Runtime/Graphics/TextureDevice.h"

class GlTextureUploadDevice : public TextureDevice
{
public:
    // Reads the context's capabilities; a GLES 2 context must be current.
    GlTextureUploadDevice();

    void PushTexture2D(TextureID id, int width, int height, int format, const void* pixels, int rowBytes,
                       int colorSpace) override;
    void PushTexture2DRegion(TextureID id, int x, int y, int width, int height, int format, const void* pixels,
                             int rowBytes, int colorSpace) override;
    void ApplyTextureSampling(TextureID id, int dimension, int filterMode, int wrapMode, int anisoLevel, bool hasMips,
                              int colorSpace) override;
    void DestroyTexture(TextureID id) override;
    int GetNonPowerOfTwoSupport() const override { return m_NPOT; }

    bool HasBGRA() const { return m_HasBGRA; }

private:
    unsigned EnsureName(TextureID id);

    int m_NPOT = kNPOTRestricted;
    bool m_HasBGRA = false;
    bool m_HasAniso = false;
};

// Reads level 0 of the texture back as RGBA8 rows, bottom row first, through
// a framebuffer of the current context. `out` is left as it was when the
// texture has no name or cannot be attached.
void ReadBackTextureRGBA(TextureID id, int width, int height, unsigned char* out);
