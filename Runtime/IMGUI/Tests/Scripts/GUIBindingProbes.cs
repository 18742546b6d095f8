using System;
using System.Reflection;
using System.Text;
using RarodEngine;

// Script-side steps of the GUI binding tests: the engine's GUI classes
// driven through their internal calls (private ones by reflection), results
// returned as text the native side compares.
public static class GUIBindingProbe
{
    const BindingFlags kAny = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static |
                              BindingFlags.Instance;

    static object Call(Type type, object self, string name, params object[] args)
    {
        try
        {
            return type.GetMethod(name, kAny).Invoke(self, args);
        }
        catch (TargetInvocationException e)
        {
            throw e.InnerException;
        }
    }

    static object CallGUI(string name, params object[] args) { return Call(typeof(GUI), null, name, args); }

    static string Text(object value) { return value == null ? "(null)" : value.ToString(); }

    public static string Tooltip() { return Text(CallGUI("Internal_GetTooltip")); }
    public static string MouseTooltip() { return Text(CallGUI("Internal_GetMouseTooltip")); }
    public static void SetTooltip(string text) { CallGUI("Internal_SetTooltip", text); }

    // The state's colours, flags and depth written and read back.
    public static string StateRoundTrip()
    {
        object[] colour = { new Color(0.25f, 0.5f, 0.75f, 1f) };
        CallGUI("INTERNAL_set_color", colour);
        CallGUI("INTERNAL_set_backgroundColor", new object[] { new Color(1f, 0f, 0f, 0.5f) });
        CallGUI("INTERNAL_set_contentColor", new object[] { new Color(0f, 1f, 0f, 0.25f) });
        object[] read = { null };
        StringBuilder text = new StringBuilder();
        foreach (string name in new[] { "INTERNAL_get_color", "INTERNAL_get_backgroundColor", "INTERNAL_get_contentColor" })
        {
            CallGUI(name, read);
            Color c = (Color)read[0];
            text.Append(TextFormatting.Format("({0} {1} {2} {3}) ", c.r, c.g, c.b, c.a));
        }
        GUI.changed = true;
        GUI.enabled = false;
        GUI.depth = 7;
        text.Append(GUI.changed + " " + GUI.enabled + " " + GUI.depth + " ");
        GUI.changed = false;
        GUI.enabled = true;
        text.Append(GUI.changed + " " + GUI.enabled + " " + CallGUI("get_usePageScrollbars"));
        return text.ToString();
    }

    static object CallUtility(string name, params object[] args) { return Call(typeof(GUIUtility), null, name, args); }

    public static string Utility()
    {
        StringBuilder text = new StringBuilder();
        int first = GUIUtility.GetPermanentControlID();
        int second = GUIUtility.GetPermanentControlID();
        text.Append((second - first) + " ");
        CallUtility("Internal_SetHotControl", 42);
        text.Append(CallUtility("Internal_GetHotControl") + " ");
        CallUtility("Internal_SetHotControl", 0);
        GUIUtility.keyboardControl = 9;
        text.Append(GUIUtility.keyboardControl + " ");
        CallUtility("set_systemCopyBuffer", "copied text");
        text.Append(CallUtility("get_systemCopyBuffer") + "|");
        CallUtility("set_mouseUsed", true);
        text.Append(CallUtility("get_mouseUsed") + " ");
        CallUtility("set_mouseUsed", false);
        text.Append(GUIUtility.hasModalWindow + " ");
        text.Append(CallUtility("Internal_GetGUIDepth") + " ");
        GUI.FocusControl("nothing by this name");
        text.Append(GUIUtility.keyboardControl + " [" + GUI.GetNameOfFocusedControl() + "] ");
        object[] rect = { 123, null };
        Call(typeof(GUILayoutUtility), null, "Internal_GetWindowRect", rect);
        text.Append(Text(rect[1]) + " ");
        CallUtility("set_textFieldInput", true);
        text.Append(CallUtility("get_textFieldInput"));
        CallUtility("set_textFieldInput", false);
        CallUtility("SetDidGUIWindowsEatLastEvent", true);
        CallUtility("UpdateUndoName");
        CallUtility("Internal_ExitGUI");
        CallGUI("InternalRepaintEditorWindow");
        return text.ToString();
    }

    static readonly Rect kControlRect = new Rect(10, 10, 100, 20);

