// Rendering surfaces on real EGL contexts: headless frames, depth formats,
// rebuild decisions and the order of a present.
#include <ostream>
#include <GLES2/gl2.h>
#include <chrono>
#include <condition_variable>
#include <link.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/Platform/PngFile.h"
#include "Classes/Rarod/Screenshot.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Platform/Folders.h"
#include "Runtime/Testing/ThreadNames.h"
#include "Runtime/Threads/EngineThreads.h"

namespace
{
// Attach it with SetFrameSink to keep the pixels of the last presented frame. The layer is given
// only a pointer, so a sink on the stack has to be detached again before its test returns.
struct RecordingSink : FrameSink
{
    // Optional and not owned. PresentOrderTest points it at the host's own list, so that "show"
    // lands in one sequence with the host's entries.
    std::vector<std::string>* events = nullptr;
    std::vector<unsigned char> last;
    int width = 0, height = 0;
    void OnFramePresented(const uint8_t* rgba, int w, int h) override
    {
        if (events)
            events->push_back("show");
        // Copied, so a test can look at the pixels after Present has returned. Four bytes a pixel:
        // a 320 x 480 frame takes 614400.
        last.assign(rgba, rgba + (size_t)w * h * 4);
        width = w;
        height = h;
    }
    // Valid only after a frame has arrived, and without a bounds check. In a 320 x 480 frame (319,
    // 479) gives (479 * 320 + 319) * 4 = 614396, the last four bytes.
    const unsigned char* Pixel(int x, int y) const { return &last[((size_t)y * width + x) * 4]; }
};

// Asks about the framebuffer bound in the current context, whatever `context` is, so callers bind
// the surface's framebuffer first.
GLint AttachmentName(const GlContext* context, GLenum attachment)
{
    (void)context;
    // Starts at 0, so an attachment point with nothing on it answers 0 even if GL leaves the
    // variable alone.
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}
} // namespace

// The parameter goes straight into the host's targetGlesGraphics: 1 is expected to give an ES 2
// context, 0 an ES 1.1 one.
class HeadlessFrameTest : public ShellGLTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(HeadlessFrameTest, ClearedFrameIsWrittenAsPng)
{
    // Set before the display is brought up, because the context is created there and its API level
    // cannot change afterwards.
    host.targetGlesGraphics = GetParam();
    std::string folder = ShellTestFolder(GetParam() ? "frame-es2" : "frame-es1");
    // An interval of 2 writes one frame and skips the next, which the two presents below tell
    // apart.
    DefaultFrameWriter().Configure(folder, 2);
    DefaultFrameWriter().SetMarkFirstFrame(true);
    ASSERT_TRUE(BringUpMainDisplay());
    const char* version = (const char*)glGetString(GL_VERSION);
    if (GetParam() == 0)
        EXPECT_NE(std::string(version).find("ES-CM 1.1"), std::string::npos) << version;
    else
        EXPECT_EQ(Surface().context->API(), 2);

    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    // GL counts rows from the bottom, so y 470 to 479 is the top of a 480-row surface. The red
    // band must come out as the PNG's first rows, which shows that the writer turns the picture
    // over.
    glScissor(0, 470, 320, 10); // the top ten rows red
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    // The scissor test is context state and would otherwise still be on, with its ten-row box,
    // during the presents.
    glDisable(GL_SCISSOR_TEST);
    testing::internal::CaptureStdout();
    Main()->Present(); // frame 0: written
    Main()->Present(); // frame 1: skipped
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "First frame presented\n");
    // The writer is shared by the tests, so the marker is switched off again to keep the line out
    // of later output.
    DefaultFrameWriter().SetMarkFirstFrame(false);
    EXPECT_EQ(DefaultFrameWriter().FramesWritten(), 1);
    EXPECT_EQ(DefaultFrameWriter().FramesPresented(), 2);

    PngImage png;
    ASSERT_TRUE(ReadPngFile(folder + "/frame_000000.png", png));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 480);
    EXPECT_EQ(png.channels, 3);
    const unsigned char* top = &png.pixels[0];
    // Start of the last row, at three bytes a pixel: 479 * 320 * 3 = 459840.
    const unsigned char* bottom = &png.pixels[(size_t)479 * 320 * 3];
    EXPECT_EQ(std::vector<int>(top, top + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(std::vector<int>(bottom, bottom + 3), (std::vector<int>{0, 255, 0}));
}

INSTANTIATE_TEST_SUITE_P(ApiLevels, HeadlessFrameTest, ::testing::Values(1, 0));

TEST_F(ShellGLTest, NoAllowedApiGivesNoContext)
{
    // With -1 neither API level may be used, so bringing the display up has to fail and leave the
    // context null.
    host.targetGlesGraphics = -1;
    EXPECT_FALSE(BringUpMainDisplay());
    EXPECT_EQ(Surface().context, nullptr);
}

// One request and its expected outcome: `use24` and `packed` are the inputs, `format` and
// `stencil` what the surface must end up with.
struct DepthCase
{
    bool use24;
    // Whether the packed depth-stencil extension is to count as present, whatever the driver
    // reports.
    bool packed;
    GLenum format;
    bool stencil;
};

// Names the case in test listings (the default prints the record's bytes,
// padding included).
void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << (c.use24 ? "24-bit" : "16-bit") << (c.packed ? " packed" : "") << " 0x" << std::hex << c.format;
}

