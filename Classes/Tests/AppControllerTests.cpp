// The application controller: launch, start-up and frames through the run
// loop, life-cycle handlers, orientation, the splash, the frame interval and
// the rendering-size tables.
#include <atomic>
#include <csignal>
#include <fstream>
#include "Classes/Platform/RunLoop.h"
#include "Classes/Platform/Screens.h"
#include "Classes/RarodAppController.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/SplashScreen.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/SystemUI.h"
#include "Classes/UI/ViewControllers.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Images/TextureFormat.h"
#include "Platform/Analytics.h"
#include "Platform/Folders.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The engine side as the controller sees it: start-up brings up the GL
// context and surface as the real engine does, and every call is counted.
class CountingHost : public DefaultShellHost
{
public:
    // Counted apart from calls, so that waits and pauses do not disturb the start-up order
    // compared there.
    int gpuWaits = 0, pauses = 0, resumes = 0;
    std::vector<std::string> calls;
    void StartEngine(const std::string& bundle) override
    {
        // The base class runs first and the name is recorded before the surface is made, so
        // "StartEngine" precedes whatever the GL set-up calls on the host.
        DefaultShellHost::StartEngine(bundle);
        calls.push_back("StartEngine");
        int w = 0, h = 0, api = 0;
        void* window = nullptr;
        if (ShellCreateMainContext((ShellWindow**)&window, &w, &h, &api))
        {
            // The size is taken over when a context was made; otherwise the host keeps the one it
            // had.
            screenWidth = w;
            screenHeight = h;
        }
        ShellInitGLES(w, h);
    }
    void LoadFirstLevel() override
    {
        DefaultShellHost::LoadFirstLevel();
        calls.push_back("LoadFirstLevel");
    }
    void RunFrame() override
    {
        DefaultShellHost::RunFrame();
        calls.push_back("RunFrame");
    }
    // Counts the wait without calling the base class, so tests can compare the number before and
    // after a step.
    void FinishGPUWork() override { ++gpuWaits; }
    void SetPaused(bool paused) override
    {
        // The conditional yields the counter itself, so the increment lands in pauses or resumes.
        ++(paused ? pauses : resumes);
        DefaultShellHost::SetPaused(paused);
    }
    void Shutdown() override
    {
        DefaultShellHost::Shutdown();
        calls.push_back("Shutdown");
    }
};

// Sets up the whole shell with a counting host, a tracker and a hand-driven clock. Much of the
// state is global, so SetUp and TearDown both reset it and a test can start from known values.
class AppControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host and the tracker are installed before the states are reset and before a test can
        // create a controller that calls them.
        SetShellHost(&host);
        TrakRarodPlayer::SetInstance(&trak);
        ResetAppControllerState();
        ShellState() = ShellFlags();
        ShellGLExtensions() = ShellGLExtensionFlags();
        ShellRunLoop::Main().Reset();
        // Set after Reset; with the manual clock a run's time does not depend on how fast the
        // machine is.
        ShellRunLoop::Main().SetClock(&clock);
        SetMainScreenSize(320, 480, 1);
        ShellSetUserInterfaceIdiom(0);
        // One folder per test: ctest runs the tests side by side.
        bundle = ShellTestFolder(std::string("appcontroller-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetBundlePath(bundle);
        AnalyticsReset();
        RegisterRarodAppControllerClass();
    }
    void TearDown() override
    {
        // Tests that never make a controller get here with a null pointer. The controller goes
        // before the display manager and the GL context it worked with.
        RAROD_DELETE(controller, kMemDefault);
        controller = nullptr;
        ShellMainQueueRunPending(); // work posted for a turn that never came
        KeyboardDelegate::Destroy();
        DisplayManager::Destroy();
        SetShellRarodViewFactory(nullptr);
        GlContext::SetCurrent(nullptr);
        ShellRunLoop::Main().Reset();
        ShellRunLoop::Main().SetClock(nullptr);
        ResetAppControllerState();
        ShellState() = ShellFlags();
        ShellInfoDictionary().clear();
        ShellSetOSVersion(7, 0);
        ResetPlatformFolders();
        AnalyticsReset();
        TrakRarodPlayer::SetInstance(nullptr);
        SetShellHost(nullptr);
        SetConsoleOutputHook(nullptr);
        // Gives the two signals their default action back, as some tests install handlers for
        // them.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
    // didFinishLaunching, then the next turn's startRarod.
    void Launch()
    {
        // Launching and starting the engine are two steps: the first call queues the second, and
        // running the queue once must find exactly that one item.
        controller = RAROD_NEW(RarodAppController, kMemDefault);
        EXPECT_FALSE(controller->DidFinishLaunchingWithOptions(ShellLaunchOptions()));
        EXPECT_EQ(host.engineStarts, 0) << "the engine starts on the next turn";
        EXPECT_EQ(ShellMainQueueRunPending(), 1);
    }

    // The host, tracker and clock are registered globally by address, so TearDown has to
    // unregister them before these members are destroyed.
    CountingHost host;
    TrakRarodPlayer trak;
    ShellManualFrameClock clock;
    RarodAppController* controller = nullptr;
    std::string bundle;
};
} // namespace

