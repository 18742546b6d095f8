using System.Collections.Generic;
using RarodEngine;

// The game's language: one of eleven, stored, with the texts of its text
// asset (key line, text line, one skipped line per entry) and the native
// side told the language's code.
public class LanguageSelector : MonoBehaviour
{
    const string LanguageKey = "Language";
    public const int LanguageCount = 11;

    // By index: English, Russian, Chinese, Dutch, French, German, Italian,
    // Japanese, Korean, Portuguese, Spanish.
    static readonly string[] Codes = { "en", "ru", "chinese", "nl", "fr", "de", "it", "ja", "ko", "br", "es" };
    // The codes that end the names of the pictures with words, one picture
    // per language ("<path>_<code>").
    static readonly string[] PictureCodes = { "en", "ru", "zh", "nl", "fr", "de", "it", "ja", "ko", "pt", "es" };

    Dictionary<string, string> texts = new Dictionary<string, string>();
    public TextAsset english;
    public TextAsset russian;
    public TextAsset chinese;
    public TextAsset dutch;
    public TextAsset french;
    public TextAsset german;
    public TextAsset italian;
    public TextAsset japanese;
    public TextAsset korean;
    public TextAsset portuguese;
    public TextAsset spanish;

    public static int language;
    static LanguageSelector instance;

    void Awake()
    {
        instance = this;
    }

    void Start()
    {
        DetectLanguage();
    }

    public static int GetLanguage() { return language; }

    public static string LanguageCode(int index) { return Codes[index]; }

    // The resource path of a picture with words in the current language.
    public static string LocalizedPath(string path)
    {
        return path + "_" + PictureCodes[language];
    }

    // The engine's system-language codes of the eleven languages; any other
    // language gives English.
    public static int FromSystemLanguage(int systemLanguage)
    {
        switch (systemLanguage)
        {
        case 30: return 1;
        case 6: return 2;
        case 9: return 3;
        case 14: return 4;
        case 15: return 5;
        case 21: return 6;
        case 22: return 7;
        case 23: return 8;
        case 28: return 9;
        case 34: return 10;
        default: return 0;
        }
    }

    // A stored index that names none of the eleven (a preferences file from
    // elsewhere) counts as no stored choice.
    public static int StartLanguage(bool hasStored, int stored, int systemLanguage)
    {
        return hasStored && stored >= 0 && stored < LanguageCount ? stored : FromSystemLanguage(systemLanguage);
    }

    public void DetectLanguage()
    {
        bool hasStored = PlayerPrefs.HasKey(LanguageKey);
        SetLanguage(StartLanguage(hasStored, hasStored ? PlayerPrefs.GetInt(LanguageKey, 0) : 0, Application.systemLanguage));
    }

    public void SetLanguage(int n)
    {
        if (n < 0 || n >= LanguageCount)
        {
            Debug.WriteError("There is no language " + n);
            return;
        }
        if (FontLoader.instance && FontLoader.FontSetFor(n) != FontLoader.FontSetFor(language))
            FontLoader.LoadFontSet(FontLoader.FontSetFor(n));
        language = n;
        PlayerPrefs.SetInt(LanguageKey, n);
        ReloadTexts();
        ShowPictures();
    }

    // Every picture set of the scene, shown or waiting inactive, shows the
    // language's picture.
    void ShowPictures()
    {
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(LocalizedTexture)))
            ((LocalizedTexture)o).ShowTexture(language);
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(LocalizedTextureVariant)))
            ((LocalizedTextureVariant)o).ShowTexture(language);
    }

    TextAsset Asset(int n)
    {
        TextAsset[] assets = { english, russian, chinese, dutch, french, german, italian, japanese, korean, portuguese, spanish };
        return assets[n];
    }

    void ReloadTexts()
    {
        texts = new Dictionary<string, string>();
        TextAsset asset = Asset(language);
        if (asset)
            ParseTexts(asset.text, texts);
        else
            Debug.WriteWarning("The texts of language " + language + " are missing");
        NativeLibs.CallChangeLanguage(Codes[language]);
    }

    // Groups of three lines: key, text, a skipped line; reading stops at the
    // first group without both a key and a text.
    public static void ParseTexts(string text, Dictionary<string, string> into)
    {
        if (text == null)
            return;
        string[] lines = text.Replace("\r\n", "\n").Split('\n');
        for (int i = 0; i + 1 < lines.Length; i += 3)
            into[lines[i]] = lines[i + 1];
    }

    public string TextOf(string key)
    {
        string value;
        return key != null && texts.TryGetValue(key, out value) ? value : null;
    }

    // The text of the key in the current language; null when absent.
    public static string GetText(string key)
    {
        return instance ? instance.TextOf(key) : null;
    }
}
