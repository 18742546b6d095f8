/*
 * Gives each connected screen a DisplayConnection, which owns its window, view, GL context and
 * rendering surface. The single DisplayManager makes and deletes the connections as the screen
 * notifications arrive. A new connection is bare: EnsureDisplaySurface adds the view and then the
 * surface when a caller first needs them. RecreateSurface rebuilds just the buffers whose settings
 * changed, and Present shows a frame before it applies a resolution requested meanwhile. Contexts
 * of the other screens share with the main one, which is why the main connection is deleted last.
 */
#include "Classes/Rarod/DisplayManager.h"
#include "Runtime/GfxDevice/GlesCalls.h"

#include <cmath>
#include <cstring>
#include <vector>
#include "Classes/Platform/NotificationCenter.h"
#include "Classes/Rarod/ShellDisplays.h"
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellService.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
DisplayManager* g_Instance = nullptr;
std::function<ShellView*()> g_ViewFactory;
} // namespace

void SetShellRarodViewFactory(std::function<ShellView*()> factory)
{
    g_ViewFactory = std::move(factory);
}

// ---------------------------------------------------------------------------
// DisplayConnection

DisplayConnection::DisplayConnection(ShellScreen* screen_) : screen(screen_)
{
    // A null context and a zero systemFB are the "not made yet" marks that the methods below test.
    memset(&surface, 0, sizeof(surface));
    if (screen->respondsToPreferredMode)
    {
        screen->currentModeWidth = screen->preferredModeWidth;
        screen->currentModeHeight = screen->preferredModeHeight;
    }
    if (screen->respondsToOverscanCompensation)
        screen->overscanCompensation = 2; // inset the application frame
    // A first size from the mode, in pixels; UpdateScreenSizeFromLayer replaces it once there is a
    // view.
    if (screen->hasCurrentMode)
        screenSize = ShellSize{(float)screen->currentModeWidth, (float)screen->currentModeHeight};
}

DisplayConnection::~DisplayConnection()
{
    // The framebuffers, depth buffer and wrappers belong to the context, so they go before it. The
    // view goes after the surface, whose layer came from it.
    if (surface.context)
    {
        ReleaseSystemFramebuffer(&surface);
        ReleaseTargetFramebuffers(&surface);
        ReleaseDepthBuffer(&surface);
        ReleaseSurfaceWrappers(&surface);
        GlContext::Destroy(surface.context);
        memset(&surface, 0, sizeof(surface));
    }
    RAROD_DELETE(view, kMemDefault);
    RAROD_DELETE(window, kMemDefault);
}

void DisplayConnection::UpdateScreenSizeFromLayer()
{
    GlLayer* layer = view ? view->Layer() : nullptr;
    float w = layer ? layer->boundsWidth : view ? view->BoundsWidth() : 0;
    float h = layer ? layer->boundsHeight : view ? view->BoundsHeight() : 0;
    // Points are rounded before scaling, so the result is a whole number of points: 320.4 at scale
    // 2 gives 640, not 641.
    screenSize = ShellSize{roundf(w) * screen->scale, roundf(h) * screen->scale};
}

void DisplayConnection::CreateView(bool useForRendering, bool showRightAway)
{
    // Only the first call counts; later arguments can't turn a plain view into a rendering one or
    // show a hidden window.
    if (view)
        return;
    ShellRect bounds{0, 0, screen->boundsWidth, screen->boundsHeight};
    window = RAROD_NEW(ShellWindow, kMemDefault, bounds);
    window->screen = screen;
    if (screen == MainScreen())
    {
        // On the main screen the factory decides the view and useForRendering is ignored. The view
        // has to be a RarodView, since only that type is told which display it belongs to.
        view = g_ViewFactory ? g_ViewFactory() : RAROD_NEW(RarodView, kMemDefault, bounds);
        if (RarodView* rarodView = dynamic_cast<RarodView*>(view))
            rarodView->SetDisplay(this);
        else
            AssertString("You MUST use RarodView subclass as rarod view");
        // The application controller gives the main view the screen's scale.
        if (view)
            view->SetContentScaleFactor(screen->scale);
    }
    else
    {
        if (useForRendering)
            view = RAROD_NEW(GLView, kMemDefault, bounds);
        else
            view = RAROD_NEW(ShellView, kMemDefault, bounds);
        view->SetContentScaleFactor(screen->scale);
    }
    if (showRightAway)
    {
        window->AddSubview(view);
        window->keyAndVisible = true;
    }
    UpdateScreenSizeFromLayer();
}

