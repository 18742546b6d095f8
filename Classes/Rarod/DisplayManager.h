#pragma once
// One display connection per screen (window, view, GL context, rendering
// surface), the registry of connections keyed by screen, and the display
// functions behind the scripts' Display class.
#include <functional>
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/GLView.h"
#include "Classes/Rarod/GlesHelper.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/Rarod/ShellContainers.h"

struct ShellSize
{
    float width, height;
};

class DisplayConnection : public RarodViewDisplay
{
public:
    explicit DisplayConnection(ShellScreen* screen); // init:
    ~DisplayConnection() override;                   // dealloc
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    void CreateView(bool useForRendering, bool showRightAway = true);
    void CreateContext(GlContext* share);
    void RecreateSurface(bool use32bitColor, bool use24bitDepth = false, int msaaSampleCount = 0, int renderW = -1,
                         int renderH = -1) override;
    RarodRenderingSurface& Surface() override { return surface; }
    void Present();
    void RequestRenderingResolution(ShellSize size);

    ShellScreen* screen;
    ShellWindow* window = nullptr;
    ShellView* view = nullptr;
    ShellSize screenSize{0, 0};
    RarodRenderingSurface surface;
    bool needRecreateSurface = false;
    ShellSize requestedRenderingSize{-1, -1};

private:
    void UpdateScreenSizeFromLayer();
};

// Drawn over the main display's frame into its system framebuffer (bound,
// with the display's context current), just before it is presented.
typedef void (*DisplayOverlayFunction)(DisplayConnection& display);
void SetMainDisplayOverlay(DisplayOverlayFunction overlay);

class DisplayManager
{
public:
    static void Initialize();
    static DisplayManager* Instance();
    // Drops the instance and all its connections (tests and shutdown).
    static void Destroy();

    void RegisterScreen(ShellScreen* screen);
    int DisplayCount() const { return (int)m_Connections.size(); }
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    bool DisplayAvailable(ShellScreen* screen) const;
    DisplayConnection* Display(ShellScreen* screen) const;
    void UpdateDisplayListInRarod();
    void PresentAll();
    void PresentAllButMain();
    void ScreenDidConnect(ShellScreen* screen);
    void ScreenDidDisconnect(ShellScreen* screen);

    // Made only through Initialize / Instance.
    DisplayManager();
    ~DisplayManager();

private:
    typedef shell_map<ShellScreen*, DisplayConnection*> ConnectionMap;
    ConnectionMap m_Connections;
    DisplayConnection* m_MainDisplay = nullptr;
    int m_ConnectObserver = 0, m_DisconnectObserver = 0;
};

// The application delegate's initRarodView: makes the main screen's view,
// which must be a RarodView. The default makes one with the main screen's bounds.
void SetShellRarodViewFactory(std::function<ShellView*()> factory);
// The main connection's view as a RarodView (null before it exists).
RarodView* ShellRarodView();

bool IsDisplayAvailable(ShellScreen* screen);
void DisplaySystemSize(ShellScreen* screen, int* width, int* height);
void DisplayRenderingBuffers(ShellScreen* screen, void** colorBuffer, void** depthBuffer);
void DisplaySetRenderingResolution(ShellScreen* screen, int width, int height);
void EnsureDisplaySurface(DisplayConnection* connection);
// The main connection's surface (null before the display manager exists).
RarodRenderingSurface* MainRenderingSurface();
// The devices' resolve of the main surface when it is multisampled (false:
// nothing to resolve), and whether it would run for that framebuffer.
bool ResolveMainSurfaceMSAAInto(GLuint framebuffer, GLuint colorTexture, GLuint colorRenderbuffer,
                                GLuint depthTexture, GLuint depthRenderbuffer);
bool MainSurfaceNeedsMSAAResolve(GLuint framebuffer);
bool MainContextIsGLES20();
