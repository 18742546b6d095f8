using RarodEngine;

// Owns the Latin and Cyrillic fonts, the fonts of the three CJK scripts and
// the two families of GUI skins (menu and game, one per device class), and
// puts the current font on a skin's custom styles.
public class FontLoader : MonoBehaviour
{
    public const int LatinSet = 0, CyrillicSet = 1, ChineseSet = 2, JapaneseSet = 3, KoreanSet = 4;

    public Font latinFont;
    public Font cyrillicFont;
    public Font currentFont;
    // The Latin font that names its script's face of the CJK collection
    // after its own: Chinese and Korean characters are not drawn in the
    // Japanese shapes.
    public Font chineseFont;
    public Font japaneseFont;
    public Font koreanFont;

    public static FontLoader instance;
    public static GUISkin skin;

    // One skin per device class, in the order phoneStandard, phoneRetina35,
    // phone4Inch, tabletStandard, tabletRetina.
    public static readonly string[] MenuSkinPaths = {
        "Skins/MenuPhone", "Skins/MenuPhoneRetina", "Skins/MenuPhone4Inch", "Skins/MenuTablet", "Skins/MenuTabletRetina" };
    public static readonly string[] GameSkinPaths = {
        "Skins/GamePhone", "Skins/GamePhoneRetina", "Skins/GamePhone4Inch", "Skins/GameTablet", "Skins/GameTabletRetina" };

    void Awake()
    {
        instance = this;
        currentFont = latinFont;
    }

    // The font set of a language index: Russian Cyrillic, Chinese, Japanese
    // and Korean their own, the others Latin.
    public static int FontSetFor(int language)
    {
        switch (language)
        {
        case 1: return CyrillicSet;
        case 2: return ChineseSet;
        case 7: return JapaneseSet;
        case 8: return KoreanSet;
        default: return LatinSet;
        }
    }

    public static void LoadFontSet(int set)
    {
        Font[] fonts = { instance.latinFont, instance.cyrillicFont, instance.chineseFont, instance.japaneseFont,
                         instance.koreanFont };
        if (set < 0 || set >= fonts.Length)
            return;
        // A scene without a script's font draws it in the Latin one.
        instance.currentFont = fonts[set] ? fonts[set] : instance.latinFont;
        ApplyFont(instance.currentFont);
    }

    // The skin's built-in styles keep their own font.
    public static void ApplyFont(Font font)
    {
        if (!skin)
            return;
        foreach (GUIStyle style in skin.customStyles)
            style.SetFont(font);
    }

    public static GUISkin GetMenuSkin()
    {
        return LoadSkin(MenuSkinPaths);
    }

    public static GUISkin GetGameSkin()
    {
        return LoadSkin(GameSkinPaths);
    }

    static GUISkin LoadSkin(string[] paths)
    {
        skin = null;
        bool[] classes = { DeviceTable.phoneStandard, DeviceTable.phoneRetina35, DeviceTable.phone4Inch,
                           DeviceTable.tabletStandard, DeviceTable.tabletRetina };
        for (int i = 0; i < classes.Length; ++i)
            if (classes[i])
                skin = Resources.LoadByPath(paths[i]) as GUISkin;
        ApplyFont(instance.currentFont);
        return skin;
    }

    public static void UnloadUnused()
    {
        Resources.UnloadUnusedAssets();
    }
}
