#pragma once
// The shell's GL context and drawable layer over headless EGL (Mesa's
// surfaceless platform). A context stands where the phone has its GL
// context object; a layer stands where it has the view's GL-backed layer.
// There is no default framebuffer: the layer's colour storage is an ordinary
// renderbuffer of the layer's pixel size, and presenting it reads the pixels
// back and hands them to the layer's frame sink.
//
// What this does not do: multisampling (Mesa offers no multisample resolve
// extension here) and on-screen windows.
#include <cstdint>
#include "Classes/Platform/FrameSink.h"

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;

// GL names used by the shell beyond the GLES 2 header set.
enum : GLenum
{
    kGL_FRAMEBUFFER = 0x8D40,
    kGL_RENDERBUFFER = 0x8D41,
    kGL_FRAMEBUFFER_BINDING = 0x8CA6,
    kGL_RENDERBUFFER_BINDING = 0x8CA7,
    kGL_READ_FRAMEBUFFER = 0x8CA8,
    kGL_DRAW_FRAMEBUFFER = 0x8CA9,
    kGL_COLOR_ATTACHMENT0 = 0x8CE0,
    kGL_DEPTH_ATTACHMENT = 0x8D00,
    kGL_STENCIL_ATTACHMENT = 0x8D20,
    kGL_FRAMEBUFFER_COMPLETE = 0x8CD5,
    kGL_RGBA8_OES = 0x8058,
    kGL_RGB565_OES = 0x8D62,
    kGL_DEPTH24_STENCIL8_OES = 0x88F0,
    kGL_DEPTH_COMPONENT24_OES = 0x81A6,
    kGL_DEPTH_COMPONENT16 = 0x81A5,
    kGL_BGRA_EXT = 0x80E1,
};

class GlLayer;

class GlContext
{
public:
    // A new context of API level 1 or 2, in the share group of `share` when
    // given (which fixes the API level to the share context's). Null when
    // EGL cannot make one.
    static GlContext* Create(int api, GlContext* share = nullptr);
    static void Destroy(GlContext* context);

    // Starts the display on a thread of its own, beside whatever the caller
    // does next: the driver's load and start, an ES 2 context (the first
    // Create of API level 2 without a share context takes it) and its shader
    // compiler. The display's first use waits for it; a failure is reported
    // there. Call before any other use of the display.
    static void StartDisplayEarly();
    // Work for the display's first use to do while that start still runs,
    // on the thread that uses it, in the order given; an item whose turn
    // comes after the start has finished is dropped, as is all of it
    // without a start. For work the engine does later anyway, done ahead
    // where a thread would only wait.
    static void WhileDisplayStarts(void (*work)());
    // Waits for that start and lets its context go if nothing took it: for
    // a way out that never used the display.
    static void FinishDisplayStart();

    // The current context of this thread (null for none).
    static GlContext* Current();
    // Makes `context` current on this thread (null releases the current one);
    // the GL call layer is fetched again when the context's API level is not
    // the one it was fetched for.
    static bool SetCurrent(GlContext* context);

    int API() const { return m_Api; }
    // Contexts made from one another share one group id.
    int ShareGroup() const { return m_ShareGroup; }
    // Whether the framebuffer entries exist (an ES 1.1 context names
    // "GL_OES_framebuffer_object" for them).
    bool HasFramebuffers() const { return m_HasFramebuffers; }
    bool HasExtension(const char* name) const;
    // Any entry point, fetched through EGL (libglvnd exports no extension
    // functions; callers gate on HasExtension first).
    static void* GetProcAddress(const char* name);

    // Gives the bound renderbuffer of this (current) context storage for the
    // layer, or releases the layer's storage when `layer` is null.
    bool RenderbufferStorageFromDrawable(GlLayer* layer);
    // Shows the layer's renderbuffer: its pixels go to the layer's frame sink.
    // The frame's drawing is flushed to the driver, so that it draws while
    // the next frame is built, and at most kFramesInFlight presented frames
    // are left undrawn: the present waits for the one before them.
    bool PresentRenderbuffer(GLenum target);
    static constexpr int kFramesInFlight = 2;

    // Made and destroyed only through Create / Destroy.
    GlContext() = default;
    ~GlContext();

private:
    void ReadExtensions();
    void BoundFramesInFlight();

    void* m_EglContext = nullptr;
    int m_Api = 0;
    int m_ShareGroup = 0;
    bool m_HasFramebuffers = false;
    char* m_Extensions = nullptr;
    GlLayer* m_BoundLayer = nullptr; // layer whose storage the last bound renderbuffer got
    GLuint m_ReadFB = 0;             // private framebuffer for reading a layer back
    void* m_Fences[kFramesInFlight] = {}; // one a presented frame, oldest at m_NextFence
    int m_NextFence = 0;
    int m_UnfencedPresents = 0; // without fences: presents since the last finish
};

// The drawable of a GL view. Bounds are in points; the pixel size is the
// rounded bounds times the contents scale.
class GlLayer
{
public:
    enum ColorFormat { kColorRGBA8, kColorRGB565 };

    float boundsWidth = 0, boundsHeight = 0;
    float contentsScale = 1;
    bool opaque = false;
    bool retainedBacking = false;
    ColorFormat colorFormat = kColorRGBA8;

    int PixelWidth() const;
    int PixelHeight() const;

    // Where presented frames go; the process-wide frame writer by default.
    void SetFrameSink(FrameSink* sink) { m_Sink = sink; m_SinkSet = true; }
    FrameSink* GetFrameSink() const;

    // The renderbuffer (and its context) holding the layer's storage; 0 when none.
    GLuint StorageRenderbuffer() const { return m_Renderbuffer; }
    int PresentCount() const { return m_PresentCount; }

private:
    friend class GlContext;
    GLuint m_Renderbuffer = 0;
    GlContext* m_StorageContext = nullptr;
    FrameSink* m_Sink = nullptr;
    bool m_SinkSet = false;
    int m_PresentCount = 0;
};

// Reads glGetError through the GL call layer; a non-zero error prints
// "OpenGLES error 0x%04X in %s:%i\n".
// Answers the error (0 for none).
GLenum CheckGLESError(const char* file, int line);
#define GLES_CHK(call) do { call; CheckGLESError(__FILE_NAME__, __LINE__); } while (0)
