/*
 * Draws a texture into a rectangle of the bound framebuffer, with a small shader program on ES 2
 * and the draw-texture extension on ES 1.1, and keeps overlay drawing from disturbing the state
 * around it. The program is built on first use and kept for later draws. The draw functions do not
 * touch blending, depth test or scissor, so a caller that needs these off holds a
 * ShellOverlayDrawState around the draws.
 */
#include "Classes/Rarod/ShellGraphics.h"
#include <GLES2/gl2.h>
#include "Classes/Platform/GlContext.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// Full-screen texture draw.

namespace
{
// Program names are valid only within a share group, so the group is kept beside the name.
struct BlitProgram
{
    int shareGroup = 0;
    GLuint program = 0;
};
BlitProgram g_Blit;

GLuint Compile(GLenum type, const char* source)
{
    GLuint shader = GLES_CALL(CreateShader, type);
    GLES_CALL(ShaderSource, shader, 1, &source, nullptr);
    GLES_CALL(CompileShader, shader);
    GLint ok = 0;
    GLES_CALL(GetShaderiv, shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        // Zeroed, so the message still ends properly if the driver writes no log.
        char log[512] = {};
        GLES_CALL(GetShaderInfoLog, shader, sizeof(log), nullptr, log);
        ConsolePrintf("Blit shader failed to compile: %s\n", log);
    }
    return shader;
}

GLuint BlitProgramFor(GlContext* context)
{
    // A context of another share group gets a newly built program, which replaces the cached one.
    if (g_Blit.program && g_Blit.shareGroup == context->ShareGroup())
        return g_Blit.program;
    // flip 1 takes the texture's first row as the top one (an image's rows, not a render target's).
    const char* vs = "attribute vec2 pos; varying vec2 uv; uniform float flip;\n"
                     "void main() { uv = pos * 0.5 + 0.5; uv.y = mix(uv.y, 1.0 - uv.y, flip);\n"
                     "  gl_Position = vec4(pos, 0.0, 1.0); }\n";
    const char* fs = "precision mediump float; varying vec2 uv; uniform sampler2D tex;\n"
                     "void main() { gl_FragColor = texture2D(tex, uv); }\n";
    GLuint program = GLES_CALL(CreateProgram);
    GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    GLES_CALL(AttachShader, program, v);
    GLES_CALL(AttachShader, program, f);
    // The location must be bound before linking to take effect; the draw then uses attribute 0
    // without looking it up.
    GLES_CALL(BindAttribLocation, program, 0, "pos");
    GLES_CALL(LinkProgram, program);
    // Attached shaders are only marked for deletion and live on as long as the program needs them.
    GLES_CALL(DeleteShader, v);
    GLES_CALL(DeleteShader, f);
    g_Blit.program = program;
    g_Blit.shareGroup = context->ShareGroup();
    return program;
}
} // namespace

void ShellDrawTextureFullscreen(GLuint texture, int width, int height, int screenWidth, int screenHeight)
{
    // The texture's width and height matter only to the ES 1.1 path, which crops in texels; the ES
    // 2 path samples the whole texture.
    ShellDrawTextureInRect(texture, width, height, 0, 0, screenWidth, screenHeight, false);
}