// Makes the two steps of Launch by hand, so that the state between them can be checked: first what
// is up before the engine, then what start-up replaced.
TEST_F(AppControllerTest, StartUpOrderAndFirstFrame)
{
    ShellInfoDictionary()["UIInterfaceOrientation"] = "UIInterfaceOrientationPortrait";
    ShellInfoDictionary()["Rarod_LoadingActivityIndicatorStyle"] = "1";
    controller = RAROD_NEW(RarodAppController, kMemDefault);
    controller->DidFinishLaunchingWithOptions(ShellLaunchOptions());
    // Launching: splash and indicator up, tracker launched, no engine yet.
    ASSERT_NE(SplashScreen::Instance(), nullptr);
    ASSERT_NE(ActivityIndicator::Instance(), nullptr);
    EXPECT_EQ(ActivityIndicator::Instance()->style, 1);
    EXPECT_EQ(trak.launches, 1);
    EXPECT_EQ(trak.launchOrientationName, "UIInterfaceOrientationPortrait");
    EXPECT_FALSE(ShellViewAnimationsEnabled());
    ASSERT_NE(controller->rarodView(), nullptr);
    EXPECT_EQ(controller->rootView(), controller->rarodView());
    // Flexible width (2) plus flexible height (16), so the view follows its window's size.
    EXPECT_EQ(controller->rarodView()->autoresizingMask, 18);
    // During launch the splash controller holds the window; after start-up the same pointer has to
    // name the application's own root controller.
    EXPECT_EQ(ShellMainWindow()->rootViewController, SplashScreenController::Instance());
    // No display link exists before the engine has started, so no frame can be asked for too
    // early.
    EXPECT_EQ(AppController().displayLink, nullptr);

    ShellMainQueueRunPending();
    // The surface rebuilt for the game UI runs a frame of its own before the first one.
    const std::vector<std::string> order = {"StartEngine", "LoadFirstLevel", "RunFrame", "RunFrame"};
    // Compares the whole list, so an extra, missing or swapped call fails.
    EXPECT_EQ(host.calls, order);
    EXPECT_TRUE(ShellState().engineStarted);
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(ActivityIndicator::Instance(), nullptr);
    EXPECT_TRUE(ShellViewAnimationsEnabled());
    EXPECT_EQ(ShellMainWindow()->rootViewController, controller->rootViewController());
    ASSERT_FALSE(ShellMainWindow()->Subviews().empty());
    // Last in the list means in front, so the game's view is not covered.
    EXPECT_EQ(ShellMainWindow()->Subviews().back(), controller->rootView());
    ASSERT_NE(AppController().displayLink, nullptr);
    EXPECT_EQ(AppController().displayLink->FrameInterval(), 2); // target 0 runs at 30 per second
    EXPECT_TRUE(ShellState().glesSetUp);
    EXPECT_GT(MainRenderingSurface()->systemFB, 0u);
    EXPECT_TRUE(AnalyticsSessionStarted());
}

// The name in the property list has to arrive as orientation 3 in the shell, the tracker, the host
// and the status bar alike. The 320 x 480 screen then gives a view 480 wide and a surface of 480 x
// 320.
TEST_F(AppControllerTest, LaunchInTheBundlesLandscapeOrientation)
{
    ShellInfoDictionary()["UIInterfaceOrientation"] = "UIInterfaceOrientationLandscapeRight";
    Launch();
    EXPECT_EQ(trak.launchOrientationName, "UIInterfaceOrientationLandscapeRight");
    EXPECT_EQ(ShellOrientation(), 3);
    EXPECT_EQ(trak.orientation, 3);
    EXPECT_EQ(host.screenOrientation, 3);
    EXPECT_EQ(ShellStatusBarOrientation(), 3);
    EXPECT_EQ(controller->rarodView()->BoundsWidth(), 480);
    EXPECT_EQ(MainRenderingSurface()->systemW, 480u);
    EXPECT_EQ(MainRenderingSurface()->systemH, 320u);
}

