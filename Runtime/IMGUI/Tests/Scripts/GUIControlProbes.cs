using System;
using System.Collections;
using System.Collections.Generic;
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

    // An area of 100 x 50 onto 100 x 130 without bar styles: the scroll
    // position it returns, whether the event was used and the IDs it took.
    public static string WheelArea(float x, float y, float scrollY)
    {
        int before = GUIUtility.GetControlID(0, FocusType.Native);
        Vector2 s = GUI.BeginScrollAreaFull(new Rect(0, 0, 100, 50), new Vector2(0, scrollY), new Rect(0, 0, 100, 130),
                                            false, false, GUIStyle.none, GUIStyle.none, GUIStyle.none);
        GUI.EndScrollArea();
        // A used event hands out no IDs.
        if (Event.GetCurrent().type == EventType.Consumed)
            return F(s.y) + " used True";
        int taken = GUIUtility.GetControlID(0, FocusType.Native) - before - 1;
        return F(s.y) + " used False ids " + taken;
    }

    // Scrolled to a rectangle below the view of 100 x 50 onto 100 x 200.
    public static string ScrollTo(float scrollY, float top, float height)
    {
        Vector2 s = GUI.BeginScrollAreaFull(new Rect(0, 0, 100, 50), new Vector2(0, scrollY), new Rect(0, 0, 100, 200),
                                            false, false, GUIStyle.none, GUIStyle.none, GUIStyle.none);
        bool top1 = GUI.TopScrollArea() != null;
        if (height > 0)
            GUI.ScrollAreaTo(new Rect(0, top, 10, height));
        GUI.EndScrollArea();
        return F(s.y) + " open " + top1 + " after " + (GUI.TopScrollArea() == null ? "none" : "some");
    }

    public static string UnopenedArea()
    {
        return Raises(() => GUI.EndScrollArea()) + " " + Raises(() => GUI.ScrollAreaTo(new Rect(0, 0, 1, 1)));
    }

    static string Clipboard
    {
        get { return (string)typeof(GUIUtility).GetProperty("systemCopyBuffer", kAll).GetValue(null, null); }
        set { typeof(GUIUtility).GetProperty("systemCopyBuffer", kAll).SetValue(null, value, null); }
    }

    static TextEditor Editor(string text, int cursor, int select)
    {
        TextEditor e = new TextEditor();
        e.content.text = text;
        e.cursorIndex = cursor;
        e.selectIndex = select;
        return e;
    }
    static string S(TextEditor e) { return "'" + e.content.text + "' " + e.cursorIndex + " " + e.selectIndex; }

    public static string EditorCases()
    {
        List<string> r = new List<string>();
        TextEditor e = Editor("ab cd", 2, 2);
        e.CaretWordRight();
        r.Add(S(e));
        e.CaretWordLeft();
        r.Add(S(e));
        TextEditor w = Editor("ab  cd", 0, 0);
        r.Add(w.FindNextWordStart(1) + "," + w.FindNextWordStart(2) + "," + Editor("a\tb", 0, 0).FindNextWordStart(1));
        r.Add(w.FindPreviousWordEnd(4) + "," + w.FindPreviousWordEnd(0));
        TextEditor d = Editor("abc", 0, 0);
        r.Add(d.DeleteBackward() + " " + S(d));
        d = Editor("abcdef", 4, 1);
        r.Add(d.DeleteBackward() + " " + S(d));
        Clipboard = "";
        TextEditor p = Editor("abcdef", 1, 4);
        r.Add(p.PasteText() + " " + p.ClipboardHasText() + " " + S(p));
        Clipboard = "xy";
        r.Add(p.PasteText() + " " + p.ClipboardHasText() + " " + S(p));
        TextEditor empty = Editor("", 0, 3);
        empty.SelectWordAtCursor();
        r.Add(S(empty) + " " + empty.justSelected);
        TextEditor word = Editor("ab cd", 4, 4);
        word.SelectWordAtCursor();
        r.Add(S(word) + " " + word.justSelected);
        word.ExtendLeft();
        r.Add(S(word));
        TextEditor end = Editor("ab\ncd", 2, 5);
        end.CaretParagraphForward();
        r.Add(S(end));
        TextEditor forward = Editor("ab cd", 5, 5);
        r.Add(forward.DeleteWordForward() + " " + Editor("ab\r", 2, 2).DeleteWordForward() + " " + S(forward));
        TextEditor lines = Editor("ab\ncd ef", 8, 8);
        r.Add(lines.DeleteLineBackward() + " " + S(lines));
        // The clipboard round trip: cut, then paste somewhere else.
        TextEditor cut = Editor("one two", 4, 7);
        r.Add(cut.CutSelection() + " " + S(cut) + " [" + Clipboard + "]");
        cut.CaretTextStart();
        cut.PasteText();
        r.Add(S(cut));
        // One level of undo.
        TextEditor undo = Editor("keep", 1, 3);
        undo.RememberText();
        undo.SelectEverything();
        undo.DeleteSelection();
        undo.RestoreText();
        r.Add(S(undo));
        TextEditor caps = Editor("abc", 2, 2);
        Event key = Event.FromKeyString("left");
        key.modifiers = key.modifiers | EventModifiers.CapsLock;
        EventModifiers before = key.modifiers;
        r.Add(caps.ProcessKeyEvent(key) + " " + S(caps) + " " + (key.modifiers == before));
        r.Add(caps.ProcessKeyEvent(Event.FromKeyString("f12")) + " " + S(caps));
        r.Add(caps.RunOperation((TextEditor.TextEditOp)8) + " " + S(caps));
        return string.Join("|", r.ToArray());
    }

    // A fresh key table of one platform group.
    public static void BindGroup(int platform)
    {
        FieldInfo table = typeof(TextEditor).GetField("keyTable", kAll);
        table.SetValue(null, new Dictionary<Event, TextEditor.TextEditOp>());
        Call(typeof(TextEditor), null, "BindGroups", platform);
    }

    // The table's size and, per descriptor, the bound operation and whether
    // the key does to an editor what that operation does.
    public static string KeyBindings(string descriptors)
    {
        IDictionary table = (IDictionary)typeof(TextEditor).GetField("keyTable", kAll).GetValue(null);
        List<string> r = new List<string>();
        r.Add(table.Count.ToString());
        foreach (string d in descriptors.Split(' '))
        {
            Event key = Event.FromKeyString(d);
            if (!table.Contains(key))
            {
                r.Add(d + " unbound");
                continue;
            }
            TextEditor.TextEditOp op = (TextEditor.TextEditOp)table[key];
            Clipboard = "xy";
            TextEditor byKey = Editor("ab cd\nef gh", 4, 7);
            bool bound = byKey.ProcessKeyEvent(key);
            string keyClip = Clipboard;
            Clipboard = "xy";
            TextEditor direct = Editor("ab cd\nef gh", 4, 7);
            direct.RunOperation(op);
            bool same = bound && S(byKey) == S(direct) && keyClip == Clipboard;
            r.Add(d + " " + op + (same ? "" : " differs"));
        }
        return string.Join("|", r.ToArray());
    }

    // «abcdefgh»: the selection (select, cursor) dropped at alt.
    public static string Drop(int select, int cursor, int alt)
    {
        TextEditor e = Editor("abcdefgh", cursor, select);
        e.altCursorIndex = alt;
        e.MoveSelectionToAltCursor();
        return S(e) + " alt " + e.altCursorIndex;
    }

    // A field's text through the length limit; the content form leaves the
    // given content alone.
    public static string MaxLength(string text, int maxLength)
    {
        GUIContent given = new GUIContent(text);
        string content = GUI.DrawTextAreaContent(new Rect(0, 0, 100, 20), given, maxLength, GUIStyle.none);
        return GUI.DrawTextFieldMaxLengthStyled(new Rect(0, 30, 100, 20), text, maxLength, GUIStyle.none) + " " +
               content + " " + given.text;
    }

    // An editor on the style at (10, 5), the given width and 20 high, drawn
    // with its cursor: the scroll offset it kept, the cursor's pixel and
    // whether its text is its own again.
    static GUISkin s_DrawSkin;

    public static string DrawEditor(GUIStyle style, string text, int cursor, int select, float width, float scrollX)
    {
        // The selection colours come from a skin's settings; no engine
        // object is needed for them.
        if (s_DrawSkin == null)
        {
            s_DrawSkin = (GUISkin)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUISkin));
            typeof(GUISkin).GetField("m_Settings", kAll).SetValue(s_DrawSkin, new GUISettings());
        }
        typeof(GUI).GetField("s_Skin", kAll).SetValue(null, s_DrawSkin);
        TextEditor e = new TextEditor();
        e.style = style;
        e.content.text = text;
        e.position = new Rect(10, 5, width, 20);
        e.cursorIndex = cursor;
        e.selectIndex = select;
        e.scrollOffset.x = scrollX;
        e.DrawWithCursor(text);
        return F(e.scrollOffset.x) + " pixel " + V(e.cursorPixel) + " text '" + e.content.text + "' offsets " +
               V(style.contentOffset);
    }

    // Pixel hits on «abcdef» with 2..5 selected, the style's padding at 4.
    public static string OverSelection(GUIStyle style)
    {
        TextEditor e = Editor("abcdef", 5, 2);
        e.style = style;
        e.position = new Rect(0, 0, 100, 20);
        return e.IsPixelOverSelection(new Vector2(16, 5)) + " " + e.IsPixelOverSelection(new Vector2(22, 5)) + " " +
               e.IsPixelOverSelection(new Vector2(34, 5));
    }

    // A paragraph (lines) or word (words) picked at the cursor, then dragged
    // to the character at column and line (6 by 12 a character, padding 4
    // by 2): the cursor and selection ends.
    public static string DragSnapped(GUIStyle style, string text, int cursor, bool lines, int column, int line)
    {
        TextEditor e = Editor(text, cursor, cursor);
        e.style = style;
        e.position = new Rect(0, 0, 200, 60);
        if (lines)
            e.SelectParagraphAtCursor();
        else
            e.SelectWordAtCursor();
        e.SetDragSelectsWholeWords(true);
        e.SetClickSnap(lines ? TextEditor.ClickSnap.Lines : TextEditor.ClickSnap.Words);
        e.ExtendToPixel(new Vector2(4 + 6 * column + 1, 2 + 12 * line + 6));
        return e.cursorIndex + " " + e.selectIndex;
    }
}
