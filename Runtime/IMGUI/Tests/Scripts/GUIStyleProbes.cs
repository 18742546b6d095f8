using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using RarodEngine;

// Static entry points the native tests call: each runs one script-side
// scenario over styles, skins and layout elements and answers what it saw.
public static class GUIStyleProbe
{
    public static Rect AddToRect(int l, int r, int t, int b, Rect rect) { return Offset(l, r, t, b).AddToRect(rect); }
    public static Rect RemoveFromRect(int l, int r, int t, int b, Rect rect) { return Offset(l, r, t, b).RemoveFromRect(rect); }

    static RectOffset Offset(int l, int r, int t, int b)
    {
        RectOffset o = new RectOffset();
        o.left = l;
        o.right = r;
        o.top = t;
        o.bottom = b;
        return o;
    }

    public static float FlashSpeed() { return new GUISettings().GetCursorFlashSpeed(); }

    static void Keep(object value) { }

    static void Cleanup(object wrapper)
    {
        wrapper.GetType().GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(wrapper, null);
    }

    // The calls that did not raise a NullReferenceException, by name.
    static string Unraised(Dictionary<string, Action> calls)
    {
        string missed = "";
        foreach (KeyValuePair<string, Action> call in calls)
        {
            try
            {
                call.Value();
                missed += call.Key + " ";
            }
            catch (NullReferenceException)
            {
            }
        }
        return missed;
    }

    // Every wrapped call on cleaned-up records; a second clean-up does nothing.
    public static string CleanedUpCalls(Texture2D texture, Font font)
    {
        RectOffset o = new RectOffset();
        Cleanup(o);
        Cleanup(o);
        Rect r = new Rect(0, 0, 10, 10);
        Dictionary<string, Action> calls = new Dictionary<string, Action>();
        calls["left"] = () => Keep(o.left);
        calls["set_left"] = () => { o.left = 1; };
        calls["right"] = () => Keep(o.right);
        calls["set_right"] = () => { o.right = 1; };
        calls["top"] = () => Keep(o.top);
        calls["set_top"] = () => { o.top = 1; };
        calls["bottom"] = () => Keep(o.bottom);
        calls["set_bottom"] = () => { o.bottom = 1; };
        calls["horizontal"] = () => Keep(o.horizontal);
        calls["vertical"] = () => Keep(o.vertical);
        calls["Add"] = () => o.AddToRect(r);
        calls["Remove"] = () => o.RemoveFromRect(r);

        GUIStyleState st = new GUIStyleState();
        Cleanup(st);
        calls["state.background"] = () => Keep(st.background);
        calls["state.set_background"] = () => { st.background = texture; };
        calls["state.textColor"] = () => Keep(st.textColor);
        calls["state.set_textColor"] = () => { st.textColor = new Color(1, 0, 0, 1); };

        GUIStyle s = new GUIStyle();
        Cleanup(s);
        GUIContent c0 = new GUIContent("a");
        calls["style.name"] = () => Keep(s.name);
        calls["style.set_name"] = () => { s.name = "x"; };
        calls["style.normal"] = () => Keep(s.normal);
        calls["style.margin"] = () => Keep(s.margin);
        calls["style.imagePosition"] = () => Keep(s.imagePosition);
        calls["style.wordWrap"] = () => Keep(s.wordWrap);
        calls["style.contentOffset"] = () => Keep(s.contentOffset);
        calls["style.set_contentOffset"] = () => { s.contentOffset = new Vector2(1, 1); };
        calls["style.fixedWidth"] = () => Keep(s.fixedWidth);
        calls["style.fixedHeight"] = () => Keep(s.fixedHeight);
        calls["style.stretchWidth"] = () => Keep(s.stretchWidth);
        calls["style.set_stretchWidth"] = () => { s.stretchWidth = true; };
        calls["style.stretchHeight"] = () => Keep(s.stretchHeight);
        calls["style.set_stretchHeight"] = () => { s.stretchHeight = true; };
        calls["style.lineHeight"] = () => Keep(s.GetLineHeight());
        calls["style.font"] = () => Keep(s.font);
        calls["style.set_font"] = () => { s.font = font; };
        calls["style.fontSize"] = () => Keep(s.fontSize);
        calls["style.set_fontSize"] = () => { s.fontSize = 3; };
        calls["style.Draw"] = () => s.DrawContent(r, c0, false, false, false, false);
        calls["style.Draw2"] = () => s.DrawForControl(r, c0, 1);
        calls["style.CalcSize"] = () => s.CalcSize(c0);
        calls["style.CalcHeight"] = () => s.CalcHeight(c0, 10);
        calls["style.CalcMinMaxWidth"] = () => { float a, b; s.CalcMinMaxWidth(c0, out a, out b); };
        calls["style.CursorPixel"] = () => s.GetCursorPixelPosition(r, c0, 0);
        calls["style.CursorIndex"] = () => s.GetCursorStringIndex(r, c0, new Vector2(0, 0));
        calls["style.copy"] = () => new GUIStyle(s);
        calls["style.copyOfNull"] = () => new GUIStyle((GUIStyle)null);
        return Unraised(calls);
    }