// An interval is the number of 60 Hz ticks per frame, 60 divided by the rate with the remainder
// dropped: 45 gives 1, 25 gives 2 and 10 gives 6. The two functions part at 0 and below, where
// start-up gives 2 and a later change gives 1.
TEST_F(AppControllerTest, FrameIntervalTable)
{
    // At start-up the host's rate (0 or less already taken as 30, above 60 as 60).
    struct StartupCase
    {
        int target, interval;
    } startup[] = {{0, 2}, {-3, 2}, {45, 1}, {10, 6}, {60, 1}, {120, 1}, {30, 2}, {25, 2}};
    for (const StartupCase& c : startup)
    {
        host.targetFrameRate = c.target;
        EXPECT_EQ(StartupFrameInterval(host.TargetFrameRate()), c.interval) << c.target;
    }
    // Later changes: below 1 runs every tick.
    struct LaterCase
    {
        int rate, interval;
    } later[] = {{0, 1}, {-1, 1}, {45, 1}, {10, 6}, {120, 1}, {1, 60}, {29, 2}};
    for (const LaterCase& c : later)
        EXPECT_EQ(FrameIntervalForTargetRate(c.rate), c.interval) << c.rate;

    host.targetFrameRate = 10;
    Launch();
    EXPECT_EQ(AppController().displayLink->FrameInterval(), 6);
    // Takes a rate and not an interval: 0 ends up as every tick, and 45 as 60 / 45 = 1.
    ShellSetFrameInterval(0);
    EXPECT_EQ(AppController().displayLink->FrameInterval(), 1);
    ShellSetFrameInterval(45);
    EXPECT_EQ(AppController().displayLink->FrameInterval(), 1);
}

// Resolutions 3 and 4 scale the screen by a factor that depends on the device generation: 640 x
// 960 at resolution 3 becomes 384 x 576 (0.6) for generation 8, 320 x 480 (0.5) for 7 and 480 x
// 720 (0.75) for 1. Resolution 7 gives 768 x 1024, larger than the screen, and 0 and 9 keep the
// screen's size.
TEST_F(AppControllerTest, TargetResolutionTable)
{
    struct Case
    {
        int resolution, generation, width, height;
    } cases[] = {
        {3, 8, 384, 576}, {3, 7, 320, 480}, {3, 1, 480, 720}, {4, 8, 512, 768}, {4, 7, 480, 720},
        {4, 1, 640, 960}, {5, 8, 320, 480}, {6, 1, 640, 960}, {7, 7, 768, 1024}, {0, 8, 640, 960},
        {9, 1, 640, 960},
    };
    for (const Case& c : cases)
    {
        int w = 0, h = 0;
        TargetRenderingSize(c.resolution, c.generation, 640, 960, &w, &h);
        EXPECT_EQ(w, c.width) << c.resolution << "/" << c.generation;
        EXPECT_EQ(h, c.height) << c.resolution << "/" << c.generation;
    }
    int w = 0, h = 0;
    // Three quarters of 321 x 481 is 240.75 x 360.75, so rounding to the nearest would give 241 x
    // 361.
    TargetRenderingSize(3, 0, 321, 481, &w, &h); // truncated
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, 360);

    // The main context: the screen's pixels through the table.
    host.targetResolution = 3;
    host.deviceGeneration = 7;
    // The main context needs a display with a view, which a launch would have made; here they are
    // created without starting the engine.
    DisplayManager::Initialize();
    DisplayManager::Instance()->MainDisplay()->CreateView(true, false);
    ShellWindow* window = nullptr;
    int api = 0;
    ASSERT_TRUE(ShellCreateMainContext(&window, &w, &h, &api));
    EXPECT_EQ(window, ShellMainWindow());
    // Resolution 3 on generation 7 halves the fixture's 320 x 480 screen.
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 240);
    EXPECT_TRUE(api == 1 || api == 2);
    EXPECT_EQ(GlContext::Current(), MainRenderingSurface()->context);
}

// The failure has to be clean: false is returned, the api output keeps its -1 and the surface has
// no context.
TEST_F(AppControllerTest, NoMainContextWhenNoRenderingAPIIsAllowed)
{
    host.targetGlesGraphics = -1; // neither ES 2 nor ES 1.1
    DisplayManager::Initialize();
    DisplayManager::Instance()->MainDisplay()->CreateView(true, false);
    ShellWindow* window = nullptr;
    int w = -1, h = -1, api = -1;
    EXPECT_FALSE(ShellCreateMainContext(&window, &w, &h, &api));
    EXPECT_EQ(api, -1);
    EXPECT_EQ(MainRenderingSurface()->context, nullptr);
}

