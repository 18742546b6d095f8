/*
 * Runs the application from launch to termination and gives the engine its window, GL context,
 * orientation and frame rate. Launch sets up the display, the views and the splash, then posts
 * StartRarod to the main queue; that starts the engine, swaps the splash for the game view and
 * adds the display link. From then on RepaintDisplayLink drives the frames: events, orientation,
 * surface, input, player, other displays. The free functions reach the delegate through g_Delegate
 * and share AppController() and ShellState(), whose pausedByResign flag stops both frames and
 * presents while the application is inactive.
 */
#include "Classes/RarodAppController.h"
#include "Runtime/GfxDevice/GlesCalls.h"

#include <GLES2/gl2.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/MoviePlayer.h"
#include "Classes/Rarod/WebView.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/Platform/InfoDictionary.h"
#include "Classes/Platform/MainQueue.h"
#include "Classes/Platform/SystemVersion.h"
#include "Classes/Rarod/ShellFlags.h"
#include "Classes/Rarod/ShellEngine.h"
#include "Classes/Rarod/ShellNotifications.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/SplashScreen.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/SystemUI.h"
#include "Classes/UI/ViewControllers.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Platform/Analytics.h"
#include "Platform/Folders.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Input/MotionSensors.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool g_OS43 = false, g_OS50 = false, g_OS60 = false, g_OS70 = false;
// Set by the constructor and cleared by the destructor, so the free functions below have to allow
// for null.
RarodAppController* g_Delegate = nullptr;
bool g_DefaultControllerMethodsAdded = false;
const int kFlexibleWidthAndHeight = 18;

// Looks the display up on first use and keeps it in the shared state. While the manager has none
// the result is null and the next call asks again, so callers check it.
DisplayConnection* MainDisplay()
{
    if (!AppController().mainDisplay)
        AppController().mainDisplay = DisplayManager::Instance()->MainDisplay();
    return AppController().mainDisplay;
}

// The delegate's root controller, when it has one.
void AttemptRotationToDeviceOrientation()
{
    ++AppController().rotationAttempts;
    RarodViewControllerBase* root = ShellRootViewController();
    if (!root)
        return;
    const int device = AppController().deviceOrientation;
    // Turns only when the device is held differently from the controller's present orientation and
    // the controller's own autorotation answer allows the new one.
    if (device != root->interfaceOrientation &&
        DefaultShouldAutorotateToInterfaceOrientation(root, "shouldAutorotateToInterfaceOrientation:", device))
        ShellRotateInterface(*root, device);
}

void ShellBuildViewHierarchy(RarodAppController& controller)
{
    // The default methods are added to the class, not to an instance, so one addition per process
    // is enough.
    if (!g_DefaultControllerMethodsAdded)
    {
        AddDefaultOrientationAndStatusBarMethods(RarodDefaultViewControllerClass());
        g_DefaultControllerMethodsAdded = true;
    }
    controller.CreateViewHierarchy();
    DisplayConnection* main = MainDisplay();
    if (main && main->window)
    {
        main->window->keyAndVisible = true;
        // Animations stay off from here until ShellShowGameUI has shown the first frame, so the
        // change from splash to game view is not animated.
        ShellSetViewAnimationsEnabled(false);
        ShowSplashController(main->window);
    }
    const std::string* style = ShellInfoValue("Rarod_LoadingActivityIndicatorStyle");
    // Without the property-list entry the style passed on is -1.
    ShowActivityIndicator(SplashScreen::Instance(), style ? atoi(style->c_str()) : -1);
}

// Swaps the splash for the game view. The orientation is adopted before the view joins the window,
// and the surface is remade before the first frame is run, so that frame is drawn at the final
// layout. Animations come back last.
void ShellShowGameUI(RarodAppController& controller)
{
    HideActivityIndicator();
    RemoveSplashScreen();
    if (RarodViewControllerBase* root = controller.rootViewController())
        ShellAdoptControllerOrientation(root->interfaceOrientation);
    DisplayConnection* main = MainDisplay();
    controller.ShowGameUI(main ? main->window : nullptr);
    if (RarodView* view = controller.rarodView())
        view->RecreateGLESSurface();
    ShellService<ShellPlayerLoop>().RunFirstShownFrame();
    TrakRarodPlayer::Instance()->FirstFrameShown();
    ShellSetViewAnimationsEnabled(true);
}

