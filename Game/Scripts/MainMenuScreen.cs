using RarodEngine;

// The title screen of the play scene: two full-screen artwork pictures of
// the device's class (a background and an animated foreground) under the
// play, settings and download buttons. Each button leaves through the
// screen fade and opens its target 20 GUI passes later; the very first play
// opens the marker download pages instead of the game. The first time the
// menu is drawn it fades in from the screen fader's picture.
public class MainMenuScreen : MonoBehaviour
{
    // Background and foreground of: 3.5-inch phones and unnamed devices,
    // 4-inch phones, tablets.
    public static readonly string[] ArtworkPaths = {
        "textures/menu/back_phone", "textures/menu/front_phone",
        "textures/menu/back_phone4", "textures/menu/front_phone4",
        "textures/menu/back_tablet", "textures/menu/front_tablet",
    };

    // Button sizes and centres by class: non-retina phones, retina 3.5-inch
    // phones, 4-inch phones, non-retina tablets, retina tablets.
    static readonly float[] PlayWidth = { 131, 264, 264, 264, 528 };
    static readonly float[] PlayHeight = { 131, 263, 263, 263, 526 };
    static readonly float[] PlayCentreX = { 161, 323, 323, 382, 764 };
    static readonly float[] PlayCentreY = { 275, 550, 638, 555, 1110 };
    static readonly float[] SmallSide = { 76, 152, 152, 152, 304 };
    static readonly float[] SettingsCentreX = { 240, 480, 480, 539, 1078 };
    static readonly float[] DownloadCentreX = { 83, 167, 167, 227, 454 };
    // Below the play button's square, clear of it (the table's 372, 744, 832,
    // 750 and 1500 let the small squares overlap its lower corners).
    static readonly float[] SmallCentreY = { 381, 760, 848, 766, 1530 };

    public ScreenFadeService fader;
    public GameObject downloadObject;
    public GameObject settingsObject;
    public GameObject artTablet;
    public GameObject artPhone;
    public GameObject artTall;
    public GameObject artBack;
    public GameObject artFront;
    public MessageBroadcaster broadcaster;
    public SoundManager sound;
    public Rect playRect;
    public Rect settingsRect;
    public Rect downloadRect;
    public bool firstPassDone;
    public bool closing;
    public float closeDelay;
    public float closeCount;
    public bool playAfter;
    public bool settingsAfter;
    public bool downloadAfter;
    public bool leaving;
    public Color fadeColour;

    public static GUIStyle playStyle;
    public static GUIStyle settingsStyle;
    public static GUIStyle shareStyle;
    public static GUIStyle downloadStyle;

    // The buttons' pictures carry words: one picture per language at each
    // path (LanguageSelector.LocalizedPath), in the order of the styles above.
    public static readonly string[] ButtonPicturePaths = {
        "textures/menu/buttons/MenuPlay", "textures/menu/buttons/MenuSettings",
        "textures/menu/buttons/MenuShare", "textures/menu/buttons/MenuDownload",
    };
    // The styles and the language whose pictures they were last given.
    static GUIStyle picturedStyle;
    static int picturedLanguage = -1;

    public MainMenuScreen()
    {
        closeDelay = 20f;
    }

    static Rect Centred(float width, float height, float x, float y)
    {
        return new Rect(x - width / 2f, y - height / 2f, width, height);
    }

    public void Start()
    {
        float w = Screen.width, h = Screen.height;
        if (PageLayout.NamedDevice())
        {
            int c = PageLayout.Column();
            playRect = Centred(PlayWidth[c], PlayHeight[c], PlayCentreX[c], PlayCentreY[c]);
            settingsRect = Centred(SmallSide[c], SmallSide[c], SettingsCentreX[c], SmallCentreY[c]);
            downloadRect = Centred(SmallSide[c], SmallSide[c], DownloadCentreX[c], SmallCentreY[c]);
        }
        else
        {
            playRect = Centred(131f, 131f, 0.54f * w, 0.56f * h);
            settingsRect = Centred(76f, 76f, 0.58f * w, 0.75f * h);
            downloadRect = Centred(76f, 76f, 0.58f * w, 0.75f * h);
        }
        settingsRect = new Rect(settingsRect.x - 0.2f * settingsRect.width, settingsRect.y, settingsRect.width,
                                settingsRect.height);
        downloadRect = new Rect(downloadRect.x + 0.2f * downloadRect.width, downloadRect.y, downloadRect.width,
                                downloadRect.height);
    }

    void OnEnable()
    {
        ShowMenu();
    }

    static bool OnTablet()
    {
        return DeviceTable.tabletStandard || DeviceTable.tabletRetina;
    }

    public void PickArtwork()
    {
        DeviceTable.Detect();
        GameObject group = artPhone;
        if (DeviceTable.phone4Inch)
            group = artTall;
        else if (OnTablet())
            group = artTablet;
        Transform t = group.transform;
        artBack = t.GetChild(0).GetGameObject();
        artFront = t.GetChild(1).GetGameObject();
    }

    static GUITexture Holder(GameObject art)
    {
        return art.GetComponent(typeof(GUITexture)) as GUITexture;
    }

    public void LoadArtwork()
    {
        int pair = 0;
        if (DeviceTable.phone4Inch)
            pair = 1;
        else if (OnTablet())
            pair = 2;
        Holder(artBack).texture = PageLayout.LoadTexture(ArtworkPaths[2 * pair]);
        Holder(artFront).texture = PageLayout.LoadTexture(ArtworkPaths[2 * pair + 1]);
    }

    public void UnloadArtwork()
    {
        Holder(artBack).texture = null;
        Holder(artFront).texture = null;
        Resources.UnloadUnusedAssets();
    }

