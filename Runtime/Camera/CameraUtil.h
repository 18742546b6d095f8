#pragma once
// Free functions of the rendering pipeline: rectangles to device viewports,
// orthographic loads for full-screen and pixel drawing, scopes that save and
// restore the device matrices, the planes of a projection, and projection of
// points between world and screen. No state of their own: they read the
// current graphics device and, for the window rectangle, the camera manager.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;

struct RectInt
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RectInt& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};

// x and y rounded half up (also below zero), width and height truncated after adding 0.5.
RectInt RoundRectToPixels(const Rectf& rect);
// Top-left origin to the device's bottom-left one, unless a render texture is
// active or the device takes bottom-left viewports itself (both ES devices do).
RectInt AdjustViewportForGL(const GfxDevice& device, const RectInt& rect, bool renderTextureActive = false);
void SetViewportFromRect(const Rectf& rect);

// Left x, right x + width, bottom y, top y + height, near -1, far 100.
Matrix4x4f MakeOrthoMatrixForRect(const Rectf& rect);
// Half a pixel of the current viewport when the device asks for it (neither ES device does).
void ApplyHalfPixelOffset(const GfxDevice& device, bool flipped, Matrix4x4f& matrix);
void LoadOrthoForRect(const Rectf& rect, GfxDevice& device, bool loadIdentityView, bool flipped);
// The viewport and an ortho projection over the camera manager's window rectangle.
void LoadWindowPixelMatrix();
// The unit square with the given planes and an identity view.
void LoadFullScreenOrthoMatrix(float zNear = -1.0f, float zFar = 100.0f, bool noHalfPixel = false);

// Restores the device's view, model and projection matrices (and the clip
// planes) when it goes.
class GfxMatrixScope
{
public:
    GfxMatrixScope();
    ~GfxMatrixScope();
    GfxMatrixScope(const GfxMatrixScope&) = delete;
    GfxMatrixScope& operator=(const GfxMatrixScope&) = delete;

private:
    Matrix4x4f m_Model, m_View, m_Projection;
};

// The same for view and projection only.
class GfxViewProjectionScope
{
public:
    GfxViewProjectionScope();
    ~GfxViewProjectionScope();
    GfxViewProjectionScope(const GfxViewProjectionScope&) = delete;
    GfxViewProjectionScope& operator=(const GfxViewProjectionScope&) = delete;

private:
    Matrix4x4f m_View, m_Projection;
};

enum
{
    kPlaneFrustumLeft,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumCount
};
// Left, right, bottom, top, near, far, each with a unit normal.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[kPlaneFrustumCount]);
// The planes of the device's projection times its view into rarod_CameraWorldClipPlanes0..5.
void SetCameraWorldClipPlanes();

// World point to screen (x, y) and the distance in front of the camera (z);
// false when the point projects to infinity.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out);
// Screen (x, y) at distance z in front of the camera to world.
bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out);