class DepthFormatTest : public ShellGLTest, public ::testing::WithParamInterface<DepthCase>
{
};

// Brings the display up step by step instead of through BringUpMainDisplay, because the extension
// flag has to be changed between the context's creation and the surface's.
TEST_P(DepthFormatTest, DepthFormatFollowsRequestAndExtensions)
{
    const DepthCase c = GetParam();
    host.use24BitDepthBuffer = c.use24;
    DisplayManager::Initialize();
    Main()->CreateView(true);
    Main()->CreateContext(nullptr);
    ASSERT_NE(Surface().context, nullptr);
    // Extension strings can only be read from a current context, so this comes before the query.
    GlContext::SetCurrent(Surface().context);
    ShellQueryGLExtensions();
    EXPECT_TRUE(ShellGLExtensions().packedDepthStencil); // Mesa offers it
    // Overrides the flag after the query, which would otherwise set it again, and before
    // RecreateSurface, whose choice of format depends on it.
    ShellGLExtensions().packedDepthStencil = c.packed;
    Main()->RecreateSurface(true, c.use24);
    BindSurfaceFramebuffer(&Surface());
    EXPECT_EQ(Surface().depthFormat, c.format);
    EXPECT_EQ(AttachmentName(Surface().context, GL_DEPTH_ATTACHMENT), (GLint)Surface().depthRB);
    // A packed format serves depth and stencil from one renderbuffer, so both attachment points
    // must name it. In the other cases the stencil point must be empty.
    EXPECT_EQ(AttachmentName(Surface().context, GL_STENCIL_ATTACHMENT), c.stencil ? (GLint)Surface().depthRB : 0);
    glBindRenderbuffer(GL_RENDERBUFFER, Surface().depthRB);
    GLint internal = 0;
    // Reads the format back from the driver, so the check does not rest on the surface's own
    // record alone.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &internal);
    EXPECT_EQ((GLenum)internal, c.format);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The extension matters only to a 24-bit request: with it the format is 0x88F0 and carries
// stencil, without it 0x81A6. A 16-bit request gives 0x81A5 either way.
INSTANTIATE_TEST_SUITE_P(Formats, DepthFormatTest,
                         ::testing::Values(DepthCase{true, true, 0x88F0, true}, DepthCase{true, false, 0x81A6, false},
                                           DepthCase{false, true, 0x81A5, false},
                                           DepthCase{false, false, 0x81A5, false}));

TEST_F(ShellGLTest, GLErrorIsPrintedWithSourceAndLine)
{
    ASSERT_TRUE(BringUpMainDisplay());
    ConsoleCapture console;
    glEnable(0xFFFF); // not a capability: GL_INVALID_ENUM
    // Reading a GL error also clears it. That is why the second check, on line number 43, finds no
    // error and prints nothing.
    EXPECT_EQ(CheckGLESError("Probe.cpp", 42), (GLenum)GL_INVALID_ENUM);
    EXPECT_TRUE(console.Contains("OpenGLES error 0x0500 in Probe.cpp:42\n")) << console.Text();
    EXPECT_EQ(CheckGLESError("Probe.cpp", 43), (GLenum)GL_NO_ERROR);
    EXPECT_FALSE(console.Contains("Probe.cpp:43"));
}

TEST_F(ShellGLTest, RebuildDecisions)
{
    ASSERT_TRUE(BringUpMainDisplay());
    // A reference to the live surface, so the checks below see each rebuild in place, while
    // `before` is a copy that stays as it was.
    RarodRenderingSurface& s = Surface();
    TrakRarodPlayer* trak = TrakRarodPlayer::Instance();
    // Bringing the display up has already reported the size once, so the rebuild below makes it 2.
    EXPECT_EQ(trak->surfaceChangedCount, 1);
    EXPECT_EQ(s.systemW, 320u);
    EXPECT_EQ(s.targetW, 320u);
    EXPECT_EQ(s.targetFB, 0u); // target equals system size: no target framebuffer
    EXPECT_EQ(s.msaaFB, 0u);
    const RarodRenderingSurface before = s;

    // Unchanged parameters rebuild nothing, yet the tracker hears the size again.
    Main()->RecreateSurface(true, true, 0, -1, -1);
    // Comparing whole records covers object names, formats and sizes together.
    EXPECT_EQ(memcmp(&before, &s, sizeof(s)), 0);
    EXPECT_EQ(trak->surfaceChangedCount, 2);
    EXPECT_EQ(trak->lastWidth, 320);
    EXPECT_EQ(trak->lastHeight, 480);

    // Sizes of 0 or less follow the system size; multisampling stays off without the extension.
    Main()->RecreateSurface(true, true, 4, 0, -5);
    EXPECT_EQ(memcmp(&before, &s, sizeof(s)), 0);
    EXPECT_EQ(s.msaaSamples, 0);

    // A smaller rendering size makes a target framebuffer carrying the depth buffer.
    Main()->RecreateSurface(true, true, 0, 160, 240);
    // 160 x 240 differs from the system's 320 x 480, so the scene now needs a framebuffer of its
    // own to be drawn into.
    EXPECT_NE(s.targetFB, 0u);
    EXPECT_EQ(s.systemFB, before.systemFB); // the system framebuffer stays
    EXPECT_EQ(s.targetW, 160u);
    BindSurfaceFramebuffer(&s);
    // Binding the surface also tells the host which framebuffer counts as the default: the target
    // once there is one.
    EXPECT_EQ(host.defaultFramebuffer, s.targetFB);
    EXPECT_EQ(AttachmentName(s.context, GL_DEPTH_ATTACHMENT), (GLint)s.depthRB);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    // The colour handle given to the engine must follow the move: it describes the target's
    // texture and its width of 160, not the system buffer's 320.
    ShellSurfaceHandle* color = (ShellSurfaceHandle*)s.rarodColorBuffer;
    EXPECT_EQ(color->texture, s.targetColorRT);
    EXPECT_EQ(color->width, 160);
}

TEST_F(ShellGLTest, ColourOnlyRebuildKeepsTheDepthAttachment)
{
    ASSERT_TRUE(BringUpMainDisplay());
    RarodRenderingSurface& s = Surface();
    ASSERT_NE(s.depthRB, 0u);
    // Only the first argument differs from what the display was brought up with, so the colour
    // format changes while the depth request and sizes stay.
    Main()->RecreateSurface(false, true, 0, -1, -1);
    EXPECT_EQ(s.colorFormat, 0x8D62u);
    ASSERT_NE(s.depthRB, 0u);
    BindSurfaceFramebuffer(&s);
    // The depth renderbuffer must be attached to the framebuffer in use after the rebuild; keeping
    // the object alive is not enough.
    EXPECT_EQ(AttachmentName(s.context, GL_DEPTH_ATTACHMENT), (GLint)s.depthRB);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);

    // The same with a target framebuffer.
    Main()->RecreateSurface(false, true, 0, 100, 100);
    // The call before this one changed the size and so made the target. This one keeps 100 x 100
    // and switches only the colour format, which makes it the colour-only case.
    Main()->RecreateSurface(true, true, 0, 100, 100);
    BindSurfaceFramebuffer(&s);
    EXPECT_EQ(AttachmentName(s.context, GL_DEPTH_ATTACHMENT), (GLint)s.depthRB);
    EXPECT_NE(s.depthRB, 0u);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), (GLenum)GL_FRAMEBUFFER_COMPLETE);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