    public void ShowMenu()
    {
        PickArtwork();
        if (PlayerPrefs.GetIntOrZero(SoundManager.MusicKey) == 1 || IsFirstRun())
            sound.StartMusic();
        leaving = false;
        artBack.transform.parent.GetGameObject().SetActive(true);
        artBack.SetActive(true);
        artFront.SetActive(true);
        artFront.animation.PlayDefault();
        if (Object.SameObject(Holder(artBack).texture, null))
            LoadArtwork();
        Resources.UnloadUnusedAssets();
        AnalyticsManager.CallAnalyticsMainMenu_Shown();
    }

    public void HideMenu()
    {
        UnloadArtwork();
        GuiStyleCatalog.ReleaseMenuStyles();
        artBack.transform.parent.GetGameObject().SetActive(false);
        artFront.SetActive(false);
        artBack.SetActive(false);
    }

    public static bool IsFirstRun()
    {
        return !PlayerPrefs.HasKey(DownloadPagesRoot.PagesSeenKey);
    }

    public static void MarkFirstRunDone()
    {
        PlayerPrefs.SetString(DownloadPagesRoot.PagesSeenKey, "");
    }

    public void StartOrFirstRun()
    {
        if (IsFirstRun())
        {
            MarkFirstRunDone();
            OpenDownloadPages(false);
        }
        else
            broadcaster.Broadcast(GameMessages.PlayPressed, null);
    }

    public void OpenSettings()
    {
        settingsAfter = false;
        settingsObject.active = true;
    }

    // The buttons show the pictures of the player's language: after the
    // styles are filled (a new skin's hold the English ones) and after the
    // settings changed the language.
    static void ShowButtonPictures()
    {
        if (picturedStyle == playStyle && picturedLanguage == LanguageSelector.GetLanguage())
            return;
        GUIStyle[] styles = { playStyle, settingsStyle, shareStyle, downloadStyle };
        for (int i = 0; i < styles.Length; ++i)
        {
            Texture2D picture = ResourceTextureHolder.LoadTexture(LanguageSelector.LocalizedPath(ButtonPicturePaths[i]));
            if (Object.SameObject(picture, null))
                continue;
            styles[i].normal.background = picture;
            styles[i].active.background = picture;
        }
        picturedStyle = playStyle;
        picturedLanguage = LanguageSelector.GetLanguage();
    }

    public void OpenDownloadPages(bool returnToMenu)
    {
        downloadAfter = false;
        DownloadPagesRoot.returnToMenu = returnToMenu;
        downloadObject.SetActive(true);
    }

    void OnGUI()
    {
        if (!firstPassDone)
        {
            GuiStyleCatalog.LoadMenuStyles();
            firstPassDone = true;
            fadeColour = GUI.GetColor();
        }
        TickClose();
        Color c = GUI.GetColor();
        GUI.SetColor(new Color(c.r, c.g, c.b, 1f - fadeColour.a));
        // The download style is tested too: drawing with a missing style
        // would throw in the middle of the pass.
        if (playStyle != null && settingsStyle != null && shareStyle != null && downloadStyle != null)
        {
            ShowButtonPictures();
            if (GUI.DrawButton(playRect, "", playStyle))
                OnPlayPressed();
            if (GUI.DrawButton(settingsRect, "", settingsStyle))
                OnSettingsPressed();
            if (GUI.DrawButton(downloadRect, "", downloadStyle))
                OnDownloadPressed();
        }
        GUI.SetColor(new Color(c.r, c.g, c.b, 1f));
        if (fadeColour.a > 0f)
        {
            ScreenFader screenFader = fader.fader;
            screenFader.fading = true;
            fadeColour.a -= 0.05f;
            Color before = GUI.GetColor();
            GUI.SetColor(fadeColour);
            GUI.DrawTextureInRect(new Rect(0f, 0f, Screen.width, Screen.height), screenFader.fadeTexture);
            GUI.SetColor(before);
        }
    }

    public void TickClose()
    {
        if (!closing)
            return;
        closeCount += 1f;
        if (closeCount < closeDelay)
            return;
        closeCount = 0f;
        closing = false;
        if (playAfter)
        {
            playAfter = false;
            HideMenu();
            GuiStyleCatalog.LoadScreenStyles();
            StartOrFirstRun();
        }
        if (settingsAfter)
            OpenSettings();
        if (downloadAfter)
        {
            HideMenu();
            GuiStyleCatalog.LoadScreenStyles();
            OpenDownloadPages(true);
        }
        GetGameObject().active = false;
    }

    public void OnPlayPressed()
    {
        if (leaving)
            return;
        sound.StopMusic();
        sound.PlayButtonSound();
        leaving = true;
        ScreenFadeService.StartFade();
        playAfter = true;
        closing = true;
        AnalyticsManager.CallAnalyticsMainMenu_PlayPressed();
    }

    public void OnSettingsPressed()
    {
        if (leaving)
            return;
        SessionLink.PauseArUpdates();
        ScreenFadeService.StartFade();
        sound.PlayButtonSound();
        leaving = true;
        closing = true;
        settingsAfter = true;
        AnalyticsManager.CallAnalyticsMainMenu_SettingsPressed();
    }

    public void OnDownloadPressed()
    {
        if (leaving)
            return;
        sound.PlayButtonSound();
        ScreenFadeService.StartFade();
        leaving = true;
        closing = true;
        downloadAfter = true;
        AnalyticsManager.CallAnalyticsMainMenu_DownloadPressed();
    }

    // No button draws it; it stays an operation of the menu.
    public void OnSharePressed()
    {
        if (leaving)
            return;
        sound.PlayButtonSound();
        NativeLibs.CallShareFacebook();
        AnalyticsManager.CallAnalyticsMainMenu_FacebookPressed();
    }
}