void ShellDrawTextureInRect(GLuint texture, int width, int height, int x, int y, int w, int h, bool topRowFirst)
{
    GlContext* context = GlContext::Current();
    if (!context || !texture)
        return;
    if (context->API() == 2)
    {
        // The viewport serves as the target rectangle, counted from the bottom left. It and the
        // current program are put back afterwards, while texture unit 0 stays active with no 2D
        // texture bound.
        GLint previousViewport[4] = {0, 0, 0, 0};
        GLES_CALL(GetIntegerv, GL_VIEWPORT, previousViewport);
        GLES_CALL(Viewport, x, y, w, h);
        GLint previousProgram = 0;
        GLES_CALL(GetIntegerv, GL_CURRENT_PROGRAM, &previousProgram);
        GLuint program = BlitProgramFor(context);
        // Uniforms are set on the program in use, so this must come before them.
        GLES_CALL(UseProgram, program);
        GLES_CALL(Uniform1i, GLES_CALL(GetUniformLocation, program, "tex"), 0);
        const GLfloat flip = topRowFirst ? 1.0f : 0.0f;
        GLES_CALL(Uniform1fv, GLES_CALL(GetUniformLocation, program, "flip"), 1, &flip);
        GLES_CALL(ActiveTexture, GL_TEXTURE0);
        GLES_CALL(BindTexture, GL_TEXTURE_2D, texture);
        // The strip covers the viewport. The shader maps corner (-1, 1) to uv (0, 1), or to (0, 0)
        // when flip is 1.
        static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // With no buffer bound, the pointer below is read as an address in client memory instead
        // of an offset into a buffer.
        GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
        GLES_CALL(EnableVertexAttribArray, 0);
        GLES_CALL(VertexAttribPointer, 0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        GLES_CALL(DrawArrays, GL_TRIANGLE_STRIP, 0, 4);
        GLES_CALL(DisableVertexAttribArray, 0);
        GLES_CALL(BindTexture, GL_TEXTURE_2D, 0);
        GLES_CALL(UseProgram, (GLuint)previousProgram);
        GLES_CALL(Viewport, previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3]);
        CheckGLESError(__FILE_NAME__, __LINE__);
        return;
    }
    // ES 1.1: the draw-texture extension scales the cropped texture to the rectangle.
    if (Gles().DrawTexiOES == nullptr)
        return;
    const GLenum kTextureCropRect = 0x8B9D;
    // A negative crop height reads the rows from the last one up.
    const GLint crop[4] = {0, topRowFirst ? height : 0, width, topRowFirst ? -height : height};
    GLES_CALL(BindTexture, GL_TEXTURE_2D, texture);
    // For a texture 256 rows high the crop starts at row 0 with height 256, or at row 256 with
    // height -256 when the top row comes first. The crop is stored with the texture, so each draw
    // sets it anew.
    GLES_CALL(TexParameteriv, GL_TEXTURE_2D, kTextureCropRect, crop);
    GLES_CALL(Enable, GL_TEXTURE_2D);
    GLES_CALL(DrawTexiOES, x, y, 0, w, h);
    GLES_CALL(Disable, GL_TEXTURE_2D);
    GLES_CALL(BindTexture, GL_TEXTURE_2D, 0);
    CheckGLESError(__FILE_NAME__, __LINE__);
}

namespace
{
// The position in this list is also the index into m_Enabled; both loops below rely on its length
// of 5.
constexpr GLenum kOverlayCaps[5] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_STENCIL_TEST};
}

// Saves the state and switches it off for the object's lifetime. The same context must be current
// when the object is destroyed, or the values would go to the wrong one.
ShellOverlayDrawState::ShellOverlayDrawState()
{
    for (int i = 0; i < 5; ++i)
    {
        GLES_CALL(GetIntegerv, kOverlayCaps[i], &m_Enabled[i]);
        GLES_CALL(Disable, kOverlayCaps[i]);
    }
    // Saved but not changed, so code in the scope may clear with its own colour.
    GLES_CALL(GetFloatv, GL_COLOR_CLEAR_VALUE, m_Clear);
    GLES_CALL(GetIntegerv, GL_COLOR_WRITEMASK, m_Mask);
    // A mask left by earlier drawing would otherwise keep channels of the overlay from being
    // written.
    GLES_CALL(ColorMask, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

ShellOverlayDrawState::~ShellOverlayDrawState()
{
    for (int i = 0; i < 5; ++i)
    {
        // Capabilities that were off are left alone, so code in the scope must not leave one of
        // them enabled.
        if (m_Enabled[i])
            GLES_CALL(Enable, kOverlayCaps[i]);
    }
    GLES_CALL(ClearColor, m_Clear[0], m_Clear[1], m_Clear[2], m_Clear[3]);
    GLES_CALL(ColorMask, (GLboolean)m_Mask[0], (GLboolean)m_Mask[1], (GLboolean)m_Mask[2], (GLboolean)m_Mask[3]);
}