    public static bool Button(IntPtr style)
    {
        return (bool)CallGUI("INTERNAL_CALL_DoButton", kControlRect, new GUIContent("OK"), style);
    }

    public static bool Toggle(IntPtr style, int id, bool value)
    {
        return (bool)CallGUI("INTERNAL_CALL_DoToggle", kControlRect, id, value, new GUIContent("On"), style);
    }

    public static void Label(IntPtr style) { CallGUI("INTERNAL_CALL_DoLabel", kControlRect, GUIContent.none, style); }

    // What scripts see of the event the pass made current.
    public static string CurrentEvent()
    {
        Event current = Event.GetCurrent();
        return (int)current.rawType + " " + current.GetMousePosition() + " " + current.button;
    }

    static string WindowRect(int id)
    {
        object[] args = { id, null };
        Call(typeof(GUILayoutUtility), null, "Internal_GetWindowRect", args);
        return Text(args[1]);
    }

    // Window calls on the windows 1 and 2 the pass declared.
    public static string Windows()
    {
        Call(typeof(GUILayoutUtility), null, "INTERNAL_CALL_Internal_MoveWindow", 1, new Rect(5, 6, 70, 80));
        string text = WindowRect(1) + " " + WindowRect(3) + " ";
        GUI.FocusWindow(2);
        GUI.BringWindowToBack(1);
        text += GUIUtility.hasModalWindow;
        CallGUI("INTERNAL_CALL_DragWindow", new Rect(0, 0, 10, 10));
        return text;
    }

    static int s_WindowRuns;

    static void CountRun(int id) { ++s_WindowRuns; }

    // Windows 5 (modal) and 6 declared from a script; the rectangles that come back.
    public static string DeclareWindows()
    {
        GUI.WindowCallback function = CountRun;
        object[] modal = { null, 5, new Rect(10, 10, 100, 50), function, new GUIContent("Modal"), null, null };
        CallGUI("INTERNAL_CALL_DoModalWindow", modal);
        object[] plain = { null, 6, new Rect(20, 30, 40, 50), function, new GUIContent("Plain"), null, null, false };
        CallGUI("INTERNAL_CALL_DoWindow", plain);
        return Text(modal[0]) + " " + Text(plain[0]) + " " + GUIUtility.hasModalWindow;
    }

    public static int WindowRuns() { return s_WindowRuns; }

    public static void Unfocus() { GUI.UnfocusWindow(); }
    public static void Front(int id) { GUI.BringWindowToFront(id); }

    public static int Generation() { return iPhone.generation; }

    public static string NextControlIDs(int hint)
    {
        object[] args = { hint, FocusType.Keyboard, new Rect(1, 2, 3, 4) };
        int a = GUIUtility.GetControlID(hint, FocusType.Native);
        int b = (int)Call(typeof(GUIUtility), null, "INTERNAL_CALL_Internal_GetNextControlID2", args);
        return a + " " + b;
    }

    // Type of an event of the given raw type, with GUI input on or off.
    public static int FilteredType(int rawType, bool enabled)
    {
        Event e = new Event();
        e.type = (EventType)rawType;
        GUI.enabled = enabled;
        int filtered = (int)e.type;
        GUI.enabled = true;
        return filtered;
    }

    public static string FreshEvent()
    {
        Event e = new Event();
        string fresh = "[" + e.commandName + "] " + (int)e.rawType + " " + e.button + " " + e.clickCount + " " +
                       e.pressure + " " + (int)e.character + " " + (int)e.keyCode + " " + (int)e.modifiers;
        e.commandName = "Copy";
        e.button = 2;
        e.clickCount = 3;
        e.pressure = 0.5f;
        e.character = 'x';
        e.keyCode = KeyCode.F5;
        e.SetMousePosition(new Vector2(3, 4));
        e.SetDelta(new Vector2(-1, 2));
        Event copy = new Event(e);
        e.commandName = "Paste";
        e.Use();
        return fresh + " | " + copy.commandName + " " + e.commandName + " " + copy.button + " " + copy.clickCount +
               " " + copy.pressure + " " + copy.character + " " + copy.keyCode + " " + copy.GetMousePosition() + " " +
               copy.GetDelta() + " " + (int)e.rawType + " " + (int)copy.rawType;
    }

    public static string NullCopy()
    {
        try
        {
            new Event(null);
            return "no error";
        }
        catch (ArgumentException)
        {
            return "ArgumentException";
        }
    }