void BindMainFramebuffer()
{
    DisplayConnection* main = MainDisplay();
    if (main && main->surface.context && main->surface.systemFB)
        BindSurfaceFramebuffer(&main->surface);
}

// Flushed at once, so a life-cycle line is visible even when standard output is a buffered file or
// pipe.
void Puts(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}
} // namespace

// ---------------------------------------------------------------------------
// RarodAppController

RarodAppController::RarodAppController()
{
    g_Delegate = this;
}

RarodAppController::~RarodAppController()
{
    StopMotionSensors();
    ShellTeardownSplash();
    // Cleared only if it still points here, so destroying an older delegate leaves a newer one
    // reachable. It comes before the controller is deleted, so ShellRootViewController cannot hand
    // out the deleted one.
    if (g_Delegate == this)
        g_Delegate = nullptr;
    RAROD_DELETE(_rootController, kMemDefault);
}

RarodView* RarodAppController::InitRarodViewImpl()
{
    ShellScreen* screen = MainScreen();
    return RAROD_NEW(RarodView, kMemDefault, ShellRect{0, 0, screen->boundsWidth, screen->boundsHeight});
}

// Keeps the view in _rarodView, which CreateViewHierarchyImpl later reads. A subclass changes the
// kind of view by overriding InitRarodViewImpl; scale and resizing are set here for whatever it
// returns.
RarodView* RarodAppController::InitRarodView()
{
    _rarodView = InitRarodViewImpl();
    if (_rarodView)
    {
        _rarodView->SetContentScaleFactor(MainScreenScale());
        _rarodView->autoresizingMask = kFlexibleWidthAndHeight;
    }
    return _rarodView;
}

void RarodAppController::CreateViewHierarchyImpl()
{
    // By default the root view is the game view itself. A subclass may put another view around it,
    // which is why the two are kept in separate fields.
    _rootView = _rarodView;
    _rootController = RAROD_NEW(RarodDefaultViewController, kMemDefault);
    _rootController->interfaceOrientation = ShellInitialInterfaceOrientation();
}

void RarodAppController::CreateViewHierarchy()
{
    CreateViewHierarchyImpl();
    if (!_rootView)
    {
        ErrorString("createViewHierarchyImpl must assign _rootView");
        return;
    }
    if (!_rootController)
    {
        ErrorString("createViewHierarchyImpl must assign _rootController");
        return;
    }
    // Set again although InitRarodView did it for the game view, because an overridden hierarchy
    // can have a different root view.
    _rootView->SetContentScaleFactor(MainScreenScale());
    _rootView->autoresizingMask = kFlexibleWidthAndHeight;
    _rootController->view = _rootView;
    _rootController->AssignRarodView(_rarodView);
}

void RarodAppController::ShowGameUI(ShellWindow* window)
{
    // With no window or no root view nothing is attached. The hierarchy stays as built.
    if (!window || !_rootView)
        return;
    window->AddSubview(_rootView);
    window->rootViewController = _rootController;
    // Front: the last subview.
    window->RemoveSubview(_rootView);
    window->AddSubview(_rootView);
}

// The game view is told before and after the turn, and the root view is transformed and laid out
// in between. When both are the same view, the calls still come in this order: will rotate,
// transform, layout, did rotate.
void RarodAppController::OnForcedOrientation(int orientation)
{
    if (_rarodView)
        _rarodView->WillRotateTo(orientation);
    if (_rootView)
    {
        ApplyOrientationToView(_rootView, orientation);
        _rootView->LayoutSubviews();
    }
    if (_rarodView)
        _rarodView->DidRotate();
}

void RarodAppController::DidReceiveLocalNotification(const std::string& notification)
{
    ShellService<ShellNotifications>().ReceivedLocalNotification(notification);
}

void RarodAppController::DidReceiveRemoteNotification(const std::string& notification)
{
    ShellService<ShellNotifications>().ReceivedRemoteNotification(notification);
}