TEST_F(AppControllerTest, OrientationTransaction)
{
    Launch();
    // Start-up may have waited already, so the count is taken first and just the difference is
    // checked.
    const int waits = host.gpuWaits;
    RarodView* view = controller->rarodView();
    // One call has to bring the tracker, the shell, the status bar, the view and the surface to
    // the same orientation; the checks below go through them in turn.
    ShellChangeOrientation(3);
    // The engine is loaded: the transaction waits for the GPU, and so does the rebuilt surface's frame.
    EXPECT_EQ(host.gpuWaits, waits + 2);
    EXPECT_EQ(trak.orientation, 3);
    EXPECT_EQ(ShellOrientation(), 3);
    EXPECT_EQ(ShellStatusBarOrientation(), 3);
    EXPECT_EQ(view->ContentOrientation(), 3);
    EXPECT_EQ(view->BoundsWidth(), 480);
    EXPECT_EQ(view->BoundsHeight(), 320);
    // With b = 1 and c = -1 this is a quarter turn. Orientation 4 has the signs reversed and
    // orientation 2 is a half turn, with a and d at -1.
    EXPECT_EQ(view->transform.b, 1);
    EXPECT_EQ(view->transform.c, -1);
    // The landscape surface was rebuilt at once.
    EXPECT_EQ(MainRenderingSurface()->systemW, 480u);
    EXPECT_EQ(MainRenderingSurface()->systemH, 320u);

    const ShellAffineTransform upsideDown = OrientationRotationTransform(2);
    EXPECT_EQ(upsideDown.a, -1);
    EXPECT_EQ(upsideDown.d, -1);
    const ShellAffineTransform left = OrientationRotationTransform(4);
    EXPECT_EQ(left.b, -1);
    EXPECT_EQ(left.c, 1);
    // An orientation outside 1 to 4 gets no rotation, and the conversions below turn 0 and 7 into
    // 1.
    EXPECT_EQ(OrientationRotationTransform(9).a, 1);
    // Both landscape orientations swap the screen's sides, so 320 x 480 is 480 wide; upside down
    // keeps 320.
    EXPECT_EQ(OrientedScreenBounds(4).width, 480);
    EXPECT_EQ(OrientedScreenBounds(2).width, 320);
    EXPECT_EQ(UIKitOrientationToShell(0), 1);
    EXPECT_EQ(ShellOrientationToUIKit(7), 1);
    EXPECT_EQ(ShellOrientationToUIKit(4), 4);
}

// Each call stands for one frame's check. The number of transactions since launch shows whether a
// frame really turned the interface or found it already right.
TEST_F(AppControllerTest, PendingOrientationEachFrame)
{
    Launch();
    const int base = AppController().orientationTransactions;
    // A fixed request different from the shell's turns the interface.
    host.requestedOrientation = 4;
    ShellApplyPendingOrientation();
    EXPECT_EQ(ShellOrientation(), 4);
    EXPECT_EQ(AppController().orientationTransactions, base + 1);
    // The shell is already at 4, so the standing request must not start another transaction every
    // frame.
    ShellApplyPendingOrientation();
    EXPECT_EQ(AppController().orientationTransactions, base + 1);

    // Automatic rotation: a movie that rotated the interface wins for that frame.
    host.requestedOrientation = 5;
    SetVideoControllerOrientation(3);
    ShellApplyPendingOrientation();
    EXPECT_EQ(ShellOrientation(), 3);
    EXPECT_EQ(AppController().orientationTransactions, base + 2);
    EXPECT_EQ(AppController().pendingMovieOrientation, 0);
    // The same orientation again: no transaction, the pending value is used up.
    SetVideoControllerOrientation(3);
    ShellApplyPendingOrientation();
    EXPECT_EQ(AppController().orientationTransactions, base + 2);
    EXPECT_EQ(AppController().pendingMovieOrientation, 0);

    // With a fixed request, the movie's frame still takes precedence; the request follows a frame later.
    host.requestedOrientation = 1;
    // The shell is at 3 already, so the movie's value is used up without a transaction, and it
    // still holds back the request for 1 until the next call.
    SetVideoControllerOrientation(3);
    ShellApplyPendingOrientation();
    EXPECT_EQ(ShellOrientation(), 3);
    EXPECT_EQ(AppController().orientationTransactions, base + 2);
    ShellApplyPendingOrientation();
    EXPECT_EQ(ShellOrientation(), 1);

    // The autorotation mask's change asks the platform once, on 5.0 and later.
    host.requestedOrientation = 5;
    MarkAutorotationMaskChanged();
    // Called twice after one mark, as a mark may count for one frame at most.
    ShellApplyPendingOrientation();
    ShellApplyPendingOrientation();
    ShellSetOSVersion(4, 3);
    // The features are detected again after the version is changed, so that the next frame goes by
    // 4.3 and not by the version before it.
    ShellDetectPlatformFeatures();
    MarkAutorotationMaskChanged();
    ShellApplyPendingOrientation();
    EXPECT_EQ(AppController().rotationAttempts, 0) << "before 5.0 the platform is not asked";
    ShellSetOSVersion(7, 0);
    ShellDetectPlatformFeatures();
    MarkAutorotationMaskChanged();
    ShellApplyPendingOrientation();
    ShellApplyPendingOrientation();
    // Two frames followed the last mark and there is one attempt, so the first frame used the mark
    // up.
    EXPECT_EQ(AppController().rotationAttempts, 1);
    EXPECT_FALSE(AppController().autorotationMaskChanged);
}

