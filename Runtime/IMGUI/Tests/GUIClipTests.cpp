// The clip stack's bookkeeping: conversions between screen and clip space,
// cutting children at their parent's edges, the mouse position and delta it
// keeps in clip space, and its misuse reports.
#include <gtest/gtest.h>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Input/NativeEvent.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// The clip stack rewrites the position and delta inside the event it is handed, so the tests keep
// this event in a variable and read the fields back after a call. The delta defaults to zero for
// tests that do not look at it.
NativeEvent MouseEvent(int type, float x, float y, float dx = 0.0f, float dy = 0.0f)
{
    NativeEvent e;
    e.type = type;
    e.mousePosition[0] = x;
    e.mousePosition[1] = y;
    e.delta[0] = dx;
    e.delta[1] = dy;
    return e;
}

// A failure is reported at these lines rather than at the caller's, so the label in what tells
// which check broke. Both coordinates are checked even when the first one fails.
void ExpectPoint(const Vector2f& p, float x, float y, const char* what)
{
    EXPECT_FLOAT_EQ(p.x, x) << what;
    EXPECT_FLOAT_EQ(p.y, y) << what;
}
} // namespace

TEST(GUIClipStack, ConversionsAfterBeginAreTheIdentity)
{
    GUIClipStack stack;
    NativeEvent e = MouseEvent(kNativeEventMouseDown, 12, 34, 2, 4);
    stack.BeginOnGUI(e);
    // BeginOnGUI puts a base entry on the stack, so an open pass with no pushes counts 1, not 0.
    EXPECT_EQ(stack.GetCount(), 1);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(-5.5f, 7), Vector2f(480, 320)})
    {
        ExpectPoint(stack.ClipPoint(p), p.x, p.y, "clip");
        ExpectPoint(stack.UnclipPoint(p), p.x, p.y, "unclip");
    }
    ExpectPoint(Vector2f(e.mousePosition[0], e.mousePosition[1]), 12, 34, "mouse");
    ExpectPoint(Vector2f(e.delta[0], e.delta[1]), 2, 4, "delta");
    EXPECT_TRUE(stack.IsMouseInside());
    stack.EndOnGUI(e);
    EXPECT_EQ(stack.GetCount(), 0);
}