void RarodAppController::DidRegisterForRemoteNotifications(const std::string& deviceToken)
{
    ShellService<ShellNotifications>().RegisteredForRemoteNotifications(deviceToken);
}

void RarodAppController::DidFailToRegisterForRemoteNotifications(const std::string& error)
{
    ShellService<ShellNotifications>().FailedToRegisterForRemoteNotifications(error);
}

bool RarodAppController::DidFinishLaunchingWithOptions(const ShellLaunchOptions& options)
{
    Puts("-> applicationDidFinishLaunching()");
    const std::string* key = ShellInfoValue("RarodAnalyticsApplicationKey");
    AnalyticsStartSession(key ? *key : std::string());

    // A notification that launched the application takes the same path as one that arrives while
    // it runs. This happens before StartRarod, so the notification service gets it ahead of the
    // engine's start.
    if (!options.localNotification.empty())
        ShellService<ShellNotifications>().ReceivedLocalNotification(options.localNotification);
    if (!options.remoteNotification.empty())
        ShellService<ShellNotifications>().ReceivedRemoteNotification(options.remoteNotification);
    AppController().generatingDeviceOrientationNotifications = true;

    // The factory leads to InitRarodView, which fills _rarodView. It is installed before the main
    // display creates its view, and ShellBuildViewHierarchy comes after both because it builds on
    // that field.
    SetShellRarodViewFactory([this]() -> ShellView* { return InitRarodView(); });
    DisplayManager::Initialize();
    AppController().mainDisplay = DisplayManager::Instance()->MainDisplay();
    if (AppController().mainDisplay)
        AppController().mainDisplay->CreateView(true, false);
    KeyboardDelegate::Initialize();
    ShellBuildViewHierarchy(*this);

    const std::string* orientationName = ShellInfoValue("UIInterfaceOrientation");
    TrakRarodPlayer::Instance()->Launch(orientationName ? orientationName->c_str() : "");
    TrakRarodPlayer::Instance()->SetOrientation(ShellOrientation());

    // The delegate lives as long as the application; the lookup keeps a
    // delegate torn down before the next turn from being reached.
    ShellMainQueuePost([]() {
        if (RarodAppController* delegate = ShellAppController())
            delegate->StartRarod();
    });
    return false;
}

// Second half of the launch, run from the main queue. The engine has to be up before the displays
// are reported and the first level is loaded, and the game view replaces the splash only after
// that load. The display link is added last, so no tick can run a frame on a half-started engine.
void RarodAppController::StartRarod()
{
    ShellEngine& host = ShellService<ShellEngine>();
    host.StartEngine(BundlePath());
    DisplayManager::Instance()->UpdateDisplayListInRarod();
    if (SplashScreenController* splash = SplashScreenController::Instance())
        ShellAdoptControllerOrientation(splash->interfaceOrientation);
    host.SetScreenScale(MainScreenScale());
    host.LoadFirstLevel();
    // From here on ShellChangeOrientation waits for the GPU. The splash orientation adopted above
    // skipped that wait; the one adopted in ShellShowGameUI does not.
    ShellState().engineStarted = true;
    ShellShowGameUI(*this);

    const int interval = StartupFrameInterval(host.TargetFrameRate());
    if (interval < 1)
        ErrorString("-[RarodAppController startRarod:]: animationFrameInterval >= 1");
    AppController().displayLink = ShellRunLoop::Main().AddDisplayLink([this]() { RepaintDisplayLink(); });
    AppController().displayLink->SetFrameInterval(interval);
}

