using System;
using System.Globalization;
using RarodEngine;

// The managed GUI in a running player: the built-in skin, a button, a repeat
// button, a toggle and a tinted texture drawn by OnGUI each frame, each
// reaction printed with the frame it came in.
public class GuiControlsProbe : MonoBehaviour
{
    public static readonly Rect ButtonRect = new Rect(20, 20, 120, 60);
    public static readonly Rect RepeatRect = new Rect(20, 100, 120, 60);
    public static readonly Rect ToggleRect = new Rect(20, 180, 120, 40);
    public static readonly Rect TextureRect = new Rect(200, 20, 50, 50);
    public static readonly Rect AspectRect = new Rect(200, 100, 100, 100);
    public static readonly Rect NoModeRect = new Rect(200, 220, 50, 50);

    int m_Frame;
    bool m_On;
    Texture2D m_White;

    void Start()
    {
        GUISkin skin = GUIUtility.LoadSkinForMode(0);
        string line = "GuiControlsProbe: skin ";
        if (skin == null)
        {
            line += "null";
        }
        else
        {
            int styles = 0;
            System.Collections.IEnumerator all = skin.GetStyleEnumerator();
            while (all.MoveNext())
                styles++;
            line += skin.name + " font " + (skin.font != null ? skin.font.name : "null") + " styles " + styles +
                    " button " + Background(skin.button.normal) + "/" + Background(skin.button.hover) + "/" +
                    Background(skin.button.active);
        }
        line += " slots " + Slot(1) + " " + Slot(2) + " " + Slot(-1) + " " + Slot(3);
        Console.WriteLine(line);

        m_White = new Texture2D(2, 2);
        Color[] white = new Color[4];
        for (int i = 0; i < 4; i++)
            white[i] = new Color(1f, 1f, 1f, 1f);
        m_White.SetPixels(white);
        m_White.Apply();
    }

    static string Slot(int mode) { return GUIUtility.LoadSkinForMode(mode) == null ? "null" : "skin"; }
    static string Background(GUIStyleState state) { return state.background != null ? state.background.name : "none"; }

    void Update() { m_Frame++; }

    void OnGUI()
    {
        EventType type = Event.GetCurrent().type;
        if (m_Frame == 1 && type == EventType.RepaintPass)
        {
            // Null installs the built-in skin.
            GUI.SetSkin(null);
            Console.WriteLine("GuiControlsProbe: set null gives " + GUI.GetSkin().name);
        }
        if (GUI.DrawButtonDefault(ButtonRect, "Tap"))
            Console.WriteLine("GuiControlsProbe: " + m_Frame + " clicked on " + type);
        bool held = GUI.DrawRepeatButtonDefault(RepeatRect, "Hold");
        if (held || type == EventType.MouseRelease)
            Console.WriteLine("GuiControlsProbe: " + m_Frame + " repeat " + held + " on " + type);
        bool on = GUI.DrawToggleDefault(ToggleRect, m_On, "On");
        if (on != m_On)
            Console.WriteLine("GuiControlsProbe: " + m_Frame + " toggled " + on + " on " + type);
        m_On = on;

        // The GUI colour tints the texture; the content colour does not.
        Color color = GUI.GetColor(), content = GUI.GetContentColor();
        GUI.SetColor(new Color(1f, 0f, 0f, 1f));
        GUI.SetContentColor(new Color(0f, 1f, 0f, 1f));
        GUI.DrawTextureInRect(TextureRect, m_White);
        // A square texture fitted as if it were twice as wide as high, and
        // a scale mode that does not exist.
        GUI.DrawTextureAspect(AspectRect, m_White, ScaleMode.Fit, true, 2f);
        GUI.DrawTextureAspect(NoModeRect, m_White, (ScaleMode)3, true, 0f);
        GUI.SetColor(color);
        GUI.SetContentColor(content);
    }
}

// Automatic layout in a running player: a column of a label and a flexible
// space on the whole screen, a fixed area with two fixed-size buttons between
// flexible spaces and a space, and the misuses the layout reports.
public class GuiLayoutProbe : MonoBehaviour
{
    int m_Frame;
    bool m_Extra;
    Vector2 m_Scroll;

    static string F(float v) { return v.ToString("0.##", CultureInfo.InvariantCulture); }
    static string R(Rect r) { return "(" + F(r.x) + ", " + F(r.y) + ", " + F(r.width) + ", " + F(r.height) + ")"; }

    void Update() { m_Frame++; }

