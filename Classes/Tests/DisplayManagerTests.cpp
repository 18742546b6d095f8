// The registry of display connections, external screens with shared
// contexts, and the display functions of the scripts' Display class.
#include <GLES2/gl2.h>
#include "Classes/Rarod/RarodView.h"
#include "Classes/Tests/ShellTestSupport.h"

namespace
{
// Counts the display callbacks, so a test can tell how often the manager called its host and with
// which color buffer.
class CountingHost : public DefaultShellHost
{
public:
    int recreated = 0, disconnected = 0;
    void* lastColor = nullptr;
    void RecreateDisplays() override { ++recreated; }
    void DisplayDisconnected(void* color, void*) override
    {
        ++disconnected;
        lastColor = color;
    }
};

class DisplayManagerTest : public ShellGLTest
{
protected:
    // Screens go before the base class tears down. A test that disconnects a screen itself must
    // keep it out of `external`, or it would be disconnected twice.
    void TearDown() override
    {
        for (ShellScreen* screen : external)
            DisconnectScreen(screen);
        ShellGLTest::TearDown();
    }
    std::vector<ShellScreen*> external;
};
} // namespace

TEST_F(DisplayManagerTest, ScreensConnectAndDisconnect)
{
    CountingHost counting;
    // Declared after `counting`, so it is destroyed first and the host outlives its installation.
    ScopedShellHost installed(&counting);
    ASSERT_TRUE(BringUpMainDisplay());
    DisplayManager* manager = DisplayManager::Instance();
    EXPECT_EQ(manager->DisplayCount(), 1);
    EXPECT_NE(ShellRarodView(), nullptr);
    EXPECT_EQ(MainScreen()->overscanCompensation, 2);

    ShellScreen* tv = ConnectScreen(640, 360);
    EXPECT_EQ(manager->DisplayCount(), 2);
    EXPECT_TRUE(IsDisplayAvailable(tv));
    // The count starts before the main display came up: bring-up and this connection together make
    // one call.
    EXPECT_EQ(counting.recreated, 1);

    // A screen whose surface was never built goes without telling the engine.
    DisconnectScreen(tv);
    EXPECT_FALSE(IsDisplayAvailable(tv));
    EXPECT_EQ(counting.disconnected, 0);
    EXPECT_EQ(counting.recreated, 2);

    // The expected size is in pixels: 400 x 300 at scale 2 gives 800 x 600.
    ShellScreen* second = ConnectScreen(400, 300, 2);
    int w = 0, h = 0;
    DisplaySystemSize(second, &w, &h); // builds the surface on first use
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    DisplayConnection* connection = manager->Display(second);
    ASSERT_NE(connection->surface.context, nullptr);
    // Contexts in one share group see the same textures and buffers, which lets one screen use
    // what another loaded.
    EXPECT_EQ(connection->surface.context->ShareGroup(), Surface().context->ShareGroup());
    EXPECT_EQ(GlContext::Current(), Surface().context); // the engine's binding is back
    EXPECT_EQ(counting.defaultFramebuffer, Surface().systemFB);
    void* color = nullptr;
    void* depth = nullptr;
    DisplayRenderingBuffers(second, &color, &depth);
    EXPECT_NE(color, nullptr);
    EXPECT_NE(depth, nullptr);
    // The null goes in the color slot, so `color` still holds the address that the disconnect is
    // checked against below.
    DisplayRenderingBuffers(second, nullptr, &depth); // either out pointer may be null
    DisconnectScreen(second);
    // This screen had a surface, so its disconnect is reported, unlike that of `tv` above.
    EXPECT_EQ(counting.disconnected, 1);
    EXPECT_EQ(counting.lastColor, color);
}