    public static GUIStyle NewStyle() { return new GUIStyle(); }
    public static GUISkin NewSkin() { return new GUISkin(); }
    public static GUIStyleState Normal(GUIStyle style) { return style.normal; }
    public static bool SameNormal(GUIStyle style) { return ReferenceEquals(style.normal, style.normal); }
    public static void SetNormalTextColor(GUIStyle style, Color color) { style.normal.textColor = color; }

    // A copy starts with its own wrappers; its background leaves the source's.
    public static string CopyIsIndependent(Texture2D texture)
    {
        GUIStyle source = new GUIStyle();
        source.name = "source";
        GUIStyleState sourceNormal = source.normal;
        GUIStyle copy = new GUIStyle(source);
        copy.normal.background = texture;
        return (ReferenceEquals(copy.normal, sourceNormal) ? "shared " : "own ") + copy.name + " " +
               (source.normal.background == null ? "source untouched" : "source changed") + " " +
               (copy.normal.background == texture ? "copy set" : "copy unset");
    }

    public static string SkinLookups()
    {
        GUISkin skin = new GUISkin();
        GUIStyle fancy = new GUIStyle();
        fancy.name = "Fancy";
        GUIStyle empty = new GUIStyle();
        empty.name = "";
        skin.customStyles = new GUIStyle[] { null, fancy, empty };
        List<string> seen = new List<string>();
        GUIStyle button = skin.GetStyleByName("BUTTON");
        seen.Add(ReferenceEquals(button, skin.button) ? "slot" : "other");
        seen.Add(button.name);
        seen.Add(ReferenceEquals(skin.LookUpStyle("fancy"), fancy) && ReferenceEquals(skin.LookUpStyle("FANCY"), fancy) ? "custom" : "no custom");
        seen.Add(ReferenceEquals(skin.LookUpStyle(""), empty) ? "empty name" : "no empty name");
        // A later rename leaves the table as it was built.
        fancy.name = "Plain";
        seen.Add(skin.LookUpStyle("plain") == null && ReferenceEquals(skin.LookUpStyle("fancy"), fancy) ? "kept" : "moved");
        skin.customStyles = skin.customStyles;
        seen.Add(ReferenceEquals(skin.LookUpStyle("plain"), fancy) ? "rebuilt" : "not rebuilt");
        return string.Join(",", seen.ToArray());
    }

    public static string MissingStyle()
    {
        GUISkin skin = new GUISkin();
        // As a pass has it: a master event to go back to.
        typeof(Event).GetMethod("Internal_MakeMasterEventCurrent", BindingFlags.NonPublic | BindingFlags.Static)
            .Invoke(null, null);
        Event layout = new Event();
        layout.type = EventType.LayoutPass;
        Event.SetCurrent(layout);
        GUIStyle found = skin.GetStyleByName("nothing here");
        Event.SetCurrent(null);
        Color c = found.normal.textColor;
        return (found.stretchHeight ? "stretches " : "fixed ") + c.r + "," + c.g + "," + c.b + "," + c.a;
    }

    // In a repaint pass under a tint of `alpha`: the texture drawn with the
    // blend material or the blit one, then a region of no texture.
    public static void DrawTinted(Texture texture, float alpha, bool blend)
    {
        typeof(Event).GetMethod("Internal_MakeMasterEventCurrent", BindingFlags.NonPublic | BindingFlags.Static)
            .Invoke(null, null);
        Event repaint = new Event();
        repaint.type = EventType.RepaintPass;
        Event.SetCurrent(repaint);
        Color before = GUI.GetColor();
        GUI.SetColor(new Color(1f, 1f, 1f, alpha));
        GUI.DrawTextureAspect(new Rect(0f, 0f, 64f, 64f), texture, ScaleMode.Stretch, blend, 1f);
        GUI.DrawTextureRegionBlend(new Rect(0f, 0f, 64f, 64f), null, new Rect(0f, 0f, 1f, 1f), blend);
        GUI.SetColor(before);
        Event.SetCurrent(null);
    }