// Pausing and resuming come in pairs: becoming active counts when a resign came before it, and a
// repeated call does nothing.
TEST_F(AppControllerTest, ResignAndBecomeActiveEachOnce)
{
    Launch();
    controller->DidBecomeActive(); // without a prior resign: nothing
    EXPECT_EQ(host.resumes, 0);
    EXPECT_EQ(trak.resumeCalls, 0);

    const int frames = host.framesRun;
    controller->WillResignActive();
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(trak.pauseCalls, 1);
    EXPECT_EQ(host.pauseState, 2);
    // Inactive: ticks return before the frame and nothing is presented.
    controller->RepaintDisplayLink();
    EXPECT_EQ(host.framesRun, frames);
    // Presents are counted on the layer itself, so a frame that was drawn but not shown would be
    // noticed.
    const int presents = MainRenderingSurface()->layer->PresentCount();
    ShellPresentMainDisplay(nullptr);
    EXPECT_EQ(MainRenderingSurface()->layer->PresentCount(), presents);

    controller->DidBecomeActive();
    // The second call comes without a new resign, so the resume counts below stay at 1.
    controller->DidBecomeActive();
    EXPECT_EQ(host.resumes, 1);
    EXPECT_EQ(trak.resumeCalls, 1);
    EXPECT_EQ(host.pauseState, 0);
    // The same tick that was skipped while inactive now runs exactly one frame, and the present
    // below goes through again.
    controller->RepaintDisplayLink();
    EXPECT_EQ(host.framesRun, frames + 1);
    ShellPresentMainDisplay(nullptr);
    EXPECT_EQ(MainRenderingSurface()->layer->PresentCount(), presents + 1);
}

// 30 is 2 + 4 + 8 + 16, all four orientations. Listing just portrait would give 2 from the splash
// controller, but this answer stays at 30.
TEST_F(AppControllerTest, SupportedOrientationsForWindowIgnoreThePropertyList)
{
    controller = RAROD_NEW(RarodAppController, kMemDefault);
    EXPECT_EQ(controller->SupportedInterfaceOrientationsForWindow(nullptr), 30u);
    ShellInfoDictionary()["UISupportedInterfaceOrientations"] = "UIInterfaceOrientationPortrait";
    EXPECT_EQ(controller->SupportedInterfaceOrientationsForWindow(nullptr), 30u);
}

// Each text has to arrive unchanged, JSON or not. The host keeps the last one, so every call is
// checked before the next replaces it.
TEST_F(AppControllerTest, NotificationsReachTheHost)
{
    controller = RAROD_NEW(RarodAppController, kMemDefault);
    controller->DidReceiveLocalNotification("{\"alertBody\":\"hi\"}");
    EXPECT_EQ(host.lastNotification, "{\"alertBody\":\"hi\"}");
    controller->DidRegisterForRemoteNotifications("abcd");
    EXPECT_EQ(host.lastNotification, "abcd");
    controller->DidFailToRegisterForRemoteNotifications("no network");
    EXPECT_EQ(host.lastNotification, "no network");
    // Takes down the first controller with the keyboard and the displays, so the second one starts
    // from nothing, as TearDown would leave it.
    RAROD_DELETE(controller, kMemDefault);
    KeyboardDelegate::Destroy();
    DisplayManager::Destroy();
    // Launch options carry a remote notification.
    controller = RAROD_NEW(RarodAppController, kMemDefault);
    ShellLaunchOptions options;
    options.remoteNotification = "{\"aps\":{}}";
    // The notification is delivered during launch itself; the main queue has not been run, so the
    // engine has not started.
    controller->DidFinishLaunchingWithOptions(options);
    EXPECT_EQ(host.lastNotification, "{\"aps\":{}}");
}

// A phone's name depends on the scale and on a height of exactly 568 points, so 568.5 gets the
// plain name, and its orientation plays no part. A pad's name depends on the orientation and on
// what is listed: orientation 3 with portrait alone stays "-Portrait".
TEST_F(AppControllerTest, LaunchImageTable)
{
    struct Case
    {
        int idiom;
        float scale, height;
        bool portrait, upsideDown, right, left;
        int orientation;
        const char* name;
    } cases[] = {
        {0, 1, 480, true, false, false, false, 1, "Default.png"},
        {0, 2, 480, true, false, false, false, 1, "Default@2x.png"},
        {0, 2, 568, true, false, false, false, 1, "Default-568h@2x.png"},
        {-1, 2, 568, false, false, true, false, 3, "Default-568h@2x.png"}, // idiom not answered: a phone
        {0, 1, 568.5f, true, false, false, false, 1, "Default.png"},
        {1, 1, 1024, true, false, false, false, 3, "Default-Portrait.png"}, // only portrait listed
        {1, 2, 1024, true, false, false, false, 3, "Default-Portrait@2x.png"},
        {1, 1, 1024, true, false, true, false, 3, "Default-Landscape.png"},
        {1, 2, 1024, false, true, false, true, 4, "Default-Landscape@2x.png"},
        {1, 1, 1024, false, true, false, true, 2, "Default-Portrait.png"},
        {1, 1, 1024, false, false, true, true, 1, "Default-Landscape.png"}, // portrait not listed
    };
    for (const Case& c : cases)
    {
        LaunchImageQuery q;
        q.idiom = c.idiom;
        q.screenScale = c.scale;
        q.boundsHeight = c.height;
        q.portrait = c.portrait;
        q.portraitUpsideDown = c.upsideDown;
        q.landscapeRight = c.right;
        q.landscapeLeft = c.left;
        q.orientation = c.orientation;
        EXPECT_EQ(LaunchImageName(q), c.name) << c.name;
    }
}

