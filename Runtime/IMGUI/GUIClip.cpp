/*
 * Keeps the clip stack and the mouse event in step during an OnGUI call. BeginOnGUI remembers the
 * absolute mouse position and pushes the root clip, Push and Pop change the innermost clip, and
 * EndOnGUI gives the event its absolute values back. Begin, Push, Pop and SetMatrix all end in
 * ApplyTopClip, which rewrites the event's mouse position for the clip on top and, on a repaint,
 * also loads the device's matrices. Clip positions are always recomputed from the saved absolute
 * ones, so nested clips add no rounding drift.
 */
#include "Runtime/IMGUI/GUIClip.h"
#include <cmath>
#include "Platform/ScreenManager.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIPixelSnap.h"
#include "Runtime/Input/NativeEvent.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The root clip: large enough that nothing on screen falls outside it.
const GUIClipEntry kRootEntry(Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), Vector2f(10000.0f, 10000.0f),
                              Vector2f(0.0f, 0.0f));

// An active render texture takes precedence over the screen. With neither, the size is 0 by 0,
// which ApplyTopClip treats as nothing visible.
void TargetSize(int& width, int& height)
{
    if (RenderTexture* active = RenderTexture::CurrentTarget())
    {
        width = active->GetImageWidth();
        height = active->GetImageHeight();
        return;
    }
    const ScreenManagerIPhone* screen = ScreenManagerExists();
    width = screen ? screen->GetWidth() : 0;
    height = screen ? screen->GetHeight() : 0;
}

// Everything drawn with it lands behind the far plane: a clip narrower than
// half a pixel (or no target) shows nothing.
Matrix4x4f NothingVisibleProjection()
{
    Matrix4x4f m;
    m.SetZero();
    // Only the last column is set, so each vertex gets z = 2 and w = 1 whatever its position. A
    // depth of 2 is beyond the far limit of 1.
    m.Get(2, 3) = 2.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}
Vector2f MousePosition(const NativeEvent& e)
{
    return Vector2f(e.mousePosition[0], e.mousePosition[1]);
}

void SetMousePosition(NativeEvent& e, const Vector2f& p)
{
    e.mousePosition[0] = p.x;
    e.mousePosition[1] = p.y;
}

void SetDelta(NativeEvent& e, const Vector2f& d)
{
    e.delta[0] = d.x;
    e.delta[1] = d.y;
}
} // namespace

