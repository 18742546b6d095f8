/*
 * Tracks the size and orientation of the engine's view and has the display rebuild its surface
 * when these or the player settings no longer match. Layout only marks the surface as stale; the
 * rebuild follows in DidRotate or RecreateGLESSurfaceIfNeeded. A rebuild needs a display and
 * finished GLES set-up, and once the engine runs it also draws a frame that is not presented.
 * Touches go straight on to the touch service.
 */
#include "Classes/Rarod/RarodView.h"

#include "Classes/AppControllerState.h"
#include "Classes/Rarod/GlesHelper.h"
#include "Classes/Rarod/ShellFlags.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellTouches.h"
#include "Classes/Rarod/ShellService.h"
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
    // Before the first resize these hold the constructor's frame size, so a layout pass at that
    // size requests no rebuild.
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
    ShellService<ShellScreenManager>().SetScreenOrientation(orientation);
    ::SetShellOrientation(orientation);
}

void RarodView::DidRotate()
{
    // A rotation that leaves the bounds as they were, such as a half turn, needs neither a new
    // surface nor an extra frame.
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    // The frame run inside the rebuild has presentSuppressed set; this one runs with the flag
    // cleared.
    ShellService<ShellPlayerLoop>().RunFrame();
}

void RarodView::RecreateGLESSurfaceIfNeeded()
{
    if (!m_Display)
        return;
    RarodRenderingSurface* s = &m_Display->Surface();
    ShellPlayerSettings& settings = ShellService<ShellPlayerSettings>();
    int width = 0, height = 0;
    ShellService<ShellScreenManager>().ScreenSizeIfReady(width, height);
    // The sample count is compared only where multisampling is supported; elsewhere a differing
    // setting cannot cause a rebuild by itself.
    const int samples = settings.MSAASampleCount(0);
    const bool needed = s->use32bitColor != settings.Use32BitColor() || s->use24bitDepth != settings.Use24BitDepth() ||
                        (int)s->targetW != width || (int)s->targetH != height ||
                        (ShellGLExtensions().multisample && s->msaaSamples != samples) || m_RecreateView;
    if (needed)
        RecreateGLESSurface();
}

void RarodView::RecreateGLESSurface()
{
    ShellFlags& flags = ShellState();
    if (flags.glesSetUp && m_Display)
    {
        ShellPlayerSettings& settings = ShellService<ShellPlayerSettings>();
        int width = 0, height = 0;
        ShellService<ShellScreenManager>().ScreenSizeIfReady(width, height);
        m_Display->RecreateSurface(settings.Use32BitColor(), settings.Use24BitDepth(), settings.MSAASampleCount(0),
                                   width, height);
        if (flags.engineStarted)
        {
            // The new surface gets its contents before anything is presented from it. The flag
            // must be cleared again after the GPU work, or later frames would stay suppressed.
            flags.presentSuppressed = true;
            BindSurfaceFramebuffer(&m_Display->Surface());
            ShellPlayerLoop& loop = ShellService<ShellPlayerLoop>();
            loop.RunFrame();
            loop.FinishGPUWork();
            flags.presentSuppressed = false;
        }
    }
    // Cleared even when the surface could not be rebuilt, so a request made before set-up does not
    // linger.
    m_RecreateView = false;
}

void RarodView::TouchesBegan(const void* touches, const void* event)
{
    ShellService<ShellTouches>().TouchesBegan(touches, event);
}

void RarodView::TouchesEnded(const void* touches, const void* event)
{
    ShellService<ShellTouches>().TouchesEnded(touches, event);
}

void RarodView::TouchesCancelled(const void* touches, const void* event)
{
    ShellService<ShellTouches>().TouchesCancelled(touches, event);
}

void RarodView::TouchesMoved(const void* touches, const void* event)
{
    ShellService<ShellTouches>().TouchesMoved(touches, event);
}
