/*
 * Fills the ES 2.0 capability record from a live context and compares it with the figures expected
 * of one software renderer, then tries the render-texture probe on its own. The fixture makes the
 * context current and sets the record's defaults before each test body, since both the fill and
 * the probe issue GL calls. Machines without such a context, or with another renderer, skip rather
 * than fail.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Tests/GlesTestContext.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceCapsGLES20.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
class CapsFillTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Context = MakeCurrentTestContext(2);
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
        m_Caps.InitializeDefaults();
    }
    void TearDown() override
    {
        // TearDown still runs after a skip in SetUp, so a null context has to leave here before
        // anything is destroyed.
        if (m_Context == nullptr)
            return;
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
        ForgetGLExtensions();
    }
    GlContext* m_Context = nullptr;
    GfxDeviceCaps m_Caps;
};
} // namespace

TEST_F(CapsFillTest, MesaContextGivesTheExpectedCapabilities)
{
    if (std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))).find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "the figures are those of llvmpipe";
    // A non-zero framebuffer is bound first so that the later check means something: a probe that
    // simply ended by binding 0 would pass unnoticed with the default binding.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    {
        ReportCapture quiet; // the driver strings are logged
        FillGfxDeviceCapsGLES20(m_Caps);
    }
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), framebuffer) << "the probes restore the binding";
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    EXPECT_EQ(m_Caps.shaderCaps, 30);
    EXPECT_EQ(m_Caps.maxLights, 4);
    EXPECT_EQ(m_Caps.maxTexUnits, 8);
    EXPECT_EQ(m_Caps.maxTexImageUnits, 8);
    EXPECT_EQ(m_Caps.npot, kNPOTFull);
    EXPECT_EQ(m_Caps.maxMRTs, 4);
    EXPECT_TRUE(m_Caps.hasNativeDepthTexture);
    EXPECT_TRUE(m_Caps.gles20HasVertexArrayObject);
    EXPECT_TRUE(m_Caps.gles20HasMapBuffer);
    EXPECT_TRUE(m_Caps.gles20HasDiscard);
    EXPECT_FALSE(m_Caps.hasSRGBReadWrite);
    EXPECT_FALSE(m_Caps.gles20HasDebugMarkers);
    EXPECT_FALSE(m_Caps.hasMultiSample);
    EXPECT_FALSE(m_Caps.gles20UseClientArrays);
    EXPECT_TRUE(m_Caps.gles20UseClientMemoryIndices);
    EXPECT_FALSE(m_Caps.hasTiledGPU);
    EXPECT_EQ(m_Caps.gles20MaxAttributes, 16);
    EXPECT_GT(m_Caps.gles20MaxVaryings, 7);

    // The numbers index the capability array directly, and the message names the failing one.
    // Format 11 is in neither list, so its value is not pinned.
    for (int format : {0, 1, 2, 4, 5, 6, 7, 9, 13, 15, 16})
        EXPECT_TRUE(m_Caps.supportsRenderTextureFormat[format]) << format;
    for (int format : {3, 8, 10, 12, 14})
        EXPECT_FALSE(m_Caps.supportsRenderTextureFormat[format]) << format;
    // BGRA 32-bit (37) through the EXT name of the BGRA upload, which Mesa has.
    for (int format : {0, 1, 2, 3, 4, 6, 7, 10, 11, 12, 13, 34, 37})
        EXPECT_TRUE(m_Caps.supportsTextureFormat[format]) << format;
    for (int format : {5, 8, 9, 30, 31, 32, 33, 35, 36})
        EXPECT_FALSE(m_Caps.supportsTextureFormat[format]) << format;
}

TEST_F(CapsFillTest, ProbesTellCompleteFromIncompleteFormats)
{
    FormatProbe probe;
    EXPECT_TRUE(probe.ProbeRenderTextureFormat(GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE));
    // Luminance is not colour-renderable in ES 2.0, so this attachment leaves the framebuffer
    // incomplete.
    EXPECT_FALSE(probe.ProbeRenderTextureFormat(GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE));
    glGetError(); // an unrenderable format may flag the attachment
}
