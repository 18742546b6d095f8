/*
 * Turns rectangles into device viewports and orthographic projections, saves and restores device
 * matrices, and maps points between world and screen. Viewports go through rounding and then the
 * flip for the device's origin. The viewport has to be set before an orthographic load, because
 * the half-pixel offset is computed from it. The matrix scopes also refresh the shader clip planes
 * when they end, since those derive from the view and projection just restored.
 */
#include "Runtime/Camera/CameraUtil.h"
#include <cmath>
#include "Platform/ScreenManager.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Every device of this build takes bottom-left viewports (the ES devices, and
// the null device that stands in for them).
bool TakesBottomLeftViewports(const GfxDevice& device)
{
    const GfxRendererKind kind = device.GetRenderer();
    return kind == kGfxRendererGLES || kind == kGfxRendererGLES20 || kind == kGfxRendererNull;
}

float Dot4(const Vector4f& a, const Vector4f& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
} // namespace

RectInt RoundRectToPixels(const Rectf& rect)
{
    RectInt r;
    // floor keeps rounding uniform across zero: -1.2 becomes floor(-0.7) = -1, where a plain cast
    // would give 0. Position and size are rounded separately, so edges can shift: x 0.5 with width
    // 1.5 gives 1 and 2, a right edge of 3 although the exact edge is 2.
    r.x = int(std::floor(rect.x + 0.5f));
    r.y = int(std::floor(rect.y + 0.5f));
    r.width = int(rect.width + 0.5f);
    r.height = int(rect.height + 0.5f);
    return r;
}

RectInt AdjustViewportForGL(const GfxDevice& device, const RectInt& rect, bool renderTextureActive)
{
    if (renderTextureActive || TakesBottomLeftViewports(device) || ScreenManagerExists() == nullptr)
        return rect;
    const int screenHeight = ScreenManagerInstance().GetHeight();
    RectInt r = rect;
    // On a screen 600 high, y 100 with height 200 becomes y 300, height 200. A rectangle running
    // off the bottom is cut there: y 500 with height 200 would start at -100, so it is clamped to
    // 0 and the height becomes 100.
    r.y = std::max(0, screenHeight - rect.y - rect.height);
    r.height = (screenHeight - rect.y) - r.y;
    return r;
}

void SetViewportFromRect(const Rectf& rect)
{
    GfxDevice& device = CurrentGfxDevice();
    const RectInt r = AdjustViewportForGL(device, RoundRectToPixels(rect));
    device.SetViewportRect(r.x, r.y, r.width, r.height);
}

Matrix4x4f MakeOrthoMatrixForRect(const Rectf& rect)
{
    Matrix4x4f m;
    m.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    return m;
}

void ApplyHalfPixelOffset(const GfxDevice& device, bool flipped, Matrix4x4f& matrix)
{
    if (!device.UsesHalfTexelOffset())
        return;
    int viewport[4];
    device.ViewportRect(viewport);
    // An empty viewport would make the divisions below divide by zero, so the matrix is left as it
    // is.
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return;
    // Clip space is 2 units wide, so half a pixel is 1 / width: for 200 pixels the shift is
    // -0.005, half of the 0.01 one pixel covers.
    const float dx = -1.0f / float(viewport[2]);
    const float dy = (flipped ? 1.0f : -1.0f) / float(viewport[3]);
    // Shift in clip space: translation column plus the offset times w's row.
    for (int c = 0; c < 4; ++c)
    {
        // Scaling by the w row makes the shift survive the perspective divide, so it is the same
        // size on screen at every depth.
        matrix.Get(0, c) += dx * matrix.Get(3, c);
        matrix.Get(1, c) += dy * matrix.Get(3, c);
    }
}

void LoadOrthoForRect(const Rectf& rect, GfxDevice& device, bool loadIdentityView, bool flipped)
{
    Matrix4x4f m = MakeOrthoMatrixForRect(rect);
    ApplyHalfPixelOffset(device, flipped, m);
    device.LoadProjectionMatrix(m);
    if (loadIdentityView)
        device.LoadViewMatrix(Matrix4x4f::Identity());
}

void LoadWindowPixelMatrix()
{
    const Rectf window = CameraManagerInstance().GetWindowRect();
    // The viewport goes first because LoadOrthoForRect may read it back for the half-pixel offset.
    SetViewportFromRect(window);
    LoadOrthoForRect(window, CurrentGfxDevice(), true, false);
}

void LoadFullScreenOrthoMatrix(float zNear, float zFar, bool noHalfPixel)
{
    GfxDevice& device = CurrentGfxDevice();
    Matrix4x4f m;
    m.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    if (!noHalfPixel)
        ApplyHalfPixelOffset(device, false, m);
    device.LoadProjectionMatrix(m);
    device.LoadViewMatrix(Matrix4x4f::Identity());
}

