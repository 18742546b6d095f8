/*
 * Runs render surfaces through the device against a real GL context: creating, binding, clearing,
 * leaving, resolving, copying and freeing them. The fixture keeps the surfaces it makes in one
 * list, binds the back buffer and frees them at the end, and saves the GL call table so that a
 * test may replace entries in it. Results are checked from three sides: the calls that were
 * issued, the state the device and GL report, and the pixels read back. Much of the tested work
 * happens when a target is left, so the order of binds matters in these tests.
 */
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"

namespace
{
struct DiscardCall
{
    int count;
    GLenum first;
};
std::vector<DiscardCall> g_Discards;
// Null when the driver has no discard entry. The recorder is installed regardless, so discards are
// still counted and are just not forwarded.
void (*g_RealDiscard)(unsigned, int, const unsigned*) = nullptr;
void CountDiscard(unsigned target, int count, const unsigned* attachments)
{
    g_Discards.push_back({count, attachments[0]});
    if (g_RealDiscard != nullptr)
        g_RealDiscard(target, count, attachments);
}
std::vector<std::vector<GLenum>> g_DrawBuffers;
void (*g_RealDrawBuffers)(int, const unsigned*) = nullptr;
void RecordDrawBuffers(int count, const unsigned* buffers)
{
    // The names are copied, since the array belongs to the caller and need not outlive the call.
    g_DrawBuffers.emplace_back(buffers, buffers + count);
    g_RealDrawBuffers(count, buffers);
}

class RenderSurfaceTest : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        GlesTargetTest::SetUp();
        if (m_Context == nullptr)
            return;
        GlesCalls& gl = Gles();
        // The whole table is saved, not just the two entries replaced below, because single tests
        // put in stubs of their own.
        m_SavedCalls = gl;
        g_RealDiscard = gl.DiscardFramebufferEXT;
        g_RealDrawBuffers = gl.DrawBuffersNV;
        gl.DiscardFramebufferEXT = &CountDiscard;
        // Replaced only when the driver has the entry, which is why RecordDrawBuffers can forward
        // without a null check.
        if (gl.DrawBuffersNV != nullptr)
            gl.DrawBuffersNV = &RecordDrawBuffers;
        g_Discards.clear();
        g_DrawBuffers.clear();
        m_Surfaces.reserve(32); // Color and Depth hand out references into it
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // Leaving the surfaces first keeps FreeSurface from meeting an active one, which would
            // log a warning and force a switch. The call table goes back after the surfaces are
            // freed, and the base class ends last.
            BindBackBuffer();
            for (RenderSurfaceRef& s : m_Surfaces)
                m_Device->FreeSurface(s);
            Gles() = m_SavedCalls;
            // Default-constructed functions drop the hooks the screen copy test installs, so they
            // don't reach the next test.
            SetGfxDeviceHostFunctions(GfxDeviceHostFunctions());
        }
        GlesTargetTest::TearDown();
    }
    // With `texture` false the texture ID is 0 and the surface gets a renderbuffer, as the Apple
    // resolve test needs for its source. Keep the returned reference only when the list entry
    // itself must change; most tests copy the handle.
    RenderSurfaceRef& Color(int size, int format = 0, uint32_t flags = 0, bool texture = true)
    {
        m_Surfaces.push_back(m_Device->MakeColorSurface(texture ? m_Device->NewTextureId() : 0, size, size, 1, 0,
                                                        kTexDim2D, format, flags));
        return m_Surfaces.back();
    }
    RenderSurfaceRef& Depth(int size, int depthFormat = 2, bool texture = false)
    {
        m_Surfaces.push_back(
            m_Device->MakeDepthSurface(texture ? m_Device->NewTextureId() : 0, size, size, 1, 0, depthFormat, 0));
        return m_Surfaces.back();
    }
    static GLuint TextureOf(RenderSurfaceRef s)
    {
        return TextureIdMap::QueryNativeTexture(SurfaceGLES20(s)->textureID);
    }
    void Clear(float r, float g, float b, float depth)
    {
        const float color[4] = {r, g, b, 1};
        m_Device->ClearTargets(kClearColor | kClearDepth, color, depth, 0);
    }
    void BindBackBuffer()
    {
        // A null colour surface together with a null depth surface selects the back buffer, which
        // in these tests is m_Framebuffer.
        RenderSurfaceRef none = nullptr;
        m_Device->BindRenderTargets(1, &none, nullptr, -1);
    }
    // Level `level` of a 2D texture through a framebuffer of the test's own.
    std::vector<uint8_t> ReadLevel(GLuint texture, int level, int size)
    {
        GLuint fb = 0;
        glGenFramebuffers(1, &fb);
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        std::vector<uint8_t> pixels = ReadTarget(size, size);
        // Binds the test's back buffer and not whatever was bound before. These are raw GL calls
        // the device doesn't see, so after this a test has to bind its targets again before it
        // draws into a surface.
        glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        glDeleteFramebuffers(1, &fb);
        return pixels;
    }

    std::vector<RenderSurfaceRef> m_Surfaces;
    GlesCalls m_SavedCalls;
};

