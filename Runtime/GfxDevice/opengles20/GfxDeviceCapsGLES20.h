#pragma once
// What an ES 2.0 context offers, stored into the capabilities before the
// device is made: limits, extension flags and the render-texture formats
// found by rendering into probe framebuffers.
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"

// The device generation and OS range come from the shell (the host factory
// passes them); they only steer the colour-mask workaround.
void FillGfxDeviceCapsGLES20(GfxDeviceCaps& caps, int deviceGeneration = 0, bool osFrom43Below50 = false);

// A framebuffer with an 8x8 16-bit depth renderbuffer and a texture to try
// colour formats on; restores the bindings it found when it goes.
class FormatProbe
{
public:
    FormatProbe();
    ~FormatProbe();
    FormatProbe(const FormatProbe&) = delete;
    FormatProbe& operator=(const FormatProbe&) = delete;

    // Whether an 8x8 image of the format completes the framebuffer.
    bool ProbeRenderTextureFormat(GLenum internalFormat, GLenum format, GLenum type);

private:
    GLint m_SavedFramebuffer = 0;
    GLint m_SavedRenderbuffer = 0;
    GLuint m_Framebuffer = 0;
    GLuint m_Depth = 0;
    GLuint m_Texture = 0;
};
