/*
 * Checks the layer between the GL devices and the driver: parsing of extension and version
 * strings, the capability fill, entry point lookup, GPU classification and error reading. Rules
 * that need no GL run over tables of cases, two tests create real contexts, and others put their
 * own functions into the shared call table. The extension list is kept between calls, so tests
 * that filled it from a context or a made-up string end with ForgetGLExtensions, and those that
 * changed the table restore it.
 */
#include <gtest/gtest.h>
#include <string>
#include "Classes/Platform/GlContext.h"
#include "Platform/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"

namespace
{
// A real context of one API level, current while the fixture lives.
class ContextOf
{
public:
    // A failed creation leaves m_Context null and makes nothing current, so a test has to check
    // Made() before it makes GL calls.
    explicit ContextOf(int api) : m_Context(GlContext::Create(api))
    {
        if (m_Context != nullptr)
            GlContext::SetCurrent(m_Context);
    }
    ~ContextOf()
    {
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
    }
    bool Made() const { return m_Context != nullptr; }

private:
    GlContext* m_Context;
};

// Captures both streams, so it does not matter which one the log uses. gtest allows one capture
// per stream at a time, so this must not be called inside another capture.
std::string QueryLogged(GfxDeviceCaps& caps)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QueryDriverStrings(caps);
    return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
}

// A string table in front of the real GetString.
const char* g_FakeExtensions = nullptr;
// Passes other names to the default table and not to Gles(): this function is the table's
// GetString while a test runs, so asking Gles() would recurse without end.
const GLubyte* FakeGetString(GLenum name)
{
    if (name == 0x1F03) // GL_EXTENSIONS
        return reinterpret_cast<const GLubyte*>(g_FakeExtensions);
    return DefaultGlesCalls().GetString(name);
}
} // namespace

