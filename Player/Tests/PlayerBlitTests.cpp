// The lower-resolution present on a real GL context: the rendered texture
// fills the whole screen target, and the camera window is put back.
#include <GLES2/gl2.h>
#include "Classes/Platform/GlContext.h"
#include "Player/EngineShellHost.h"
#include "Player/Tests/PlayerHostTestSupport.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Testing/ReportCapture.h"

using namespace hosttest;

namespace
{
// The window hooks capture nothing, so the rectangle they hand out and the ones they receive are
// kept at file level. g_SetRects keeps the order of the calls, which the test checks.
float g_WindowRect[4];
std::vector<std::vector<float>> g_SetRects;

TEST_F(PlayerHostTest, LowerResolutionBlitFillsTheScreenAndRestoresTheWindow)
{
    GlContext* context = GlContext::Create(2);
    if (context == nullptr)
        GTEST_SKIP() << "no EGL context on this machine";
    ASSERT_TRUE(GlContext::SetCurrent(context));

    // The screen: a 64 x 32 texture target.
    GLuint screen = 0, framebuffer = 0, source = 0;
    // The framebuffer stays bound after this set-up, so the blit draws into the texture instead of
    // a window and the pixels can be read back.
    glGenTextures(1, &screen);
    glBindTexture(GL_TEXTURE_2D, screen);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screen, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // The target starts blue: a pixel the blit misses reads red 0 and blue 255 and fails both
    // checks at the end.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // The rendering: 8 x 8 of one colour.
    std::vector<uint8_t> red(8 * 8 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
    {
        red[i] = 255;
        red[i + 3] = 255;
    }
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    // The default minifying filter of OpenGL ES needs mipmaps. This texture has only its base
    // level and would count as incomplete and sample as black without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    PlayerServiceHooks hooks;
    g_SetRects.clear();
    const float window[4] = {3, 4, 100, 200};
    std::copy(window, window + 4, g_WindowRect);
    hooks.getCameraWindowRect = [](float rect[4]) { std::copy(g_WindowRect, g_WindowRect + 4, rect); };
    hooks.setCameraWindowRect = [](float x, float y, float w, float h) { g_SetRects.push_back({x, y, w, h}); };
    SetPlayerServiceHooks(hooks);

    // The device in use sees depth turned off through its cache, and forgets
    // its cache after the raw draw.
    GfxDevice* previous = CurrentGfxDeviceUnchecked();
    // Saved before the device is made and put back after it is deleted, so later tests see the
    // capabilities they had.
    const GfxDeviceCaps savedCaps = GetGfxDeviceCaps(); // the factory fills them
    GfxDeviceGLES20* device = nullptr;
    {
        ReportCapture quiet; // the driver strings
        device = static_cast<GfxDeviceGLES20*>(MakeGfxDeviceGLES20());
    }
    SetCurrentGfxDevice(device);
    // The default depth description turns the depth test on. Without this start the check after
    // the blit would prove nothing, as the test would be off already.
    device->ApplyDepthState(device->MakeDepthState(GfxDepthDesc()));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    GetEngineShellHost().BlitRenderTargetToScreen(source, 8, 8, 64, 32);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // The blit changes GL behind the device's cache, so the cache must hold no valid state
    // afterwards. Were the old state still noted as applied, a later request for it could be
    // skipped while GL has depth off.
    EXPECT_EQ(device->State().depthFunc, -1);
    EXPECT_EQ(device->AppliedDepthState(), nullptr);
    // The previous device becomes current again before this one is deleted, so the current pointer
    // does not point at freed memory.
    SetCurrentGfxDevice(previous);
    delete device;
    GetGfxDeviceCaps() = savedCaps;
    // Counted after the first present, so the blit's own texture is already included and the
    // second present has to leave the number unchanged.
    const int mapped = int(TextureIdMap::Global().LiveCount());
    EXPECT_GE(mapped, 1);

    std::vector<uint8_t> pixels(64 * 32 * 4);
    // Bound again because the reading must come from the screen target, whatever the blit and the
    // device's deletion left bound.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Corners, edges and the middle: a blit that covered only 8 x 8 or part of the target would
    // miss some of them. The pixel at 32,16 starts at byte (16 * 64 + 32) * 4 = 4224.
    for (int y : {0, 16, 31})
        for (int x : {0, 32, 63})
        {
            const uint8_t* p = &pixels[(size_t(y) * 64 + size_t(x)) * 4];
            EXPECT_EQ(p[0], 255) << x << "," << y;
            EXPECT_EQ(p[2], 0) << x << "," << y;
        }
    // Exactly two changes: first the whole 64 x 32 screen for the draw, then the window as it was
    // before.
    ASSERT_EQ(g_SetRects.size(), 2u);
    EXPECT_EQ(g_SetRects[0], (std::vector<float>{0, 0, 64, 32}));
    EXPECT_EQ(g_SetRects[1], (std::vector<float>{3, 4, 100, 200}));
    // The blit texture is made once: a second present adds no texture.
    GetEngineShellHost().BlitRenderTargetToScreen(source, 8, 8, 64, 32);
    EXPECT_EQ(int(TextureIdMap::Global().LiveCount()), mapped);

    // GL objects can be deleted only while their context is current, so this comes before the
    // context is let go.
    glDeleteTextures(1, &source);
    glDeleteTextures(1, &screen);
    glDeleteFramebuffers(1, &framebuffer);
    GlContext::SetCurrent(nullptr);
    GlContext::Destroy(context);
}
} // namespace
