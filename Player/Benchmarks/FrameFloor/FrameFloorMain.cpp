// rarod-frame-floor CAMERA_SOURCE FRAMES: the least a frame of the game on a
// camera recording does — read and decode the next camera frame through the
// tracker's vision module (as the player's tracker thread does), upload its
// BGRA as it comes into the corner of a power-of-two texture, draw it as the
// background quad into the retina phone's surface (a 640 x 960 layer's
// renderbuffer with a depth buffer) and present the layer with no frame
// written. The frame benchmark measures the player's frames against it.
// Prints "ready" once the surface exists and "done" after FRAMES frames;
// exit 0 on success.
#include <GLES2/gl2.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Classes/Platform/GlContext.h"
#include "Kits/Trak/Vision/TrakVision.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
constexpr int kCameraWidth = 640, kCameraHeight = 480;
constexpr int kTextureWidth = 1024, kTextureHeight = 512;

const char kVertexShader[] = "attribute vec4 position; attribute vec2 uv; varying vec2 v;\n"
                             "void main() { v = uv; gl_Position = position; }\n";
const char kFragmentShader[] = "precision mediump float; varying vec2 v; uniform sampler2D frame;\n"
                               "void main() { gl_FragColor = texture2D(frame, v); }\n";

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = GLES_CALL(CreateShader, kind);
    GLES_CALL(ShaderSource, shader, 1, &source, nullptr);
    GLES_CALL(CompileShader, shader);
    GLint ok = 0;
    GLES_CALL(GetShaderiv, shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "rarod-frame-floor: %s\n", what);
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    const int frames = argc == 3 ? std::atoi(argv[2]) : 0;
    if (argc != 3 || frames <= 0)
    {
        std::fprintf(stderr, "usage: %s CAMERA_SOURCE FRAMES\n", argv[0]);
        return 2;
    }
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();

    std::string error;
    TrakVision* vision = CreateTrakVision(error);
    if (vision == nullptr)
        return Fail(error.c_str());
    if (!vision->OpenSource(argv[1]))
        return Fail(vision->LastError());

    GlContext* context = GlContext::Create(2);
    if (context == nullptr || !GlContext::SetCurrent(context))
        return Fail("no ES 2 context");
    GlLayer layer; // the retina phone's view: 320 x 480 points at scale 2, its frames skipped
    layer.boundsWidth = 320, layer.boundsHeight = 480, layer.contentsScale = 2, layer.opaque = true;
    GLuint framebuffer = 0, color = 0, depth = 0;
    GLES_CALL(GenFramebuffers, 1, &framebuffer);
    GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, framebuffer);
    GLES_CALL(GenRenderbuffers, 1, &color);
    GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, color);
    context->RenderbufferStorageFromDrawable(&layer);
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    GLES_CALL(GenRenderbuffers, 1, &depth);
    GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, depth);
    GLES_CALL(RenderbufferStorage, GL_RENDERBUFFER, kGL_DEPTH24_STENCIL8_OES, layer.PixelWidth(), layer.PixelHeight());
    GLES_CALL(FramebufferRenderbuffer, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (GLES_CALL(CheckFramebufferStatus, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return Fail("the surface's framebuffer is incomplete");
    GLES_CALL(Viewport, 0, 0, layer.PixelWidth(), layer.PixelHeight());

    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0)
        return Fail("the quad's shaders do not compile");
    const GLuint program = GLES_CALL(CreateProgram);
    GLES_CALL(AttachShader, program, vertex);
    GLES_CALL(AttachShader, program, fragment);
    GLES_CALL(BindAttribLocation, program, 0, "position");
    GLES_CALL(BindAttribLocation, program, 1, "uv");
    GLES_CALL(LinkProgram, program);
    GLES_CALL(UseProgram, program);
    GLES_CALL(Uniform1i, GLES_CALL(GetUniformLocation, program, "frame"), 0);

    GLuint texture = 0;
    GLES_CALL(GenTextures, 1, &texture);
    GLES_CALL(BindTexture, GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> clear(size_t(kTextureWidth) * kTextureHeight * 4, 0);
    // The camera's BGRA as it comes, as the player's background takes it.
    GLES_CALL(TexImage2D, GL_TEXTURE_2D, 0, GL_RGBA, kTextureWidth, kTextureHeight, 0, kGL_BGRA_EXT, GL_UNSIGNED_BYTE,
              clear.data());
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    GLES_CALL(TexParameteri, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The portrait screen shows the landscape frame a quarter turn clockwise,
    // fitted to its height (the sides fall outside).
    const float u = float(kCameraWidth) / kTextureWidth, v = float(kCameraHeight) / kTextureHeight;
    const float fit = (float(kCameraHeight) * layer.PixelHeight() / kCameraWidth) / layer.PixelWidth();
    const float quad[4][4] = {{-fit, -1, u, v}, {fit, -1, u, 0}, {fit, 1, 0, 0}, {-fit, 1, 0, v}};
    GLES_CALL(VertexAttribPointer, 0, 2, GL_FLOAT, GL_FALSE, sizeof(quad[0]), &quad[0][0]);
    GLES_CALL(VertexAttribPointer, 1, 2, GL_FLOAT, GL_FALSE, sizeof(quad[0]), &quad[0][2]);
    GLES_CALL(EnableVertexAttribArray, 0);
    GLES_CALL(EnableVertexAttribArray, 1);
    GLES_CALL(Disable, GL_DEPTH_TEST);
    GLES_CALL(Disable, GL_BLEND);
    std::puts("ready");
    std::fflush(stdout);

    std::vector<uint8_t> bgra(size_t(kCameraWidth) * kCameraHeight * 4);
    for (int frame = 0; frame < frames; ++frame)
    {
        // Files start again when they end, as the tracker's do.
        if (!vision->ReadFrame(bgra.data(), kCameraWidth, kCameraHeight, nullptr) &&
            !(vision->OpenSource(argv[1]) && vision->ReadFrame(bgra.data(), kCameraWidth, kCameraHeight, nullptr)))
            return Fail("the camera source gives no frame");
        GLES_CALL(BindFramebuffer, GL_FRAMEBUFFER, framebuffer);
        GLES_CALL(ClearColor, 0, 0, 0, 1);
        GLES_CALL(Clear, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        GLES_CALL(PixelStorei, GL_UNPACK_ALIGNMENT, 4);
        GLES_CALL(TexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, kCameraWidth, kCameraHeight, kGL_BGRA_EXT, GL_UNSIGNED_BYTE,
                  bgra.data());
        GLES_CALL(DrawArrays, GL_TRIANGLE_FAN, 0, 4);
        GLES_CALL(BindRenderbuffer, GL_RENDERBUFFER, color);
        if (!context->PresentRenderbuffer(GL_RENDERBUFFER))
            return Fail("the layer was not presented");
    }
    GLES_CALL(Finish);
    std::puts("done");
    std::fflush(stdout);

    vision->Destroy();
    GLES_CALL(DeleteTextures, 1, &texture);
    GLES_CALL(DeleteProgram, program);
    GLES_CALL(DeleteShader, vertex);
    GLES_CALL(DeleteShader, fragment);
    GLES_CALL(DeleteRenderbuffers, 1, &depth);
    GLES_CALL(DeleteFramebuffers, 1, &framebuffer);
    context->RenderbufferStorageFromDrawable(nullptr);
    GLES_CALL(DeleteRenderbuffers, 1, &color);
    GlContext::SetCurrent(nullptr);
    GlContext::Destroy(context);
    RunShutdownCallbacks();
    return 0;
}