// A plain substring search would fail here: GL_OES_depth begins two words of the list but is
// neither, and in the half_float list the first hit is a longer name, so the search has to go on.
// A null name, an empty one and one with a space match nothing.
TEST(GlesDriver, ExtensionNamesMatchWholeWordsOnly)
{
    const struct
    {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_OES_depth24 GL_OES_depth_texture", "GL_OES_depth", false},
        {"GL_OES_depth24 GL_OES_depth_texture", "GL_OES_depth24", true},
        {"GL_OES_depth24 GL_OES_depth_texture", "GL_OES_depth_texture", true},
        {"GL_OES_texture_half_float_linear GL_OES_texture_half_float", "GL_OES_texture_half_float", true},
        {"GL_OES_texture_half_float_linear", "GL_OES_texture_half_float", false},
        {"XGL_A GL_A", "GL_A", true},
        {"XGL_A", "GL_A", false},
        {"GL_A GL_B", nullptr, false},
        {"GL_A GL_B", "", false},
        {"GL_A GL_B", "GL_A GL_B", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionListHasName(c.list, c.name), c.found) << c.list << " / " << (c.name ? c.name : "null");
}

TEST(GlesDriver, ExtensionListIsACopyReadAgainAtEveryFill)
{
    GlesCalls saved = Gles();
    Gles().GetString = &FakeGetString;
    ForgetGLExtensions();
    g_FakeExtensions = nullptr;
    EXPECT_FALSE(HasGLExtension("GL_OES_depth24")); // no answer yet: asked again next time
    std::string first = "GL_OES_depth24 GL_OES_mapbuffer";
    g_FakeExtensions = first.c_str();
    EXPECT_TRUE(HasGLExtension("GL_OES_depth24"));
    // Overwrites the buffer in place with the same length, so g_FakeExtensions still points to
    // readable memory that no longer names an extension.
    first.assign(first.size(), 'x'); // GL's buffer gone: the copy still answers
    EXPECT_TRUE(HasGLExtension("GL_OES_mapbuffer"));
    // A capability fill for another context reads its list.
    const std::string second = "GL_OES_framebuffer_object";
    g_FakeExtensions = second.c_str();
    GfxDeviceCaps caps;
    QueryLogged(caps);
    EXPECT_FALSE(HasGLExtension("GL_OES_depth24"));
    EXPECT_TRUE(HasGLExtension("GL_OES_framebuffer_object"));
    g_FakeExtensions = nullptr;
    const std::string out = QueryLogged(caps);
    EXPECT_NE(out.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos);
    Gles() = saved;
    // Comes after the table is restored, so the next lookup reads the real list and not the
    // made-up one.
    ForgetGLExtensions();
}

// The driver version is the text after the space that follows the version number. A string that
// ends right at the number gives n/a, but one that ends with that space gives an empty text. A
// version that does not start with a digit, or opening words other than OpenGL ES or OpenGL ES-CM,
// also give n/a.
TEST(GlesDriver, DriverVersionFollowsTheThirdWord)
{
    const char* cases[][2] = {{"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6"},
                              {"OpenGL ES-CM 1.1 Mesa 22.3.6", "Mesa 22.3.6"},
                              {"OpenGL ES 2.0", "n/a"},
                              {"OpenGL ES 2.0 ", ""},
                              {"OpenGL ES x.0 Mesa", "n/a"},
                              {"WebGL ES 2.0 Mesa", "n/a"},
                              {"OpenGL 2.0 Mesa", "n/a"}};
    for (const auto& c : cases)
        EXPECT_EQ(DriverVersionFromVersionString(c[0]), c[1]) << c[0];
}

TEST(GlesDriver, RealContextsLogTheirStrings)
{
    for (int api : {2, 1})
    {
        ContextOf context(api);
        ASSERT_TRUE(context.Made()) << api;
        GfxDeviceCaps caps;
        caps.InitializeDefaults();
        const std::string out = QueryLogged(caps);
        // An ES 2 request may be met by a later compatible version, and Mesa answers it with 3.2,
        // so these prefixes hold for the driver the tests run on.
        const std::string prefix = api == 2 ? "OpenGL ES 3.2 " : "OpenGL ES-CM 1.1 ";
        EXPECT_EQ(caps.versionString.compare(0, prefix.size(), prefix), 0) << caps.versionString;
        EXPECT_EQ(std::string(caps.driverVersionString.c_str()), std::string(caps.versionString.substr(prefix.size()).c_str()));
        EXPECT_EQ(caps.fixedVersionString, caps.versionString);
        EXPECT_NE(out.find("Renderer: " + std::string(caps.rendererString.c_str()) + "\n"), std::string::npos);
        EXPECT_NE(out.find("Vendor:   " + std::string(caps.vendorString.c_str()) + "\n"), std::string::npos);
        EXPECT_NE(out.find("Version:  " + std::string(caps.versionString.c_str()) + "\n"), std::string::npos);
        // Each API's own list: the ES 1.1 context names its framebuffer extension.
        EXPECT_EQ(HasGLExtension("GL_OES_framebuffer_object"), api == 1);
        EXPECT_EQ(HasGLExtension("GL_OES_mapbuffer"), true);
        EXPECT_FALSE(ClassifyGpu(caps.rendererString.c_str(), false, 0, false).tiledGPU);
    }
    ForgetGLExtensions();
}

TEST(GlesDriver, MesaEntryPointsFollowTheirExtensions)
{
    ContextOf context(2);
    ASSERT_TRUE(context.Made());
    GfxDeviceCaps caps;
    // Fills the extension list from this context first, as the loader goes by the extensions
    // found.
    QueryLogged(caps);
    GlesExtensionFunctions f;
    LoadGlesExtensionFunctions(f);
    EXPECT_NE(f.MapBufferOES, nullptr);
    EXPECT_NE(f.UnmapBufferOES, nullptr);
    EXPECT_NE(f.DiscardFramebufferEXT, nullptr);
    EXPECT_NE(f.DrawBuffersNV, nullptr);
    // A driver may hand out an address for a function its context does not support, so these
    // entries have to stay null for callers that test the pointer.
    EXPECT_EQ(f.PushGroupMarkerEXT, nullptr);
    EXPECT_EQ(f.PopGroupMarkerEXT, nullptr);
    EXPECT_EQ(f.RenderbufferStorageMultisampleAPPLE, nullptr);
    EXPECT_EQ(f.ResolveMultisampleFramebufferAPPLE, nullptr);
    EXPECT_EQ(f.RenderbufferStorageMultisampleIMG, nullptr);
    EXPECT_EQ(f.FramebufferTexture2DMultisampleIMG, nullptr);
    EXPECT_EQ(f.QueryCounterNV, nullptr);
    EXPECT_EQ(f.GetQueryObjectui64vNV, nullptr);
    EXPECT_EQ(f.AlphaFuncQCOM, nullptr);
    EXPECT_STREQ(GlesExtensionFunctionName(17), "glAlphaFuncQCOM");
    EXPECT_EQ(LookupGlesEntryPoint(nullptr), nullptr);
    ForgetGLExtensions();
}

// The larger cases fit a quarter of the system memory after rounding it up to a power of two: 1000
// and 513 both become 1024 and give 256, while 512 stays and gives 128. Sizes 1 and 0 give 0, not
// a fraction.
TEST(GlesDriver, VideoMemoryEstimate)
{
    const struct
    {
        int systemMB;
        float estimate;
    } cases[] = {{1000, 256.0f}, {512, 128.0f}, {513, 256.0f}, {2, 0.5f}, {1, 0.0f}, {0, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(VideoMemoryEstimate(c.systemMB), c.estimate) << c.systemMB;
}

TEST(GlesDriver, LightPrePassNeedsEveryCapability)
{
    GfxDeviceCaps full;
    full.InitializeDefaults();
    full.shaderCaps = 30;
    full.hasRenderToTexture = true;
    full.supportsRenderTextureFormat[1] = true;
    full.hasRenderTargetStencil = true;
    full.hasTwoSidedStencil = true;
    // A memory size of 0 passes although it is below the limit of 450, so the limit applies to
    // non-zero sizes.
    EXPECT_TRUE(LightPrePassSupported(full, 0));
    EXPECT_TRUE(LightPrePassSupported(full, 450));
    EXPECT_FALSE(LightPrePassSupported(full, 449));
    void (*const spoil[])(GfxDeviceCaps&) = {
        [](GfxDeviceCaps& c) { c.shaderCaps = 6; }, [](GfxDeviceCaps& c) { c.hasRenderToTexture = false; },
        [](GfxDeviceCaps& c) { c.supportsRenderTextureFormat[1] = false; },
        [](GfxDeviceCaps& c) { c.hasRenderTargetStencil = false; },
        [](GfxDeviceCaps& c) { c.hasTwoSidedStencil = false; }};
    for (auto s : spoil)
    {
        // Builds a full set from the defaults each time, so each round lacks just the one
        // capability its function takes away.
        GfxDeviceCaps caps;
        caps.InitializeDefaults();
        caps.shaderCaps = full.shaderCaps;
        caps.hasRenderToTexture = full.hasRenderToTexture;
        caps.supportsRenderTextureFormat[1] = true;
        caps.hasRenderTargetStencil = caps.hasTwoSidedStencil = true;
        s(caps);
        EXPECT_FALSE(LightPrePassSupported(caps, 0));
    }
    ComputeLightPrePassSupport(full);
    // Compares with the rule itself and not with true, since the machine running the test may have
    // less than 450 megabytes.
    EXPECT_EQ(full.hasPrePassRenderLoop, LightPrePassSupported(full, SystemMemoryMegabytes()));
}

TEST(GlesDriver, GpuNamesAndTheirRules)
{
    const struct
    {
        const char* renderer;
        bool pvr, adreno, mali;
    } cases[] = {{"PowerVR SGX 543", true, false, false},
                 {"Adreno (TM) 320", false, true, false},
                 {"Mali-400 MP", false, false, true},
                 {"llvmpipe (LLVM 15.0.6, 256 bits)", false, false, false}};
    for (const auto& c : cases)
    {
        const GpuTraits t = ClassifyGpu(c.renderer, false, 0, false);
        EXPECT_EQ(t.isPowerVR, c.pvr) << c.renderer;
        EXPECT_EQ(t.isAdreno, c.adreno) << c.renderer;
        EXPECT_EQ(t.isMali, c.mali) << c.renderer;
        EXPECT_EQ(t.tiledGPU, c.pvr || c.adreno || c.mali);
        EXPECT_EQ(t.useClientArrays, t.tiledGPU);
        EXPECT_EQ(t.isPvrOrAdreno, c.pvr || c.adreno);
        EXPECT_EQ(t.fontFlag, c.adreno);
        EXPECT_EQ(t.allowDepthStencilTargets, !c.adreno);
    }
    EXPECT_TRUE(ClassifyGpu("Adreno (TM) 320", true, 0, false).allowDepthStencilTargets);
    // needsFullColorMask takes both the 10 and the true flag; changing either one clears it.
    EXPECT_TRUE(ClassifyGpu("llvmpipe", false, 10, true).needsFullColorMask);
    EXPECT_FALSE(ClassifyGpu("llvmpipe", false, 10, false).needsFullColorMask);
    EXPECT_FALSE(ClassifyGpu("llvmpipe", false, 11, true).needsFullColorMask);
}

TEST(GlesDriver, CapsDefaults)
{
    GfxDeviceCaps caps;
    // A value set beforehand shows that InitializeDefaults clears old strings and does not count
    // on a new object.
    caps.rendererString = "left over";
    caps.InitializeDefaults();
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_EQ(caps.shaderCaps, 5);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    EXPECT_EQ(caps.maxLights, 8);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(caps.maxMRTs, 1);
    for (int f = 0; f < kTexFormatCount; ++f)
        EXPECT_EQ(caps.supportsTextureFormat[f], f <= 13) << f;
    for (int f = 0; f < kRenderTextureFormatCount; ++f)
        EXPECT_EQ(caps.supportsRenderTextureFormat[f], f == 7 || f == 9) << f;
    EXPECT_EQ(caps.npot, kNPOTNone);
    EXPECT_TRUE(caps.hasMultiSampleShaderFlag);
    EXPECT_TRUE(caps.collectsScreenSpaceShadows);
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
}

TEST(GlesDriver, CallLayerCountsCallsAndReportsErrors)
{
    // Static, because a lambda with captures does not convert to the plain function pointers of
    // the call table.
    static int getStringCalls = 0;
    static GLenum pendingError = 0;
    GlesCalls saved = Gles();
    Gles().GetString = [](GLenum name) -> const GLubyte*
    {
        ++getStringCalls;
        return name == 0x1F01 ? reinterpret_cast<const GLubyte*>("Counting renderer") : nullptr;
    };
    Gles().GetError = []() -> GLenum
    {
        const GLenum e = pendingError;
        pendingError = 0;
        return e;
    };
    GfxDeviceCaps caps;
    const std::string out = QueryLogged(caps);
    EXPECT_EQ(getStringCalls, 4); // renderer, vendor, version, extensions
    EXPECT_EQ(std::string(caps.rendererString.c_str()), "Counting renderer");
    EXPECT_EQ(std::string(caps.vendorString.c_str()), "<unknown>");
    EXPECT_EQ(std::string(caps.driverVersionString.c_str()), "n/a");
    EXPECT_NE(out.find("Vendor:   <unknown>\n"), std::string::npos);

    EXPECT_EQ(CheckGlesCallError("GetString", "here.cpp", 7), 0u);
    pendingError = 0x0500;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckGlesCallError("GetString", "here.cpp", 7), 0x0500u);
    const std::string reported = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("OpenGLES error 0x0500 in here.cpp:7 (glGetString)"), std::string::npos);
    Gles() = saved;
    ForgetGLExtensions();
}

TEST(GlesDriver, ErrorDrainsStopOnAContextThatAlwaysAnswersAnError)
{
    GlesCalls& calls = Gles();
    auto* const real = calls.GetError;
    static int s_Pending;
    // Counts down, so a start of 2 gives two errors and then GL_NO_ERROR, and the drain reports 2.
    calls.GetError = [] { return GLenum(s_Pending-- > 0 ? GL_INVALID_ENUM : GL_NO_ERROR); };
    s_Pending = 2;
    EXPECT_EQ(DrainGlesErrors(), 2);
    // A lost context answers an error on every read.
    calls.GetError = [] { return GLenum(0x0507); };
    // The drain gives up after 16 errors; without a bound its loop would not end here, as no read
    // returns GL_NO_ERROR.
    EXPECT_EQ(DrainGlesErrors(), 16);
    calls.GetError = real;
}