void DisplayConnection::CreateContext(GlContext* share)
{
    if (surface.context)
        return;
    // The layer is taken once, together with the context, so the view must exist before the first
    // call; a view made later would not be picked up.
    surface.layer = view ? view->Layer() : nullptr;
    surface.context = ShellCreateGLContext(share);
}

void DisplayConnection::RecreateSurface(bool c32, bool d24, int samples, int w, int h)
{
    DisplayConnection* mainDisplay = DisplayManager::Instance()->MainDisplay();
    // The main display passes null here, because it is the one the others share with.
    CreateContext(mainDisplay && mainDisplay != this ? mainDisplay->surface.context : nullptr);
    UpdateScreenSizeFromLayer();

    RarodRenderingSurface& s = surface;
    const bool multisample = ShellGLExtensions().multisample;
    const uint32_t newSystemW = (uint32_t)screenSize.width, newSystemH = (uint32_t)screenSize.height;
    // The comparisons must stay ahead of the assignments below, which overwrite the old values
    // they read.
    const bool sizeChanged = newSystemW != s.systemW || newSystemH != s.systemH;
    const bool samplesChanged = samples != s.msaaSamples && multisample;
    // A width or height of 0 or less means "same as the system size". With system width 640 and
    // target width 320, passing 0 counts as a change back to 640, while passing 320 does not.
    const bool targetChanged = (w > 0 ? s.targetW != (uint32_t)w : s.targetW != s.systemW) ||
                               (h > 0 ? s.targetH != (uint32_t)h : s.targetH != s.systemH);
    const bool colorChanged = c32 != s.use32bitColor;
    const bool depthChanged = d24 != s.use24bitDepth;

    s.use32bitColor = c32;
    s.use24bitDepth = d24;
    s.systemW = newSystemW;
    s.systemH = newSystemH;
    s.targetW = w > 0 ? (uint32_t)w : s.systemW;
    s.targetH = h > 0 ? (uint32_t)h : s.systemH;
    // Without multisample support the count is stored as 0, and samplesChanged stays false
    // whatever the caller asks for.
    s.msaaSamples = multisample ? samples : 0;

    // A zero systemFB forces the first build even if nothing else differs.
    const bool rebuildSystem = s.systemFB == 0 || sizeChanged || colorChanged;
    const bool rebuildTarget = sizeChanged || targetChanged || samplesChanged || colorChanged;
    // Rebuilding either framebuffer leaves the engine framebuffer without its
    // depth attachment (and drops the depth buffer that hung on the system
    // one), so the depth buffer follows any framebuffer rebuild.
    const bool rebuildDepth =
        sizeChanged || targetChanged || samplesChanged || depthChanged || rebuildSystem || rebuildTarget;
    if (s.context)
    {
        if (rebuildSystem)
            BuildSystemFramebuffer(&s);
        if (rebuildTarget)
            BuildTargetFramebuffers(&s);
        if (rebuildDepth)
        {
            // rebuildDepth is true whenever either framebuffer was rebuilt, so the engine's
            // wrappers are remade after all the buffers they stand for.
            BuildDepthBuffer(&s);
            WrapSurfaceForEngine(&s);
        }
    }
    // The player hears the system size, not the target size, and hears it on each call, even when
    // nothing was rebuilt.
    TrakRarodPlayer::Instance()->SurfaceChanged((int)s.systemW, (int)s.systemH);
}

namespace
{
DisplayOverlayFunction g_MainOverlay = nullptr;
}

void SetMainDisplayOverlay(DisplayOverlayFunction overlay)
{
    g_MainOverlay = overlay;
}

void DisplayConnection::Present()
{
    // Connections that never got a surface are skipped, so PresentAll can run over the whole list.
    if (!surface.context)
        return;
    DisplayConnection* mainDisplay = DisplayManager::Instance()->MainDisplay();
    PresentRenderingSurface(&surface, mainDisplay ? mainDisplay->surface.context : surface.context);
    {
        ScopedCurrentContext scope(surface.context);
        // The overlay is drawn after the frame has been presented into the system framebuffer and
        // before that buffer is shown, so its coordinates are system pixels whatever the rendering
        // resolution is.
        if (g_MainOverlay && this == mainDisplay && surface.context->HasFramebuffers())
        {
            GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, surface.systemFB);
            g_MainOverlay(*this);
        }
        if (surface.context->HasFramebuffers())
        {
            // PresentRenderbuffer is given just the binding point, so the system color buffer has
            // to be bound there first.
            GLES_CALL(BindRenderbuffer, kGL_RENDERBUFFER, surface.systemColorRB);
            CheckGLESError(__FILE_NAME__, __LINE__);
        }
        surface.context->PresentRenderbuffer(kGL_RENDERBUFFER);
    }
    // A requested resolution waits until the frame is out, so the buffers are not replaced while a
    // frame is being drawn into them.
    if (needRecreateSurface)
    {
        RecreateSurface(surface.use32bitColor, surface.use24bitDepth, surface.msaaSamples,
                        (int)requestedRenderingSize.width, (int)requestedRenderingSize.height);
        needRecreateSurface = false;
        // The request is replaced by the size the surface really has: a request of 0 x 0 on a 640
        // x 960 system surface ends as 640 x 960.
        requestedRenderingSize = ShellSize{(float)surface.targetW, (float)surface.targetH};
    }
}