// Follows one splash from showing to removal, with a real image file in the test's bundle folder.
TEST_F(AppControllerTest, SplashShowsTheBundleImageAndAnswersFromThePropertyList)
{
    SetMainScreenSize(320, 568, 2);
    // Bottom row first: the file's top row is red, green.
    uint8_t pixels[4 * 4] = {0, 0, 255, 255, 9, 9, 9, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    // Two pixels of four bytes make the row length of 8.
    ASSERT_TRUE(WriteImageAsPNGFile(ImageView(kTexFormatRGBA32, 2, 2, 8, pixels), bundle + "/Default-568h@2x.png"));
    ShellInfoDictionary()["UISupportedInterfaceOrientations"] =
        "UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft";
    ShellWindow window(ShellRect{0, 0, 320, 568});
    // The window is a local that the splash keeps a pointer to, so RemoveSplashScreen has to run
    // before the test ends.
    ShowSplashController(&window);
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->imageName, "Default-568h@2x.png");
    EXPECT_TRUE(splash->HasImage());
    // No "UIInterfaceOrientation" is set, so the splash starts in orientation 1.
    EXPECT_EQ(splash->splashImageOrient, 1);
    EXPECT_EQ(window.rootViewController, SplashScreenController::Instance());
    SplashScreenController* c = SplashScreenController::Instance();
    EXPECT_TRUE(c->ShouldAutorotate());
    // Bit 2 for portrait and bit 16 for landscape left, the two names in the list; having two of
    // them is also what allows autorotation.
    EXPECT_EQ(c->SupportedInterfaceOrientations(), 2u | 16u);
    EXPECT_TRUE(SplashOrientationSupported(1));
    EXPECT_FALSE(SplashOrientationSupported(2));
    EXPECT_FALSE(SplashOrientationSupported(3));
    EXPECT_TRUE(SplashOrientationSupported(4));
    EXPECT_FALSE(SplashOrientationSupported(0));
    // Looks at the class and not the controller, because that is where ShowSplashController adds
    // the status bar methods.
    EXPECT_NE(SplashScreenControllerClass().Method("prefersStatusBarHidden"), nullptr);

    // Rotations: a phone's splash stays upright; a pad's follows with its image.
    splash->transform.a = 0;
    c->DidRotateFromInterfaceOrientation(1);
    EXPECT_EQ(splash->transform.a, 1);
    c->WillRotateToInterfaceOrientation(4, 0.3);
    // On a phone the callback returns without loading anything, so the orientation stays at 1.
    EXPECT_EQ(splash->splashImageOrient, 1);
    ShellSetUserInterfaceIdiom(1);
    // The same call on a pad. Landscape left is listed, so the landscape name is chosen; no such
    // file exists, and just the name and orientation are checked.
    c->WillRotateToInterfaceOrientation(4, 0.3);
    EXPECT_EQ(splash->splashImageOrient, 4);
    EXPECT_EQ(splash->imageName, "Default-Landscape@2x.png");
    ShellSetUserInterfaceIdiom(0);

    // A missing image leaves the splash without one.
    SetMainScreenSize(320, 480, 1);
    // "Default.png" was never written. The earlier image was loaded until the pad's rotation, and
    // neither call may leave it behind.
    splash->UpdateOrientation(1);
    EXPECT_EQ(splash->imageName, "Default.png");
    EXPECT_FALSE(splash->HasImage());

    RemoveSplashScreen();
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(SplashScreenController::Instance(), nullptr);
    // The window outlives the splash, so it must keep neither the view nor the controller, both of
    // which are deleted by now.
    EXPECT_TRUE(window.Subviews().empty());
    EXPECT_EQ(window.rootViewController, nullptr);
}

