/*
 * Checks the GLES 2.0 texture functions against a real context: uploads of each format, fallbacks
 * and decompression, level skipping, region updates, cube maps and read-back. The fixture puts
 * recorders into the GL call table. They note what was sent in file-level lists and counters and
 * then forward to the default calls, so a test can check both the calls and the sampled pixels.
 * SetUp resets those records, and TearDown deletes the textures of the identifiers that came from
 * NewId.
 */
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"
#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
struct LevelCall
{
    GLenum target;
    GLint level;
    GLsizei width, height;
    // For a compressed level this holds the internal format, as such a call has no separate pixel
    // format.
    GLenum format;
    bool compressed;
};
std::vector<LevelCall> g_Levels;
int g_SubImages = 0;
// The format and target address of each read. The address tells a read straight into the image
// from one through a temporary buffer.
std::vector<std::pair<GLenum, const void*>> g_Reads;

void RecordTexImage(GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border,
                    GLenum format, GLenum type, const void* pixels)
{
    g_Levels.push_back({target, level, w, h, format, false});
    DefaultGlesCalls().TexImage2D(target, level, internalFormat, w, h, border, format, type, pixels);
}
void RecordCompressed(GLenum target, GLint level, GLenum internalFormat, GLsizei w, GLsizei h, GLint border,
                      GLsizei size, const void* data)
{
    g_Levels.push_back({target, level, w, h, internalFormat, true});
    DefaultGlesCalls().CompressedTexImage2D(target, level, internalFormat, w, h, border, size, data);
}
void RecordSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                    const void* pixels)
{
    ++g_SubImages;
    DefaultGlesCalls().TexSubImage2D(target, level, x, y, w, h, format, type, pixels);
}
void RecordRead(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels)
{
    g_Reads.push_back({format, pixels});
    DefaultGlesCalls().ReadPixels(x, y, w, h, format, type, pixels);
}

class TextureUploadTest : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        GlesTargetTest::SetUp();
        // Without a context the test cannot run, so the recorders are not installed.
        if (m_Context == nullptr)
            return;
        g_Levels.clear();
        g_SubImages = 0;
        g_Reads.clear();
        Gles().TexImage2D = &RecordTexImage;
        Gles().CompressedTexImage2D = &RecordCompressed;
        Gles().TexSubImage2D = &RecordSubImage;
        Gles().ReadPixels = &RecordRead;
    }
    void TearDown() override
    {
        for (GfxTextureId id : m_Ids)
        {
            // The GL name is looked up before RemoveTexture, after which the map would answer 0
            // and the texture would leak.
            GLuint name = TextureIdMap::QueryNativeTexture(id);
            if (name != 0)
                glDeleteTextures(1, &name);
            TextureIdMap::RemoveTexture(id);
            UntrackTextureMemoryGLES20(id);
        }
        // The base teardown comes last because glDeleteTextures needs the context.
        GlesTargetTest::TearDown();
    }
    GfxTextureId NewId()
    {
        // TearDown cleans up through this list, so an identifier made in another way would not be
        // released.
        m_Ids.push_back(m_Device->NewTextureId());
        return m_Ids.back();
    }
    std::vector<uint8_t> SampleId(GfxTextureId id, int w, int h)
    {
        return Sample2D(TextureIdMap::QueryNativeTexture(id), w, h);
    }
    std::vector<GfxTextureId> m_Ids;
};

void ExpectPixel(const uint8_t* got, const uint8_t (&want)[4], int tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(int(got[c]), int(want[c]), tolerance) << what << " channel " << c;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

float FloatBytes(std::vector<uint8_t>& out, float v)
{
    uint8_t b[4];
    // The float's bytes are copied in the machine's own order, as the upload will read them.
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
    return v;
}
} // namespace

