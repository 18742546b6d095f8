// Webcam frames and texture uploads through a real GLES 2 context, read back
// from the GL texture.
#include <gtest/gtest.h>
#include <GLES2/gl2.h>
#include <cstring>
#include <vector>

#include "Classes/Platform/GlContext.h"
#include "Classes/Platform/GlTextureUpload.h"
#include "Classes/WebCam/MyAVController.h"
#include "Classes/WebCam/Tests/WebCamTestSupport.h"
#include "Classes/WebCam/WebCamTexture.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
class GlUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context = GlContext::Create(2);
        if (m_Context == nullptr)
            GTEST_SKIP() << "no GLES 2 context";
        ASSERT_TRUE(GlContext::SetCurrent(m_Context));
        m_Device = new GlTextureUploadDevice();
        SetCurrentGfxDevice(m_Device);
    }
    void TearDown() override
    {
        SetCurrentGfxDevice(nullptr);
        delete m_Device;
        if (m_Context != nullptr)
        {
            GlContext::SetCurrent(nullptr);
            GlContext::Destroy(m_Context);
        }
    }
    std::vector<unsigned char> ReadBack(TextureID id, int width, int height)
    {
        std::vector<unsigned char> rgba(size_t(width) * height * 4, 0);
        ReadBackTextureRGBA(id, width, height, rgba.data());
        return rgba;
    }

    GlContext* m_Context = nullptr;
    GlTextureUploadDevice* m_Device = nullptr;
};

std::vector<int> PixelAt(const std::vector<unsigned char>& rgba, int width, int x, int y)
{
    const unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST_F(GlUploadTest, ByteOrdersAndPaddedRowsReadBackAsRGBA)
{
    // Two rows of two pixels, rows 12 bytes apart; pixel (x, y) is colour
    // (10 + x, 20 + y, 30, 255) in the format's byte order.
    struct Case
    {
        int format;
        int r, g, b, a; // byte positions
    } cases[] = {{kTexFormatRGBA32, 0, 1, 2, 3}, {kTexFormatARGB32, 1, 2, 3, 0}, {kTexFormatBGRA32, 2, 1, 0, 3}};
    for (const Case& c : cases)
    {
        std::vector<unsigned char> pixels(12 * 2, 0xAA);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                unsigned char* p = &pixels[size_t(y) * 12 + x * 4];
                p[c.r] = 10 + x;
                p[c.g] = 20 + y;
                p[c.b] = 30;
                p[c.a] = 255;
            }
        const TextureID id = m_Device->NewTextureId();
        m_Device->PushTexture2D(id, 2, 2, c.format, pixels.data(), 12, 0);
        ASSERT_NE(TextureIdMap::QueryNativeTexture(id), 0u);
        std::vector<unsigned char> back = ReadBack(id, 2, 2);
        EXPECT_EQ(PixelAt(back, 2, 1, 0), (std::vector<int>{11, 20, 30, 255})) << c.format;
        EXPECT_EQ(PixelAt(back, 2, 0, 1), (std::vector<int>{10, 21, 30, 255})) << c.format;

        // A region replaces one pixel.
        unsigned char region[4];
        region[c.r] = 200, region[c.g] = 100, region[c.b] = 50, region[c.a] = 255;
        m_Device->PushTexture2DRegion(id, 1, 1, 1, 1, c.format, region, 4, 0);
        back = ReadBack(id, 2, 2);
        EXPECT_EQ(PixelAt(back, 2, 1, 1), (std::vector<int>{200, 100, 50, 255})) << c.format;

        m_Device->DestroyTexture(id);
        EXPECT_EQ(TextureIdMap::QueryNativeTexture(id), 0u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(GlUploadTest, CapturedVideoReachesTheGLTextureBottomRowFirst)
{
    const std::string folder = MakeTestFolder();
    TwoToneFrames frames;
    UseSources({{"Video", WriteVideo(folder, frames, 4, 30).c_str(), false}});
    EnsureEngineClassesRegistered();
    WebCamTexture* texture = dynamic_cast<WebCamTexture*>(
        CreateObjectOfClass(CLASS_WebCamTexture, 0, kMemTexture, kCreateObjectDefault));
    ASSERT_NE(texture, nullptr);
    texture->SetDevice("Video");
    texture->StartCapture();
    ASSERT_TRUE(texture->IsCaptureOpen());
    ASSERT_TRUE(PumpUntilFrameUploaded(*texture));

    const int w = texture->GetTextureWidth(), h = texture->GetTextureHeight();
    EXPECT_EQ(texture->GetImageWidth(), 192);
    EXPECT_EQ(texture->GetImageHeight(), 144);
    // Uploads happen only in the update on this thread: the texture holds still.
    const std::vector<unsigned char> back = ReadBack(texture->GetTextureID(), w, h);
    const std::vector<int> bottom = {frames.bottom[2], frames.bottom[1], frames.bottom[0], 255};
    const std::vector<int> top = {frames.top[2], frames.top[1], frames.top[0], 255};
    for (const auto& [x, y, want] : {std::tuple{10, 10, bottom}, std::tuple{180, 60, bottom},
                                     std::tuple{10, 130, top}, std::tuple{180, 80, top}})
    {
        const std::vector<int> got = PixelAt(back, w, x, y);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 12) << x << "," << y << " channel " << i;
    }
    DestroyObjectFully(texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