TEST_F(DisplayManagerTest, PresentAllButMainLeavesTheMainScreen)
{
    ASSERT_TRUE(BringUpMainDisplay());
    ShellScreen* tv = ConnectScreen(64, 48);
    // Registered at once, so that TearDown disconnects the screen even if an ASSERT below ends the
    // test early.
    external.push_back(tv);
    DisplayConnection* other = DisplayManager::Instance()->Display(tv);
    EnsureDisplaySurface(other);
    ASSERT_NE(other->surface.systemFB, 0u);

    // Each screen shows its own pixels: clear them differently.
    {
        // Framebuffer objects are not shared between contexts, so this screen's context must be
        // current before its framebuffer is bound.
        ScopedCurrentContext scope(other->surface.context);
        BindSurfaceFramebuffer(&other->surface);
        glClearColor(1, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    BindSurfaceFramebuffer(&Surface());
    GlLayer* mainLayer = Surface().layer;
    GlLayer* otherLayer = other->surface.layer;
    DisplayManager::Instance()->PresentAllButMain();
    EXPECT_EQ(mainLayer->PresentCount(), 0);
    EXPECT_EQ(otherLayer->PresentCount(), 1);
    EXPECT_EQ(GlContext::Current(), Surface().context); // present leaves the caller's context current
    DisplayManager::Instance()->PresentAll();
    EXPECT_EQ(mainLayer->PresentCount(), 1);
    // PresentAll adds one to both layers: the main one goes from 0 to 1, this one from 1 to 2.
    EXPECT_EQ(otherLayer->PresentCount(), 2);

    // Another screen's rendering resolution changes at its next present.
    DisplaySetRenderingResolution(tv, 32, 24);
    // The call only marks the surface; the 32 x 24 target exists after the Present below.
    EXPECT_TRUE(other->needRecreateSurface);
    other->Present();
    EXPECT_EQ(other->surface.targetW, 32u);
    EXPECT_NE(other->surface.targetFB, 0u);
}

TEST_F(DisplayManagerTest, MainRenderingResolutionGoesToTheScreenManager)
{
    ASSERT_TRUE(BringUpMainDisplay());
    ConsoleCapture console;
    DisplaySetRenderingResolution(MainScreen(), 160, 240);
    EXPECT_TRUE(console.Contains("Requesting Resolution: 160x240\n"));
    EXPECT_EQ(host.screenWidth, 160);
    // The main screen takes another path: the host's width changes at once, no flag is set on the
    // connection, and the surface follows when the view is asked to recreate it.
    EXPECT_FALSE(Main()->needRecreateSurface);
    ShellRarodView()->RecreateGLESSurfaceIfNeeded();
    EXPECT_EQ(Surface().targetW, 160u);
    EXPECT_EQ(Surface().targetH, 240u);
}

TEST_F(DisplayManagerTest, UnknownScreensReportZerosAndSecondInitializeAsserts)
{
    ShellScreen stray;
    // Starting at 7 shows that the zeros were written by the call and not left over.
    int w = 7, h = 7;
    DisplaySystemSize(&stray, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Any non-null address will do, to show that the call clears it.
    void* color = &w;
    DisplayRenderingBuffers(&stray, &color, nullptr);
    EXPECT_EQ(color, nullptr);
    // Nothing to compare here: the call has only to return for a screen that was never connected.
    DisplaySetRenderingResolution(&stray, 10, 10);
    EXPECT_FALSE(IsDisplayAvailable(&stray));
    EXPECT_FALSE(IsDisplayAvailable(nullptr));

    ConsoleCapture console;
    DisplayManager* first = DisplayManager::Instance();
    DisplayManager::Initialize();
    EXPECT_TRUE(console.Contains("[DisplayManager Initialize] called after creating handler"));
    // The second Initialize reports itself and keeps the existing manager, so pointers to it stay
    // valid.
    EXPECT_EQ(DisplayManager::Instance(), first);
}

TEST_F(DisplayManagerTest, MainViewMustBeARarodView)
{
    ConsoleCapture console;
    // The factory must be replaced before CreateView, which then gets a plain GLView instead of a
    // RarodView.
    SetShellRarodViewFactory([]() { return RAROD_NEW(GLView, kMemDefault, ShellRect{0, 0, 320, 480}); });
    DisplayManager::Initialize();
    Main()->CreateView(true);
    // Reset before the checks, so that later tests do not get this factory.
    SetShellRarodViewFactory(nullptr);
    EXPECT_TRUE(console.Contains("You MUST use RarodView subclass as rarod view"));
    EXPECT_EQ(ShellRarodView(), nullptr);
}