void DisplayConnection::RequestRenderingResolution(ShellSize size)
{
    // Only noted here. A second request before the next Present replaces the first.
    requestedRenderingSize = size;
    needRecreateSurface = true;
}

// ---------------------------------------------------------------------------
// DisplayManager

DisplayManager::DisplayManager()
{
    // Both observers capture this, so the destructor has to remove them before the connections go.
    m_ConnectObserver = ShellAddObserver("UIScreenDidConnectNotification", [this](const std::string&, const void* o) {
        ScreenDidConnect((ShellScreen*)o);
    });
    m_DisconnectObserver = ShellAddObserver(
        "UIScreenDidDisconnectNotification",
        [this](const std::string&, const void* o) { ScreenDidDisconnect((ShellScreen*)o); });
    for (ShellScreen* screen : ConnectedScreens())
        RegisterScreen(screen);
    if (m_Connections.empty())
        RegisterScreen(MainScreen());
    m_MainDisplay = Display(MainScreen());
}

DisplayManager::~DisplayManager()
{
    ShellRemoveObserver(m_ConnectObserver);
    ShellRemoveObserver(m_DisconnectObserver);
    // The main connection's context goes last: the others share with it.
    for (auto& entry : m_Connections)
        if (entry.second != m_MainDisplay)
            RAROD_DELETE(entry.second, kMemDefault);
    RAROD_DELETE(m_MainDisplay, kMemDefault);
}

void DisplayManager::Initialize()
{
    if (g_Instance)
    {
        AssertString("[DisplayManager Initialize] called after creating handler");
        return;
    }
    g_Instance = RAROD_NEW(DisplayManager, kMemDefault);
}

DisplayManager* DisplayManager::Instance()
{
    // Any call makes the manager when there is none, also after Destroy. Initialize, in contrast,
    // asserts if one already exists.
    if (!g_Instance)
        g_Instance = RAROD_NEW(DisplayManager, kMemDefault);
    return g_Instance;
}

void DisplayManager::Destroy()
{
    DisplayManager* instance = g_Instance;
    // The pointer is cleared before the delete, so ShellRarodView and MainRenderingSurface answer
    // null during teardown. Code run by the destructor must not call Instance(), which would make
    // a new manager.
    g_Instance = nullptr;
    RAROD_DELETE(instance, kMemDefault);
}

void DisplayManager::RegisterScreen(ShellScreen* screen)
{
    // A screen that is already registered keeps its connection, along with the view and surface it
    // has built.
    if (m_Connections.count(screen))
        return;
    m_Connections[screen] = RAROD_NEW(DisplayConnection, kMemDefault, screen);
}

bool DisplayManager::DisplayAvailable(ShellScreen* screen) const
{
    return Display(screen) != nullptr;
}

DisplayConnection* DisplayManager::Display(ShellScreen* screen) const
{
    auto it = m_Connections.find(screen);
    return it == m_Connections.end() ? nullptr : it->second;
}

void DisplayManager::UpdateDisplayListInRarod()
{
    ShellService<ShellDisplays>().RecreateDisplays();
}

void DisplayManager::PresentAll()
{
    for (auto& entry : m_Connections)
        entry.second->Present();
}

void DisplayManager::PresentAllButMain()
{
    for (auto& entry : m_Connections)
        if (entry.second != m_MainDisplay)
            entry.second->Present();
}

void DisplayManager::ScreenDidConnect(ShellScreen* screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInRarod();
}