namespace
{
// Notes each hook's name and then calls the default, so the real work still happens and its pixels
// can be checked along with the order.
class OrderHost : public DefaultShellHost
{
public:
    std::vector<std::string> events;
    int shotWidth = 0, shotHeight = 0;
    void CaptureScreenshotNow() override
    {
        events.push_back("screenshot");
        GLint fb = 0;
        // Read before the default implementation runs, since that may bind another framebuffer.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
        boundAtScreenshot = (GLuint)fb;
        DefaultShellHost::CaptureScreenshotNow();
    }
    void BlitRenderTargetToScreen(GLuint texture, int w, int h, int sw, int sh) override
    {
        events.push_back("blit");
        DefaultShellHost::BlitRenderTargetToScreen(texture, w, h, sw, sh);
    }
    GLuint boundAtScreenshot = 0;
};
} // namespace

class PresentOrderTest : public ShellGLTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(PresentOrderTest, PresentRunsScreenshotBlitThenShow)
{
    // Declared before `installed`, so the scope that installs it ends first and the host outlives
    // its use.
    OrderHost order;
    // Set on this host and not on the fixture's, because this is the one installed when the
    // context is made.
    order.targetGlesGraphics = GetParam();
    ScopedShellHost installed(&order);
    // Half the system size each way, so there is a target framebuffer and Present has something to
    // blit.
    ASSERT_TRUE(BringUpMainDisplay(160, 240));
    RecordingSink sink;
    sink.events = &order.events;
    Surface().layer->SetFrameSink(&sink);

    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::string folder = ShellTestFolder(GetParam() ? "present-order-es2" : "present-order-es1");
    SetDocumentsDirectoryPath(folder);
    RequestScreenshot("shot.png", 0);
    Main()->Present();
    // The file is finished on another thread; without the join the read below could find it
    // missing or half written.
    JoinScreenshotThread();

