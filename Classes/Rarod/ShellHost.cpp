#include "Classes/Rarod/ShellHost.h"
#include "Runtime/GfxDevice/GlesCalls.h"

#include "Classes/Rarod/ShellContainers.h"

#include <GLES2/gl2.h>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Classes/Platform/GlContext.h"
#include "Classes/Rarod/Screenshot.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
ShellHostSeam* g_Host = nullptr;
int g_OSMajor = 7, g_OSMinor = 0;
shell_vector<std::function<void()>> g_MainQueue;
struct Observer
{
    int token;
    std::string name;
    ShellObserver function;
};
shell_vector<Observer> g_Observers;
int g_NextObserver = 1;
} // namespace

DefaultShellHost& ShellDefaultHost()
{
    static DefaultShellHost host;
    return host;
}

ShellHostSeam& ShellHost()
{
    return g_Host ? *g_Host : ShellDefaultHost();
}

void SetShellHost(ShellHostSeam* host)
{
    g_Host = host;
}

bool DefaultShellHost::IsRenderingAPIAllowed(int api)
{
    if (api == 2)
        return targetGlesGraphics > 0;
    if (api == 1)
        return targetGlesGraphics == 0;
    return false;
}

bool DefaultShellHost::IsGLExtensionPresent(const char* name)
{
    GlContext* context = GlContext::Current();
    return context && context->HasExtension(name);
}

int DefaultShellHost::MSAASampleCount(int current)
{
    if (msaaSampleCount < 0)
        return current;
    return msaaSampleCount > 4 ? 4 : msaaSampleCount;
}

int DefaultShellHost::TargetFrameRate()
{
    return DisplayFrameRateForTarget(targetFrameRate);
}

void DefaultShellHost::ScreenSizeIfReady(int& width, int& height)
{
    width = screenWidth;
    height = screenHeight;
}

void DefaultShellHost::RequestResolution(int width, int height)
{
    ConsolePrintf("Requesting Resolution: %ux%u\n", (unsigned)width, (unsigned)height);
    screenWidth = width;
    screenHeight = height;
}

void DefaultShellHost::SetScreenOrientation(int orientation)
{
    const bool wasLandscape = screenOrientation >= 3, toLandscape = orientation >= 3;
    if (wasLandscape != toLandscape && screenWidth > 0 && screenHeight > 0)
        std::swap(screenWidth, screenHeight);
    screenOrientation = orientation;
}

void DefaultShellHost::RunFrame()
{
    ++framesRun;
    if (onRunFrame)
        onRunFrame();
}

void DefaultShellHost::FinishGPUWork()
{
    if (GlContext::Current())
        GLES_CALL(Finish);
}

static void* WrapSurface(void* previous, bool color, int api, GLuint texture, GLuint renderbuffer, int width,
                         int height, bool high)
{
    ShellSurfaceHandle* handle = (ShellSurfaceHandle*)previous;
    if (!handle)
        handle = (ShellSurfaceHandle*)RAROD_MALLOC(kMemGfxDevice, sizeof(ShellSurfaceHandle));
    *handle = ShellSurfaceHandle{api, color, texture, renderbuffer, width, height, high};
    return handle;
}

void* DefaultShellHost::WrapColorSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                         int height, bool use32bitColor)
{
    return WrapSurface(previous, true, api, texture, renderbuffer, width, height, use32bitColor);
}

void* DefaultShellHost::WrapDepthSurface(int api, void* previous, GLuint texture, GLuint renderbuffer, int width,
                                         int height, bool use24bitDepth)
{
    return WrapSurface(previous, false, api, texture, renderbuffer, width, height, use24bitDepth);
}

void DefaultShellHost::FreeColorSurface(int, void* surface)
{
    if (surface)
        RAROD_FREE(kMemGfxDevice, surface);
}

void DefaultShellHost::FreeDepthSurface(int, void* surface)
{
    if (surface)
        RAROD_FREE(kMemGfxDevice, surface);
}

void DefaultShellHost::BlitRenderTargetToScreen(GLuint texture, int width, int height, int screenWidth_,
                                                int screenHeight_)
{
    GLES_CALL(Viewport, 0, 0, screenWidth_, screenHeight_);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT);
    GLES_CALL(Disable, GL_DEPTH_TEST);
    ShellDrawTextureFullscreen(texture, width, height, screenWidth_, screenHeight_);
}

bool DefaultShellHost::IsScreenshotPending()
{
    return IsScreenshotRequested();
}

void DefaultShellHost::CaptureScreenshotNow()
{
    ::CaptureScreenshotNow();
}

// ---------------------------------------------------------------------------
// Full-screen texture draw.

namespace
{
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
        char log[512] = {};
        GLES_CALL(GetShaderInfoLog, shader, sizeof(log), nullptr, log);
        ConsolePrintf("Blit shader failed to compile: %s\n", log);
    }
    return shader;
}