    // A skin with all slots empty gets twenty distinct styles on first use.
    public static int DistinctDefaults()
    {
        GUISkin skin = new GUISkin();
        List<GUIStyle> styles = new List<GUIStyle>();
        IEnumerator e = skin.GetStyleEnumerator();
        while (e.MoveNext())
        {
            GUIStyle style = (GUIStyle)e.Current;
            if (!styles.Contains(style))
                styles.Add(style);
        }
        return skin.box != null ? styles.Count : -1;
    }

    // Layout elements.
    static GUILayoutSizeOption[] Options(params GUILayoutSizeOption[] options) { return options; }

    static GUILayoutElement Fixed(float width)
    {
        return new GUILayoutElement(0, 0, 0, 0, GUIStyle.none, Options(GUILayoutControls.FixedWidth(width)));
    }

    static GUILayoutContainer Row()
    {
        GUILayoutContainer row = new GUILayoutContainer();
        row.vertical = false;
        return row;
    }

    static string Placed(GUILayoutElement e) { return e.placedRect.GetX() + "+" + e.placedRect.GetWidth(); }
    static string PlacedY(GUILayoutElement e) { return e.placedRect.GetY() + "+" + e.placedRect.GetHeight(); }

    static GUIStyle Margins(int left, int right)
    {
        GUIStyle s = new GUIStyle();
        s.margin.left = left;
        s.margin.right = right;
        return s;
    }

    public static string Layout()
    {
        List<string> seen = new List<string>();

        GUILayoutContainer gapRow = Row();
        gapRow.gap = 4;
        gapRow.AddItem(Fixed(50));
        gapRow.AddItem(Fixed(70));
        gapRow.MeasureWidth();
        seen.Add("gap " + gapRow.widthMin + "/" + gapRow.widthMax);

        GUILayoutContainer stretchRow = Row();
        GUILayoutElement stretching = new GUILayoutElement(20, 20, 0, 0, GUIStyle.none);
        stretchRow.AddItem(Fixed(100));
        stretchRow.AddItem(stretching);
        stretchRow.MeasureWidth();
        stretchRow.PlaceHorizontally(0, 300);
        seen.Add("stretch " + Placed(stretching));

        GUILayoutContainer spaceRow = Row();
        GUILayoutElement control = new GUILayoutElement(20, 20, 0, 0, GUIStyle.none);
        GUILayoutElement space = new GUILayoutElement(0, 0, 0, 0, GUILayoutUtility.GetSpaceStyle(),
                                                      Options(new GUILayoutSizeOption(GUILayoutSizeOption.Kind.WidthStretch, 10000)));
        spaceRow.AddItem(control);
        spaceRow.AddItem(space);
        spaceRow.MeasureWidth();
        spaceRow.PlaceHorizontally(0, 300);
        seen.Add("space " + Placed(control) + " " + Placed(space));

        GUILayoutContainer marginRow = Row();
        GUILayoutElement a = new GUILayoutElement(0, 0, 0, 0, Margins(3, 6), Options(GUILayoutControls.FixedWidth(50)));
        GUILayoutElement b = new GUILayoutElement(0, 0, 0, 0, Margins(10, 2), Options(GUILayoutControls.FixedWidth(50)));
        marginRow.AddItem(a);
        marginRow.AddItem(b);
        marginRow.MeasureWidth();
        marginRow.PlaceHorizontally(0, 110);
        seen.Add("margins " + marginRow.widthMin + " " + Placed(a) + " " + Placed(b) + " own " +
                 marginRow.ownMargin.left + "/" + marginRow.ownMargin.right);

        GUILayoutContainer column = new GUILayoutContainer();
        column.AddItem(new GUILayoutElement(10, 10, 0, 0, Margins(4, 1)));
        column.AddItem(new GUILayoutElement(10, 10, 0, 0, Margins(8, 5)));
        column.MeasureWidth();
        seen.Add("column " + column.ownMargin.left + "/" + column.ownMargin.right);

        GUILayoutElement atLeast = new GUILayoutElement(0, 0, 0, 0, GUIStyle.none,
                                                        Options(new GUILayoutSizeOption(GUILayoutSizeOption.Kind.WidthAtLeast, 50f)));
        seen.Add("atleast " + atLeast.widthMin + "/" + atLeast.widthMax);

        GUILayoutContainer rounding = Row();
        GUILayoutElement[] thirds = new GUILayoutElement[3];
        for (int i = 0; i < 3; ++i)
        {
            thirds[i] = new GUILayoutElement(0, 0, 0, 0, GUIStyle.none);
            thirds[i].heightStretch = 1;
            rounding.AddItem(thirds[i]);
        }
        rounding.MeasureWidth();
        rounding.PlaceHorizontally(0, 101);
        rounding.MeasureHeight();
        rounding.PlaceVertically(0.5f, 10.25f);
        seen.Add("round " + Placed(thirds[0]) + " " + Placed(thirds[1]) + " " + Placed(thirds[2]) + " " + PlacedY(thirds[1]));

        GUIStyle padded = new GUIStyle();
        padded.padding.left = 3;
        padded.padding.right = 5;
        padded.padding.top = 2;
        padded.padding.bottom = 7;
        GUILayoutContainer empty = new GUILayoutContainer();
        empty.style = padded;
        empty.MeasureWidth();
        empty.MeasureHeight();
        seen.Add("empty " + empty.widthMin + "/" + empty.widthMax + " " + empty.heightMin + "/" + empty.heightMax);
        return string.Join(", ", seen.ToArray());
    }