    // Every wrapped call on an event whose record is gone; the names of the
    // calls that did not raise NullReferenceException.
    public static string CallsOnCleanedUpEvent()
    {
        Event e = new Event();
        Call(typeof(Event), e, "Cleanup");
        Action[] calls = {
            () => Sink(e.rawType), () => Sink(e.type), () => e.type = EventType.KeyPress,
            () => e.GetTypeForControl(1), () => e.GetMousePosition(), () => e.SetMousePosition(Vector2.AllZeros),
            () => e.GetDelta(), () => e.SetDelta(Vector2.AllZeros), () => Sink(e.button), () => e.button = 1,
            () => Sink(e.modifiers), () => e.modifiers = EventModifiers.Shift, () => Sink(e.pressure),
            () => e.pressure = 1, () => Sink(e.clickCount), () => e.clickCount = 1,
            () => Sink(e.character), () => e.character = 'a', () => Sink(e.commandName),
            () => e.commandName = "x", () => Sink(e.keyCode), () => e.keyCode = KeyCode.A, () => e.Use(),
            () => new Event(e), () => Event.SetCurrent(e),
        };
        StringBuilder failed = new StringBuilder();
        for (int i = 0; i < calls.Length; ++i)
        {
            try
            {
                calls[i]();
                failed.Append(i + ":none ");
            }
            catch (NullReferenceException)
            {
            }
            catch (Exception other)
            {
                failed.Append(i + ":" + other.GetType().Name + " ");
            }
        }
        // A second clean-up finds nothing to free.
        Call(typeof(Event), e, "Cleanup");
        return failed.ToString();
    }

    static void Sink(object value) { }

    public static string Key(string text)
    {
        Event e = Event.FromKeyString(text);
        return (int)e.type + " " + (int)e.modifiers + " " + (int)e.keyCode + " " + (int)e.character;
    }

    public static string Modifiers()
    {
        Event e = new Event();
        e.modifiers = EventModifiers.Shift;
        StringBuilder text = new StringBuilder();
        e.SetNumeric(true);
        text.Append((int)e.modifiers + " " + e.GetNumeric() + " ");
        e.SetNumeric(false);
        text.Append((int)e.modifiers + " ");
        e.SetControl(true);
        e.SetAlt(true);
        e.SetCommand(true);
        e.SetCapsLock(true);
        text.Append((int)e.modifiers + " " + e.GetShift() + e.GetControl() + e.GetAlt() + e.GetCommand() +
                    e.GetCapsLock() + e.GetFunctionKey() + " ");
        e.SetShift(false);
        e.modifiers = e.modifiers | EventModifiers.FunctionKey;
        text.Append((int)e.modifiers + " " + e.GetFunctionKey());
        return text.ToString();
    }

    public static string Currents()
    {
        StringBuilder text = new StringBuilder();
        Call(typeof(Event), null, "Internal_MakeMasterEventCurrent");
        Event master = Event.GetCurrent();
        Call(typeof(Event), null, "Internal_MakeMasterEventCurrent");
        text.Append((master != null) + " " + ReferenceEquals(master, Event.GetCurrent()) + " ");
        Event mine = new Event();
        Event.SetCurrent(mine);
        text.Append(ReferenceEquals(mine, Event.GetCurrent()) + " ");
        Event.SetCurrent(null);
        text.Append(ReferenceEquals(master, Event.GetCurrent()));
        return text.ToString();
    }

    public static IntPtr CurrentRecord() { return (IntPtr)typeof(Event).GetField("m_Ptr", kAny).GetValue(Event.GetCurrent()); }

    static Event Mouse(EventType type, float x, float y)
    {
        Event e = new Event();
        e.type = type;
        e.SetMousePosition(new Vector2(x, y));
        return e;
    }