GLuint BlitProgramFor(GlContext* context)
{
    if (g_Blit.program && g_Blit.shareGroup == context->ShareGroup())
        return g_Blit.program;
    const char* vs = "attribute vec2 pos; varying vec2 uv;\n"
                     "void main() { uv = pos * 0.5 + 0.5; gl_Position = vec4(pos, 0.0, 1.0); }\n";
    const char* fs = "precision mediump float; varying vec2 uv; uniform sampler2D tex;\n"
                     "void main() { gl_FragColor = texture2D(tex, uv); }\n";
    GLuint program = GLES_CALL(CreateProgram);
    GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    GLES_CALL(AttachShader, program, v);
    GLES_CALL(AttachShader, program, f);
    GLES_CALL(BindAttribLocation, program, 0, "pos");
    GLES_CALL(LinkProgram, program);
    GLES_CALL(DeleteShader, v);
    GLES_CALL(DeleteShader, f);
    g_Blit.program = program;
    g_Blit.shareGroup = context->ShareGroup();
    return program;
}
} // namespace

void ShellDrawTextureFullscreen(GLuint texture, int width, int height, int screenWidth, int screenHeight)
{
    GlContext* context = GlContext::Current();
    if (!context || !texture)
        return;
    if (context->API() == 2)
    {
        GLint previousProgram = 0;
        GLES_CALL(GetIntegerv, GL_CURRENT_PROGRAM, &previousProgram);
        GLuint program = BlitProgramFor(context);
        GLES_CALL(UseProgram, program);
        GLES_CALL(Uniform1i, GLES_CALL(GetUniformLocation, program, "tex"), 0);
        GLES_CALL(ActiveTexture, GL_TEXTURE0);
        GLES_CALL(BindTexture, GL_TEXTURE_2D, texture);
        static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        GLES_CALL(BindBuffer, GL_ARRAY_BUFFER, 0);
        GLES_CALL(EnableVertexAttribArray, 0);
        GLES_CALL(VertexAttribPointer, 0, 2, GL_FLOAT, GL_FALSE, 0, quad);
        GLES_CALL(DrawArrays, GL_TRIANGLE_STRIP, 0, 4);
        GLES_CALL(DisableVertexAttribArray, 0);
        GLES_CALL(BindTexture, GL_TEXTURE_2D, 0);
        GLES_CALL(UseProgram, (GLuint)previousProgram);
        CheckGLESError(__FILE_NAME__, __LINE__);
        return;
    }
    // ES 1.1: the draw-texture extension scales the cropped texture to the rectangle.
    if (Gles().DrawTexiOES == nullptr)
        return;
    const GLenum kTextureCropRect = 0x8B9D;
    const GLint crop[4] = {0, 0, width, height};
    GLES_CALL(BindTexture, GL_TEXTURE_2D, texture);
    GLES_CALL(TexParameteriv, GL_TEXTURE_2D, kTextureCropRect, crop);
    GLES_CALL(Enable, GL_TEXTURE_2D);
    GLES_CALL(DrawTexiOES, 0, 0, 0, screenWidth, screenHeight);
    GLES_CALL(Disable, GL_TEXTURE_2D);
    GLES_CALL(BindTexture, GL_TEXTURE_2D, 0);
    CheckGLESError(__FILE_NAME__, __LINE__);
}

// ---------------------------------------------------------------------------

ShellFlags& ShellState()
{
    static ShellFlags flags;
    return flags;
}

void ShellSetOSVersion(int major, int minor)
{
    g_OSMajor = major;
    g_OSMinor = minor;
}

void ShellOSVersion(int& major, int& minor)
{
    major = g_OSMajor;
    minor = g_OSMinor;
}

bool ShellIsOSVersionAtLeast(int major, int minor)
{
    return g_OSMajor > major || (g_OSMajor == major && g_OSMinor >= minor);
}

std::string ShellOSVersionText()
{
    return std::to_string(g_OSMajor) + "." + std::to_string(g_OSMinor);
}

shell_map<std::string, std::string>& ShellInfoDictionary()
{
    static shell_map<std::string, std::string> dictionary;
    return dictionary;
}

const std::string* ShellInfoValue(const std::string& key)
{
    auto& dictionary = ShellInfoDictionary();
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

bool ShellInfoBool(const std::string& value)
{
    if (value == "YES" || value == "yes" || value == "true" || value == "TRUE")
        return true;
    return atoi(value.c_str()) != 0;
}

void ShellMainQueuePost(std::function<void()> work)
{
    g_MainQueue.push_back(std::move(work));
}

int ShellMainQueueRunPending()
{
    shell_vector<std::function<void()>> batch;
    batch.swap(g_MainQueue);
    for (auto& work : batch)
        work();
    return (int)batch.size();
}

int ShellAddObserver(const std::string& name, ShellObserver observer)
{
    int token = g_NextObserver++;
    g_Observers.push_back(Observer{token, name, std::move(observer)});
    return token;
}

void ShellRemoveObserver(int token)
{
    for (size_t i = 0; i < g_Observers.size(); ++i)
        if (g_Observers[i].token == token)
        {
            g_Observers.erase(g_Observers.begin() + i);
            return;
        }
}

void ShellPostNotification(const std::string& name, const void* object)
{
    shell_vector<Observer> observers = g_Observers;
    for (auto& observer : observers)
        if (observer.name == name)
            observer.function(name, object);
}