void RarodAppController::RepaintDisplayLink()
{
    ShellRunLoop& loop = ShellRunLoop::Main();
    if (ShellDisplayLink* link = AppController().displayLink)
    {
        // Pending events are drained before the frame so that it sees the newest input. The link
        // is paused meanwhile, which keeps its own tick from being run again inside this loop.
        link->SetPaused(true);
        while (loop.RunPendingEventSource())
        {
        }
        link->SetPaused(false);
    }
    // Tested after the draining, because an event handled there may have been the one that made
    // the application inactive.
    if (AppController().pausedByResign)
        return;
    BindMainFramebuffer();
    // Orientation comes before the surface check, so a surface outdated by the turn is remade
    // before this frame is drawn into it.
    ShellApplyPendingOrientation();
    if (_rarodView)
        _rarodView->RecreateGLESSurfaceIfNeeded();
    // Input is read ahead of the player's frame; the other way round scripts would see it one
    // frame late.
    ShellService<ShellEngine>().UpdateInputSources();
    ShellService<ShellPlayerLoop>().RunFrame();
    // A paused player presents nothing: a full-screen movie shows its frame instead.
    PresentPlayingMovie(loop.Clock().Now());
    ++m_FramesRun;
    DisplayManager::Instance()->PresentAllButMain();
    // Presenting the other displays may leave another framebuffer bound, so the main one is bound
    // again for GL work done between ticks.
    BindMainFramebuffer();
}

void RarodAppController::DidEnterBackground()
{
    Puts("-> applicationDidEnterBackground()");
}

void RarodAppController::WillEnterForeground()
{
    Puts("-> applicationWillEnterForeground()");
    if (_rarodView)
        _rarodView->RecreateGLESSurfaceIfNeeded();
}

void RarodAppController::DidBecomeActive()
{
    Puts("-> applicationDidBecomeActive()");
    // Undoes only a pause made by WillResignActive. On the first activation after launch the flag
    // is false and the player is left as it is.
    if (AppController().pausedByResign)
    {
        TrakRarodPlayer::Instance()->SetPaused(0);
        ShellService<ShellPlayerLoop>().SetPaused(false);
    }
    AppController().pausedByResign = false;
}

void RarodAppController::WillResignActive()
{
    Puts("-> applicationWillResignActive()");
    TrakRarodPlayer::Instance()->SetPaused(1);
    ShellService<ShellPlayerLoop>().SetPaused(true);
    StopPlayingMovie();
    // While this is set RepaintDisplayLink returns after draining events and
    // ShellPresentMainDisplay presents nothing. DidBecomeActive clears it.
    AppController().pausedByResign = true;
}

void RarodAppController::DidReceiveMemoryWarning()
{
    Puts("WARNING -> applicationDidReceiveMemoryWarning()");
}

void RarodAppController::WillTerminate()
{
    Puts("-> applicationWillTerminate()");
    // The movie's threads and textures, and the web view's engine, go before the engine.
    StopPlayingMovie();
    ReleaseFullScreenMovie();
    // Deletes the kept web controller, whose destructor closes the page in the backend. With no
    // page kept it does nothing.
    ReleaseWebPage();
    TrakRarodPlayer::Instance()->Destroy();
    ShellService<ShellEngine>().Shutdown();
}

RarodAppController* ShellAppController()
{
    return g_Delegate;
}

void RegisterRarodAppControllerClass()
{
    // The class is registered by name with a function that makes it. The constructor then sets
    // g_Delegate, so ShellAppController works as soon as the object exists.
    RegisterShellDelegateClass("RarodAppController",
                               []() -> ShellApplicationDelegate* { return RAROD_NEW(RarodAppController, kMemDefault); });
}

// ---------------------------------------------------------------------------
// Process start-up

bool ShellOSAtLeast43()
{
    return g_OS43;
}
bool ShellOSAtLeast50()
{
    return g_OS50;
}
bool ShellOSAtLeast60()
{
    return g_OS60;
}
bool ShellOSAtLeast70()
{
    return g_OS70;
}

namespace
{
std::string g_SystemLogPath;
bool g_SystemLogInUse = false;
} // namespace

bool ShellSystemLogInUse()
{
    return g_SystemLogInUse;
}

void ShellSetSystemLogPath(const std::string& path)
{
    g_SystemLogPath = path;
}

void ShellLogToSystemLog(int, const char* format, va_list args)
{
    // Formatted once into a string, since a va_list cannot be walked a second time and the text
    // may go to either of two places.
    const std::string text = FormatStringV(format, args);
    if (!g_SystemLogPath.empty())
    {
        // Opened and closed for each message, so the text has left the process's buffers when the
        // call returns. If the file cannot be opened the message falls through to standard error.
        if (FILE* file = std::fopen(g_SystemLogPath.c_str(), "ab"))
        {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
            return;
        }
    }
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void ShellLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(5, format, args);
    va_end(args);
}

