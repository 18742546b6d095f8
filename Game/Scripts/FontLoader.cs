using RarodEngine;

// Owns the Latin and Cyrillic fonts and the two families of GUI skins (menu
// and game, one per device class), and puts the current font on a skin's
// custom styles.
public class FontLoader : MonoBehaviour
{
    public Font latinFont;
    public Font cyrillicFont;
    public Font currentFont;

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

    public static void LoadFontSet(int set)
    {
        if (set == 0)
        {
            instance.currentFont = instance.latinFont;
            ApplyFont(instance.currentFont);
        }
        else if (set == 1)
        {
            instance.currentFont = instance.cyrillicFont;
            ApplyFont(instance.currentFont);
        }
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
