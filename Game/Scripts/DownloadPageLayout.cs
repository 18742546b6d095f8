using RarodEngine;

// What the get-the-marker pages share: their layout tables' rows (four
// columns, PageLayout.SharedPhoneColumn) in the tables' notation, the device
// folders of their pictures, the drawing conventions and the button actions.
public static class DownloadPageLayout
{
    // The device folders of ResourceTextureHolder, in the order the pictures
    // are authored.
    public static readonly string[] Prefixes = {
        ResourceTextureHolder.PrefixPhone, ResourceTextureHolder.PrefixOldRetinaPhone,
        ResourceTextureHolder.PrefixTablet, ResourceTextureHolder.PrefixTabletRetina,
    };

    // A table row of four columns: x, y, width, height each.
    public static Rect Pick(float[,] table)
    {
        int c = PageLayout.SharedPhoneColumn();
        float s = PageLayout.SharedPhoneScale();
        return new Rect(s * table[c, 0], s * table[c, 1], s * table[c, 2], s * table[c, 3]);
    }

    // A row whose x and y give the rectangle's centre.
    public static Rect PickCentred(float[,] table)
    {
        Rect r = Pick(table);
        return new Rect(r.x - r.width / 2f, r.y - r.height / 2f, r.width, r.height);
    }

    // x centred: the integer half of the screen width less half the width.
    public static float CentredX(float width)
    {
        return Screen.width / 2 - width / 2f;
    }

    // x mid: half the screen width less half the width.
    public static float MidX(float width)
    {
        return 0.5f * Screen.width - width / 2f;
    }

    // A row of width, height and either the top or the centre's y.
    public static Rect CentredAt(float[,] table, bool centreY)
    {
        int c = PageLayout.SharedPhoneColumn();
        float s = PageLayout.SharedPhoneScale();
        float w = s * table[c, 0], h = s * table[c, 1], y = s * table[c, 2];
        return new Rect(CentredX(w), centreY ? y - h / 2f : y, w, h);
    }

    public static Rect MidAt(float[,] table)
    {
        int c = PageLayout.SharedPhoneColumn();
        float s = PageLayout.SharedPhoneScale();
        float w = s * table[c, 0], h = s * table[c, 1];
        return new Rect(MidX(w), s * table[c, 2], w, h);
    }

    // The play button of the play and print pages: a square in the bottom
    // right corner.
    public static Rect PlayButtonRect()
    {
        float side = DeviceTable.tabletRetina ? 264f : 132f * PageLayout.SharedPhoneScale();
        return new Rect(Screen.width - side, Screen.height - side, side, side);
    }

    // Every device folder joined with every name, for the data tool.
    public static string[] DevicePaths(string[] names)
    {
        string[] paths = new string[Prefixes.Length * names.Length];
        int i = 0;
        foreach (string prefix in Prefixes)
            foreach (string name in names)
                paths[i++] = prefix + name;
        return paths;
    }

    // One picture of the device's folder.
    public static Texture LoadPicture(string name)
    {
        return ResourceTextureHolder.LoadTexture(ResourceTextureHolder.DevicePathPrefix() + name);
    }

    // A picture with words: the one of the player's language.
    public static Texture LoadWordedPicture(string name)
    {
        return ResourceTextureHolder.LoadTexture(LanguageSelector.LocalizedPath(ResourceTextureHolder.DevicePathPrefix() + name));
    }

    public static void Text(Rect rect, string key, GUIStyle style)
    {
        TextFit.DrawLabel(rect, LanguageSelector.GetText(key), style);
    }

    // A button action goes ahead unless the set is closing: the click plays.
    public static bool BeginAction(SoundManager sound)
    {
        if (DownloadPagesRoot.IsCloseRequested())
            return false;
        sound.PlayButtonSound();
        return true;
    }

    // On a page with a `used` flag, once a button has acted the page's
    // others do nothing either.
    public static bool BeginAction(ref bool used, SoundManager sound)
    {
        if (DownloadPagesRoot.IsCloseRequested() || used)
            return false;
        used = true;
        sound.PlayButtonSound();
        return true;
    }

    // The play button of the play and print pages: the event with the
    // page's id, then the set closes and play starts.
    public static void Play(SoundManager sound, DownloadPagesRoot root, int screenId)
    {
        if (!BeginAction(sound))
            return;
        AnalyticsManager.CallAnalyticsDownloadScreen_PlayPressed(screenId);
        root.CloseAndPlay();
    }

    // The pages that enlarge the page text give it back its size when they go.
    public static void RestorePageTextSize()
    {
        if (DownloadGetPage.pageTextStyle != null)
            DownloadGetPage.pageTextStyle.fontSize = LayoutMetrics.PageTextFontSize();
    }
}