GfxMatrixScope::GfxMatrixScope()
{
    const GfxDevice& device = CurrentGfxDevice();
    m_Model = device.ModelMatrix();
    m_View = device.ViewMatrix();
    m_Projection = device.ProjectionMatrix();
}

// Restores to whichever device is current now, so the scope has to end on the device it began on.
GfxMatrixScope::~GfxMatrixScope()
{
    GfxDevice& device = CurrentGfxDevice();
    // Loading the view resets the model matrix: the model goes second.
    device.LoadViewMatrix(m_View);
    device.LoadModelMatrix(m_Model);
    device.LoadProjectionMatrix(m_Projection);
    SetCameraWorldClipPlanes();
}

GfxViewProjectionScope::GfxViewProjectionScope()
{
    const GfxDevice& device = CurrentGfxDevice();
    m_View = device.ViewMatrix();
    m_Projection = device.ProjectionMatrix();
}

// The model matrix is not saved here, and loading the view resets it. Code that needs its model
// matrix afterwards must use GfxMatrixScope or load it again.
GfxViewProjectionScope::~GfxViewProjectionScope()
{
    GfxDevice& device = CurrentGfxDevice();
    device.LoadViewMatrix(m_View);
    device.LoadProjectionMatrix(m_Projection);
    SetCameraWorldClipPlanes();
}

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[kPlaneFrustumCount])
{
    const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    // A point is inside when -w <= x, y, z <= w in clip space. So x >= -w becomes (r3 + r0) . p >=
    // 0, and the other five follow in the same way, in the order of the plane enum. The normals
    // therefore point inwards: an identity matrix gives the left plane (1, 0, 0, 1), positive for
    // x > -1.
    const Vector4f rows[kPlaneFrustumCount] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < kPlaneFrustumCount; ++i)
    {
        planes[i].SetABCD(rows[i].x, rows[i].y, rows[i].z, rows[i].w);
        planes[i].Normalize();
    }
}

void SetCameraWorldClipPlanes()
{
    // The index is looked up until it is found and then kept for later calls. The six planes are
    // written to consecutive parameters starting from it.
    static int first = -1;
    if (first < 0 && !FindBuiltinVectorParam("rarod_CameraWorldClipPlanes0", first))
        return;
    GfxDevice& device = CurrentGfxDevice();
    const Matrix4x4f viewProjection = device.DeviceProjectionMatrix() * device.ViewMatrix();
    Plane planes[kPlaneFrustumCount];
    ExtractProjectionPlanes(viewProjection, planes);
    for (int i = 0; i < kPlaneFrustumCount; ++i)
        device.GetBuiltinParams().Vector(first + i) = Vector4f(planes[i].a, planes[i].b, planes[i].c, planes[i].d);
}

bool CameraProject(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& out)
{
    const Vector4f clip = worldToClip.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
    // A w near zero has no finite screen position, so the output is zeroed and the divide skipped.
    if (std::fabs(clip.w) <= 1e-7f)
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    // The camera looks down its negative z axis.
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    out.x = float(viewport.x) + (1.0f + clip.x / clip.w) * float(viewport.width) * 0.5f;
    out.y = float(viewport.y) + (1.0f + clip.y / clip.w) * float(viewport.height) * 0.5f;
    // This is distance along the view direction, not a depth buffer value. It is negative behind
    // the camera, and the function still returns true there.
    out.z = Dot(forward, p - cameraPosition);
    return true;
}

bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& out)
{
    // Inverts the viewport mapping: x 150 in a viewport from 0 to 200 gives 0.5. Width and height
    // must not be zero. The depth 0.95 only picks some point on the pixel's line; the requested
    // distance is applied further down.
    const Vector4f clip((screen.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f,
                        (screen.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f, 0.95f, 1.0f);
    const Vector4f row3 = clipToWorld.GetRow(3);
    const float w = Dot4(row3, clip);
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    const Vector4f t = clipToWorld.MultiplyVector4(clip);
    const Vector3f q(t.x / w, t.y / w, t.z / w);
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const float along = Dot(forward, q - cameraPosition);
    // The perspective case divides by this distance, so a point level with the camera is refused,
    // for both kinds of projection.
    if (std::fabs(along) < 1e-6f)
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    // The inverse of an orthographic projection keeps the last row 0, 0, 0, 1; any other row means
    // perspective.
    const bool perspective = row3.x != 0.0f || row3.y != 0.0f || row3.z != 0.0f || row3.w != 1.0f;
    // In perspective the line passes through the camera, so the offset is scaled: a point at
    // distance 20 with z 5 asked for moves to a quarter of its offset. In orthographic view the
    // lines are parallel, so the point slides along forward by the difference, here -15.
    if (perspective)
        out = cameraPosition + (q - cameraPosition) * (screen.z / along);
    else
        out = q + forward * (screen.z - along);
    return true;
}
