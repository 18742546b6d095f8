using RarodEngine;

// What the full-screen pages share: the device column of their size tables,
// the 20-pass screen change, pictures from the resources and the captions
// drawn over buttons.
public static class PageLayout
{
    // Non-retina 3.5-inch phones (and any device of no class), retina
    // 3.5-inch phones, 4-inch phones, non-retina tablets, retina tablets.
    public static int Column()
    {
        if (DeviceTable.tabletRetina)
            return 4;
        if (DeviceTable.tabletStandard)
            return 3;
        if (DeviceTable.phone4Inch)
            return 2;
        if (DeviceTable.phoneRetina35)
            return 1;
        return 0;
    }

    // The wide captioned buttons and the square back button, by column.
    public static readonly float[] WideWidth = { 233, 466, 466, 461, 922 };
    public static readonly float[] WideHeight = { 56, 111, 111, 107, 214 };
    public static readonly float[] BackSide = { 63, 132, 132, 132, 264 };

    // Whether the device is one of the five classes.
    public static bool NamedDevice()
    {
        return DeviceTable.phoneStandard || DeviceTable.phoneRetina35 || DeviceTable.phone4Inch ||
               DeviceTable.tabletStandard || DeviceTable.tabletRetina;
    }

    // The four columns of the tables that give 3.5-inch phones, retina or
    // not (and devices of no class), one column: then 4-inch phones,
    // non-retina tablets, retina tablets.
    public static int SharedPhoneColumn()
    {
        int column = Column();
        return column == 0 ? 0 : column - 1;
    }

    // The shared 3.5-inch column holds the retina phone's pixels; the
    // non-retina phone (and a device of no class) has half its screen's
    // width and height, and takes the column at half size so that it keeps
    // its place on the smaller screen.
    public const float NonRetinaPhoneScale = 0.5f;

    public static float SharedPhoneScale()
    {
        return Column() == 0 ? NonRetinaPhoneScale : 1f;
    }

    public static float Pick(float[] byColumn)
    {
        return byColumn[Column()];
    }

    public static int HalfWidth() { return Screen.width / 2; }
    public static int HalfHeight() { return Screen.height / 2; }

    // The square back button in the lower-left corner.
    public static Rect BackButtonRect(float side)
    {
        return new Rect(0.1f * side, Screen.height - 1.1f * side, side, side);
    }

    // One GUI pass of a screen change; true on the pass that ends it.
    public static bool AdvanceSwitch(ref bool switching, ref float switchCount, float switchDelay)
    {
        if (!switching)
            return false;
        switchCount += 1f;
        if (switchCount < switchDelay)
            return false;
        switchCount = 0f;
        switching = false;
        return true;
    }

    // Null when the resource is missing or not a picture.
    public static Texture LoadTexture(string path)
    {
        return Resources.LoadByPath(path) as Texture;
    }

    // Pictures that did not load are skipped.
    public static void DrawIfLoaded(Rect rect, Texture picture)
    {
        if (!Object.SameObject(picture, null))
            GUI.DrawTextureInRect(rect, picture);
    }

    public static Rect FullScreen()
    {
        return new Rect(0f, 0f, Screen.width, Screen.height);
    }

    public static GUILayoutSizeOption[] FixedSize(float width, float height)
    {
        return new GUILayoutSizeOption[] { GUILayoutControls.FixedWidth(width), GUILayoutControls.FixedHeight(height) };
    }

    // A caption over a button in the button's style: white text in a black
    // outline.
    public static void Caption(Rect rect, string text, GUIStyle style)
    {
        StyledLabelDrawer.DrawOutlinedLabel(rect, text, style, new Color(0f, 0f, 0f, 1f), new Color(1f, 1f, 1f, 1f));
    }
}