TEST(GUIClipStack, ChildrenAreCutAtTheParentsEdges)
{
    GUIClipStack stack;
    NativeEvent e = MouseEvent(kNativeEventMouseDrag, 0, 0);
    stack.BeginOnGUI(e);
    stack.Push(e, Rectf(100, 50, 200, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    // Half outside on the left: cut at the parent's edge, the cut kept in the scroll offset.
    stack.Push(e, Rectf(-40, 10, 80, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    const GUIClipEntry* child = stack.GetTopEntry();
    // An assertion that ends the test here, because the lines below dereference the pointer.
    ASSERT_NE(child, nullptr);
    // The parent spans x 100 to 300. The child would start at 100 - 40 = 60 and end at 140, so
    // only 100 to 140 is left, 40 wide. Vertically it fits: 50 + 10 = 60.
    EXPECT_EQ(child->physicalRect, Rectf(100, 60, 40, 20));
    ExpectPoint(child->scrollOffset, -40, 0, "scroll");
    // The child's own origin stays where it was before the cut: physical left 100 plus scroll -40
    // gives 60. Without the offset, content would slide right by the part cut away.
    ExpectPoint(stack.UnclipPoint(Vector2f(0, 0)), 60, 60, "the unclipped origin");
    // The same visible part in the child's coordinates: screen x 100 is 40 to the right of the
    // origin at 60.
    EXPECT_EQ(stack.GetVisibleRect(), Rectf(40, 0, 40, 20));
    EXPECT_EQ(stack.UnclipRect(Rectf(1, 2, 3, 4)), Rectf(61, 62, 3, 4));
    stack.Pop(e);

    // Entirely outside on the right and below: nothing of it is visible.
    stack.Push(e, Rectf(500, 300, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    // Its corner would be at (600, 350), past the parent's far corner at (300, 150). The size ends
    // at zero and does not go negative.
    EXPECT_EQ(stack.GetTopEntry()->physicalRect.width, 0.0f);
    EXPECT_EQ(stack.GetTopEntry()->physicalRect.height, 0.0f);
    EXPECT_FALSE(stack.IsMouseInside());
    stack.Pop(e);

    // Render offsets add up, or restart at the clip's origin.
    stack.Push(e, Rectf(10, 20, 30, 30), Vector2f(-5, 0), Vector2f(3, 4), false);
    ExpectPoint(stack.GetTopEntry()->renderOffset, 3, 4, "added");
    stack.Push(e, Rectf(1, 2, 5, 5), Vector2f(0, 0), Vector2f(1, 1), true);
    // The earlier (3, 4) is dropped. The new clip's uncut origin is 100 + 10 - 5 + 1 = 106 across,
    // with the outer scroll of -5 counted, and 50 + 20 + 2 = 72 down; its own offset (1, 1) is
    // added to that.
    ExpectPoint(stack.GetTopEntry()->renderOffset, 106 + 1, 72 + 1, "reset");
}

TEST(GUIClipStack, TheMouseFollowsTheInnermostClip)
{
    GUIClipStack stack;
    NativeEvent e = MouseEvent(kNativeEventMouseDrag, 150, 80, 10, 5);
    stack.BeginOnGUI(e);
    stack.Push(e, Rectf(100, 50, 200, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    ExpectPoint(Vector2f(e.mousePosition[0], e.mousePosition[1]), 50, 30, "in the clip");
    // A delta is a difference of two positions, so a clip that only shifts the origin leaves it as
    // it was.
    ExpectPoint(Vector2f(e.delta[0], e.delta[1]), 10, 5, "delta recomputed");
    EXPECT_TRUE(stack.IsMouseInside());
    stack.Push(e, Rectf(0, 0, 20, 20), Vector2f(0, 0), Vector2f(0, 0), false);
    // The mouse is at (50, 30) in the outer clip, beyond the 20 by 20 inner one.
    EXPECT_FALSE(stack.IsMouseInside());
    stack.Pop(e);
    stack.Pop(e);
    stack.EndOnGUI(e);
    ExpectPoint(Vector2f(e.mousePosition[0], e.mousePosition[1]), 150, 80, "restored");
    ExpectPoint(Vector2f(e.delta[0], e.delta[1]), 10, 5, "restored");

    // A scaling GUI matrix: the delta is recomputed in clip space, except for a wheel.
    for (int type : {int(kNativeEventMouseDrag), int(kNativeEventWheelScroll)})
    {
        NativeEvent m = MouseEvent(type, 100, 100, 3, 7);
        stack.BeginOnGUI(m);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(2, 2, 1));
        // Setting the matrix converts the event at once: screen 100 under a scale of 2 becomes 50.
        stack.SetMatrix(m, scale);
        ExpectPoint(Vector2f(m.mousePosition[0], m.mousePosition[1]), 50, 50, "halved");
        // A wheel's delta is a scroll amount, not a distance the pointer travelled, so the matrix
        // must not scale it.
        if (type == kNativeEventWheelScroll)
            ExpectPoint(Vector2f(m.delta[0], m.delta[1]), 3, 7, "wheel delta kept");
        else
            ExpectPoint(Vector2f(m.delta[0], m.delta[1]), 1.5f, 3.5f, "delta halved");
        stack.EndOnGUI(m);
    }
}

TEST(GUIClipStack, MisuseIsReportedAndTheStackStaysUsable)
{
    GUIClipStack stack;
    NativeEvent e = MouseEvent(kNativeEventMouseDown, 5, 5);
    {
        ReportCapture capture;
        stack.Push(e, Rectf(0, 0, 1, 1), Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_EQ(capture.Count("GUIClip pushing empty stack not allowed."), 1);
    }
    stack.BeginOnGUI(e);
    {
        ReportCapture capture;
        stack.Pop(e);
        EXPECT_EQ(capture.Count("Invalid GUIClip stack popping"), 1);
        // The refused pop leaves the base entry in place, so the pushes below still have a parent.
        EXPECT_EQ(stack.GetCount(), 1);
    }
    // Two pushes, one pop: one report at the end, one entry removed.
    stack.Push(e, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    stack.Push(e, Rectf(0, 0, 5, 5), Vector2f(0, 0), Vector2f(0, 0), false);
    stack.Pop(e);
    {
        ReportCapture capture;
        stack.EndOnGUI(e);
        EXPECT_EQ(capture.Count("You are pushing more GUIClips than you are popping"), 1);
        // The base and two pushes make 3, the pop leaves 2, and the end takes one more. The
        // leftover entry stays until the next BeginOnGUI discards it.
        EXPECT_EQ(stack.GetCount(), 1);
    }
    stack.BeginOnGUI(e);
    EXPECT_EQ(stack.GetCount(), 1) << "the next call starts clean";
    // A used event ends quietly whatever the stack holds.
    stack.Push(e, Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    // The type is looked at when the pass ends, so changing it after the push is enough to silence
    // the mismatch report.
    e.type = kNativeEventUsed;
    {
        ReportCapture capture;
        stack.EndOnGUI(e);
        EXPECT_EQ(capture.Stop(), "");
    }
    // Empties the stack however many entries are left, which sets up the end without a begin
    // below.
    stack.EndOnGUIAfterException();
    EXPECT_EQ(stack.GetCount(), 0);
    // Back to an unused type, since a used event would keep the next report quiet.
    e.type = kNativeEventMouseDown;
    {
        ReportCapture capture;
        stack.EndOnGUI(e);
        EXPECT_EQ(capture.Count("You are popping more GUIClips than you are pushing"), 1);
    }
}

TEST(GUIClipStack, ANonInvertibleMatrixIsRefused)
{
    GUIClipStack stack;
    NativeEvent e = MouseEvent(kNativeEventMouseDown, 0, 0);
    stack.BeginOnGUI(e);
    Matrix4x4f shift;
    shift.SetTranslation(Vector3f(10, 20, 0));
    stack.SetMatrix(e, shift);
    Matrix4x4f flat;
    // Only z is flattened; x and y still scale normally, yet one zero factor makes the determinant
    // zero and leaves no inverse.
    flat.SetScale(Vector3f(2, 2, 0));
    ReportCapture capture;
    stack.SetMatrix(e, flat);
    EXPECT_EQ(capture.Count("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. "
                            "Did you scale by 0 on Z-axis?"),
              1);
    ExpectPoint(stack.UnclipPoint(Vector2f(1, 1)), 11, 21, "the previous matrix stays");
    // The matrix and its inverse have to change together. Had the refused call replaced just one,
    // this conversion would no longer undo the one above.
    ExpectPoint(stack.ClipPoint(Vector2f(11, 21)), 1, 1, "and its inverse");
}

TEST(GUIClipStack, ASingularPointTransformGivesTheOrigin)
{
    Matrix4x4f m;
    // With every element zero the transformed w is 0 too, and dividing by it would give no finite
    // point.
    m.SetZero();
    ExpectPoint(GUITransformPoint(m, Vector2f(3, 4)), 0, 0, "w = 0");
    m.SetIdentity();
    // Only w changes, to 2, so (3, 4) becomes (3 / 2, 4 / 2).
    m.Get(3, 3) = 2;
    ExpectPoint(GUITransformPoint(m, Vector2f(3, 4)), 1.5f, 2, "divided by w");
}
