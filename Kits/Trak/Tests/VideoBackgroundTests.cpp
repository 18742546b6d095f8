// The video background drawn by the graphics device of either API level into
// a real framebuffer and read back.
#include <gtest/gtest.h>
#include <GLES2/gl2.h>
#include <opencv2/imgcodecs.hpp>
#include "Classes/Platform/GlContext.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles11/RenderTexturesGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// Channels run from 0 to 255, red first as ReadPixels gives them; OpenCV's pictures take blue
// first, so SetUp swaps the order.
struct Rgb
{
    int r, g, b;
};
// Quadrants of the camera frame: top-left, top-right, bottom-left, bottom-right.
const Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Runs each test on a device of the ES version given as the parameter, 2 or 1. SetUp makes the
// context, the device, a two-picture camera and a 64 x 48 framebuffer, which stays bound so that
// the tests draw into it and At reads from it.
class TrakVideoBackgroundTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        context = GlContext::Create(GetParam());
        // A failed ASSERT leaves SetUp at once but TearDown still runs, which is why TearDown
        // checks for a null context.
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(GlContext::SetCurrent(context));
        // The caps are global, so they are copied before being reset and put back in TearDown.
        savedCaps = GetGfxDeviceCaps();
        GetGfxDeviceCaps().InitializeDefaults();
        ForgetRenderTargetsGLES();
        {
            ReportCapture quiet; // the driver strings
            device = GetParam() == 2 ? MakeGfxDeviceGLES20() : MakeGfxDeviceGLES();
        }
        ASSERT_NE(device, nullptr);
        SetCurrentGfxDevice(device);
        const std::string folder = MakeTestFolder();
        cv::Mat frame(480, 640, CV_8UC3);
        // q % 2 picks the column and q / 2 the row: q = 2 fills the rectangle at (0, 240), the
        // bottom left.
        for (int q = 0; q < 4; ++q)
            frame(cv::Rect((q % 2) * 320, (q / 2) * 240, 320, 240))
                .setTo(cv::Scalar(kQuadrants[q].b, kQuadrants[q].g, kQuadrants[q].r));
        ASSERT_TRUE(cv::imwrite(folder + "/q000.png", frame));
        // The next camera frame: the same quadrants turned half round.
        cv::Mat turned;
        // A flip code of -1 mirrors both axes, so the white of the bottom right comes to the top
        // left and the quadrants read 3, 2, 1, 0.
        cv::flip(frame, turned, -1);
        ASSERT_TRUE(cv::imwrite(folder + "/q001.png", turned));
        SetWebCamDeviceScan(false);
        SetWebCamSources({WebCamSource{"", (folder + "/q%03d.png").c_str(), false}});
        ResetTrakKit();
        ASSERT_EQ(cameraDeviceInitCamera(0), 1);
        ASSERT_EQ(cameraDeviceStartCamera(), 1);
        // One update takes the first camera frame, so each test starts with q000.png ready to
        // draw.
        TrakFrameState state;
        initFrameState(&state);
        updateTrak(nullptr, 0, &state, 3, -1);
        deinitFrameState(&state);

        // The framebuffer entries are the OES ones on ES 1.1.
        GlesCalls& gl = Gles();
        gl.GenFramebuffers(1, &fbo);
        gl.GenRenderbuffers(1, &colour);
        gl.BindRenderbuffer(GL_RENDERBUFFER, colour);
        // RGBA4 asks for 4 bits a channel, so stored values may lie 17 apart (255 / 15); the
        // tolerance of 20 in ExpectQuadrants covers a step.
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 64, 48);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        ASSERT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        device->SetViewportRect(0, 0, 64, 48);
        const float black[4] = {0, 0, 0, 1};
        // Pixels that no drawing reaches stay black, which the placement and texture tests check.
        device->ClearTargets(kClearColor, black, 1.0f, 0);
    }
    void TearDown() override
    {
        if (context == nullptr)
            return;
        // Nothing the kit or the device did was refused.
        EXPECT_EQ(Gles().GetError(), GLenum(GL_NO_ERROR));
        ResetTrakKit();
        SetWebCamSources({});
        SetWebCamDeviceScan(true);
        delete device; // its GL objects go while the context is current
        SetCurrentGfxDevice(nullptr);
        ForgetRenderTargetsGLES();
        GetGfxDeviceCaps() = savedCaps;
        Gles().BindFramebuffer(GL_FRAMEBUFFER, 0);
        // The framebuffer objects are deleted through the current call table, so this comes before
        // the table goes back to its defaults and before the context is let go.
        Gles().DeleteFramebuffers(1, &fbo);
        Gles().DeleteRenderbuffers(1, &colour);
        Gles() = DefaultGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(context);
        ForgetGLExtensions();
    }
    // Pixel at (x, y) from the top-left of the 64 x 48 framebuffer.
    Rgb At(int x, int y)
    {
        uint8_t p[4];
        // GL counts rows from the bottom, so y = 0 reads row 47. The pixel comes from whichever
        // framebuffer is bound.
        Gles().ReadPixels(x, 47 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2]};
    }
    // order[q] is the index in kQuadrants of the colour wanted at place q. Each quadrant of the
    // rectangle is sampled at its middle, away from the seams: for x0 = 24 and w = 32 the columns
    // are 32 and 48.
    void ExpectQuadrants(const int order[4], int x0, int y0, int w, int h)
    {
        const int xs[2] = {x0 + w / 4, x0 + 3 * w / 4}, ys[2] = {y0 + h / 4, y0 + 3 * h / 4};
        for (int q = 0; q < 4; ++q)
        {
            const Rgb got = At(xs[q % 2], ys[q / 2]);
            const Rgb& want = kQuadrants[order[q]];
            EXPECT_NEAR(got.r, want.r, 20) << "quadrant " << q;
            EXPECT_NEAR(got.g, want.g, 20) << "quadrant " << q;
            EXPECT_NEAR(got.b, want.b, 20) << "quadrant " << q;
        }
    }
    GlContext* context = nullptr;
    GfxDevice* device = nullptr;
    GfxDeviceCaps savedCaps;
    GLuint fbo = 0, colour = 0;
};
} // namespace