// The splash reads its image through the checked reader: hostile files are
// no image and cost no memory; the image may be as large as the largest
// device class's screen in either orientation, no larger.
TEST_F(AppControllerTest, SplashRefusesHostileAndOversizedImages)
{
    // 480 points at scale 1 lead to "Default.png", the file that show overwrites.
    SetMainScreenSize(320, 480, 1);
    ShellWindow window(ShellRect{0, 0, 320, 480});
    ShowSplashController(&window);
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(splash, nullptr);
    auto show = [&](const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // written out and closed before UpdateOrientation reads it.
        std::ofstream(bundle + "/Default.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        splash->UpdateOrientation(1);
        return splash->HasImage();
    };
    for (const imagefixture::Bomb& bomb : imagefixture::HeaderBombs())
    {
        // Starts as true, so the check also fails if the measured function never runs.
        bool shown = true;
        const size_t growth = imagefixture::PeakResidentGrowth([&] { shown = show(bomb.bytes); });
        EXPECT_FALSE(shown) << bomb.name;
        // 10 shifted left by 20 is 10 MiB, the most that refusing a file may add to memory.
        EXPECT_LT(growth, size_t(10) << 20) << bomb.name;
    }
    const struct
    {
        uint32_t width, height;
        bool shown;
    } sizes[] = {{1536, 2048, true}, {2048, 1536, true}, {2049, 8, false}, {1537, 2048, false}};
    // 1536 x 2048 passes in either orientation. 2049 breaks the longer side's limit; 1537 x 2048
    // has no side above 2048 but is too wide for the shorter one.
    for (const auto& size : sizes)
        EXPECT_EQ(show(imagefixture::ValidGreyPng(size.width, size.height)), size.shown) << size.width;
    RemoveSplashScreen();
}

TEST_F(AppControllerTest, RunLoopFiresOnTheFrameClockUpToTheBound)
{
    host.targetFrameRate = 20; // interval 3
    ShellRunLoop& loop = ShellRunLoop::Main();
    loop.SetFireLimit(4);
    int polls = 0, framesAtFirstPoll = -1;
    // Notes the host's frame count on the first poll alone, which shows whether start-up was
    // finished by then.
    loop.AddSource([&]() {
        if (polls++ == 0)
            framesAtFirstPoll = host.framesRun;
    });
    bool ended = false;
    loop.SetRunEndObserver([&]() {
        ended = true;
        EXPECT_EQ(host.shutdowns, 0) << "the run's end is seen before terminate";
    });
    ASSERT_EQ(ShellApplicationMain(0, nullptr, nullptr, "RarodAppController"), 0);
    // The run made the controller itself; keeping it in the fixture lets TearDown delete it.
    controller = ShellAppController();
    EXPECT_TRUE(ended);
    EXPECT_EQ(loop.Fires(), 4);
    // The controller counts the display link's frames, while the host's count below includes
    // start-up's two as well.
    EXPECT_EQ(controller->FramesRun(), 4);
    // Start-up's two frames (the rebuilt surface's and the first), then four ticks.
    EXPECT_EQ(host.framesRun, 6) << ::testing::PrintToString(host.calls);
    EXPECT_EQ(host.inputUpdates, 4);
    EXPECT_EQ(host.shutdowns, 1);
    EXPECT_EQ(trak.destroys, 1);
    // Sources are polled every turn: first right after the deferred start-up
    // (its two frames) ran, then on each of the twelve ticks' turns.
    EXPECT_EQ(framesAtFirstPoll, 2);
    // A lower bound, since turns without a tick may poll too.
    EXPECT_GE(polls, 12);
    // Four fires at every third 60 Hz tick.
    EXPECT_NEAR(loop.SecondsSinceStart(), 12.0 / 60.0, 1e-9);

    // A delegate class that was never registered makes the call return 1 instead of running.
    EXPECT_EQ(ShellApplicationMain(0, nullptr, nullptr, "NoSuchDelegate"), 1);
}

// Drives the life-cycle handlers from a script whose events are named by frame number, so each has
// to take effect before that fire.
TEST_F(AppControllerTest, InputScriptLifecycleEvents)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("f2 resign\n"
                             "f4 active\n"
                             "f4 memorywarning\n"
                             "f5 registered ab cd\n"
                             "f6 terminate\n"
                             "f7 resign\n"));
    ShellRunLoop& loop = ShellRunLoop::Main();
    loop.SetInputScript(&script, 320, 480);
    loop.SetFireLimit(100);
    // The limit of 100 fires is a safety stop; the script's terminate has to end the run long
    // before it.
    ASSERT_EQ(ShellApplicationMain(0, nullptr, nullptr, "RarodAppController"), 0);
    controller = ShellAppController();
    EXPECT_EQ(host.pauses, 1);
    EXPECT_EQ(host.resumes, 1);
    EXPECT_EQ(trak.pauseCalls, 1);
    EXPECT_EQ(trak.resumeCalls, 1);
    // Everything after the event's name is passed on as one text, the space included.
    EXPECT_EQ(host.lastNotification, "ab cd");
    // Fires 0..5 happened; 2 and 3 were inactive; terminate came before fire 6.
    EXPECT_EQ(loop.Fires(), 6);
    // Fires 0, 1, 4 and 5 ran a frame. The resign at frame 7 comes after the end, so the pauses
    // above stay at 1.
    EXPECT_EQ(controller->FramesRun(), 4);
    EXPECT_EQ(host.shutdowns, 1);
}

