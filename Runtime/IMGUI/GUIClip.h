#pragma once
// The nested clips of one OnGUI call and the GUI matrix. Points convert
// between GUI screen space (pixels, origin top left) and the innermost clip's
// space; the current event's mouse position is kept in that space; on a
// repaint the device's projection maps clip space onto the target, and the
// clip texture's matrix maps the visible area onto the texture's opaque
// interior, so every GUI draw is cut to it without the scissor.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

struct NativeEvent;

struct GUIClipEntry
{
    Rectf physicalRect;     // visible part in GUI screen space, inside the parent
    Vector2f scrollOffset;  // clip space to the clip's origin
    Vector2f renderOffset;  // GUI screen space to the render target

    GUIClipEntry() : scrollOffset(0.0f, 0.0f), renderOffset(0.0f, 0.0f) {}
    GUIClipEntry(const Rectf& rect, const Vector2f& scroll, const Vector2f& render)
        : physicalRect(rect), scrollOffset(scroll), renderOffset(render)
    {
    }
};

class GUIClipStack
{
  public:
    GUIClipStack();

    void BeginOnGUI(NativeEvent& event);
    void EndOnGUI(NativeEvent& event);
    void EndOnGUIAfterException();

    // The rectangle is in the current clip's space.
    void Push(NativeEvent& event, const Rectf& screenRect, const Vector2f& scrollOffset,
              const Vector2f& renderOffset, bool resetOffset);
    void Pop(NativeEvent& event);

    void SetMatrix(NativeEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }

    Vector2f UnclipPoint(const Vector2f& point) const;
    Rectf UnclipRect(const Rectf& rect) const;
    Vector2f ClipPoint(const Vector2f& point) const;

    // After every change of the innermost clip or the matrix.
    void ApplyTopClip(NativeEvent& event, const GUIClipEntry& entry);

    bool IsMouseInside() const { return m_MouseInside; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    int GetCount() const { return int(m_Entries.size()); }
    const GUIClipEntry* GetTopEntry() const { return m_Entries.empty() ? nullptr : &m_Entries.back(); }

  private:
    dynamic_array<GUIClipEntry> m_Entries;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_PreviousMousePosition;
    Rectf m_VisibleRect;
    bool m_MouseInside;
};

// (x, y, 0, 1) through the matrix, divided by w; (0, 0) when |w| <= 1e-7.
Vector2f GUITransformPoint(const Matrix4x4f& matrix, const Vector2f& point);
