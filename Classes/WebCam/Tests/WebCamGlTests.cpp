// Captured video uploaded by the ES 2.0 device over a real context and read
// back from the GL texture.
#include <gtest/gtest.h>
#include <GLES2/gl2.h>
#include <tuple>
#include <vector>

#include "Classes/Platform/GlContext.h"
#include "Classes/WebCam/MyAVController.h"
#include "Classes/WebCam/Tests/WebCamTestSupport.h"
#include "Classes/WebCam/WebCamTexture.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// Gives each test a current ES 2.0 context and a device on top of it. The current device, its caps
// and the GL call table are shared by the process, so SetUp saves the caps before changing them
// and TearDown puts caps and calls back for the tests that follow.
class WebCamUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Context = GlContext::Create(2);
        // Skipping leaves m_Context null, which is how TearDown, run even after a skip, knows that
        // there is nothing to undo.
        if (m_Context == nullptr)
            GTEST_SKIP() << "no GLES 2 context";
        ASSERT_TRUE(GlContext::SetCurrent(m_Context));
        m_SavedCaps = GetGfxDeviceCaps();
        // The caps start from their defaults so that nothing from an earlier device carries over
        // into the creation of this one.
        GetGfxDeviceCaps().InitializeDefaults();
        {
            ReportCapture quiet; // the driver strings
            m_Device = MakeGfxDeviceGLES20();
        }
        SetCurrentGfxDevice(m_Device);
    }
    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        delete m_Device; // its GL objects go while the context is current
        SetCurrentGfxDevice(nullptr);
        GetGfxDeviceCaps() = m_SavedCaps;
        Gles() = DefaultGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
        ForgetGLExtensions();
    }
    // Level 0 as RGBA rows, bottom row first, through a framebuffer.
    static std::vector<unsigned char> ReadBack(GfxTextureId id, int width, int height)
    {
        std::vector<unsigned char> rgba(size_t(width) * height * 4, 0);
        GlesCalls& gl = Gles();
        GLuint framebuffer = 0;
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // ES 2.0 has no call that reads a texture's image, so the texture is attached to a
        // temporary framebuffer and read from there.
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                TextureIdMap::QueryNativeTexture(id), 0);
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        // Rows are packed without gaps, as the size of `rgba` and the index arithmetic of PixelAt
        // expect.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteFramebuffers(1, &framebuffer);
        return rgba;
    }

    GlContext* m_Context = nullptr;
    GfxDevice* m_Device = nullptr;
    GfxDeviceCaps m_SavedCaps;
};

// `width` is the row length of the data read back, and y counts from the bottom row. In a texture
// 192 wide, pixel (10, 2) starts at byte (2 * 192 + 10) * 4 = 1576.
std::vector<int> PixelAt(const std::vector<unsigned char>& rgba, int width, int x, int y)
{
    const unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST_F(WebCamUploadTest, CapturedVideoReachesTheGLTextureBottomRowFirst)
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

    // The texture's own size is what is read back, and `w` is its row length; the picture's size
    // is checked separately below, since the two need not be equal.
    const int w = texture->GetTextureWidth(), h = texture->GetTextureHeight();
    EXPECT_EQ(texture->GetImageWidth(), 192);
    EXPECT_EQ(texture->GetImageHeight(), 144);
    ASSERT_NE(TextureIdMap::QueryNativeTexture(texture->GetTextureID()), 0u);
    // Uploads happen only in the update on this thread: the texture holds still.
    const std::vector<unsigned char> back = ReadBack(texture->GetTextureID(), w, h);
    // The recording's colours are in B, G, R order and GL returns R, G, B, A, so the ends are
    // swapped: the bottom colour {200, 60, 30} is expected as 30, 60, 200, 255.
    const std::vector<int> bottom = {frames.bottom[2], frames.bottom[1], frames.bottom[0], 255};
    const std::vector<int> top = {frames.top[2], frames.top[1], frames.top[0], 255};
    // The halves meet at row 72. The points at rows 60 and 80 stay 12 and 8 rows away from that
    // border, where the lossy video may mix the two colours.
    for (const auto& [x, y, want] : {std::tuple{10, 10, bottom}, std::tuple{180, 60, bottom},
                                     std::tuple{10, 130, top}, std::tuple{180, 80, top}})
    {
        const std::vector<int> got = PixelAt(back, w, x, y);
        // The tolerance of 12 allows for the loss of the MJPG coding.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], want[i], 12) << x << "," << y << " channel " << i;
    }
    DestroyObjectFully(texture);
    // GL keeps an error until it is asked for, so checking after the destruction covers the
    // deletion of the texture as well.
    EXPECT_EQ(Gles().GetError(), GLenum(GL_NO_ERROR));
}