void ExpectRGB(const uint8_t* pixel, int r, int g, int b, const char* what)
{
    // The tolerance of 2 allows for rounding in clears and sampling. Alpha is not compared.
    EXPECT_NEAR(pixel[0], r, 2) << what;
    EXPECT_NEAR(pixel[1], g, 2) << what;
    EXPECT_NEAR(pixel[2], b, 2) << what;
}
} // namespace

TEST_F(RenderSurfaceTest, DrawsIntoColourAndDepthTexturesAndSamplesThem)
{
    ASSERT_TRUE(GetGfxDeviceCaps().hasNativeDepthTexture);
    // The back buffer gets a 16-bit depth attachment before the first bind, because that bind is
    // when the device reads the depth format expected further down.
    GLuint backDepth = 0;
    glGenRenderbuffers(1, &backDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, backDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kTargetSize, kTargetSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, backDepth);
    RenderSurfaceRef color = Color(16);
    RenderSurfaceRef depth = Depth(16, 2, true);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(SurfaceGLES20(depth)->hasStencil, 1) << "Mesa packs depth and stencil";

    GlesCallRecorder calls;
    m_Device->BindRenderTargets(1, &color, depth, -1);
    EXPECT_EQ(calls.Count("BindFramebuffer"), 1);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Cleared so that the total below covers the repeated bind alone. Binding the same pair again
    // must issue no GL call and must not count as another target change.
    calls.Clear();
    m_Device->BindRenderTargets(1, &color, depth, -1);
    EXPECT_EQ(calls.Total(), 0) << "the same pair twice: " << calls.Names();
    EXPECT_EQ(m_Device->ActiveColorSurface(0), color);
    EXPECT_EQ(m_Device->ActiveDepthSurface(), depth);
    EXPECT_EQ(m_Device->GetFrameStats().furtherCounters[kStatRenderTargetChanges], 1);
    EXPECT_EQ(m_Device->BackBufferDepthFormat(), 1) << "read from the 16-bit back buffer on the first bind";

    m_Device->SetViewportRect(0, 0, 16, 16);
    Clear(0.2f, 0.4f, 0.6f, 0.25f);
    // Marking an active surface issues nothing yet. The discard comes when the surface is left,
    // names the colour attachment alone, and is not repeated by the second bind of the back
    // buffer.
    m_Device->MarkSurfaceDiscardable(color);
    BindBackBuffer();
    ASSERT_EQ(g_Discards.size(), 1u) << "leaving a discardable colour surface";
    EXPECT_EQ(g_Discards[0].count, 1);
    EXPECT_EQ(g_Discards[0].first, GLenum(GL_COLOR_ATTACHMENT0));
    BindBackBuffer();
    EXPECT_EQ(g_Discards.size(), 1u);

    const std::vector<uint8_t> colorPixels = Sample2D(TextureOf(color), 16, 16);
    // The clear values times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    ExpectRGB(&colorPixels[0], 51, 102, 153, "colour texture");
    const std::vector<uint8_t> depthPixels = Sample2D(TextureOf(depth), 16, 16);
    // Pixel 17 is row 1, column 1 of the 16-wide image, at four bytes per pixel. The cleared depth
    // 0.25 reads as 0.25 * 255, about 64.
    EXPECT_NEAR(depthPixels[4 * 17], 64, 2) << "depth texture";
    int w = 0, h = 0;
    m_Device->SurfaceSize(color, w, h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteRenderbuffers(1, &backDepth);
}

TEST_F(RenderSurfaceTest, LeavingAMipmappedTargetRegeneratesItsChain)
{
    ReportCapture capture;
    RenderSurfaceRef color = Color(16, 0, RenderSurfaceGLES20::kMipChain);
    EXPECT_EQ(capture.Stop(), "WARNING: Render target created with mip-map chain - potential performance penalty!\n");
    RenderSurfaceRef depth = Depth(16);
    m_Device->BindRenderTargets(1, &color, depth, -1);
    m_Device->SetViewportRect(0, 0, 16, 16);
    Clear(1, 0, 0, 1);
    // The clear wrote level 0 only, so level 1 has no red until the surface is left.
    EXPECT_EQ(ReadLevel(TextureOf(color), 1, 8)[0], 0) << "level 1 before leaving";
    GlesCallRecorder calls;
    // Leaving the target is what rebuilds the chain, once, from the red level 0.
    BindBackBuffer();
    EXPECT_EQ(calls.Count("GenerateMipmap"), 1);
    ExpectRGB(ReadLevel(TextureOf(color), 1, 8).data(), 255, 0, 0, "level 1 after leaving");
}

TEST_F(RenderSurfaceTest, DestroyingTheActiveSurfaceSwitchesToTheBackBufferOnce)
{
    // Another texture with a level 1 of its own, bound on unit 0.
    const GfxTextureId other = m_Device->NewTextureId();
    // Level 0 is four blue pixels, 16 bytes, followed by level 1 as a single green pixel, 4 bytes.
    // The different colours show whether the chain was rebuilt.
    const uint8_t blue[2 * 2 * 4 + 4] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255,
                                         0, 255, 0, 255};
    m_Device->PushTexture2D(other, kTexDim2D, blue, sizeof(blue), 2, 2, 4, 2, 0, 0, 0, 0);
    const GLuint otherName = TextureIdMap::QueryNativeTexture(other);

    ReportCapture mipWarning;
    // A reference into the fixture's list, so that FreeSurface nulls the list entry too; a copied
    // handle would leave TearDown with a surface already freed. The reserve in SetUp keeps it
    // valid while Depth adds another entry.
    RenderSurfaceRef& color = Color(16, 0, RenderSurfaceGLES20::kMipChain);
    mipWarning.Stop();
    RenderSurfaceRef depth = Depth(16);
    m_Device->BindRenderTargets(1, &color, depth, -1);
    Clear(1, 0, 0, 1);
    // Freeing the active mipmapped surface also leaves it. Had the chain been generated for
    // whatever texture is bound on unit 0, this one's green level 1 would turn blue.
    m_Device->BindTextureToUnit(0, 0, 0, other, kTexDim2D, 0);
    const size_t framebuffers = GetFramebufferCacheGLES20().Size();

    ReportCapture capture;
    m_Device->FreeSurface(color);
    const std::string text = capture.Stop();
    EXPECT_EQ(color, nullptr);
    size_t count = 0;
    // The first search wants the full message, the later ones just its beginning, so a second
    // warning with a different ending would be counted as well.
    for (size_t p = text.find("RenderTexture warning: Destroying active render texture. Switching to main context.");
         p != std::string::npos; p = text.find("RenderTexture warning", p + 1))
        ++count;
    EXPECT_EQ(count, 1u) << text;
    EXPECT_EQ(m_Device->ActiveColorSurface(0), nullptr);
    EXPECT_EQ(m_Device->ActiveDepthSurface(), nullptr);
    // The framebuffer made for the freed surface must leave the cache with it.
    EXPECT_EQ(GetFramebufferCacheGLES20().Size(), framebuffers - 1);
    GLint bound = 0;
    // Asks GL itself, since the device's own record of active surfaces could be right while the
    // binding is not.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), m_Framebuffer);
    ExpectRGB(ReadLevel(otherName, 1, 1).data(), 0, 255, 0, "the other texture's level 1 is its own");
    m_Device->DestroyTexture(other);
}

