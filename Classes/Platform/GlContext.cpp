/*
 * Provides GL contexts without a window on one EGL display for the process, and presents a layer
 * by reading its renderbuffer back into a frame sink. The display is opened at its first use, or
 * ahead of time on a separate thread that the first use joins, taking over the display and leaving
 * a ready ES 2 context for Create. Each context tracks the layer it last gave storage to, and a
 * present goes to that layer. Every such present ends by limiting how many frames may wait
 * undrawn.
 */
#include "Classes/Platform/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

#include "Classes/Platform/FrameWriter.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
EGLDisplay g_Display = EGL_NO_DISPLAY;
// Set after the first attempt whatever its outcome, so a failed display is neither retried nor
// reported again.
bool g_DisplayTried = false;
int g_NextShareGroup = 1;
// Mirrors EGL's own per-thread current context; SetCurrent changes it only after EGL has accepted
// the switch.
thread_local GlContext* t_Current = nullptr;

EGLDisplay OpenDisplay(EGLint* error)
{
    EGLDisplay display = EGL_NO_DISPLAY;
    auto getPlatformDisplay = (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (getPlatformDisplay)
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    // Falls back to the default display when the surfaceless platform's entry or display is not to
    // be had.
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        *error = eglGetError();
        return EGL_NO_DISPLAY;
    }
    return display;
}

// The display's start on a thread of its own (StartDisplayEarly): loading
// and starting the driver is most of a start's GL cost and needs nothing of
// the engine. It also makes the first ES 2 context and compiles one program
// in it: the compiler's one-time set-up, which every context shares.
struct EarlyDisplayStart
{
    // Guards the thread pointer and the work list. The started thread must not take it, because
    // JoinEarlyDisplayStart holds it while waiting for that thread.
    std::mutex lock;
    std::thread* thread = nullptr; // never destroyed: a joinable thread left to a static destructor ends the process
    // Tells the waiting side to stop taking up work. The display, error and context below are read
    // only after the join, which makes them visible.
    std::atomic<bool> finished{false};
    std::vector<void (*)()> whileStarting; // WhileDisplayStarts
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLint error = EGL_SUCCESS;
    EGLContext context = EGL_NO_CONTEXT;
};
EarlyDisplayStart g_Early;

// Compiles and links a small program in the current context, then deletes it.
// Its entries are its own: the engine's GL call layer is filled for the
// engine's contexts, and nothing of the engine is up yet.
void StartShaderCompiler()
{
    auto createShader = (GLuint(*)(GLenum))eglGetProcAddress("glCreateShader");
    auto shaderSource = (void (*)(GLuint, GLsizei, const char* const*, const GLint*))eglGetProcAddress("glShaderSource");
    auto compileShader = (void (*)(GLuint))eglGetProcAddress("glCompileShader");
    auto deleteShader = (void (*)(GLuint))eglGetProcAddress("glDeleteShader");
    auto createProgram = (GLuint(*)())eglGetProcAddress("glCreateProgram");
    auto attachShader = (void (*)(GLuint, GLuint))eglGetProcAddress("glAttachShader");
    auto linkProgram = (void (*)(GLuint))eglGetProcAddress("glLinkProgram");
    auto deleteProgram = (void (*)(GLuint))eglGetProcAddress("glDeleteProgram");
    // The warm-up is optional, so a missing entry just ends it.
    if (!createShader || !shaderSource || !compileShader || !deleteShader || !createProgram || !attachShader ||
        !linkProgram || !deleteProgram)
        return;
    const char* const sources[2] = {
        "attribute vec4 p; varying vec2 uv; void main() { uv = p.xy; gl_Position = p; }",
        "precision mediump float; varying vec2 uv; uniform sampler2D t; void main() { gl_FragColor = texture2D(t, uv); }"};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const GLuint program = createProgram();
    GLuint shaders[2];
    for (int i = 0; i < 2; ++i)
    {
        shaders[i] = createShader(types[i]);
        shaderSource(shaders[i], 1, &sources[i], nullptr);
        compileShader(shaders[i]);
        attachShader(program, shaders[i]);
    }
    linkProgram(program);
    // The program goes first, which detaches the shaders, so that deleting them afterwards frees
    // them at once. Neither compile nor link status is read, since the program is never drawn
    // with.
    deleteProgram(program);
    for (GLuint shader : shaders)
        deleteShader(shader);
}

