/*
 * Runs a GLES device through render surfaces, texture uploads, region updates, read-back and
 * screen copies, and judges the outcome by pixels read back or by the GL calls made. A drawing
 * test gives a texture its colour, routes it through unit 0 with SampleUnit0, clears the target to
 * another colour and draws a quad, so the expected colour must have come from the texture. Upload
 * tests swap the TexImage2D entry for a recorder that fills g_Levels. That list outlives a test,
 * so its users clear it first, save the entry before the swap and restore it afterwards.
 */
#include <limits>
#include "Runtime/GfxDevice/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionShaderGLES20.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// The levels and widths glTexImage2D was given.
struct LevelCall
{
    GLint level;
    GLsizei width;
    GLenum format;
};
std::vector<LevelCall> g_Levels;
// The recorder calls this without a null check, so it has to be filled before the recorder is
// installed.
decltype(GlesCalls::TexImage2D) g_ForwardTexImage2D = nullptr;
void RecordTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                      GLenum format, GLenum type, const void* pixels)
{
    // The call is noted and then passed on unchanged, so a texture uploaded while recording can
    // still be sampled.
    g_Levels.push_back({level, width, format});
    g_ForwardTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}
} // namespace

class RenderTexturesGLESTest : public DeviceGLESTest
{
protected:
    // Texturing of unit 0 replaces the fragment colour with the texel.
    void SampleUnit0(GfxTextureId texture)
    {
        TexEnvStageDesc stage;
        // Colour and alpha share one combiner, so the texel's alpha arrives along with its colour.
        stage.colorCombiner = stage.alphaCombiner =
            MakeCombiner(kCombinerReplace, kCombinerSourceTexture, kCombinerOperandColor, 0, 0, 1);
        m_Gfx->FreeTextureCombiners(m_Combiners); // a second sample's
        m_Combiners = m_Gfx->MakeTextureCombiners(1, &stage);
        m_Gfx->ApplyTextureCombiners(m_Combiners, nullptr);
        m_Gfx->BindTextureToUnit(0, 0, 0, texture, kTexDim2D, kInf);
        // An identity transform with generation disabled leaves the quad's own texture coordinates
        // as they are.
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Gfx->SetTextureUnitTransform(0, kTexDim2D, kTexGenDisabled, true, identity);
    }

    void TearDown() override
    {
        // Freeing the combiners needs the device, so it comes before the base class's teardown.
        // The check covers a test whose device was never made.
        if (m_Gfx != nullptr)
            m_Gfx->FreeTextureCombiners(m_Combiners);
        DeviceGLESTest::TearDown();
    }

    TextureCombinersHandle* m_Combiners = nullptr;
};