// The names replace the numeric suffixes, so a failing test tells which device drew it.
INSTANTIATE_TEST_SUITE_P(BothDevices, TrakVideoBackgroundTest, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 2 ? std::string("GLES20") : std::string("GLES11");
                         });

TEST_P(TrakVideoBackgroundTest, FrameQuadrantsLandInPlaceAndMirror)
{
    ASSERT_EQ(rendererIsVideoBackgroundTextureInfoAvailable(), 1);
    TrakVideoTextureInfo info;
    rendererGetVideoBackgroundTextureInfo(&info);
    // The 640 x 480 picture sits in a texture of the next powers of two, so the texture's size and
    // the image's size differ.
    EXPECT_EQ(info.textureSize[0], 1024);
    EXPECT_EQ(info.textureSize[1], 512);
    EXPECT_EQ(info.imageSize[0], 640);

    TrakVideoBackgroundConfig config = {1, 0, {0, 0}, {64, 48}, 0};
    rendererSetVideoBackgroundCfg(&config);
    rendererRenderVideoBackground(0);
    const int inPlace[4] = {0, 1, 2, 3};
    ExpectQuadrants(inPlace, 0, 0, 64, 48);

    config.reflection = 1;
    rendererSetVideoBackgroundCfg(&config);
    TrakVideoBackgroundConfig back;
    rendererGetVideoBackgroundCfg(&back);
    EXPECT_EQ(back.reflection, 1);
    // No clear is needed between the drawings, as the background covers the whole surface.
    rendererRenderVideoBackground(0);
    // Mirrored left to right, each row swaps its two colours while the rows stay where they are.
    const int mirrored[4] = {1, 0, 3, 2};
    ExpectQuadrants(mirrored, 0, 0, 64, 48);
}

// Each frame is uploaded into the next texture of a ring: every drawing,
// over the ring's round twice, shows the latest frame, and drawing again
// without a new one shows it still.
TEST_P(TrakVideoBackgroundTest, EachDrawingShowsTheLatestFrame)
{
    TrakVideoBackgroundConfig config = {1, 0, {0, 0}, {64, 48}, 0};
    rendererSetVideoBackgroundCfg(&config);
    const int inPlace[4] = {0, 1, 2, 3}, turned[4] = {3, 2, 1, 0};
    const int* shown[] = {inPlace, turned};
    // The count is odd because frame 0, taken in SetUp, comes on top of the two rounds.
    for (int frame = 0; frame < 2 * (GlContext::kFramesInFlight + 2) + 1; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // Frame 0 needs no update here; another one would move on to the turned picture and put
        // the expected order out of step.
        if (frame > 0)
        {
            TrakFrameState state;
            initFrameState(&state);
            updateTrak(nullptr, 0, &state, 3, -1);
            deinitFrameState(&state);
        }
        // The second pass draws without an update in between, so it must show the same picture
        // again.
        for (int again = 0; again < 2; ++again)
        {
            rendererRenderVideoBackground(0);
            ExpectQuadrants(shown[frame % 2], 0, 0, 64, 48);
        }
    }
}

TEST_P(TrakVideoBackgroundTest, SizeAndPositionPlaceTheBackground)
{
    // Half the surface, its centre 8 pixels right of and 4 below the surface's.
    TrakVideoBackgroundConfig config = {1, 0, {8, 4}, {32, 24}, 0};
    rendererSetVideoBackgroundCfg(&config);
    rendererRenderVideoBackground(0);
    const int inPlace[4] = {0, 1, 2, 3};
    // The surface's centre (32, 24) moved by (8, 4) is (40, 28); taking off half of 32 x 24 gives
    // the top left corner (24, 16).
    ExpectQuadrants(inPlace, 24, 16, 32, 24);
    const Rgb outside = At(4, 4);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
}

TEST_P(TrakVideoBackgroundTest, TheLayersTextureReceivesTheFrame)
{
    GlesCalls& gl = Gles();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    ASSERT_EQ(rendererSetVideoBackgroundTextureID(int(texture)), 1);
    rendererRenderVideoBackground(1);
    // Nothing drawn on screen; the texture holds the frame, top row first.
    EXPECT_EQ(At(32, 24).r, 0);
    // A texture can't be read directly in ES, so it is attached to a framebuffer of its own and
    // read from there.
    GLuint read = 0;
    gl.GenFramebuffers(1, &read);
    gl.BindFramebuffer(GL_FRAMEBUFFER, read);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Points 10 pixels in from the corners of the 640 x 480 image, not of a larger texture. The
    // rows are not turned over as in At, since the top row is stored first.
    const int points[4][2] = {{10, 10}, {630, 10}, {10, 470}, {630, 470}};
    for (int q = 0; q < 4; ++q)
    {
        uint8_t p[4];
        gl.ReadPixels(points[q][0], points[q][1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // The match is exact: the PNG is lossless and the 4-bit surface plays no part here.
        EXPECT_EQ(p[0], kQuadrants[q].r) << q;
        EXPECT_EQ(p[1], kQuadrants[q].g) << q;
        EXPECT_EQ(p[2], kQuadrants[q].b) << q;
    }
    // The fixture's framebuffer is bound again before the temporary one is deleted.
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl.DeleteFramebuffers(1, &read);
    gl.DeleteTextures(1, &texture);
}