TEST_F(RenderSurfaceTest, ColourFormatsFromChannelBits)
{
    struct Case
    {
        int r, g, b, a, format;
    };
    // Four channel widths, then the expected format code. Eight bits per colour gives 0 with or
    // without alpha.
    const Case cases[] = {{4, 4, 4, 4, 5}, {5, 6, 5, 0, 4}, {5, 5, 5, 1, 6}, {8, 8, 8, 8, 0}, {8, 8, 8, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RenderTextureFormatFromBits(c.r, c.g, c.b, c.a), c.format) << c.r << c.g << c.b << c.a;

    EXPECT_EQ(CurrentColorTargetFormat(), 0) << "the RGBA8 back buffer";
    GLuint fb = 0, rb = 0;
    // The format is read from the framebuffer bound in GL, so a raw 565 renderbuffer is enough to
    // change the answer from 0 to 4 without the device taking part.
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 4, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    EXPECT_EQ(CurrentColorTargetFormat(), 4);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);

    RenderSurfaceRef color = Color(8, 4);
    RenderSurfaceRef depth = Depth(8);
    m_Device->BindRenderTargets(1, &color, depth, -1);
    EXPECT_EQ(CurrentColorTargetFormat(), 4);
    EXPECT_EQ(m_Device->DefaultColorTargetFormat(), 4);
}

