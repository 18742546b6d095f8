using System;
using System.Globalization;
using System.Reflection;
using System.Text;
using RarodEngine;

// The managed controls, their utility and the slider handler from inside a
// GUI pass the test brackets natively; each probe answers a text the test
// compares whole.
public static class GUIControlProbe
{
    const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;

    static object Call(Type type, object self, string name, params object[] args)
    {
        foreach (MethodInfo m in type.GetMethods(kAll))
            if (m.Name == name && m.GetParameters().Length == args.Length)
            {
                try
                {
                    return m.Invoke(self, args);
                }
                catch (TargetInvocationException e)
                {
                    throw e.InnerException;
                }
            }
        throw new MissingMethodException(type.Name, name);
    }

    static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }
    static string R(Rect r) { return "(" + F(r.x) + ", " + F(r.y) + ", " + F(r.width) + ", " + F(r.height) + ")"; }
    static string V(Vector2 v) { return "(" + F(v.x) + ", " + F(v.y) + ")"; }

    static string Raises(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Name;
        }
    }

    // Mode, aspect: screen and source rectangles, or "false".
    public static string ScaledRects(float x, float y, float w, float h, int mode, float aspect)
    {
        Rect screen, source;
        if (!GUI.ComputeScaledRects(new Rect(x, y, w, h), (ScaleMode)mode, aspect, out screen, out source))
            return "false";
        return R(screen) + " " + R(source);
    }

    public static void DrawNullTexture() { GUI.DrawTextureInRect(new Rect(0, 0, 10, 10), null); }

    // Called outside any GUI pass.
    public static string OutsideOnGUI()
    {
        GUIStyle style = new GUIStyle();
        return Raises(() => GUI.GetSkin()) + " " + Raises(() => GUI.SetSkin(null)) + " " +
               Raises(() => GUI.DrawBox(new Rect(0, 0, 10, 10), "box", style)) + " " +
               Raises(() => GUI.DrawRepeatButton(new Rect(0, 0, 10, 10), "hold", style)) + " " +
               Raises(() => GUILayoutControls.AddSpace(10f));
    }

    public static string Utility()
    {
        StringBuilder text = new StringBuilder();
        GUI.SetTooltip(null);
        text.Append("tooltip '" + GUI.GetTooltip() + "' ");

        Exception leave = new LeaveGUIException();
        Exception once = new InvalidOperationException("outer", leave);
        Exception twice = new InvalidOperationException("outer", new InvalidOperationException("inner", leave));
        text.Append("leave " + Call(typeof(GUIUtility), null, "EndGUIFromException", leave) + " " +
                    Call(typeof(GUIUtility), null, "EndGUIFromException", once) + " " +
                    Call(typeof(GUIUtility), null, "EndGUIFromException", twice) + " " +
                    Call(typeof(GUIUtility), null, "EndGUIFromException", new object[] { null }) + " ");

        object a = GUIUtility.GetControlState(typeof(SliderDragState), 4711);
        object b = GUIUtility.GetControlState(typeof(SliderDragState), 4711);
        object c = GUIUtility.GetControlState(typeof(GUI.ScrollAreaState), 4711);
        text.Append("state " + ReferenceEquals(a, b) + " " + ReferenceEquals(a, c) + " " +
                    (GUIUtility.QueryControlState(typeof(SliderDragState), 4711) == null) + " " +
                    ReferenceEquals(GUIUtility.QueryControlState(typeof(GUI.ScrollAreaState), 4711), c) + " " +
                    Raises(() => GUIUtility.QueryControlState(typeof(SliderDragState), 4712)) + " ");

        // Turned and scaled about a pivot inside a clip.
        GUIClip.PushClip(new Rect(10, 20, 200, 200), Vector2.AllZeros, Vector2.AllZeros, false);
        Vector2 pivot = new Vector2(30, 40);
        Matrix4x4 before = GUI.GetMatrix();
        Vector2 screenPivot = GUIClip.UnclipPoint(pivot);
        GUIUtility.RotateAroundPoint(0f, pivot);
        text.Append("rotate0 " + Same(before, GUI.GetMatrix()) + " ");
        GUIUtility.RotateAroundPoint(90f, pivot);
        Matrix4x4 turned = GUI.GetMatrix();
        text.Append("pivot " + V(Apply(turned, screenPivot)) + " turned " +
                    V(Apply(turned, screenPivot + new Vector2(10, 0)) - screenPivot) + " ");
        GUI.SetMatrix(before);
        GUIUtility.ScaleAroundPoint(new Vector2(2, 2), pivot);
        Matrix4x4 scaled = GUI.GetMatrix();
        text.Append("scaled " + V(Apply(scaled, screenPivot)) + " " +
                    V(Apply(scaled, screenPivot + new Vector2(5, -3)) - screenPivot));
        GUI.SetMatrix(before);
        GUIClip.Pop();
        return text.ToString();
    }

    static bool Same(Matrix4x4 a, Matrix4x4 b)
    {
        for (int i = 0; i < 16; i++)
            if (Math.Abs(a[i] - b[i]) > 1e-5f)
                return false;
        return true;
    }

    static Vector2 Apply(Matrix4x4 m, Vector2 p)
    {
        return new Vector2(m[0] * p.x + m[4] * p.y + m[12], m[1] * p.x + m[5] * p.y + m[13]);
    }

    static GUIStyle Margins(int left, int right, int top, int bottom)
    {
        GUIStyle style = new GUIStyle();
        style.margin.left = left;
        style.margin.right = right;
        style.margin.top = top;
        style.margin.bottom = bottom;
        return style;
    }

    static string Cells(Rect[] cells)
    {
        StringBuilder text = new StringBuilder();
        foreach (Rect r in cells)
            text.Append(R(r));
        return text.ToString();
    }

    public static string GridGeometry()
    {
        StringBuilder text = new StringBuilder();
        GUIStyle plain = new GUIStyle();
        text.Append("three " + Cells((Rect[])Call(typeof(GUI), null, "CellRects", new Rect(0, 0, 300, 30), 3, 3, 100f,
                                                  30f, plain, plain, plain, plain, false)) + " ");
        GUIStyle first = Margins(0, 4, 0, 0), middle = Margins(2, 2, 0, 0), last = Margins(6, 0, 0, 0);
        int spacing = (int)Call(typeof(GUI), null, "TotalHorizontalSpacing", 3, plain, first, middle, last);
        float w = (300f - spacing) / 3f;
        text.Append("spacing " + spacing + " width " + F(w) + " margins " +
                    Cells((Rect[])Call(typeof(GUI), null, "CellRects", new Rect(0, 0, 300, 30), 3, 3, w, 30f, plain,
                                       first, middle, last, false)) + " ");
        // Fractional widths: each edge on a whole pixel, neighbours meeting.
        text.Append("snapped " + Cells((Rect[])Call(typeof(GUI), null, "CellRects", new Rect(0.3f, 0, 100, 30), 3, 3,
                                                    33.3f, 30f, plain, plain, plain, plain, false)) + " ");
        // Five in two columns: three rows, the last cell alone in the first column.
        text.Append("grid " + Cells((Rect[])Call(typeof(GUI), null, "CellRects", new Rect(0, 0, 100, 90), 5, 2, 50f,
                                                 30f, plain, plain, plain, plain, false)) + " ");
        Rect[] cells = { new Rect(0, 0, 10, 10), new Rect(20, 0, 10, 10) };
        text.Append("under " + Call(typeof(GUI), null, "CellUnderMouse", cells, new Vector2(5, 5), false) + " " +
                    Call(typeof(GUI), null, "CellUnderMouse", cells, new Vector2(15, 5), false) + " " +
                    Call(typeof(GUI), null, "CellUnderMouse", cells, new Vector2(16, 50), true) + " " +
                    Call(typeof(GUI), null, "CellUnderMouse", new Rect[0], new Vector2(16, 50), true));
        // The styles' native records go with them.
        plain = first = middle = last = null;
        GC.Collect();
        GC.WaitForPendingFinalizers();
        return text.ToString();
    }

    // The selection grid across events; s_Selected carries over.
    static int s_Selected = 0;
    static readonly Rect kGrid = new Rect(0, 0, 300, 30);
    public static string Grid()
    {
        GUI.changed = false;
        GUIStyle plain = new GUIStyle();
        int before = GUIUtility.GetControlID(0, FocusType.Native);
        GUI.DrawButtonGridContents(kGrid, 2, new GUIContent[0], 3, plain);
        int after = GUIUtility.GetControlID(0, FocusType.Native);
        s_Selected = GUI.DrawButtonGrid(kGrid, s_Selected, new string[] { "a", "b", "c" }, 3, plain);
        return "empty takes " + (after - before - 1) + " selected " + s_Selected + " changed " + GUI.changed + " hot " +
               (GUIUtility.GetHotControl() != 0);
    }

    // The horizontal scrollbar across events at pinned times; s_Value carries over.
    static float s_Value;
    public static void ResetScrollbar(float value) { s_Value = value; }
    public static string Scrollbar(long ticks, bool backward)
    {
        Call(typeof(LocalClock), null, "PinTicks", ticks);
        float low = backward ? 100f : 0f, high = backward ? 0f : 100f;
        s_Value = (float)Call(typeof(GUI), null, "HandleScroller", new Rect(0, 0, 200, 20), s_Value, 10f, low, high,
                              s_Styles[0], s_Styles[1], s_Styles[2], s_Styles[3], true);
        Call(typeof(LocalClock), null, "PinTicks", 0L);
        return F(s_Value);
    }

    // The slider handler on one event: value after it, hot or not, the drag state.
    public static string Slider(float value, float size, float start, float end, int id)
    {
        float result = (float)Call(typeof(GUI), null, "HandleSlider", s_Track, value, size, start, end, s_Styles[0],
                                   s_Styles[1], true, id);
        SliderDragState drag = (SliderDragState)GUIUtility.GetControlState(typeof(SliderDragState), id);
        return F(result) + " hot " + (GUIUtility.GetHotControl() == id) + " drag " + drag.dragging + " used " +
               (Event.GetCurrent().type == EventType.Consumed);
    }

    // Fresh styles the test sets natively (fixed sizes have no managed setter):
    // track, thumb, then the two arrow buttons.
    static GUIStyle[] s_Styles;
    static Rect s_Track;
    public static GUIStyle[] MakeStyles(float x, float y, float width, float height)
    {
        s_Track = new Rect(x, y, width, height);
        s_Styles = new GUIStyle[] { new GUIStyle(), new GUIStyle(), new GUIStyle(), new GUIStyle() };
        return s_Styles;
    }

    // An area begun and ended on a consumed event: the end leaves the
    // container stack and the clip group as they were.
    public static string ConsumedArea()
    {
        Call(typeof(GUILayoutUtility), null, "SelectCache", 99, false);
        object current = typeof(GUILayoutUtility).GetProperty("current", kAll).GetValue(null, null);
        object stack = current.GetType().GetField("containerStack", kAll).GetValue(current);
        PropertyInfo count = stack.GetType().GetProperty("Count");
        GUIClip.PushClip(new Rect(5, 6, 100, 100), Vector2.AllZeros, Vector2.AllZeros, false);
        GUILayoutControls.BeginAreaAt(new Rect(20, 30, 200, 100));
        string before = count.GetValue(stack, null).ToString();
        GUILayoutControls.EndArea();
        string after = count.GetValue(stack, null).ToString();
        // The area's clip is still there: one pop leaves the outer clip.
        GUIClip.Pop();
        after += " " + V(GUIClip.UnclipPoint(Vector2.AllZeros));
        GUIClip.Pop();
        return before + " / " + after + " rect " + R(GUILayoutUtility.GetLastRect());
    }
}
