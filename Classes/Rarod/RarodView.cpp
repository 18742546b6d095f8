#include "Classes/Rarod/RarodView.h"

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/RarodAppController.h"
#include "Classes/Rarod/ShellHost.h"
#include "Kits/Trak/TrakRarodPlayer.h"

RarodView::RarodView(const ShellRect& frame_) : GLView(frame_)
{
    multipleTouchEnabled = true;
    exclusiveTouch = true;
    m_SurfaceWidth = frame_.width;
    m_SurfaceHeight = frame_.height;
}

void RarodView::LayoutSubviews()
{
    if (BoundsWidth() != m_SurfaceWidth || BoundsHeight() != m_SurfaceHeight)
    {
        m_SurfaceWidth = BoundsWidth();
        m_SurfaceHeight = BoundsHeight();
        m_RecreateView = true;
    }
}

void RarodView::WillRotateTo(int orientation)
{
    m_CurOrientation = orientation;
    TrakRarodPlayer::Instance()->SetOrientation(orientation);
    ShellHost().SetScreenOrientation(orientation);
    ShellHost().SetShellOrientation(orientation);
    ::SetShellOrientation(orientation);
}

void RarodView::DidRotate()
{
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    ShellHost().RunFrame();
}

void RarodView::RecreateGLESSurfaceIfNeeded()
{
    RarodRenderingSurface* s = MainRenderingSurface();
    if (!s)
        return;
    ShellHostSeam& host = ShellHost();
    int width = 0, height = 0;
    host.ScreenSizeIfReady(width, height);
    const int samples = host.MSAASampleCount(0);
    const bool needed = s->use32bitColor != host.Use32BitColor() || s->use24bitDepth != host.Use24BitDepth() ||
                        (int)s->targetW != width || (int)s->targetH != height ||
                        (ShellGLExtensions().multisample && s->msaaSamples != samples) || m_RecreateView;
    if (needed)
        RecreateGLESSurface();
}

void RarodView::RecreateGLESSurface()
{
    ShellFlags& flags = ShellState();
    DisplayConnection* mainDisplay = DisplayManager::Instance()->MainDisplay();
    if (flags.glesSetUp && mainDisplay)
    {
        ShellHostSeam& host = ShellHost();
        int width = 0, height = 0;
        host.ScreenSizeIfReady(width, height);
        mainDisplay->RecreateSurface(host.Use32BitColor(), host.Use24BitDepth(), host.MSAASampleCount(0), width,
                                     height);
        if (flags.engineStarted)
        {
            flags.presentSuppressed = true;
            BindSurfaceFramebuffer(&mainDisplay->surface);
            host.RunFrame();
            host.FinishGPUWork();
            flags.presentSuppressed = false;
        }
    }
    m_RecreateView = false;
}

void RarodView::TouchesBegan(const void* touches, const void* event)
{
    ShellHost().TouchesBegan(touches, event);
}

void RarodView::TouchesEnded(const void* touches, const void* event)
{
    ShellHost().TouchesEnded(touches, event);
}

void RarodView::TouchesCancelled(const void* touches, const void* event)
{
    ShellHost().TouchesCancelled(touches, event);
}

void RarodView::TouchesMoved(const void* touches, const void* event)
{
    ShellHost().TouchesMoved(touches, event);
}