TEST_F(RenderSurfaceTest, ResolveWarningsAndLinearSrgbSurfaces)
{
    RenderSurfaceRef color = Color(8);
    RenderSurfaceRef depth = Depth(8);
    {
        // Each case has a capture of its own, so a message from one can't satisfy the check of the
        // next.
        ReportCapture capture;
        m_Device->ResolveMultisampled(nullptr, color);
        EXPECT_NE(capture.Stop().find("RenderTexture: Resolving NULL buffers."), std::string::npos);
    }
    {
        ReportCapture capture;
        m_Device->ResolveMultisampled(depth, color);
        EXPECT_NE(capture.Stop().find("RenderTexture: Resolving non-color surfaces."), std::string::npos);
    }
    {
        ReportCapture capture;
        m_Device->ResolveMultisampled(color, color); // no renderbuffer to resolve from
        EXPECT_NE(capture.Stop().find("RenderTexture: Resolving NULL buffers."), std::string::npos);
    }

    // The test needs a device without sRGB support: a surface asking for it must still be created
    // and form a complete framebuffer.
    ASSERT_FALSE(GetGfxDeviceCaps().hasSRGBReadWrite);
    RenderSurfaceRef srgb = Color(8, 0, RenderSurfaceGLES20::kSrgb);
    ASSERT_NE(srgb, nullptr);
    m_Device->BindRenderTargets(1, &srgb, depth, -1);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceTest, AppleResolveOfARenderbufferIntoATexture)
{
    // Static because the stub below must convert to a plain function pointer, and a lambda that
    // captures a local can't. A static survives a repeated run, hence the reset.
    static int resolves = 0;
    resolves = 0;
    // The capability and the entry point are set together to send the resolve down the Apple path
    // on any driver. The stub copies no pixels, so the test checks the call count and the restored
    // binding, not the image.
    GetGfxDeviceCaps().gles20HasAppleMSAA = true;
    Gles().ResolveMultisampleFramebufferAPPLE = [] { ++resolves; };
    RenderSurfaceRef source = Color(8, 0, 0, false);
    RenderSurfaceRef destination = Color(8);
    ASSERT_NE(SurfaceGLES20(source)->renderbuffer, 0u);
    m_Device->ResolveMultisampled(source, destination);
    EXPECT_EQ(resolves, 1);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), m_Framebuffer) << "the binding is restored";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceTest, EmptyColourRenderbufferLeavesItsDrawBufferNone)
{
    ASSERT_TRUE(GetGfxDeviceCaps().gles20HasDrawBuffers) << "Mesa names GL_NV_draw_buffers";
    RenderSurfaceRef colors[2] = {Color(8), Color(8, 1, 0, false)}; // code 1: no colour storage
    RenderSurfaceRef depth = Depth(8);
    EXPECT_EQ(SurfaceGLES20(colors[1])->renderbuffer, 0u);
    m_Device->BindRenderTargets(2, colors, depth, -1);
    ASSERT_EQ(g_DrawBuffers.size(), 1u);
    // The second surface has no storage to attach, so its place in the list is GL_NONE instead of
    // GL_COLOR_ATTACHMENT1. Its position is kept, and the framebuffer stays complete.
    EXPECT_EQ(g_DrawBuffers[0], (std::vector<GLenum>{GL_COLOR_ATTACHMENT0, GL_NONE}));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
}

TEST_F(RenderSurfaceTest, LoadActionClearsRunOnlyOnTiledGpus)
{
    RenderSurfaceRef color = Color(8);
    RenderSurfaceRef depth = Depth(8);
    m_Device->MarkSurfaceDiscardable(color); // not active: nothing to discard, no clear pending here
    EXPECT_EQ(SurfaceGLES20(color)->discardPending, 0);
    EXPECT_EQ(SurfaceGLES20(color)->clearPending, 0);
    GetGfxDeviceCaps().hasTiledGPU = true; // forced: llvmpipe is not tile-based
    // Marked again because the first call, made before the GPU counted as tiled, left no clear
    // pending.
    m_Device->MarkSurfaceDiscardable(color);
    GlesCallRecorder calls;
    m_Device->BindRenderTargets(1, &color, depth, -1);
    EXPECT_EQ(calls.Count("Clear"), 1) << "entering clears what was marked";
    calls.Clear();
    // The recorder was emptied just before, so the one clear counted below belongs to the start of
    // the frame and not to the bind above.
    m_Device->StartFrame();
    EXPECT_EQ(m_Device->ActiveColorSurface(0), nullptr) << "a frame starts on the back buffer";
    EXPECT_EQ(calls.Count("Clear"), 1);
    m_Device->FinishFrame();
}