void RunEarlyDisplayStart()
{
    pthread_setname_np(pthread_self(), "RarodDisplay");
    // A destructor sets the flag, so each early return below also marks the start as finished.
    struct Finished
    {
        ~Finished() { g_Early.finished.store(true, std::memory_order_release); }
    } finished;
    g_Early.display = OpenDisplay(&g_Early.error);
    if (g_Early.display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API))
        return;
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    g_Early.context = eglCreateContext(g_Early.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (g_Early.context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(g_Early.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_Early.context))
        return;
    StartShaderCompiler();
    // A context can be current on only one thread at a time; without this release the thread that
    // calls Create could not make it current.
    eglMakeCurrent(g_Early.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglReleaseThread();
}

// Whether an early start was made and nothing has joined it yet; with the lock held.
bool EarlyDisplayStartPending()
{
    return g_Early.thread != nullptr && g_Early.thread->joinable();
}

// Waits for the early start, if one runs; true when it ran.
bool JoinEarlyDisplayStart()
{
    std::lock_guard<std::mutex> hold(g_Early.lock);
    if (!EarlyDisplayStartPending())
        return false;
    g_Early.thread->join();
    // Takes back the registration made in StartDisplayEarly under the same key. After the join the
    // thread is no longer joinable, so a second call returns false and does nothing.
    RemoveEngineThreadOwner(&g_Early);
    return true;
}

void StopEarlyDisplayStart(void*)
{
    // The context is destroyed only by the call that did the joining. If SharedDisplay joined
    // first, the context is left for Create to hand out.
    if (JoinEarlyDisplayStart() && g_Early.context != EGL_NO_CONTEXT)
        eglDestroyContext(g_Early.display, g_Early.context), g_Early.context = EGL_NO_CONTEXT;
}

// The work handed over for the display's wait, each item while the start
// still runs; an item whose turn comes later is dropped.
void WorkWhileDisplayStarts()
{
    std::vector<void (*)()> work;
    {
        std::lock_guard<std::mutex> hold(g_Early.lock);
        // Taken out under the lock but run without it, so that an item may itself call
        // WhileDisplayStarts without a deadlock. With no start pending, the items taken are
        // dropped.
        work.swap(g_Early.whileStarting);
        if (!EarlyDisplayStartPending())
            return;
    }
    for (void (*item)() : work)
        if (!g_Early.finished.load(std::memory_order_acquire))
            item();
}

// Gives the process's display, opening it or joining the early start at the first call. Queued
// work runs before the join, to fill the time that would otherwise go into waiting.
EGLDisplay SharedDisplay()
{
    if (g_DisplayTried)
        return g_Display;
    WorkWhileDisplayStarts();
    if (JoinEarlyDisplayStart())
        g_Display = g_Early.display;
    else
        g_Display = OpenDisplay(&g_Early.error);
    g_DisplayTried = true;
    if (g_Display == EGL_NO_DISPLAY)
        ConsolePrintf("EGL display could not be initialised (0x%04X)\n", (unsigned)g_Early.error);
    return g_Display;
}

// The display's fences, where it has them; null entries otherwise.
struct FenceCalls
{
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
};

const FenceCalls& Fences()
{
    // Looked up once, at the first call, and kept for the life of the process.
    static const FenceCalls calls = [] {
        FenceCalls c;
        const EGLDisplay display = SharedDisplay();
        const char* extensions = display != EGL_NO_DISPLAY ? eglQueryString(display, EGL_EXTENSIONS) : nullptr;
        if (extensions == nullptr || !ExtensionListHasName(extensions, "EGL_KHR_fence_sync"))
            return c;
        c.create = (PFNEGLCREATESYNCKHRPROC)eglGetProcAddress("eglCreateSyncKHR");
        c.wait = (PFNEGLCLIENTWAITSYNCKHRPROC)eglGetProcAddress("eglClientWaitSyncKHR");
        c.destroy = (PFNEGLDESTROYSYNCKHRPROC)eglGetProcAddress("eglDestroySyncKHR");
        // All three or none: callers test only create, or hold a fence that create made, and then
        // use the others unchecked.
        if (c.create == nullptr || c.wait == nullptr || c.destroy == nullptr)
            c = FenceCalls();
        return c;
    }();
    return calls;
}
} // namespace