void ShellDetectPlatformFeatures()
{
    // ShellApplyPendingOrientation reads g_OS50, so this has to run before frames do; until then
    // the four flags are false.
    g_OS43 = ShellIsOSVersionAtLeast(4, 3);
    g_OS50 = ShellIsOSVersionAtLeast(5, 0);
    g_OS60 = ShellIsOSVersionAtLeast(6, 0);
    g_OS70 = ShellIsOSVersionAtLeast(7, 0);
    std::fputs("\n", stdout);
    // Whatever standard output is (a file, /dev/null, a pipe closed early),
    // the log is kept.
    g_SystemLogInUse = true;
    SetConsoleOutputHook(&ShellLogToSystemLog);
    LoadGameControllerFramework();
}

// ---------------------------------------------------------------------------
// Shell functions

ShellWindow* ShellMainWindow()
{
    DisplayConnection* main = MainDisplay();
    return main ? main->window : nullptr;
}

RarodViewControllerBase* ShellRootViewController()
{
    return g_Delegate ? g_Delegate->rootViewController() : nullptr;
}

RarodView* ShellAppRarodView()
{
    return g_Delegate ? g_Delegate->rarodView() : nullptr;
}

// Turns every part of the shell to one orientation, without testing whether it is already the
// current one; callers that want that test make it themselves. Once the engine has started, GPU
// work is finished first, so no frame is still being drawn while the views change size.
void ShellChangeOrientation(int orientation)
{
    if (ShellState().engineStarted)
        ShellService<ShellPlayerLoop>().FinishGPUWork();
    // First transaction: the keyboard hides its bars, the tracker and the
    // views turn, the status bar follows.
    KeyboardDelegate::StartReorientation();
    TrakRarodPlayer::Instance()->SetOrientation(orientation);
    if (g_Delegate)
        g_Delegate->OnForcedOrientation(orientation);
    AppController().statusBarOrientation = ShellOrientationToUIKit(orientation);
    // Second transaction: the keyboard comes back laid out for the new orientation.
    KeyboardDelegate::FinishReorientation();
    AppController().shellOrientation = orientation;
    ++AppController().orientationTransactions;
}

void ShellApplyPendingOrientation()
{
    const int requested = ShellService<ShellScreenManager>().RequestedOrientation();
    // With 5 requested no fixed orientation is applied. Instead, after a change of the allowed
    // set, the interface tries to follow the device. The change flag is cleared even on systems
    // older than 5.0, where no attempt is made.
    if (requested == 5)
    {
        if (g_OS50 && AppController().autorotationMaskChanged)
            AttemptRotationToDeviceOrientation();
        AppController().autorotationMaskChanged = false;
    }
    // A movie's orientation goes ahead of the requested one and uses up this call; 0 means none is
    // waiting. With 3 waiting and 1 requested, this frame turns to 3, and the next goes on to 1 if
    // that is still requested.
    if (AppController().pendingMovieOrientation != 0)
    {
        if (AppController().pendingMovieOrientation != ShellOrientation())
            ShellChangeOrientation(AppController().pendingMovieOrientation);
        AppController().pendingMovieOrientation = 0;
        return;
    }
    if (requested != 5 && requested != ShellOrientation())
        ShellChangeOrientation(requested);
}

void ShellAdoptControllerOrientation(int controllerInterfaceOrientation)
{
    // The controller uses the UIKit numbering, so the value is converted before the tracker, the
    // screen manager and ShellChangeOrientation receive it.
    const int orientation = UIKitOrientationToShell(controllerInterfaceOrientation);
    TrakRarodPlayer::Instance()->SetOrientation(orientation);
    ShellService<ShellScreenManager>().SetScreenOrientation(orientation);
    ShellChangeOrientation(orientation);
}