    EXPECT_EQ(order.events, (std::vector<std::string>{"screenshot", "blit", "show"}));
    // The screenshot must be taken while the target is bound, before the blit moves on to the
    // system framebuffer. After the present the system framebuffer is the host's default.
    EXPECT_EQ(order.boundAtScreenshot, Surface().targetFB);
    EXPECT_EQ(order.defaultFramebuffer, Surface().systemFB);
    // The screenshot is at the rendering resolution; the shown frame at the system size.
    PngImage png;
    ASSERT_TRUE(ReadPngFile(folder + "/shot.png", png));
    EXPECT_EQ(png.width, 160);
    EXPECT_EQ(png.height, 240);
    // An assert, because the pixel positions below would lie outside the buffer of a smaller
    // frame.
    ASSERT_EQ(sink.width, 320);
    ASSERT_EQ(sink.height, 480);
    // The blit stretched the blue target over the whole screen.
    for (auto [x, y] : {std::pair{0, 0}, {319, 479}, {160, 240}})
    {
        const unsigned char* p = sink.Pixel(x, y);
        EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{0, 0, 255})) << x << "," << y;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    Surface().layer->SetFrameSink(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ApiLevels, PresentOrderTest, ::testing::Values(1, 0));

namespace
{
int g_Flushes = 0;
void (*g_RealFlush)() = nullptr;
// Stands in for the driver's entry in the GL call table. That entry is a plain function pointer
// and can carry no state, hence the globals.
void CountingFlush()
{
    ++g_Flushes;
    g_RealFlush();
}
// Turns down each frame, so a present goes the way that reads nothing back, and counts the skips
// to prove it.
struct SkippingSink : FrameSink
{
    int skipped = 0;
    bool WantsNextFrame() const override { return false; }
    void SkipFrame() override { ++skipped; }
    void OnFramePresented(const uint8_t*, int, int) override {}
};
} // namespace