    public static string Scroll()
    {
        GUILayoutScrollContainer scroll = new GUILayoutScrollContainer();
        scroll.horizontalBarStyle = new GUIStyle();
        scroll.verticalBarStyle = new GUIStyle();
        scroll.AddItem(new GUILayoutElement(0, 0, 0, 0, GUIStyle.none,
                                            Options(GUILayoutControls.FixedWidth(500), GUILayoutControls.FixedHeight(800))));
        scroll.MeasureWidth();
        float widthMin = scroll.widthMin;
        scroll.PlaceHorizontally(0, 300);
        scroll.MeasureHeight();
        scroll.PlaceVertically(0, 400);
        return (scroll.showsHorizontalBar ? "bar " : "no bar ") + scroll.clientWidth + "x" + scroll.clientHeight +
               " min " + widthMin + " placed " + scroll.placedRect.GetWidth() + "x" + scroll.placedRect.GetHeight();
    }

    // The wrapped text's placed height against the style's own measure at its placed width.
    public static string Wrapped(GUIStyle style, string text, float width)
    {
        GUILayoutContainer column = new GUILayoutContainer();
        GUILayoutWrappedText wrapped = new GUILayoutWrappedText(style, new GUIContent(text), null);
        column.AddItem(wrapped);
        column.MeasureWidth();
        column.PlaceHorizontally(0, width);
        column.MeasureHeight();
        column.PlaceVertically(0, 1000);
        return wrapped.placedRect.GetWidth() + " " + wrapped.heightMin + " " +
               style.CalcHeight(new GUIContent(text), wrapped.placedRect.GetWidth());
    }

    public static string Failures()
    {
        string seen = "";
        GUILayoutContainer row = Row();
        row.AddItem(Fixed(10));
        row.GetNextItem();
        try
        {
            row.GetNextItem();
            seen += "no error";
        }
        catch (ArgumentException e)
        {
            seen += e.Message.Contains("1") ? "argument" : "argument without counts";
        }
        try
        {
            new GUILayoutElement(0, 0, 0, 0, GUIStyle.none, Options(new GUILayoutSizeOption(GUILayoutSizeOption.Kind.WidthFixed, 5)));
            seen += " no cast error";
        }
        catch (InvalidCastException)
        {
            seen += " cast";
        }
        try
        {
            new GUILayoutElement(0, 0, 0, 0, GUIStyle.none, Options(new GUILayoutSizeOption(GUILayoutSizeOption.Kind.WidthStretch, 1f)));
            seen += " no cast error";
        }
        catch (InvalidCastException)
        {
            seen += " cast";
        }
        try
        {
            new GUILayoutElement(0, 0, 0, 0, null, null);
            seen += " no null error";
        }
        catch (NullReferenceException)
        {
            seen += " null";
        }
        return seen;
    }
}