    void OnGUI()
    {
        EventType type = Event.GetCurrent().type;
        GUIStyle plain = new GUIStyle();
        string line = "GuiLayoutProbe: " + m_Frame + " " + type;

        GUILayoutControls.BeginColumn(null);
        GUILayoutControls.LayoutLabel("Title", GUI.skin.label, null);
        line += " label " + R(GUILayoutUtility.GetLastRect());
        GUILayoutControls.AddFlexibleSpace();
        line += " flexible " + R(GUILayoutUtility.GetLastRect());
        GUILayoutControls.EndColumn();

        // A menu screen: an area, a column of two skin buttons between flexible
        // spaces, a space, a row and a scroll area of a fixed height.
        GUILayoutControls.BeginAreaAt(new Rect(20, 30, 200, 300));
        GUILayoutControls.BeginColumn(null);
        GUILayoutControls.AddFlexibleSpace();
        GUILayoutControls.LayoutButton("Play", GUI.skin.button, new GUILayoutSizeOption[] {
            GUILayoutControls.FixedWidth(120), GUILayoutControls.FixedHeight(40) });
        line += " play " + R(GUILayoutUtility.GetLastRect());
        GUILayoutControls.AddSpace(10);
        line += " space " + R(GUILayoutUtility.GetLastRect());
        GUILayoutControls.LayoutButton("Scores", GUI.skin.button, new GUILayoutSizeOption[] {
            GUILayoutControls.FixedWidth(120), GUILayoutControls.FixedHeight(40) });
        line += " scores " + R(GUILayoutUtility.GetLastRect());
        GUILayoutControls.BeginRow(null);
        GUILayoutControls.AddSpace(10);
        line += " rowspace " + R(GUILayoutUtility.GetLastRect());
        GUILayoutControls.EndRow();
        m_Scroll = GUILayoutControls.BeginScrollArea(m_Scroll, new GUILayoutSizeOption[] { GUILayoutControls.FixedHeight(60) });
        GUILayoutControls.LayoutButton("Inside", GUI.skin.button, new GUILayoutSizeOption[] {
            GUILayoutControls.FixedWidth(50), GUILayoutControls.FixedHeight(20) });
        line += " inside " + R(GUILayoutUtility.GetLastRect());
        GUILayoutControls.EndScrollArea();
        GUILayoutControls.AddFlexibleSpace();
        GUILayoutControls.EndColumn();
        GUILayoutControls.EndArea();
        line += " reserve " + R(GUILayoutUtility.ReserveRect(30, 20, plain));

        // Once, on a repaint: one reservation more than the layout event recorded.
        if (type == EventType.RepaintPass && !m_Extra)
        {
            m_Extra = true;
            try
            {
                GUILayoutUtility.ReserveRect(5, 5, plain);
                line += " extra none";
            }
            catch (ArgumentException)
            {
                line += " extra ArgumentException";
            }
        }
        if (type == EventType.LayoutPass || type == EventType.RepaintPass)
            Console.WriteLine(line);
    }
}

// A second behaviour with a layout of its own: its cache is its own.
public class GuiLayoutSecondProbe : MonoBehaviour
{
    void OnGUI()
    {
        EventType type = Event.GetCurrent().type;
        GUIStyle plain = new GUIStyle();
        GUILayoutControls.AddSpace(70);
        Rect r = GUILayoutUtility.ReserveRect(40, 15, plain);
        if (type == EventType.RepaintPass)
            Console.WriteLine("GuiLayoutSecondProbe: " + r.x.ToString(CultureInfo.InvariantCulture) + " " +
                              r.y.ToString(CultureInfo.InvariantCulture) + " " + r.width + " " + r.height);
    }
}

// The leave-GUI signal: one level inside another error ends the call
// quietly, two levels inside is an error of the behaviour.
public class GuiLeaveProbe : MonoBehaviour
{
    int m_Frame;

    void Update() { m_Frame++; }

    void OnGUI()
    {
        if (Event.GetCurrent().type != EventType.RepaintPass)
            return;
        if (m_Frame == 1)
            throw new InvalidOperationException("one level", new LeaveGUIException());
        if (m_Frame == 2)
            throw new InvalidOperationException("two levels",
                                                new InvalidOperationException("inner", new LeaveGUIException()));
        if (m_Frame == 3)
            GUIUtility.LeaveGUI();
    }
}

// Scroll areas of the built-in skin: no bars when the view fits, a horizontal
// bar for a view 10 wider, both when the content is also taller than what
// the bar leaves; the same control IDs on every event.
public class GuiScrollProbe : MonoBehaviour
{
    const System.Reflection.BindingFlags kAll = System.Reflection.BindingFlags.NonPublic |
                                                System.Reflection.BindingFlags.Static;

    static string F(float v) { return v.ToString("0.##", CultureInfo.InvariantCulture); }

    static string Area(Rect position, Vector2 scroll, Rect view)
    {
        GUISkin skin = GUI.GetSkin();
        Vector2 s = (Vector2)typeof(GUI).GetMethod("HandleBeginScrollArea", kAll).Invoke(null, new object[] {
            position, scroll, view, false, false, skin.horizontalScrollbar, skin.verticalScrollbar, skin.scrollView });
        object areas = typeof(GUI).GetField("s_ScrollAreas", kAll).GetValue(null);
        GUI.ScrollAreaState state = (GUI.ScrollAreaState)areas.GetType().GetMethod("Peek").Invoke(areas, null);
        Rect visible = state.visibleRect;
        typeof(GUI).GetMethod("EndScrollAreaWheel", kAll).Invoke(null, new object[] { true });
        return "(" + F(s.x) + ", " + F(s.y) + ") " + F(visible.width) + "x" + F(visible.height);
    }

    void OnGUI()
    {
        EventType type = Event.GetCurrent().type;
        int before = GUIUtility.GetControlID(0, FocusType.Native);
        string fits = Area(new Rect(10, 250, 100, 50), new Vector2(5, 5), new Rect(0, 0, 100, 40));
        string wide = Area(new Rect(10, 320, 100, 50), new Vector2(20, 0), new Rect(0, 0, 110, 30));
        string both = Area(new Rect(10, 390, 100, 50), new Vector2(0, 0), new Rect(0, 0, 110, 40));
        int taken = GUIUtility.GetControlID(0, FocusType.Native) - before - 1;
        if (type == EventType.LayoutPass || type == EventType.RepaintPass)
            Console.WriteLine("GuiScrollProbe: " + type + " ids " + taken + " fits " + fits + " wide " + wide +
                              " both " + both);
    }
}