GlContext* GlContext::Create(int api, GlContext* share)
{
    if (share)
        api = share->m_Api;
    if (api != 1 && api != 2)
        return nullptr;
    EGLDisplay display = SharedDisplay();
    // EGL keeps the bound API per thread, so the binding made by the early start's thread does not
    // count here.
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_ES_API))
        return nullptr;
    // Configless contexts: there is no window surface, and share contexts
    // must agree on their configuration.
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, api, EGL_NONE};
    // The context the early start made serves the first request for one
    // of its kind; any other first request lets it go.
    EGLContext egl = EGL_NO_CONTEXT;
    // A request with a share context cannot take the early one, which was created without sharing.
    // The slot is emptied either way, so the context is handed out or destroyed just once.
    if (!share && g_Early.context != EGL_NO_CONTEXT)
    {
        if (api == 2)
            egl = g_Early.context;
        else
            eglDestroyContext(display, g_Early.context);
        g_Early.context = EGL_NO_CONTEXT;
    }
    if (egl == EGL_NO_CONTEXT)
        egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, share ? (EGLContext)share->m_EglContext : EGL_NO_CONTEXT,
                               attributes);
    if (egl == EGL_NO_CONTEXT)
        return nullptr;
    GlContext* context = RAROD_NEW(GlContext, kMemGfxDevice);
    context->m_EglContext = egl;
    context->m_Api = api;
    // Contexts made with a share context take over its number; the others get the next one, so
    // unrelated contexts never compare equal.
    context->m_ShareGroup = share ? share->m_ShareGroup : g_NextShareGroup++;

    GlContext* previous = Current();
    // The extension string can be read only from a current context, so the new one is made current
    // for a moment and the caller's put back.
    SetCurrent(context);
    context->ReadExtensions();
    SetCurrent(previous);
    return context;
}

void GlContext::Destroy(GlContext* context)
{
    if (!context)
        return;
    RAROD_DELETE(context, kMemGfxDevice);
}

GlContext::~GlContext()
{
    // A stored fence proves that the calls were found, so destroy is not null here.
    for (void*& fence : m_Fences)
        if (fence != nullptr)
            Fences().destroy(g_Display, (EGLSyncKHR)fence), fence = nullptr;
    if (m_ReadFB)
    {
        GlContext* previous = Current();
        // The framebuffer's name belongs to this context and can be deleted only while it is
        // current. If it was current already, nothing is restored, so that the thread is not left
        // pointing at a dying object.
        SetCurrent(this);
        GLES_CALL(DeleteFramebuffers, 1, &m_ReadFB);
        SetCurrent(previous == this ? nullptr : previous);
    }
    if (t_Current == this)
        SetCurrent(nullptr);
    eglDestroyContext(g_Display, (EGLContext)m_EglContext);
    if (m_Extensions)
        RAROD_FREE(kMemGfxDevice, m_Extensions);
}

void GlContext::StartDisplayEarly()
{
    std::lock_guard<std::mutex> hold(g_Early.lock);
    // Does nothing once the display has been used or a start was made, even one already joined,
    // since the thread pointer is never reset.
    if (g_DisplayTried || g_Early.thread != nullptr)
        return;
    // A way out that reaches neither the display nor the engine's stops
    // still waits for it.
    std::atexit([] { JoinEarlyDisplayStart(); });
    g_Early.thread = new std::thread(&RunEarlyDisplayStart);
    AddEngineThreadOwner(kStopOtherThreads, "the display's start", &StopEarlyDisplayStart, &g_Early);
}

void GlContext::WhileDisplayStarts(void (*work)())
{
    std::lock_guard<std::mutex> hold(g_Early.lock);
    // After the first use no one would fetch the item any more, so it is dropped here.
    if (!g_DisplayTried)
        g_Early.whileStarting.push_back(work);
}

