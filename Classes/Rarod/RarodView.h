#pragma once
// The view the engine draws into on the main screen: passes touches to the
// engine, follows rotations and decides when the main rendering surface must
// be rebuilt.
#include "Classes/Rarod/GLView.h"

class RarodView : public GLView
{
public:
    explicit RarodView(const ShellRect& frame);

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
    float m_SurfaceWidth, m_SurfaceHeight; // points: the bounds size last seen
    int m_CurOrientation = 1;
    bool m_RecreateView = false;
};