TEST_F(RenderTexturesGLESTest, RenderTextureIsDrawnThenSampled)
{
    const GfxTextureId id = m_Gfx->NewTextureId();
    RenderSurfaceRef color = m_Gfx->MakeColorSurface(id, kSize, kSize, 1, 0, kTexDim2D, 0, 0);
    RenderSurfaceRef depth = m_Gfx->MakeDepthSurface(0, kSize, kSize, 1, 0, 1, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    // The same identifier with format 2 in place of 0 yields no surface, and the first surface
    // stays usable for the rest of the test.
    EXPECT_EQ(m_Gfx->MakeColorSurface(id, kSize, kSize, 1, 0, kTexDim2D, 2, 0), nullptr) << "half float";

    Clear(0, 0, 0); // the back buffer is known from here
    m_Gfx->BindRenderTargets(1, &color, depth, 0);
    EXPECT_EQ(m_Gfx->ActiveColorSurface(0), color);
    {
        // Binding targets that are already bound must return 0 and reach GL with no call at all.
        // The block ends the recording before the next clear, whose calls would otherwise count.
        GlesCallRecorder gl;
        EXPECT_EQ(BindRenderTargetsGLES(color, depth, 0, m_Gfx->EnsureFramebufferNameGLES()), 0);
        EXPECT_EQ(gl.Total(), 0) << gl.Names();
    }
    Clear(0, 1, 0);
    // No surfaces and a face of -1 lead back to the back buffer. The query below confirms it in GL
    // itself, not just in the device's own record.
    m_Gfx->BindRenderTargets(0, nullptr, nullptr, -1);
    EXPECT_EQ(m_Gfx->ActiveColorSurface(0), nullptr);
    GLint bound = -1;
    Gles().GetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    EXPECT_EQ(GLuint(bound), m_Framebuffer);

    // Red goes to the back buffer while the texture holds green, so a quad that failed to sample
    // the texture could not pass for green.
    Clear(1, 0, 0);
    SampleUnit0(id);
    DrawImmediateQuad();
    ExpectCentre(0, 255, 0, "the render texture's clear colour");
    m_Gfx->FreeSurface(color);
    m_Gfx->FreeSurface(depth);
    // FreeSurface takes the reference and leaves it null, so the caller keeps no dangling surface.
    EXPECT_EQ(color, nullptr);
}

TEST_F(RenderTexturesGLESTest, MipMapsAreMadeWhenAFlaggedTargetIsLeft)
{
    const GfxTextureId id = m_Gfx->NewTextureId();
    // The kMipChain flag is what differs from a plain colour surface: it asks for the smaller
    // levels, which nothing here draws into directly.
    RenderSurfaceRef color = m_Gfx->MakeColorSurface(id, kSize, kSize, 1, 0, kTexDim2D, 0, RenderSurfaceGLES::kMipChain);
    RenderSurfaceRef depth = m_Gfx->MakeDepthSurface(0, kSize, kSize, 1, 0, 1, 0);
    Clear(0, 0, 0);
    m_Gfx->BindRenderTargets(1, &color, depth, 0);
    Clear(0, 0, 1);
    // Leaving the target is the moment when levels 1 and up are filled from the blue level 0.
    m_Gfx->BindRenderTargets(0, nullptr, nullptr, -1);

    // Drawn into 2 x 2 pixels the 16 x 16 texture samples its level 3.
    m_Gfx->ApplyTextureSampling(id, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, true, 0);
    SampleUnit0(id);
    Clear(0, 0, 0);
    // Each pixel now covers 16 / 2 = 8 texels a side, and log2(8) = 3 picks the level. Blue there
    // proves that the chain was generated.
    m_Gfx->SetViewportRect(0, 0, 2, 2);
    DrawImmediateQuad();
    ExpectPixel(0, 0, 0, 0, 255, "level 3 after leaving");
    m_Gfx->FreeSurface(color);
    m_Gfx->FreeSurface(depth);
}

TEST_F(RenderTexturesGLESTest, DestroyingTheActiveMipMappedTargetLeavesOtherTexturesAlone)
{
    // A texture whose level 1 differs from its level 0: red 2 x 2 over green 1 x 1.
    std::vector<uint8_t> levels;
    for (int i = 0; i < 4; ++i)
        levels.insert(levels.end(), {255, 0, 0, 255});
    levels.insert(levels.end(), {0, 255, 0, 255});
    // Four red texels and one green make 20 bytes, passed as two levels.
    const GfxTextureId other = Upload(kTexFormatRGBA32, 2, 2, levels, 2);

    const GfxTextureId id = m_Gfx->NewTextureId();
    RenderSurfaceRef color = m_Gfx->MakeColorSurface(id, kSize, kSize, 1, 0, kTexDim2D, 0, RenderSurfaceGLES::kMipChain);
    RenderSurfaceRef depth = m_Gfx->MakeDepthSurface(0, kSize, kSize, 1, 0, 1, 0);
    Clear(0, 0, 0);
    m_Gfx->BindRenderTargets(1, &color, depth, 0);
    // With this texture bound to unit 0, generating mipmaps for the dying target without binding
    // the target first would rebuild this texture's level 1 from its red level 0.
    m_Gfx->ApplyTextureSampling(other, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, true, 0); // on unit 0
    {
        ReportCapture report;
        m_Gfx->FreeSurface(color);
        EXPECT_EQ(report.Count("RenderTexture warning: Destroying active render texture. Switching to main context."),
                  1);
    }
    // Freeing the active surface must also drop it from the device's state and remove the
    // identifier's GL name.
    EXPECT_EQ(m_Gfx->ActiveColorSurface(0), nullptr);
    EXPECT_EQ(m_Gfx->TextureNameFor(id), 0u);

    m_Gfx->ApplyTextureSampling(other, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, true, 0);
    SampleUnit0(other);
    Clear(0, 0, 0);
    // A 2 x 2 texture on one pixel is halved once, so level 1 is sampled: green if it was left
    // alone, red if it was regenerated.
    m_Gfx->SetViewportRect(0, 0, 1, 1);
    DrawImmediateQuad();
    ExpectPixel(0, 0, 0, 255, 0, "the other texture's level 1");
    m_Gfx->FreeSurface(depth);
}

TEST_F(RenderTexturesGLESTest, UploadFormatsFallBackAndLargeLevelsAreSkipped)
{
    struct Case
    {
        int source;
        int upload;
        bool decompress;
    } cases[] = {{kTexFormatARGB32, kTexFormatRGBA32, false},  {kTexFormatRGBAFloat, kTexFormatRGBA32, false},
                 {kTexFormatRGB24Packed, kTexFormatRGB24, false}, {kTexFormatR16, kTexFormatAlpha8, false},
                 {kTexFormatDXT1, kTexFormatDXT1, false},      {kTexFormatDXT5, kTexFormatRGBA32, true},
                 {kTexFormatATC_RGB, kTexFormatRGBA32, true},  {kTexFormatBGRA32, kTexFormatBGRA32, false}};
    for (const Case& c : cases)
    {
        // Both flags start false for each case, so a value left by the previous one cannot satisfy
        // the check.
        bool compressed = false, decompress = false;
        ReportCapture quiet;
        EXPECT_EQ(ChooseUploadFormatGLES(c.source, compressed, decompress), c.upload) << c.source;
        EXPECT_EQ(decompress, c.decompress) << c.source;
    }

    GetGfxDeviceCaps().maxTextureSize = 1024;
    g_Levels.clear();
    g_ForwardTexImage2D = Gles().TexImage2D;
    Gles().TexImage2D = &RecordTexImage2D;
    // 2048 x 2 bytes for level 0 and 1024 x 1 for level 1, at one byte a pixel.
    std::vector<uint8_t> alpha(2048 * 2 + 1024, 0);
    Upload(kTexFormatAlpha8, 2048, 2, alpha, 2);
    // The entry is restored before the assertions, because a failing ASSERT returns at once and
    // would leave the recorder installed.
    Gles().TexImage2D = g_ForwardTexImage2D;
    ASSERT_EQ(g_Levels.size(), 1u);
    // Level 0 is wider than the limit of 1024 and is dropped. The 1024-wide level 1 takes its
    // place and is renumbered 0, so GL still gets a chain that starts at 0.
    EXPECT_EQ(g_Levels[0].level, 0);
    EXPECT_EQ(g_Levels[0].width, 1024);
}

TEST_F(RenderTexturesGLESTest, ArgbAndBgraSampleAsRgba)
{
    // Bytes in memory run A, R, G, B, so the leading 255 is the alpha and the colour is 200, 20,
    // 10.
    const GfxTextureId argb = Upload(kTexFormatARGB32, 1, 1, {255, 200, 20, 10});
    SampleUnit0(argb);
    Clear(0, 0, 0);
    DrawImmediateQuad();
    ExpectCentre(200, 20, 10, "ARGB 32-bit converted");

    g_Levels.clear();
    g_ForwardTexImage2D = Gles().TexImage2D;
    Gles().TexImage2D = &RecordTexImage2D;
    const GfxTextureId bgra = Upload(kTexFormatBGRA32, 1, 1, {10, 20, 200, 255});
    Gles().TexImage2D = g_ForwardTexImage2D;
    ASSERT_EQ(g_Levels.size(), 1u);
    // BGRA goes to GL in its own order instead of being converted. The bytes 10, 20, 200 are blue,
    // green, red and sample as 200, 20, 10.
    EXPECT_EQ(g_Levels[0].format, GLenum(GL_BGRA_EXT));
    m_Gfx->FreeTextureCombiners(m_Combiners);
    SampleUnit0(bgra);
    Clear(0, 0, 0);
    DrawImmediateQuad();
    ExpectCentre(200, 20, 10, "BGRA 32-bit");
}

TEST_F(RenderTexturesGLESTest, UndecodableCompressedUploadsEndWithAnError)
{
    // 16 bytes are exactly one 4 x 4 DXT5 block.
    std::vector<uint8_t> blocks(16, 0x55);
    const GfxTextureId id = m_Gfx->NewTextureId();
    ReportCapture report;
    GlesCallRecorder gl;
    m_Gfx->PushTexture2D(id, kTexDim2D, blocks.data(), 16, 4, 4, kTexFormatDXT5, 1, 0, 0, 0, 0);
    EXPECT_EQ(report.Count("WARNING: DXT texture format is not supported, decompressing texture\n"), 1);
    // The warning announces the decompression and the error ends it. The upload must then stop
    // before TexImage2D, or GL would receive a buffer nobody filled.
    EXPECT_EQ(report.Count("Format not supported: 12!"), 1);
    EXPECT_EQ(gl.Count("TexImage2D"), 0) << "no level of uninitialised scratch";
}

TEST_F(RenderTexturesGLESTest, RegionUpdateOfANamelessIdentifierChangesNothing)
{
    const GfxTextureId red = Upload(kTexFormatRGBA32, 1, 1, {255, 0, 0, 255});
    SampleUnit0(red);
    const GfxTextureId nameless = m_Gfx->NewTextureId();
    const uint8_t green[4] = {0, 255, 0, 255};
    {
        GlesCallRecorder gl;
        // The identifier has been handed out but never uploaded, so it has no GL texture. Going
        // ahead would write into, or unbind, whatever unit 0 holds.
        m_Gfx->PushTexture2DRegion(nameless, green, 4, 0, 0, 0, 1, 1, kTexFormatRGBA32, 0);
        EXPECT_EQ(gl.Count("TexSubImage2D"), 0);
    }
    Clear(0, 0, 0);
    DrawImmediateQuad();
    ExpectCentre(255, 0, 0, "unit 0 keeps its texture");

    // The same call on an uploaded identifier does take effect, so the quad turns from red to
    // green.
    m_Gfx->PushTexture2DRegion(red, green, 4, 0, 0, 0, 1, 1, kTexFormatRGBA32, 0);
    SampleUnit0(red);
    Clear(0, 0, 0);
    DrawImmediateQuad();
    ExpectCentre(0, 255, 0, "its own region update");
}

TEST_F(RenderTexturesGLESTest, ReadBackAndTheBackBufferFormat)
{
    Clear(1, 0.5f, 0);
    std::vector<uint8_t> pixels(4 * 4, 0);
    ReadbackImage image;
    image.format = kTexFormatRGBA32;
    image.width = 2;
    image.height = 2;
    image.rowBytes = 8;
    image.data = pixels.data();
    // One pixel goes from (0, 0) to (1, 1) of the image, at byte 1 * 8 + 1 * 4 = 12.
    EXPECT_TRUE(m_Gfx->ReadBackImage(image, 0, 0, 1, 1, 1, 1));
    EXPECT_EQ(pixels[12], 255);
    // 0.5 * 255 is 127.5, which may be rounded either way.
    EXPECT_NEAR(pixels[13], 128, 1);
    EXPECT_EQ(pixels[0], 0) << "only the destination pixel";
    image.format = kTexFormatARGB4444;
    EXPECT_FALSE(m_Gfx->ReadBackImage(image, 0, 0, 1, 1, 0, 0));

    EXPECT_EQ(CurrentColorTargetFormatGLES(), 0) << "8-bit channels";
    // The colour format is read from the bound framebuffer, so swapping that for a 565 one must
    // change both answers from 0 to 4.
    DeleteFramebuffer();
    MakeFramebuffer(GL_RGB565_OES);
    EXPECT_EQ(CurrentColorTargetFormatGLES(), 4);
    EXPECT_EQ(m_Gfx->DefaultColorTargetFormat(), 4);
}

TEST_F(RenderTexturesGLESTest, ScreenCopiesIntoTheColourSurface)
{
    const GfxTextureId id = m_Gfx->NewTextureId();
    RenderSurfaceRef color = m_Gfx->MakeColorSurface(id, kSize, kSize, 1, 0, kTexDim2D, 0, 0);
    m_Gfx->CopyScreenToTexture(nullptr, nullptr, 0, 0, kSize, kSize); // no surface: nothing
    Clear(1, 1, 0);
    m_Gfx->CopyScreenToTexture(color, nullptr, 0, 0, kSize, kSize);
    // The screen is blackened after the copy, so yellow can only come from the texture.
    Clear(0, 0, 0);
    SampleUnit0(id);
    DrawImmediateQuad();
    ExpectCentre(255, 255, 0, "the copied screen");
    m_Gfx->FreeSurface(color);

    // Without framebuffer objects there are no surfaces.
    GetGfxDeviceCaps().hasRenderToTexture = false;
    EXPECT_EQ(m_Gfx->MakeColorSurface(id, kSize, kSize, 1, 0, kTexDim2D, 0, 0), nullptr);
    EXPECT_EQ(m_Gfx->MakeDepthSurface(0, kSize, kSize, 1, 0, 1, 0), nullptr);
    EXPECT_EQ(WrapColorSurfaceGLES(nullptr, 0, 1, kSize, kSize, true), nullptr);
}