void GlContext::FinishDisplayStart()
{
    StopEarlyDisplayStart(nullptr);
}

GlContext* GlContext::Current()
{
    return t_Current;
}

bool GlContext::SetCurrent(GlContext* context)
{
    EGLDisplay display = SharedDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLContext egl = context ? (EGLContext)context->m_EglContext : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
        return false;
    // Set before the call layer is prepared and only on success; after a refused switch Current
    // still names the old context.
    t_Current = context;
    if (context)
        EnsureGlesCallsForApi(context->m_Api);
    return true;
}

void* GlContext::GetProcAddress(const char* name)
{
    return LookupGlesEntryPoint(name);
}

void GlContext::ReadExtensions()
{
    const char* extensions = (const char*)GLES_CALL(GetString, GL_EXTENSIONS);
    size_t length = extensions ? strlen(extensions) : 0;
    m_Extensions = (char*)RAROD_MALLOC(kMemGfxDevice, length + 1);
    // A missing string is stored as an empty one, so m_Extensions is a valid string from here on.
    // HasExtension, used just below, depends on that.
    memcpy(m_Extensions, extensions ? extensions : "", length + 1);
    m_HasFramebuffers = m_Api == 2 || HasExtension("GL_OES_framebuffer_object");
}

bool GlContext::HasExtension(const char* name) const
{
    return ExtensionListHasName(m_Extensions, name);
}

bool GlContext::RenderbufferStorageFromDrawable(GlLayer* layer)
{
    if (!m_HasFramebuffers)
        return false;
    GLint bound = 0;
    GLES_CALL(GetIntegerv, kGL_RENDERBUFFER_BINDING, &bound);
    // Storage goes to the bound renderbuffer, so the caller must bind one first; with none bound
    // there is nothing to size.
    if (bound == 0)
        return false;
    if (!layer)
    {
        // Detach: a zero-sized storage frees the pixels.
        GLES_CALL(RenderbufferStorage, kGL_RENDERBUFFER, kGL_RGBA8_OES, 0, 0);
        // The layer's record is cleared only if it still names the renderbuffer just emptied; it
        // may have been given another since.
        if (m_BoundLayer && m_BoundLayer->m_Renderbuffer == (GLuint)bound)
        {
            m_BoundLayer->m_Renderbuffer = 0;
            m_BoundLayer->m_StorageContext = nullptr;
        }
        m_BoundLayer = nullptr;
        return true;
    }
    GLenum format = layer->colorFormat == GlLayer::kColorRGBA8 ? kGL_RGBA8_OES : kGL_RGB565_OES;
    // A size the driver refuses is the answer: read here, not reported.
    DrainGlesErrors();
    GLES_CALL_UNCHECKED(RenderbufferStorage, kGL_RENDERBUFFER, format, layer->PixelWidth(), layer->PixelHeight());
    if (GLES_CALL_UNCHECKED(GetError) != GL_NO_ERROR)
        return false;
    // The layer remembers the renderbuffer's name, so a later present reads the right one whatever
    // is bound by then.
    layer->m_Renderbuffer = (GLuint)bound;
    layer->m_StorageContext = this;
    m_BoundLayer = layer;
    return true;
}