// A tick can take long enough for a timed event to fall due inside it; the event can then be
// handled from within that tick.
TEST_F(AppControllerTest, EventsComingDueDuringAFrameAreHandledBeforeIt)
{
    InputScript script;
    ASSERT_TRUE(script.Parse("t1.0 resign\n"));
    ShellRunLoop& loop = ShellRunLoop::Main();
    loop.SetInputScript(&script, 320, 480);
    loop.SetFireLimit(3);
    std::vector<bool> handled;
    // Queued before Run, so the link is added from inside the run when the loop works through its
    // main queue.
    ShellMainQueuePost([&]() {
        loop.AddDisplayLink([&]() {
            // The first tick moves the clock by 2.0 seconds, past the event's 1.0, so the call
            // right after finds it due.
            clock.time += 2.0; // a long wait inside the tick
            handled.push_back(loop.RunPendingEventSource());
        });
    });
    controller = RAROD_NEW(RarodAppController, kMemDefault);
    loop.Run(*controller);
    // True once, for the one event; the two later ticks find nothing left to handle. The limit of
    // 3 fires gives the three entries.
    EXPECT_EQ(handled, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(host.pauses, 1);
}

// The fire limit is off, so the signal alone can end this run.
TEST_F(AppControllerTest, TerminateSignalEndsTheRun)
{
    ShellRunLoop& loop = ShellRunLoop::Main();
    loop.SetFireLimit(-1); // free-running
    int fires = 0;
    ShellMainQueuePost([&]() {
        // Once the engine is up, the signal arrives after three frames.
        loop.AddDisplayLink([&]() {
            // raise runs the handler before it returns, in the middle of the third tick. The count
            // staying at 3 shows that no further tick began.
            if (++fires == 3)
                raise(SIGTERM);
        });
    });
    InstallTerminateSignalHandlers();
    controller = RAROD_NEW(RarodAppController, kMemDefault);
    loop.Run(*controller);
    EXPECT_TRUE(TerminateSignalReceived());
    EXPECT_EQ(fires, 3);
    // The run ended in the ordinary way, with the host shut down once, and not by the process
    // being killed.
    EXPECT_EQ(host.shutdowns, 1);
}

// Covers both outcomes of a terminate signal: with no loop turn the grace period runs out, and
// with one the loop ends the run itself.
TEST_F(AppControllerTest, TerminateSignalInsideALongFrameEndsTheProcessAfterTheGrace)
{
    // Static, so the lambda below can use it without a capture, and atomic, so it can be raised
    // outside this thread. It is set to 0 separately because a static keeps its value if the test
    // is repeated.
    static std::atomic<int> ends{0};
    ends = 0;
    // Replaces the final step with a counter, so the test process survives and the end can be
    // observed.
    SetTerminateGraceEnd([] { ++ends; });
    InstallTerminateSignalHandlers();
    // No run loop turn comes: the frame in progress never ends.
    raise(SIGTERM);
    // Looks every 0.01 seconds and gives up after 1000 tries, about ten seconds, so a missing end
    // fails the check instead of hanging.
    for (int i = 0; i < 1000 && ends.load() == 0; ++i)
        SleepSeconds(0.01);
    EXPECT_EQ(ends.load(), 1);

    // A run loop that reaches its turn in time is left to end the run.
    ShellRunLoop::Main().Reset();
    // The first half left the count at 1; it has to be 0 again for the check that this run adds
    // nothing.
    ends = 0;
    ShellRunLoop& loop = ShellRunLoop::Main();
    loop.SetFireLimit(-1);
    ShellMainQueuePost([&]() { loop.AddDisplayLink([&]() { raise(SIGTERM); }); });
    controller = RAROD_NEW(RarodAppController, kMemDefault);
    loop.Run(*controller);
    // Waits after the run is over, so that an end still pending from the signal would have time to
    // show up in the count.
    SleepSeconds(1.2);
    EXPECT_EQ(ends.load(), 0);
    // Takes the counter out again, so it is not called for a signal in a later test.
    SetTerminateGraceEnd(nullptr);
}

// Launch starts the session with the key from the property list, and the log gets one line for it.
TEST_F(AppControllerTest, AnalyticsAppendsJsonLines)
{
    const std::string log = ShellTestFolder("appcontroller-analytics") + "/analytics.log";
    AnalyticsSetLogPath(log);
    // The quote inside the key checks the escaping: it has to appear in the log with a backslash
    // before it.
    ShellInfoDictionary()["RarodAnalyticsApplicationKey"] = "ABCD\"1234";
    Launch();
    // Returns true because a session is running, but adds neither a line nor an event, as the
    // checks below show.
    EXPECT_TRUE(AnalyticsStartSession("OTHER")); // a second start is ignored
    std::ifstream in(log);
    std::string line, extra;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find("{\"event\":\"startSession\",\"applicationKey\":\"ABCD\\\"1234\""), std::string::npos) << line;
    EXPECT_FALSE(std::getline(in, extra));
    EXPECT_EQ(AnalyticsEventCount(), 1);
}
