#pragma once
// The application delegate: builds the window and view hierarchy, shows the
// launch splash, starts the tracker glue and the engine, drives one frame per
// display-link tick, forwards the application's life-cycle events to the
// engine, and keeps the interface orientation of the shell, the engine, the
// status bar and the tracker in step. Main thread only.
#include <cstdarg>
#include <string>
#include "Classes/AppControllerState.h"
#include "Classes/Platform/RunLoop.h"
#include "Classes/Rarod/GLView.h"
#include "Classes/UI/InterfaceOrientation.h"

class RarodView;
class RarodViewControllerBase;

class RarodAppController : public ShellApplicationDelegate
{
public:
    RarodAppController();
    ~RarodAppController() override; // dealloc

    void RepaintDisplayLink();
    void StartRarod();
    virtual RarodView* InitRarodViewImpl();
    RarodView* InitRarodView();
    // A subclass must assign _rootView and _rootController.
    virtual void CreateViewHierarchyImpl();
    void CreateViewHierarchy();
    void ShowGameUI(ShellWindow* window);
    void OnForcedOrientation(int orientation);
    // Every orientation, whatever the property list says.
    unsigned SupportedInterfaceOrientationsForWindow(ShellWindow*) const { return 30; }

    void DidReceiveLocalNotification(const std::string& notification) override;
    void DidReceiveRemoteNotification(const std::string& notification) override;
    void DidRegisterForRemoteNotifications(const std::string& deviceToken) override;
    void DidFailToRegisterForRemoteNotifications(const std::string& error) override;
    bool DidFinishLaunchingWithOptions(const ShellLaunchOptions& options) override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidReceiveMemoryWarning() override;
    void WillTerminate() override;

    RarodView* rarodView() const { return _rarodView; }
    ShellView* rootView() const { return _rootView; }
    RarodViewControllerBase* rootViewController() const { return _rootController; }

    // Display-link ticks that ran a frame (not those skipped while inactive).
    int FramesRun() const { return m_FramesRun; }

protected:
    RarodView* _rarodView = nullptr;
    ShellView* _rootView = nullptr;
    RarodViewControllerBase* _rootController = nullptr;

private:
    int m_FramesRun = 0;
};

// The delegate of the running application (null before launch).
RarodAppController* ShellAppController();
// Registers the class under "RarodAppController" for ShellApplicationMain.
void RegisterRarodAppControllerClass();

// ---------------------------------------------------------------------------
// Shell state and the functions the engine and the other shell parts call.

// OS-version flags (set once by ShellDetectPlatformFeatures).
bool ShellOSAtLeast43();
bool ShellOSAtLeast50();
bool ShellOSAtLeast60();
bool ShellOSAtLeast70();
// The version flags, the standard-output rule, the game-controller framework.
void ShellDetectPlatformFeatures();
// What the console hook does when standard output cannot be positioned:
// the platform's log (standard error here, after pending standard output).
void ShellLogToSystemLog(int category, const char* format, va_list args);
// The file standing for the platform's log; empty: standard error.
void ShellSetSystemLogPath(const std::string& path);
// Whether the console also goes to the system log: only when standard output
// is no file (known once ShellDetectPlatformFeatures has run).
bool ShellSystemLogInUse();
void ShellLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

ShellWindow* ShellMainWindow();
RarodViewControllerBase* ShellRootViewController();
RarodView* ShellAppRarodView();
void ShellChangeOrientation(int orientation);
void ShellApplyPendingOrientation();
void ShellAdoptControllerOrientation(int controllerInterfaceOrientation);
bool ShellCreateMainContext(ShellWindow** window, int* width, int* height, int* api);
bool ShellInitGLES(int width, int height);
void ShellPresentMainDisplay(const void* frameStats);
void ShellSetFrameInterval(int targetFrameRate);

// Frame intervals of the display link: at start-up from the host's target
// frame rate (already clamped to 30 for 0 or less), later from a script's
// target frame rate (below 1 taken as 60). Both at least 1.
int StartupFrameInterval(int hostTargetFrameRate);
int FrameIntervalForTargetRate(int targetFrameRate);

// The rendering size of the main context for the player's target
// resolution and the device generation code (8: iPhone 4, 7: first iPad).
void TargetRenderingSize(int targetResolution, int deviceGeneration, int screenWidth, int screenHeight, int* width,
                         int* height);