// Modes 3 and 4 scale the screen by a factor that depends on the device, modes 5 to 7 give a fixed
// size whatever the screen is, and other values keep the full screen. For mode 3, a 640 by 960
// screen with generation 8 gives 384 by 576, and a 768 by 1024 screen with generation 7 gives 384
// by 512. Fractions are cut off.
void TargetRenderingSize(int targetResolution, int deviceGeneration, int screenWidth, int screenHeight, int* width,
                         int* height)
{
    const int kIPhone4 = 8, kIPad1 = 7;
    float factor = 1.0f;
    switch (targetResolution)
    {
    case 3:
        factor = deviceGeneration == kIPhone4 ? 0.6f : deviceGeneration == kIPad1 ? 0.5f : 0.75f;
        break;
    case 4:
        factor = deviceGeneration == kIPhone4 ? 0.8f : deviceGeneration == kIPad1 ? 0.75f : 1.0f;
        break;
    case 5:
        *width = 320;
        *height = 480;
        return;
    case 6:
        *width = 640;
        *height = 960;
        return;
    case 7:
        *width = 768;
        *height = 1024;
        return;
    default:
        break;
    }
    *width = int(float(screenWidth) * factor);
    *height = int(float(screenHeight) * factor);
}

bool ShellCreateMainContext(ShellWindow** window, int* width, int* height, int* api)
{
    DisplayConnection* main = MainDisplay();
    if (!main)
        return false;
    ShellEngine& host = ShellService<ShellEngine>();
    int w = 0, h = 0;
    TargetRenderingSize(host.TargetResolution(), host.DeviceGeneration(), int(main->screenSize.width),
                        int(main->screenSize.height), &w, &h);
    main->CreateContext(nullptr);
    // No context for any allowed API level: the caller makes no device.
    if (!main->surface.context)
        return false;
    // The results are written only once the context exists, so after a false return the caller's
    // variables are unchanged. A null pointer means that value is not wanted.
    if (window)
        *window = main->window;
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (api)
        *api = main->surface.context->API();
    GlContext::SetCurrent(main->surface.context);
    return true;
}

bool ShellInitGLES(int, int)
{
    // The device made the main context current; without a device the
    // surface still needs one.
    DisplayConnection* main = MainDisplay();
    if (main && !main->surface.context)
        main->CreateContext(nullptr);
    if (main && main->surface.context)
        GlContext::SetCurrent(main->surface.context);
    // Reading the extensions needs a current context, hence its place after SetCurrent.
    ShellQueryGLExtensions();
    ShellState().glesSetUp = true;
    if (RarodView* view = ShellAppRarodView())
        view->RecreateGLESSurface();
    if (main && main->surface.context)
    {
        main->surface.allowScreenshot = true;
        // The viewport is set after binding and uses the surface's target size, not the two
        // parameters, which are ignored.
        BindSurfaceFramebuffer(&main->surface);
        GLES_CALL(Viewport, 0, 0, GLsizei(main->surface.targetW), GLsizei(main->surface.targetH));
        CheckGLESError(__FILE_NAME__, __LINE__);
    }
    return true;
}

void ShellPresentMainDisplay(const void*)
{
    // The frame may still have run; these flags hold back only the showing of it on the main
    // display.
    if (ShellState().presentSuppressed || AppController().pausedByResign)
        return;
    if (DisplayConnection* main = MainDisplay())
        main->Present();
}

int StartupFrameInterval(int hostTargetFrameRate)
{
    if (hostTargetFrameRate <= 0)
        return 0; // the caller's assertion reports it
    // Display refreshes per frame at 60 a second: a target of 30 gives 2, a target of 60 gives 1.
    return int(60.0 / double(hostTargetFrameRate));
}

int FrameIntervalForTargetRate(int targetFrameRate)
{
    // Rates below 1 are taken as 60. The division is cut to a whole number, so 25 gives 2 (from
    // 2.4), which is 30 frames a second. For 120 the cut gives 0, which is raised to 1.
    const int interval = int(60.0 / double(targetFrameRate < 1 ? 60 : targetFrameRate));
    return interval < 1 ? 1 : interval;
}

void ShellSetFrameInterval(int targetFrameRate)
{
    // The link exists only once StartRarod has added it; a call before that changes nothing.
    if (AppController().displayLink)
        AppController().displayLink->SetFrameInterval(FrameIntervalForTargetRate(targetFrameRate));
}