void DisplayManager::ScreenDidDisconnect(ShellScreen* screen)
{
    auto it = m_Connections.find(screen);
    if (it != m_Connections.end())
    {
        DisplayConnection* connection = it->second;
        // The engine is told while its color and depth buffers still exist; deleting the
        // connection below releases them. Without a system framebuffer there is nothing to report.
        if (connection->surface.systemFB)
            ShellService<ShellDisplays>().DisplayDisconnected(connection->surface.rarodColorBuffer, connection->surface.rarodDepthBuffer);
        m_Connections.erase(it);
        // From here on MainDisplay() is null, which is why its users check it.
        if (connection == m_MainDisplay)
            m_MainDisplay = nullptr;
        RAROD_DELETE(connection, kMemDefault);
    }
    UpdateDisplayListInRarod();
}

// ---------------------------------------------------------------------------
// Display functions

RarodView* ShellRarodView()
{
    // Tests g_Instance directly, because Instance() would create a manager just to answer the
    // question.
    if (!g_Instance || !g_Instance->MainDisplay())
        return nullptr;
    return dynamic_cast<RarodView*>(g_Instance->MainDisplay()->view);
}

RarodRenderingSurface* MainRenderingSurface()
{
    if (!g_Instance || !g_Instance->MainDisplay())
        return nullptr;
    // Points into the main connection, so it is valid only as long as that connection lives.
    return &g_Instance->MainDisplay()->surface;
}

bool MainSurfaceNeedsMSAAResolve(GLuint framebuffer)
{
    return SurfaceNeedsMSAAResolve(MainRenderingSurface(), framebuffer);
}

bool ResolveMainSurfaceMSAAInto(GLuint framebuffer, GLuint colorTexture, GLuint colorRenderbuffer,
                                GLuint depthTexture, GLuint depthRenderbuffer)
{
    return ResolveSurfaceMSAAInto(MainRenderingSurface(), framebuffer, colorTexture, colorRenderbuffer, depthTexture,
                                  depthRenderbuffer);
}

bool MainContextIsGLES20()
{
    return SurfaceIsGLES20(MainRenderingSurface());
}

static DisplayConnection* ConnectionOf(ShellScreen* screen)
{
    // A null screen is answered without creating the manager; any other screen may create it.
    return screen ? DisplayManager::Instance()->Display(screen) : nullptr;
}

bool IsDisplayAvailable(ShellScreen* screen)
{
    return ConnectionOf(screen) != nullptr;
}

void EnsureDisplaySurface(DisplayConnection* connection)
{
    // The view comes first, since RecreateSurface takes the layer and the size from it.
    if (!connection->view)
        connection->CreateView(true);
    if (connection->surface.systemFB)
        return;
    connection->RecreateSurface(ShellService<ShellPlayerSettings>().Use32BitColor(), ShellService<ShellPlayerSettings>().Use24BitDepth());
    DisplayConnection* mainDisplay = DisplayManager::Instance()->MainDisplay();
    // Building another display's surface can leave its context current, so the main context and
    // framebuffer are bound again for the drawing that follows.
    if (mainDisplay && mainDisplay->surface.context)
    {
        GlContext::SetCurrent(mainDisplay->surface.context);
        BindSurfaceFramebuffer(&mainDisplay->surface);
    }
}

void DisplaySystemSize(ShellScreen* screen, int* width, int* height)
{
    int w = 0, h = 0;
    if (DisplayConnection* connection = ConnectionOf(screen))
    {
        // Asking for the size can build the view, context and surface. An unknown screen gives 0 x
        // 0, and either output pointer may be null.
        EnsureDisplaySurface(connection);
        w = (int)connection->surface.systemW;
        h = (int)connection->surface.systemH;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void DisplayRenderingBuffers(ShellScreen* screen, void** colorBuffer, void** depthBuffer)
{
    void* color = nullptr;
    void* depth = nullptr;
    if (DisplayConnection* connection = ConnectionOf(screen))
    {
        // The wrapped buffers exist only once the surface is built, so it is ensured before they
        // are read.
        EnsureDisplaySurface(connection);
        color = connection->surface.rarodColorBuffer;
        depth = connection->surface.rarodDepthBuffer;
    }
    if (colorBuffer)
        *colorBuffer = color;
    if (depthBuffer)
        *depthBuffer = depth;
}

void DisplaySetRenderingResolution(ShellScreen* screen, int width, int height)
{
    DisplayConnection* connection = ConnectionOf(screen);
    if (!connection)
        return;
    EnsureDisplaySurface(connection);
    // The main display's resolution goes through the screen manager; other displays keep the
    // request until their next Present.
    if (connection == DisplayManager::Instance()->MainDisplay())
        ShellService<ShellScreenManager>().RequestResolution(width, height);
    else
        connection->RequestRenderingResolution(ShellSize{(float)width, (float)height});
}
