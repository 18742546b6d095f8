// Frames uploaded into the two alternating textures, read back through GL.
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/GlesCalls.h"
#include <vector>
#include "Classes/Rarod/CMVideoSampling.h"
#include "Classes/Tests/ShellTestSupport.h"

namespace
{
// A BGRA frame whose rows are padded to `bytesPerRow`; pixel (x, y) is
// B = 10x + 1, G = 20y + 2, R = 200 - x, A = 255; padding is 0xEE.
struct PaddedFrame
{
    // The buffer points into these bytes and the sample points at the buffer, so a frame must stay
    // where it was built: a copy would still refer to the original.
    std::vector<uint8_t> bytes;
    ShellPixelBuffer buffer;
    ShellSampleBuffer sample;
    PaddedFrame(int w, int h, size_t bytesPerRow, uint8_t shift = 0)
    {
        // Fills everything first; the loop then overwrites only the pixels, so padding taken for a
        // pixel shows up as 0xEE.
        bytes.assign(bytesPerRow * h, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                uint8_t* p = &bytes[bytesPerRow * y + x * 4];
                // The shift touches blue alone, which is enough to tell two frames of the same
                // size apart.
                p[0] = (uint8_t)(10 * x + 1 + shift);
                p[1] = (uint8_t)(20 * y + 2);
                p[2] = (uint8_t)(200 - x);
                p[3] = 255;
            }
        buffer.baseAddress = bytes.data();
        buffer.width = w;
        buffer.height = h;
        buffer.bytesPerRow = bytesPerRow;
        sample.imageBuffer = &buffer;
    }
};

// The parameter packs two choices: its parity sets targetGlesGraphics, and 2 or more forces the
// converting upload.
class VideoSamplingTest : public ShellGLTest, public ::testing::WithParamInterface<int>
{
protected:
    // The texture's pixels as RGBA, read through a framebuffer.
    std::vector<uint8_t> ReadTexture(GLuint texture, int w, int h)
    {
        const GlesCalls& fb = Gles();
        GLuint name = 0;
        fb.GenFramebuffers(1, &name);
        fb.BindFramebuffer(kGL_FRAMEBUFFER, name);
        // OpenGL ES has no call that reads a texture back, so it is attached to a temporary
        // framebuffer and read from there.
        fb.FramebufferTexture2D(kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint8_t> pixels((size_t)w * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // Leaves framebuffer 0 bound, not the one that was bound before the call.
        fb.BindFramebuffer(kGL_FRAMEBUFFER, 0);
        fb.DeleteFramebuffers(1, &name);
        return pixels;
    }
};
} // namespace

TEST_P(VideoSamplingTest, BgraIntoRgbaIsDetectedFromWhatTheContextDoes)
{
    // Set before the display comes up, since the context is created there.
    host.targetGlesGraphics = GetParam() % 2;
    ASSERT_TRUE(BringUpMainDisplay());
    // An error left over from the bring-up would otherwise be taken for a refusal of the upload
    // below.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Contexts differ on BGRA data for an RGBA texture, so the test tries it on one pixel and
    // expects the player to have found the same answer.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, kGL_BGRA_EXT, GL_UNSIGNED_BYTE, pixel);
    const bool refused = glGetError() != GL_NO_ERROR;
    glDeleteTextures(1, &texture);
    EXPECT_EQ(VideoUploadNeedsConversion(), refused);
}

TEST_P(VideoSamplingTest, PaddedBgraFramesArriveAsRgbaInAlternatingTextures)
{
    host.targetGlesGraphics = GetParam() % 2;
    // Parameters 2 and 3 force the converting upload, 0 and 1 take the context's finding.
    SetVideoUploadConversion(GetParam() >= 2 ? 1 : -1);
    ASSERT_TRUE(BringUpMainDisplay());
    EXPECT_FALSE(CanUseVideoTextureCache());

    CMVideoSampling sampling;
    VideoSamplingInit(&sampling);
    EXPECT_EQ(sampling.cvTextureCache, nullptr);
    ASSERT_NE(sampling.glTex[0], 0u);
    ASSERT_NE(sampling.glTex[1], 0u);

    // The first frame has rows of 32 bytes, 20 of pixels and 12 of padding; the second is tightly
    // packed with its blue raised by 100.
    PaddedFrame first(5, 3, 5 * 4 + 12), second(5, 3, 5 * 4, 100);
    const GLuint a = VideoSamplingTakeFrame(&sampling, &first.sample, 5, 3);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), a);
    const GLuint b = VideoSamplingTakeFrame(&sampling, &second.sample, 5, 3);
    EXPECT_NE(a, b);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), b);
    // The third frame returns to the first texture and writes the first image again, so `a` can be
    // compared with `first` below.
    EXPECT_EQ(VideoSamplingTakeFrame(&sampling, &first.sample, 5, 3), a);
    // Each lock taken for an upload has been released again.
    EXPECT_EQ(first.buffer.lockCount, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    std::vector<uint8_t> pixels = ReadTexture(a, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const uint8_t* p = &pixels[((size_t)y * 5 + x) * 4];
            // Red and blue have changed places against the BGRA source: pixel (4, 2) must read
            // 196, 42, 41, 255.
            EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{200 - x, 20 * y + 2, 10 * x + 1, 255}))
                << x << "," << y;
        }
    pixels = ReadTexture(b, 5, 3);
    // Pixel (0, 0) of the second frame: blue is 10 * 0 + 1 + 100 = 101. The next line checks the
    // far corner (4, 2): 40 + 1 + 100 = 141.
    EXPECT_EQ(pixels[0 * 4 + 2], 101);
    EXPECT_EQ(pixels[(2 * 5 + 4) * 4 + 2], 141);

    glBindTexture(GL_TEXTURE_2D, a);
    GLint filter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    // GL's default minifying filter needs mipmaps, which these textures lack, and ES 2 requires
    // edge clamping for sizes such as 5 x 3.
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    // The setting outlives the sampler, so it goes back to detection for the tests that follow.
    SetVideoUploadConversion(-1);
    VideoSamplingRelease(&sampling);
    EXPECT_EQ(sampling.glTex[0], 0u);
    EXPECT_EQ(VideoSamplingLastTexture(&sampling), 0u);
    EXPECT_EQ(VideoTextureCacheTextureName(nullptr), 0u);
    FlushVideoTextureCache(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ApiLevels, VideoSamplingTest, ::testing::Values(1, 0, 3, 2));