Vector2f GUITransformPoint(const Matrix4x4f& matrix, const Vector2f& point)
{
    const Vector4f r = matrix.MultiplyVector4(Vector4f(point.x, point.y, 0.0f, 1.0f));
    // Dividing by a w this small would send huge or infinite values into the mouse position.
    if (std::fabs(r.w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(r.x / r.w, r.y / r.w);
}

// The matrices stay zero until BeginOnGUI or SetMatrix runs. Until then GUITransformPoint finds w
// = 0 and answers (0, 0).
GUIClipStack::GUIClipStack()
    : m_Entries(kMemUtility), m_AbsoluteMousePosition(0.0f, 0.0f), m_PreviousMousePosition(0.0f, 0.0f),
      m_MouseInside(false)
{
    m_Matrix.SetZero();
    m_InverseMatrix.SetZero();
}

void GUIClipStack::BeginOnGUI(NativeEvent& event)
{
    m_AbsoluteMousePosition = MousePosition(event);
    // The previous position is kept instead of the delta, so that both ends can be converted to
    // clip space. A mouse at (100, 50) with a delta of (3, -2) gives (97, 52).
    m_PreviousMousePosition = m_AbsoluteMousePosition - Vector2f(event.delta[0], event.delta[1]);
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Entries.clear();
    // The root's position of -10000 and scroll of 10000 cancel out, so root clip space equals GUI
    // screen space. The root must be in place before ApplyTopClip, which reads the top entry.
    m_Entries.push_back(kRootEntry);
    ApplyTopClip(event, m_Entries.back());
}

void GUIClipStack::EndOnGUI(NativeEvent& event)
{
    // One entry is the balanced case. An ignored or used event may end with any number of clips
    // and logs nothing, as GUI code can stop early then. Clips left over stay until the next
    // BeginOnGUI clears them.
    if (m_Entries.size() == 1 || event.type == kNativeEventIgnore || event.type == kNativeEventUsed)
    {
        if (!m_Entries.empty())
            m_Entries.pop_back();
    }
    else if (m_Entries.empty())
    {
        // Pop refuses to remove the root, so the stack is empty here only when no BeginOnGUI came
        // before or the stack was already ended.
        ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
        return;
    }
    else
    {
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        m_Entries.pop_back();
    }
    SetMousePosition(event, m_AbsoluteMousePosition);
    SetDelta(event, m_AbsoluteMousePosition - m_PreviousMousePosition);
}

// Drops every clip without an error, since an exception can skip any number of pops. The event
// isn't passed in, so its mouse position stays as it was.
void GUIClipStack::EndOnGUIAfterException()
{
    m_Entries.clear();
}

void GUIClipStack::Push(NativeEvent& event, const Rectf& r, const Vector2f& scrollOffset,
                        const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Entries.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    // This reference points into m_Entries, so everything needed from the parent is read before
    // push_back, which may move the storage.
    const GUIClipEntry& parent = m_Entries.back();
    const Rectf& p = parent.physicalRect;
    float left = r.x + p.x + parent.scrollOffset.x;
    float top = r.y + p.y + parent.scrollOffset.y;
    float right = left + r.width;
    float bottom = top + r.height;
    Vector2f scroll = scrollOffset;
    if (left < p.x)
    {
        // What is cut off at the left goes into the scroll, so the content doesn't shift. With a
        // parent at x = 10 and no scroll, a child at -5 starts at 5. It is moved to 10 and its
        // scroll drops by 5, so its own x = 0 still lands at 5.
        scroll.x += left - p.x;
        left = p.x;
    }
    if (top < p.y)
    {
        scroll.y += top - p.y;
        top = p.y;
    }
    right = std::min(right, p.x + p.width);
    bottom = std::min(bottom, p.y + p.height);
    // A clip wholly outside its parent has its right edge left of its left edge. The max turns
    // that into a width of 0, not a negative one.
    const float width = std::max(right, left) - left;
    const float height = std::max(bottom, top) - top;
    // With a reset, the cut made above cancels out, because left grew by as much as the scroll
    // shrank. The offset therefore follows the unclipped origin. Otherwise offsets add up from
    // parent to child.
    const Vector2f render = resetOffset ? Vector2f(left + scroll.x + renderOffset.x, top + scroll.y + renderOffset.y)
                                        : parent.renderOffset + renderOffset;
    m_Entries.push_back(GUIClipEntry(Rectf(left, top, width, height), scroll, render));
    ApplyTopClip(event, m_Entries.back());
}

void GUIClipStack::Pop(NativeEvent& event)
{
    // The root entry has to stay for EndOnGUI, which counts on finding exactly one.
    if (m_Entries.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Entries.pop_back();
    ApplyTopClip(event, m_Entries.back());
}

void GUIClipStack::SetMatrix(NativeEvent& event, const Matrix4x4f& matrix)
{
    // Inverting into a local means a refused matrix leaves the current pair untouched and
    // matching.
    Matrix4x4f inverse;
    if (!Matrix4x4f::InvertFull(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    // Outside a pass there is no clip to apply. The matrix is stored, but the next BeginOnGUI sets
    // it back to identity.
    if (!m_Entries.empty())
        ApplyTopClip(event, m_Entries.back());
}

Vector2f GUIClipStack::UnclipPoint(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& e = m_Entries.back();
    return GUITransformPoint(m_Matrix, point) + e.scrollOffset + e.physicalRect.GetPosition();
}

Vector2f GUIClipStack::ClipPoint(const Vector2f& point) const
{
    if (m_Entries.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& e = m_Entries.back();
    return GUITransformPoint(m_InverseMatrix, point) - e.scrollOffset - e.physicalRect.GetPosition();
}

// Only moves the rectangle. The GUI matrix is left out and the size is kept, unlike UnclipPoint,
// which applies the matrix.
Rectf GUIClipStack::UnclipRect(const Rectf& rect) const
{
    if (m_Entries.empty())
        return Rectf();
    const GUIClipEntry& e = m_Entries.back();
    return Rectf(rect.x + e.scrollOffset.x + e.physicalRect.x, rect.y + e.scrollOffset.y + e.physicalRect.y,
                 rect.width, rect.height);
}

void GUIClipStack::ApplyTopClip(NativeEvent& event, const GUIClipEntry& e)
{
    if (!m_Entries.empty())
    {
        SetMousePosition(event, ClipPoint(m_AbsoluteMousePosition));
        // The clip rectangles are held without the GUI matrix, so the mouse is taken back through
        // the inverse before the hit test.
        const Vector2f unscaled = GUITransformPoint(m_InverseMatrix, m_AbsoluteMousePosition);
        m_MouseInside = e.physicalRect.Contains(unscaled.x, unscaled.y);
        // A wheel event's delta is a scroll amount, not a mouse movement, so it is left as it
        // came.
        if (event.type != kNativeEventWheelScroll)
            SetDelta(event, MousePosition(event) - ClipPoint(m_PreviousMousePosition));
    }
    m_VisibleRect = Rectf(-e.scrollOffset.x, -e.scrollOffset.y, e.physicalRect.width, e.physicalRect.height);
    // Other events need just the mouse and the visible rectangle, so the device is touched only on
    // a repaint.
    if (event.type != kNativeEventRepaintPass)
        return;

    GfxDevice& device = CurrentGfxDevice();
    const Rectf pixels = SnapRectParts(Rectf(e.physicalRect.x - e.renderOffset.x, e.physicalRect.y - e.renderOffset.y,
                                             std::max(0.0f, e.physicalRect.width),
                                             std::max(0.0f, e.physicalRect.height)));
    const float X = pixels.x, Y = pixels.y, W = pixels.width, H = pixels.height;
    int tw = 0, th = 0;
    TargetSize(tw, th);
    device.SetViewportRect(0, 0, tw, th);
    device.LoadViewMatrix(Matrix4x4f::Identity());
    IMGUI::SetClipTextureMatrix(m_VisibleRect);
    if (W < 1.0f || H < 1.0f || tw <= 0 || th <= 0)
    {
        device.LoadProjectionMatrix(NothingVisibleProjection());
        return;
    }
    // The viewport spans the whole target, so the clip is shrunk to its share of it. On a 200 by
    // 100 target, a clip at (50, 20) of 100 by 40 gives scales 0.5 and 0.4. With no scroll and an
    // identity matrix, clip x = 0 maps to 25 in a range of 100, a quarter across, which is target
    // pixel 50.
    const Vector3f scale(W / float(tw), H / float(th), 1.0f);
    const Vector2f origin = GUITransformPoint(m_Matrix, Vector2f(X, Y));
    Matrix4x4f m1;
    m1.SetTranslation(Vector3f(origin.x * scale.x, origin.y * scale.y, 0.0f));
    m1.Scale(scale);
    const Vector2f scroll = GUITransformPoint(m_Matrix, Vector2f(-e.scrollOffset.x, -e.scrollOffset.y));
    const Matrix4x4f m2 = m1 * m_Matrix;
    // The range starts at the scaled scroll position, so the visible area's corner lands on the
    // clip's origin. The negative height makes y run downwards, as GUI space does.
    Matrix4x4f projection = MakeOrthoMatrixForRect(Rectf(scroll.x * scale.x, scroll.y * scale.y + H, W, -H));
    ApplyHalfPixelOffset(device, true, projection);
    device.LoadProjectionMatrix(projection * m2);
}
