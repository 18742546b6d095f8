#pragma once
// The view the engine draws into on the main screen: passes touches to the
// engine, follows rotations and decides when the main rendering surface must
// be rebuilt.
#include "Classes/Rarod/GLView.h"

struct RarodRenderingSurface;

// What the Rarod view asks of the display that shows it: the main display
// connection, which hands itself to the view it makes for the main screen.
class RarodViewDisplay
{
public:
    virtual ~RarodViewDisplay() {}
    virtual RarodRenderingSurface& Surface() = 0;
    virtual void RecreateSurface(bool use32bitColor, bool use24bitDepth, int msaaSampleCount, int renderW,
                                 int renderH) = 0;
};

class RarodView : public GLView
{
public:
    explicit RarodView(const ShellRect& frame);
    // The display showing the view (null: the surface is left alone).
    void SetDisplay(RarodViewDisplay* display) { m_Display = display; }

    void LayoutSubviews() override;
    void WillRotateTo(int orientation);
    void DidRotate();
    int ContentOrientation() const { return m_CurOrientation; }
    void RecreateGLESSurfaceIfNeeded();
    void RecreateGLESSurface();

    void TouchesBegan(const void* touches, const void* event);
    void TouchesEnded(const void* touches, const void* event);
    void TouchesCancelled(const void* touches, const void* event);
    void TouchesMoved(const void* touches, const void* event);

    bool NeedsRecreate() const { return m_RecreateView; }
    float SurfaceWidth() const { return m_SurfaceWidth; }
    float SurfaceHeight() const { return m_SurfaceHeight; }

private:
    RarodViewDisplay* m_Display = nullptr;
    float m_SurfaceWidth, m_SurfaceHeight; // points: the bounds size last seen
    int m_CurOrientation = 1;
    bool m_RecreateView = false;
};