    public static string Equality()
    {
        Event a = Mouse(EventType.MousePress, 10, 20), b = Mouse(EventType.MousePress, 10, 20);
        Event moved = Mouse(EventType.MousePress, 10, 21);
        Event repaint1 = Mouse(EventType.RepaintPass, 0, 0), repaint2 = Mouse(EventType.RepaintPass, 0, 0);
        Event key = Event.FromKeyString("a"), sameKey = Event.FromKeyString("a"), mouseAtKey = Mouse(EventType.MousePress, 0, 0);
        Event shifted = Mouse(EventType.MousePress, 10, 20);
        shifted.SetShift(true);
        return a.EqualsEvent(b) + " " + a.Equals(moved) + " " + repaint1.Equals(repaint2) + " " +
               repaint1.Equals(repaint1) + " " + key.Equals(sameKey) + " " + key.Equals(mouseAtKey) + " " +
               a.Equals(shifted) + " " + a.Equals(null) + " " + a.Equals("text") + " " +
               (a.GetHashCode() == b.GetHashCode());
    }

    public static string Hashes()
    {
        Event key = Event.FromKeyString("a");
        Event controlKey = Event.FromKeyString("^a");
        Event repaint = Mouse(EventType.RepaintPass, 5, 5);
        Event mouse = Mouse(EventType.MousePress, 1, 2);
        return key.HashCode() + " " + controlKey.HashCode() + " " + repaint.HashCode() + " " +
               (mouse.HashCode() == new Vector2(1, 2).HashCode() * 37);
    }

    public static string Texts()
    {
        Event command = new Event();
        command.type = EventType.ExecuteCommand;
        command.commandName = "Copy";
        Event layout = new Event();
        layout.type = EventType.LayoutPass;
        return Event.FromKeyString("^a").ToText() + "|" + Event.FromKeyString("a").ToText() + "|" +
               Mouse(EventType.MousePress, 1, 2).ToString() + "|" + command.ToText() + "|" + layout.ToText();
    }

    public static string Ray()
    {
        Event e = new Event();
        e.SetMouseRay(new Ray(new Vector3(5, 5, 5), new Vector3(1, 0, 0)));
        Ray r = e.GetMouseRay();
        return r.GetOrigin() + " " + r.GetDirection();
    }

    // A wrapper of the engine's record, dropped and collected.
    public static void WrapAndDrop(IntPtr record)
    {
        WrapOnly(record);
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
    }

    static void WrapOnly(IntPtr record)
    {
        Event e = (Event)Activator.CreateInstance(typeof(Event), kAny, null, new object[] { record }, null);
        e.button = 5;
    }

    // Events made and dropped by scripts free their records.
    public static void MakeAndDrop(int count)
    {
        for (int i = 0; i < count; ++i)
            new Event().commandName = "dropped";
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }

    // Points through a clip at (10, 20) scrolled by (5, 6): unclipped, then clipped back.
    public static string ClipRoundTrip()
    {
        GUIClip.PushClip(new Rect(10, 20, 200, 100), new Vector2(5, 6), Vector2.AllZeros, false);
        Vector2 point = new Vector2(3, 4);
        Vector2 screen = GUIClip.UnclipPoint(point);
        Vector2 back = GUIClip.ClipPoint(screen);
        Rect rect = GUIClip.UnclipRect(new Rect(1, 1, 8, 9));
        GUIClip.Pop();
        Vector2 outside = GUIClip.UnclipPoint(point);
        return screen + " " + back + " " + rect + " " + outside;
    }

    public static string Matrices()
    {
        Matrix4x4 scale = Matrix4x4.MakeIdentity();
        scale.m00 = 2;
        scale.m11 = 3;
        GUIClip.ApplyMatrix(scale);
        Matrix4x4 read = GUIClip.GetMatrix();
        Matrix4x4 flat = Matrix4x4.MakeIdentity();
        flat.m22 = 0;
        flat.m00 = 0;
        GUIClip.ApplyMatrix(flat);
        Matrix4x4 kept = GUIClip.GetMatrix();
        GUIClip.ApplyMatrix(Matrix4x4.MakeIdentity());
        return read.m00 + " " + read.m11 + " " + read.m22 + " " + kept.m00;
    }
}

// The native window tests' window function: each run comes back to the test
// through the internal call the test registers. The tests put this class's
// window call in place of the managed GUI's, which would bracket each run in
// a managed layout pass these tests do not make.
public static class GUIWindowProbe
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    static extern void Ran(int id);

    static void Function(int id) { Ran(id); }

    public static GUI.WindowCallback Callback() { return Function; }

    public static GUIStyle Style() { return new GUIStyle(); }

    static void CallWindowDelegate(GUI.WindowCallback func, int id, GUISkin skin, int forceRect, float width,
                                   float height, GUIStyle style)
    {
        func(id);
    }
}