// A frame that is not read back is still handed to the driver at its
// present, so that the driver draws it while the next one is built.
TEST_P(PresentOrderTest, EveryPresentFlushesTheFrame)
{
    host.targetGlesGraphics = GetParam();
    ASSERT_TRUE(BringUpMainDisplay(160, 240));
    SkippingSink sink;
    Surface().layer->SetFrameSink(&sink);
    // Taken once the display is up, when the call table is expected to be filled; the assert
    // guards the call through it.
    g_RealFlush = Gles().Flush;
    ASSERT_NE(g_RealFlush, nullptr);
    Gles().Flush = &CountingFlush;
    // Reset here because the test runs once for each API level in the same process.
    g_Flushes = 0;
    // Goes through the frames in flight twice and one further, so slots are reused: with 2 in
    // flight, that would be 5 presents.
    for (int frame = 0; frame < 2 * GlContext::kFramesInFlight + 1; ++frame)
    {
        glClearColor(0, float(frame & 1), 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Main()->Present();
    }
    // Put back before the checks, so that the counting stops and later tests call the driver
    // directly.
    Gles().Flush = g_RealFlush;
    EXPECT_EQ(sink.skipped, 2 * GlContext::kFramesInFlight + 1);
    EXPECT_EQ(g_Flushes, 2 * GlContext::kFramesInFlight + 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    Surface().layer->SetFrameSink(nullptr);
}

TEST_F(ShellGLTest, RequestedRenderingResolutionAppliesAfterNextPresent)
{
    ASSERT_TRUE(BringUpMainDisplay());
    Main()->RequestRenderingResolution(ShellSize{100, 50});
    // The request alone changes nothing: the surface keeps its 320 until the present has gone
    // through, so a frame is not resized while it is being drawn.
    EXPECT_EQ(Surface().targetW, 320u);
    Main()->Present();
    EXPECT_FALSE(Main()->needRecreateSurface);
    EXPECT_EQ(Surface().targetW, 100u);
    EXPECT_EQ(Surface().targetH, 50u);
    EXPECT_EQ(Main()->requestedRenderingSize.width, 100);
    EXPECT_EQ(Main()->requestedRenderingSize.height, 50);
}

// The display started on a thread of its own, in a process of each case's
// own (the display is started once a process).
namespace
{
// Each value picks a branch of RunFirstUse, run in its own child process.
enum class FirstUse
{
    kEs2Context,
    kEs1Context,
    kFinishUnused,
    kEngineWayOut,
    kMissingDriver,
    kWorkWhileStarting,
};

// Holds every library load of the process back while it runs: inside
// dl_iterate_phdr's callback no other thread can add a library.
struct LibraryLoadHold
{
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    std::thread thread;

    void Begin()
    {
        // On a thread of its own, because the callback blocks until the release and the caller has
        // to go on.
        thread = std::thread([this] {
            dl_iterate_phdr(
                [](dl_phdr_info*, size_t, void* data) {
                    auto* hold = static_cast<LibraryLoadHold*>(data);
                    std::unique_lock<std::mutex> guard(hold->lock);
                    hold->holding = true;
                    hold->changed.notify_all();
                    // The predicate is checked under the lock, so a release that came first is not
                    // missed and a spurious wake-up does not end the hold.
                    hold->changed.wait(guard, [hold] { return hold->released; });
                    // A nonzero answer stops the iteration, so the callback runs for one library
                    // only.
                    return 1;
                },
                this);
        });
        std::unique_lock<std::mutex> guard(lock);
        // Returns only once the callback is running, so loads started after Begin are already held
        // back.
        changed.wait(guard, [this] { return holding; });
    }
    // Also done by a watch after 20 s, so that work never handed the turn
    // fails the case instead of hanging it.
    void Release()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            released = true;
        }
        // Wakes all waiters: both the holding thread and the watch may be waiting on this
        // condition.
        changed.notify_all();
    }
    std::thread watch;
    void Watch()
    {
        watch = std::thread([this] {
            std::unique_lock<std::mutex> guard(lock);
            if (!changed.wait_for(guard, std::chrono::seconds(20), [this] { return released; }))
            {
                released = true;
                changed.notify_all();
            }
        });
    }
};
// Destroying a std::thread that was not joined terminates the process, which would hide the failed
// check's exit code.
LibraryLoadHold& g_LoadHold = *new LibraryLoadHold; // never destroyed: a failed case exits with its threads
// What the handed-over work did, in order: 1 when the first item saw exactly one start thread, -1
// when it did not, 2 and 3 for items that must not run.
std::vector<int> g_WorkDone;

// The threads named as the display's start names its own: while the start
// is held before the driver loads, only the start itself.
std::vector<std::string> DisplayStartThreads()
{
    return ThreadsNamed("RarodDisplay");
}

// Polls every millisecond while `pending` holds, for 20 s at most.
template <class Pending> void WaitWhile(Pending pending)
{
    // Gives up silently at the limit, so callers have to judge the outcome from the state they
    // waited for.
    for (int waited = 0; pending() && waited < 20000; ++waited)
        usleep(1000);
}

// Clears a small framebuffer of the current context and reads a pixel back.
bool ClearsAndReadsBack()
{
    // Uses its own 4 x 4 framebuffer, because these contexts are made without a surface to draw
    // on. It shows that a context really draws, not merely that it was created.
    GLuint fb = 0, rb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, kGL_RGBA8_OES, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
    // The error check comes last, so it also catches errors left by the calls above, the deletions
    // included.
    return pixel[0] == 0 && pixel[1] == 255 && pixel[2] == 0 && glGetError() == GL_NO_ERROR;
}

bool VersionHas(const char* text)
{
    const char* version = (const char*)glGetString(GL_VERSION);
    // glGetString answers null when it fails, for instance without a current context; that counts
    // as no match.
    return version != nullptr && std::strstr(version, text) != nullptr;
}

// The child's checks; its exit code is the first that failed (0: none).
int RunFirstUse(FirstUse use)
{
    // Set before the early start, since the EGL loader reads the variable when it looks for a
    // driver.
    if (use == FirstUse::kMissingDriver)
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/vendor.json", 1);
    // The start cannot finish before the first item lets its driver load.
    if (use == FirstUse::kWorkWhileStarting)
    {
        g_LoadHold.Begin();
        g_LoadHold.Watch();
    }
    GlContext::StartDisplayEarly();
    switch (use)
    {
    case FirstUse::kWorkWhileStarting:
    {
        GlContext::WhileDisplayStarts([] {
            // The start's thread names itself as it begins, maybe after this turn comes.
            std::vector<std::string> start;
            // Stores the list it polls, so `start` holds the thread's id when the wait ends, or is
            // empty if 20 s went by.
            WaitWhile([&start] { return (start = DisplayStartThreads()).empty(); });
            g_WorkDone.push_back(start.size() == 1 ? 1 : -1);
            g_LoadHold.Release();
            // Its end: the driver's own threads take its name.
            const std::string task = "/proc/self/task/" + (start.empty() ? std::string("none") : start[0]);
            // A thread's entry under /proc/self/task goes away when it ends. With no thread found
            // the path names nothing and the wait ends at once.
            WaitWhile([&task] { return access(task.c_str(), F_OK) == 0; });
        });
        GlContext::WhileDisplayStarts([] { g_WorkDone.push_back(2); }); // the start has finished by its turn
        // The first real use: it must get a working context although the start was held back until
        // the first item ran.
        GlContext* context = GlContext::Create(2);
        if (context == nullptr || !GlContext::SetCurrent(context) || !ClearsAndReadsBack())
            return 10;
        g_LoadHold.thread.join();
        g_LoadHold.watch.join();
        // Exactly one entry: the first item ran once and found the start alone, and the second was
        // dropped.
        if (g_WorkDone != std::vector<int>{1})
            return 11;
        // Handed over after the first use: never done.
        GlContext::WhileDisplayStarts([] { g_WorkDone.push_back(3); });
        GlContext* second = GlContext::Create(2);
        if (second == nullptr || g_WorkDone != std::vector<int>{1})
            return 12;
        // No context is left current while the two are destroyed.
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(second);
        GlContext::Destroy(context);
        return 0;
    }
    case FirstUse::kEs2Context:
    case FirstUse::kEs1Context:
    {
        const bool es2 = use == FirstUse::kEs2Context;
        GlContext* first = GlContext::Create(es2 ? 2 : 1);
        if (first == nullptr || !GlContext::SetCurrent(first))
            return 1;
        // A driver may answer a request for ES 2 with an ES 3 context, which is compatible with
        // it, so both versions pass.
        if (!(es2 ? VersionHas("OpenGL ES 2") || VersionHas("OpenGL ES 3") : VersionHas("ES-CM 1.1")))
            return 2;
        if (!ClearsAndReadsBack())
            return 3;
        // A second context of the other level is made as before.
        GlContext* second = GlContext::Create(es2 ? 1 : 2);
        if (second == nullptr || !GlContext::SetCurrent(second) || !ClearsAndReadsBack())
            return 4;
        if (es2)
        {
            // Back to the ES 2 context, as ES 1.1 has no shaders. Compiling one shows that the
            // first context still works after the second was made and used.
            GlContext::SetCurrent(first);
            const char* source = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
            const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            GLint compiled = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            glDeleteShader(shader);
            if (!compiled)
                return 5;
        }
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(second);
        GlContext::Destroy(first);
        return 0;
    }
    case FirstUse::kFinishUnused:
        GlContext::FinishDisplayStart();
        return 0;
    case FirstUse::kEngineWayOut:
        // The early start must not keep the engine's threads from stopping within the time
        // allowed.
        return StopEngineThreads(kEngineThreadStopSeconds) ? 0 : 6;
    case FirstUse::kMissingDriver:
    {
        ConsoleCapture console;
        // Both API levels are tried, so the failure is met twice while the console may carry its
        // line only once.
        if (GlContext::Create(2) != nullptr || GlContext::Create(1) != nullptr)
            return 7;
        // Reported once, where the display was first wanted.
        const std::string text = console.Text();
        const std::string line = "EGL display could not be initialised (0x";
        const size_t at = text.find(line);
        // The second search starts one character past the first match, so a repeated report is
        // caught as well as a missing one.
        if (at == std::string::npos || text.find(line, at + 1) != std::string::npos)
            return 8;
        return 0;
    }
    }
    return 9;
}

class EarlyDisplayStartTest : public ::testing::TestWithParam<FirstUse>
{
protected:
    // In this style the child runs the test program afresh instead of continuing a fork, so a
    // display already started in the parent does not carry over.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
} // namespace

TEST_P(EarlyDisplayStartTest, FirstUseTakesOrLetsGoTheEarlyContext)
{
    // The child's exit code is RunFirstUse's answer, so a failure shows the number of the check
    // that stopped it.
    EXPECT_EXIT(std::exit(RunFirstUse(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Uses, EarlyDisplayStartTest,
                         ::testing::Values(FirstUse::kEs2Context, FirstUse::kEs1Context, FirstUse::kFinishUnused,
                                           FirstUse::kEngineWayOut, FirstUse::kMissingDriver,
                                           FirstUse::kWorkWhileStarting));