TEST_F(RenderSurfaceTest, ScreenCopiesWithAndWithoutAMultisampledMainSurface)
{
    RenderSurfaceRef color = Color(8);
    RenderSurfaceRef depth = Depth(8);
    // Fills the back buffer with raw GL. No host hooks are set yet, so this first copy takes the
    // path without a resolve.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    m_Device->CopyScreenToTexture(color, depth, 0, 0, 8, 8);
    ExpectRGB(Sample2D(TextureOf(color), 8, 8).data(), 0, 255, 0, "copied without a resolve");

    // Static for the hook below, which may not capture if it is to be a plain function pointer;
    // emptied for repeated runs.
    static std::vector<GLuint> resolvedInto;
    resolvedInto.clear();
    GfxDeviceHostFunctions host;
    host.mainSurfaceNeedsMSAAResolve = [](uint32_t) { return true; };
    host.resolveMainSurfaceMSAAInto = [](uint32_t, uint32_t colorTexture, uint32_t, uint32_t, uint32_t) {
        resolvedInto.push_back(colorTexture);
        return true;
    };
    // The copy is compared with this size: a request for all of kTargetSize resolves into the
    // surface's texture directly, while the 8 by 8 part at (2, 2) later does not.
    host.mainSurfaceSize = [](int* w, int* h) { *w = *h = kTargetSize; };
    SetGfxDeviceHostFunctions(host);
    RenderSurfaceRef screen = Color(kTargetSize);
    RenderSurfaceRef screenDepth = Depth(kTargetSize);
    m_Device->CopyScreenToTexture(screen, screenDepth, 0, 0, kTargetSize, kTargetSize);
    ASSERT_EQ(resolvedInto.size(), 1u);
    EXPECT_EQ(resolvedInto[0], TextureOf(screen)) << "the whole screen resolves straight into the surface";

    // Taken before the partial copy. Equal counts afterwards show that its temporary texture and
    // framebuffer were released.
    const size_t framebuffers = GetFramebufferCacheGLES20().Size();
    const uint32_t names = TextureIdMap::Global().LiveCount();
    m_Device->CopyScreenToTexture(color, depth, 2, 2, 8, 8);
    ASSERT_EQ(resolvedInto.size(), 2u);
    EXPECT_NE(resolvedInto[1], TextureOf(color)) << "a part goes through temporaries";
    EXPECT_EQ(GetFramebufferCacheGLES20().Size(), framebuffers);
    EXPECT_EQ(TextureIdMap::Global().LiveCount(), names) << "the temporaries are gone";
    EXPECT_EQ(m_Device->ActiveColorSurface(0), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderSurfaceTest, WrappedDisplayBuffersBindAsTheirRenderbuffers)
{
    // The test owns these renderbuffers, standing in for a display's buffers, and deletes them
    // itself at the end.
    GLuint rbs[2] = {0, 0};
    glGenRenderbuffers(2, rbs);
    glBindRenderbuffer(GL_RENDERBUFFER, rbs[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 8, 8);
    glBindRenderbuffer(GL_RENDERBUFFER, rbs[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8);
    RenderSurfaceGLES20* color = WrapColorSurfaceGLES20(nullptr, 0, rbs[0], 8, 8, false);
    RenderSurfaceGLES20* depth = WrapDepthSurfaceGLES20(nullptr, 0, rbs[1], 8, 8, false);
    // No format is passed to the wrappers, so the codes come from the storage: 4 for RGB565 and 1
    // for 16-bit depth.
    EXPECT_EQ(color->format, 4);
    EXPECT_EQ(depth->format, 1);
    RenderSurfaceRef ref = color;
    m_Device->BindRenderTargets(1, &ref, depth, -1);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(CurrentColorTargetFormat(), 4);
    // The wrappers are not in m_Surfaces, so TearDown won't handle them. They have to be unbound
    // here before they are freed.
    BindBackBuffer();
    FreeWrappedColorSurfaceGLES20(color);
    FreeWrappedDepthSurfaceGLES20(depth);
    GLboolean alive = glIsRenderbuffer(rbs[0]);
    EXPECT_TRUE(alive) << "freeing a wrapper leaves the shell's buffer";
    glDeleteRenderbuffers(2, rbs);
}