bool GlContext::PresentRenderbuffer(GLenum target)
{
    if (target != kGL_RENDERBUFFER || !m_BoundLayer || !m_HasFramebuffers)
        return false;
    GlLayer* layer = m_BoundLayer;
    // Counts presents, including those whose frame is skipped, has no sink or fails to be read
    // back.
    layer->m_PresentCount++;
    FrameSink* sink = layer->GetFrameSink();
    bool ok = true;
    // The costly read-back is avoided for an unwanted frame, but the sink still hears of it so
    // that its frame numbers stay in step.
    if (sink && !sink->WantsNextFrame())
        sink->SkipFrame();
    else if (sink)
    {
        const int width = layer->PixelWidth(), height = layer->PixelHeight();
        GLint previousFB = 0;
        GLES_CALL(GetIntegerv, kGL_FRAMEBUFFER_BINDING, &previousFB);
        // Made at the first read-back and kept for later ones; the destructor deletes it.
        if (!m_ReadFB)
            GLES_CALL(GenFramebuffers, 1, &m_ReadFB);
        GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, m_ReadFB);
        GLES_CALL(FramebufferRenderbuffer, kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, kGL_RENDERBUFFER,
                  layer->m_Renderbuffer);
        dynamic_array<uint8_t> pixels(kMemGfxDevice);
        pixels.resize_uninitialized((size_t)width * height * 4);
        // Rows are packed without padding, to match the buffer of width * height * 4 bytes: 100 by
        // 50 pixels take 20000.
        GLES_CALL(PixelStorei, GL_PACK_ALIGNMENT, 1);
        GLES_CALL_UNCHECKED(ReadPixels, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        ok = GLES_CALL_UNCHECKED(GetError) == GL_NO_ERROR;
        // Detached again because a framebuffer keeps an attached renderbuffer's storage alive even
        // after the renderbuffer is deleted.
        GLES_CALL(FramebufferRenderbuffer, kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, kGL_RENDERBUFFER, 0);
        // The caller's framebuffer is bound again, so presenting does not redirect its later
        // drawing.
        GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, (GLuint)previousFB);
        if (ok)
            sink->OnFramePresented(pixels.data(), width, height);
    }
    // Runs for unread frames too; those are the ones nothing else would wait for.
    BoundFramesInFlight();
    return ok;
}

void GlContext::BoundFramesInFlight()
{
    // The software rasteriser draws a frame only once it is flushed, and
    // queues every flushed frame: without a wait on it a run that uploads
    // nothing it draws from grows its queue without bound.
    const FenceCalls& fences = Fences();
    if (fences.create == nullptr)
    {
        GLES_CALL(Flush);
        // Without fences every second present waits for all drawing: the count goes to 1, then to
        // 2, which finishes and starts again from 0.
        if (++m_UnfencedPresents >= kFramesInFlight)
        {
            GLES_CALL(Finish);
            m_UnfencedPresents = 0;
        }
        return;
    }
    // The slots form a ring. With two of them, presents 0 and 1 find empty slots and store their
    // fences; present 2 comes back to slot 0, waits for frame 0 and puts its own fence there.
    void*& oldest = m_Fences[m_NextFence];
    if (oldest != nullptr)
    {
        fences.wait(g_Display, (EGLSyncKHR)oldest, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, EGL_FOREVER_KHR);
        fences.destroy(g_Display, (EGLSyncKHR)oldest);
        oldest = nullptr;
    }
    EGLSyncKHR fence = fences.create(g_Display, EGL_SYNC_FENCE_KHR, nullptr);
    // If no fence could be made the slot stays empty, and the present that next reaches it does
    // not wait.
    oldest = fence != EGL_NO_SYNC_KHR ? (void*)fence : nullptr;
    m_NextFence = (m_NextFence + 1) % kFramesInFlight;
    // Flushed after the fence is created, so that the fence goes to the driver along with the
    // frame's drawing.
    GLES_CALL(Flush);
}

int GlLayer::PixelWidth() const
{
    // Rounded before scaling: bounds of 320.6 at scale 2 give 321 * 2 = 642, not 641. A fraction
    // left by the scale is cut off.
    return (int)(roundf(boundsWidth) * contentsScale);
}

int GlLayer::PixelHeight() const
{
    return (int)(roundf(boundsHeight) * contentsScale);
}

FrameSink* GlLayer::GetFrameSink() const
{
    // A sink set to null differs from one never set: null means the frames go nowhere, while an
    // unset sink means the default writer.
    return m_SinkSet ? m_Sink : &DefaultFrameWriter();
}

GLenum CheckGLESError(const char* file, int line)
{
    // Before the call layer is filled its GetError entry is null, and that is answered as no
    // error.
    GLenum error = Gles().GetError != nullptr ? Gles().GetError() : GL_NO_ERROR;
    if (error != GL_NO_ERROR)
        ConsolePrintf("OpenGLES error 0x%04X in %s:%i\n", error, file, line);
    return error;
}