TEST_F(TextureUploadTest, EveryCodeSamplesItsColourAsIsOrThroughItsFallback)
{
    std::vector<uint8_t> rgbaFloat;
    for (float v : {1.0f, 0.5f, 0.25f, 1.0f})
        FloatBytes(rgbaFloat, v);
    // Blocks: DXT1 red, DXT3 green (opaque alpha block first), DXT5 blue
    // (alpha endpoints 255), ETC1 individual mode with red 15, table 0, index 0.
    const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::vector<uint8_t> dxt3(8, 0xFF);
    dxt3.insert(dxt3.end(), {0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0});
    std::vector<uint8_t> dxt5 = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    dxt5.insert(dxt5.end(), {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0});
    // Both halves of the block have red 15, which expands to 255. Table 0 with index 0 adds 2 to
    // each channel: red stays clamped at 255 while green and blue become 2, hence the expected
    // {0xFF, 2, 2}.
    const std::vector<uint8_t> etc1 = {0xFF, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    struct Case
    {
        int code;
        std::vector<uint8_t> pixel; // one pixel (or one 4x4 block)
        uint8_t want[4];
        int tolerance;
    };
    // 16-bit codes are stored low byte first: {0x40, 0xF8} is 0xF840, and each 4-bit value doubles
    // up, 8 to 0x88. R16 keeps just its high byte, so 0xABCD gives alpha 0xAB. The float 0.5 falls
    // between 127 and 128, so that row has a tolerance of 1.
    const Case cases[] = {
        {kTexFormatAlpha8, {0x7A}, {0, 0, 0, 0x7A}, 0},
        {kTexFormatARGB4444, {0x40, 0xF8}, {0x88, 0x44, 0x00, 0xFF}, 0}, // A=F R=8 G=4 B=0
        {kTexFormatRGB24, {0x10, 0x80, 0xF0}, {0x10, 0x80, 0xF0, 0xFF}, 0},
        {kTexFormatRGBA32, {0x10, 0x80, 0xF0, 0x40}, {0x10, 0x80, 0xF0, 0x40}, 0},
        {kTexFormatARGB32, {0x40, 0x10, 0x80, 0xF0}, {0x10, 0x80, 0xF0, 0x40}, 0},
        {kTexFormatRGBAFloat, rgbaFloat, {255, 128, 64, 255}, 1},
        {kTexFormatRGB565, {0x00, 0xF8}, {0xFF, 0, 0, 0xFF}, 0},
        {kTexFormatRGB24Packed, {0x20, 0x40, 0x60}, {0x20, 0x40, 0x60, 0xFF}, 0},
        {kTexFormatR16, {0xCD, 0xAB}, {0, 0, 0, 0xAB}, 0},
        {kTexFormatDXT1, dxt1, {0xFF, 0, 0, 0xFF}, 0},
        {kTexFormatDXT3, dxt3, {0, 0xFF, 0, 0xFF}, 0},
        {kTexFormatDXT5, dxt5, {0, 0, 0xFF, 0xFF}, 0},
        {kTexFormatRGBA4444, {0x0F, 0x84}, {0x88, 0x44, 0x00, 0xFF}, 0}, // R=8 G=4 B=0 A=F
        {kTexFormatETC1_RGB, etc1, {0xFF, 2, 2, 0xFF}, 1},
        {kTexFormatBGRA32, {0x10, 0x20, 0x30, 0xFF}, {0x30, 0x20, 0x10, 0xFF}, 0},
    };
    for (const Case& c : cases)
    {
        const bool blocks = IsCompressedTextureFormat(c.code);
        // A 4 x 4 image is 16 equal pixels or one compressed block.
        const std::vector<uint8_t> image = blocks ? c.pixel : Repeat(c.pixel, 16);
        const GfxTextureId id = NewId();
        ReportCapture capture;
        UploadTexture2DGLES20(id, kTexDim2D, image.data(), 4, 4, c.code, 1, 0, 0, 0);
        // These codes must go through without a report, including those that take a fallback.
        EXPECT_EQ(capture.Stop(), "") << c.code;
        const std::vector<uint8_t> sampled = SampleId(id, 4, 4);
        // Steps of 5 visit the diagonal, pixels 0, 5, 10 and 15, and so touch each row and column
        // once.
        for (int p = 0; p < 16; p += 5)
            ExpectPixel(&sampled[p * 4], c.want, c.tolerance, "code " + std::to_string(c.code));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.code;
    }
}

TEST_F(TextureUploadTest, PvrtcIsDecompressedAndAtcEndsWithTheError)
{
    std::vector<uint8_t> pvrtc(TextureImageBytes(8, 8, kTexFormatPVRTC4_RGBA));
    // A varied byte pattern makes neighbouring blocks differ, so a wrong block order would show in
    // the comparison.
    for (size_t i = 0; i < pvrtc.size(); ++i)
        pvrtc[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> decoded(8 * 8 * 4);
    // The decoder's own output is the reference: the upload must deliver exactly these pixels as
    // plain RGBA.
    ASSERT_TRUE(DecodePVRTCImage(decoded.data(), pvrtc.data(), pvrtc.size(), 8, 8, false));

    const GfxTextureId id = NewId();
    ReportCapture capture;
    UploadTexture2DGLES20(id, kTexDim2D, pvrtc.data(), 8, 8, kTexFormatPVRTC4_RGBA, 1, 0, 0, 0);
    EXPECT_EQ(capture.Stop(), "WARNING: PVRTC texture format is not supported, decompressing texture\n");
    ASSERT_EQ(g_Levels.size(), 1u);
    EXPECT_EQ(g_Levels[0].format, GLenum(GL_RGBA));
    EXPECT_FALSE(g_Levels[0].compressed);
    EXPECT_EQ(SampleId(id, 8, 8), decoded);

    // Codes the decompressor refuses end the upload naming the source code,
    // with nothing sent (no uninitialised pixels reach GL).
    g_Levels.clear();
    for (int code : {int(kTexFormatATC_RGB), 38, 44})
    {
        std::vector<uint8_t> data(64, 0x55);
        ReportCapture refused;
        UploadTexture2DGLES20(NewId(), kTexDim2D, data.data(), 4, 4, code, 1, 0, 0, 0);
        const std::string text = refused.Stop();
        EXPECT_NE(text.find("Format not supported: " + std::to_string(code) + "!"), std::string::npos) << text;
        // Only the ATC code is announced with a warning before the error. The other two must fail
        // without it.
        EXPECT_EQ(text.find("WARNING: ATC") != std::string::npos, code == kTexFormatATC_RGB) << text;
    }
    EXPECT_TRUE(g_Levels.empty());
}

TEST_F(TextureUploadTest, LevelsAboveTheMaximumAndSkippedLevelsAreLeftOut)
{
    GetGfxDeviceCaps().maxTextureSize = 1024;
    std::vector<uint8_t> wide(TextureImageBytesFullChain(2048, 2, kTexFormatAlpha8), 0x40);
    // The chain from 2048 down to 1 has 12 levels. Dropping the one above 1024 leaves 11,
    // renumbered 0 to 10.
    UploadTexture2DGLES20(NewId(), kTexDim2D, wide.data(), 2048, 2, kTexFormatAlpha8, 12, 0, 0, 0);
    ASSERT_EQ(g_Levels.size(), 11u);
    EXPECT_EQ(g_Levels[0].level, 0);
    EXPECT_EQ(g_Levels[0].width, 1024);
    EXPECT_EQ(g_Levels[10].level, 10);
    EXPECT_EQ(g_Levels[10].width, 1);

    g_Levels.clear();
    std::vector<uint8_t> chain(TextureImageBytesFullChain(512, 512, kTexFormatAlpha8), 0x40);
    // Two of the ten levels are skipped: 512 >> 2 = 128 becomes level 0, and eight levels remain
    // down to width 1.
    UploadTexture2DGLES20(NewId(), kTexDim2D, chain.data(), 512, 512, kTexFormatAlpha8, 10, 0, 2, 0);
    ASSERT_EQ(g_Levels.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(g_Levels[i].level, i);
        EXPECT_EQ(g_Levels[i].width, 128 >> i);
    }

    ReportCapture capture;
    UploadTexture2DGLES20(NewId(), kTexDim3D, chain.data(), 4, 4, kTexFormatAlpha8, 1, 0, 0, 0);
    EXPECT_NE(capture.Stop().find("Incorrect texture dimension! (dimension = 3)"), std::string::npos);
    // The list was not cleared, so eight entries mean that the refused dimension sent nothing.
    EXPECT_EQ(g_Levels.size(), 8u);
}

TEST(TextureFormatsGLES20, CompressedSizesAndFallbacks)
{
    struct Case
    {
        int code, width, height, size;
    };
    // Block formats round up: DXT1 at 5 x 4 takes 2 x 1 blocks of 8 bytes = 16, and ETC1 at 6 x 5
    // takes 2 x 2 = 32. PVRTC has a minimum size instead: 4 x 4 counts as 8 x 8 at 4 bits, or 16 x
    // 8 at 2 bits, and both come to 32 bytes.
    const Case cases[] = {{kTexFormatPVRTC4_RGB, 4, 4, 32}, {kTexFormatPVRTC2_RGBA, 4, 4, 32},
                          {kTexFormatPVRTC4_RGBA, 16, 16, 128}, {kTexFormatDXT1, 5, 4, 16},
                          {kTexFormatDXT5, 4, 4, 16},       {kTexFormatATC_RGBA, 8, 8, 64},
                          {kTexFormatETC1_RGB, 4, 4, 8},    {kTexFormatETC1_RGB, 6, 5, 32}};
    for (const Case& c : cases)
    {
        GLenum internalFormat = 0;
        int size = 0;
        CompressedImageParamsGLES20(c.code, false, c.width, c.height, internalFormat, size);
        EXPECT_EQ(size, c.size) << c.code << " " << c.width << "x" << c.height;
        EXPECT_EQ(internalFormat, GlesTextureFormatFor(c.code).linear);
    }
    EXPECT_EQ(FallbackTextureFormatGLES20(kTexFormatRGB24Packed), int(kTexFormatRGB24));
    EXPECT_EQ(FallbackTextureFormatGLES20(kTexFormatR16), int(kTexFormatAlpha8));
    EXPECT_EQ(FallbackTextureFormatGLES20(kTexFormatDXT5), int(kTexFormatRGBA32));
    // ARGB32 has no GL format of its own, shown by 0, which is why its uploads are converted.
    EXPECT_EQ(GlesTextureFormatFor(kTexFormatARGB32).linear, 0u);
}

TEST_F(TextureUploadTest, SrgbColourSpaceIsLinearWithoutTheExtension)
{
    // The expectations below hold only without sRGB support, so the test stops here if the context
    // has it.
    ASSERT_FALSE(GetGfxDeviceCaps().hasSRGBReadWrite) << "Mesa's ES context names no sRGB";
    const std::vector<uint8_t> pixels = Repeat({0x10, 0x80, 0xF0, 0xFF}, 4);
    const GfxTextureId id = NewId();
    // The final 1 asks for the sRGB colour space. Without the extension the upload falls back to
    // plain RGBA, and the values sample unchanged.
    UploadTexture2DGLES20(id, kTexDim2D, pixels.data(), 2, 2, kTexFormatRGBA32, 1, 0, 0, 1);
    ASSERT_EQ(g_Levels.size(), 1u);
    EXPECT_EQ(g_Levels[0].format, GLenum(GL_RGBA));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const uint8_t want[4] = {0x10, 0x80, 0xF0, 0xFF};
    ExpectPixel(SampleId(id, 2, 2).data(), want, 0, "sRGB upload");
}

TEST_F(TextureUploadTest, RegionsUpdateOnlyUploadedTextures)
{
    const uint8_t red[4] = {0xFF, 0, 0, 0xFF};
    // This identifier was never uploaded, so there is no texture to update and no GL call may
    // follow.
    UploadTexture2DRegionGLES20(NewId(), red, 0, 0, 0, 1, 1, kTexFormatRGBA32, 0);
    EXPECT_EQ(g_SubImages, 0);

    const std::vector<uint8_t> black = Repeat({0, 0, 0, 0xFF}, 4);
    const GfxTextureId id = NewId();
    UploadTexture2DGLES20(id, kTexDim2D, black.data(), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    const uint8_t argb[4] = {0xFF, 0x00, 0xFF, 0x00}; // ARGB green, through the blitter
    // Pixel (1, 1) of a 2 x 2 image is the fourth, at byte 12 of the sampled result. The first
    // pixel must stay black.
    UploadTexture2DRegionGLES20(id, argb, 0, 1, 1, 1, 1, kTexFormatARGB32, 0);
    EXPECT_EQ(g_SubImages, 1);
    const std::vector<uint8_t> sampled = SampleId(id, 2, 2);
    const uint8_t wantBlack[4] = {0, 0, 0, 0xFF}, wantGreen[4] = {0, 0xFF, 0, 0xFF};
    ExpectPixel(&sampled[0], wantBlack, 0, "untouched");
    ExpectPixel(&sampled[12], wantGreen, 0, "updated");

    // Compressed images take no sub-rectangles.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const GfxTextureId dxt = NewId();
    UploadTexture2DGLES20(dxt, kTexDim2D, block, 4, 4, kTexFormatDXT1, 1, 0, 0, 0);
    ReportCapture capture;
    // The source matches the texture's own format and covers its whole area, yet it is refused
    // with an error naming code 10. The counter stays at 1 from the update before.
    UploadTexture2DRegionGLES20(dxt, block, 0, 0, 0, 4, 4, kTexFormatDXT1, 0);
    EXPECT_NE(capture.Stop().find("Format not supported: 10!"), std::string::npos);
    EXPECT_EQ(g_SubImages, 1);
}

TEST_F(TextureUploadTest, CubeFacesSampleTheirOwnColours)
{
    const uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    std::vector<uint8_t> data;
    for (const auto& c : colours)
    {
        // Five pixels of three bytes are 15 bytes a face, the distance between faces that is
        // passed to the upload.
        const std::vector<uint8_t> face = Repeat({c[0], c[1], c[2]}, 4 + 1); // 2x2 and 1x1
        data.insert(data.end(), face.begin(), face.end());
    }
    const GfxTextureId id = NewId();
    UploadTextureCubeGLES20(id, data.data(), 15, 2, kTexFormatRGB24, 2, 0);
    // Six faces with two levels each.
    EXPECT_EQ(g_Levels.size(), 12u);
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t want[4] = {colours[face][0], colours[face][1], colours[face][2], 0xFF};
        ExpectPixel(SampleCubeFace(TextureIdMap::QueryNativeTexture(id), face).data(), want, 0,
                    "face " + std::to_string(face));
    }
}

TEST_F(TextureUploadTest, ReadBackFillsEachImageCode)
{
    // A framebuffer wide enough for a 100-pixel row.
    GLuint fb = 0, rb = 0;
    glGenFramebuffers(1, &fb);
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* GL_RGBA8_OES */, 128, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glViewport(0, 0, 128, 4);
    // 0.5 and 0.25 become 128 and 64 in 8 bits, the values of g and a below.
    glClearColor(1.0f, 0.5f, 0.0f, 0.25f);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint8_t r = 255, g = 128, b = 0, a = 64;

    // 100 of 128 columns: through the temporary buffer, placed at (3, 2).
    std::vector<uint8_t> wide(128 * 4 * 4, 0xEE);
    ReadbackImage image{kTexFormatRGBA32, 128, 4, 128 * 4, wide.data()};
    // 100 columns and 2 rows land at (3, 2), covering columns 3 to 102 of rows 2 and 3.
    ASSERT_TRUE(ReadPixelsGLES20(image, 0, 0, 100, 2, 3, 2));
    ASSERT_EQ(g_Reads.size(), 1u);
    EXPECT_EQ(g_Reads[0].first, GLenum(GL_RGBA));
    // The address GL wrote to must lie outside the image, which shows that the partial row went
    // through a temporary buffer.
    EXPECT_TRUE(g_Reads[0].second < (void*)wide.data() || g_Reads[0].second >= (void*)(wide.data() + wide.size()));
    EXPECT_EQ(wide[(2 * 128 + 3) * 4 + 0], r);
    EXPECT_EQ(wide[(3 * 128 + 102) * 4 + 3], a);
    EXPECT_EQ(wide[(3 * 128 + 103) * 4], 0xEE) << "right of the destination";
    EXPECT_EQ(wide[(2 * 128 + 2) * 4], 0xEE) << "left of the destination";
    EXPECT_EQ(wide[(1 * 128 + 3) * 4], 0xEE) << "below the destination";

    struct Case
    {
        int code;
        std::vector<uint8_t> want;
    };
    // Each row gives the bytes in memory order. For RGB565, 31 << 11 | 32 << 5 is 0xFC00, stored
    // low byte first.
    const Case cases[] = {{kTexFormatAlpha8, {a}},
                          {kTexFormatRGB24, {r, g, b}},
                          {kTexFormatARGB32, {a, r, g, b}},
                          {kTexFormatRGB565, {0x00, 0xFC}}}; // 31, 32, 0 (128 -> 6 bits = 32)
    for (const Case& c : cases)
    {
        const int bpp = TextureBytesPerPixel(c.code);
        std::vector<uint8_t> pixels(4 * 4 * bpp, 0);
        ReadbackImage img{c.code, 4, 4, 4 * bpp, pixels.data()};
        ASSERT_TRUE(ReadPixelsGLES20(img, 0, 0, 4, 4, 0, 0)) << c.code;
        for (int p = 0; p < 16; p += 5)
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + p * bpp, pixels.begin() + (p + 1) * bpp), c.want)
                << c.code;
    }
    std::vector<uint8_t> pixels(64);
    ReadbackImage argb4444{kTexFormatARGB4444, 4, 4, 8, pixels.data()};
    // ARGB4444 is not a read-back target, and the refusal comes as a return value of false.
    EXPECT_FALSE(ReadPixelsGLES20(argb4444, 0, 0, 4, 4, 0, 0));
    // The fixture's framebuffer is bound again before the temporary one is deleted, since deleting
    // the bound framebuffer would leave the default one current.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glDeleteFramebuffers(1, &fb);
    glDeleteRenderbuffers(1, &rb);
}
