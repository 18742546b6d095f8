using RarodEngine;

// The settings page: the sound and music switches, the language, about and
// reset buttons, the two Game Center buttons and the back button over a
// background that the legal and reset pages borrow. About, reset and back
// leave through the screen fade after 20 GUI passes.
public class SettingsScreen : MonoBehaviour
{
    // Non-retina and retina 3.5-inch phones and unnamed devices, 4-inch
    // phones, tablets.
    public static readonly string[] BackgroundPaths = {
        "textures/settings/background_phone", "textures/settings/background_phone4", "textures/settings/background_tablet",
    };
    // By language index.
    public static readonly string[] FlagPaths = {
        "textures/flags/en", "textures/flags/ru", "textures/flags/zh", "textures/flags/nl", "textures/flags/fr",
        "textures/flags/de", "textures/flags/it", "textures/flags/ja", "textures/flags/ko", "textures/flags/pt",
        "textures/flags/es",
    };

    static readonly float[] MusicWidth = { 110, 207, 207, 207, 414 };
    static readonly float[] MusicHeight = { 56, 102, 102, 102, 204 };
    static readonly float[] SoundWidth = { 110, 219, 219, 202, 404 };
    static readonly float[] SoundHeight = { 56, 111, 111, 104, 208 };
    static readonly float[] CenterButtonWidth = { 104, 207, 207, 207, 414 };
    static readonly float[] CenterButtonHeight = { 55, 109, 109, 109, 218 };

    public GameObject backTarget;
    public GameObject resetTarget;
    public GameObject aboutTarget;
    public SoundManager sound;
    public LanguageSelector language;
    public Texture languageFlag;
    public Rect backButtonRect;
    public Rect musicButtonRect;
    public Rect soundButtonRect;
    public Rect leaderboardsButtonRect;
    public Rect achievementsButtonRect;
    public Rect areaRect;
    public Rect flagRect;
    public float wideButtonWidth;
    public float wideButtonHeight;
    public bool layoutDone;
    public bool soundOn;
    public bool musicOn;
    public bool switching;
    public float switchDelay;
    public float switchCount;
    public bool goBack;
    public bool goAbout;
    public bool goReset;

    public static SettingsScreen instance;
    public static Texture backgroundTexture;

    public static GUIStyle backButtonStyle;
    public static GUIStyle musicOnStyle;
    public static GUIStyle musicOffStyle;
    public static GUIStyle soundOnStyle;
    public static GUIStyle soundOffStyle;
    public static GUIStyle captionButtonStyle;
    public static GUIStyle leaderboardsStyle;
    public static GUIStyle achievementsStyle;

    public SettingsScreen()
    {
        musicOn = true;
        switchDelay = 20f;
    }

    void Awake()
    {
        instance = this;
    }

    void OnEnable()
    {
        soundOn = SoundManager.EffectsOn();
        musicOn = SoundManager.MusicOn();
        if (Object.SameObject(backgroundTexture, null))
        {
            Debug.WriteMessage("SettingsScreen: loading the background");
            LoadBackground();
        }
        LoadLanguageFlag();
        ApplyCaptionFontSize();
        SessionLink.PauseArUpdates();
    }

    void OnGUI()
    {
        if (!layoutDone)
        {
            ComputeLayout();
            layoutDone = true;
        }
        AdvanceSwitch();
        DrawScreen();
    }

    public static void LoadBackground()
    {
        int path = 0;
        if (DeviceTable.phone4Inch)
            path = 1;
        else if (DeviceTable.tabletStandard || DeviceTable.tabletRetina)
            path = 2;
        backgroundTexture = PageLayout.LoadTexture(BackgroundPaths[path]);
    }

    public static void ReleaseBackground()
    {
        backgroundTexture = null;
        Resources.UnloadUnusedAssets();
    }

    public void LoadLanguageFlag()
    {
        languageFlag = null;
        int index = LanguageSelector.GetLanguage();
        if (index >= 0 && index < FlagPaths.Length)
            languageFlag = PageLayout.LoadTexture(FlagPaths[index]);
        Resources.UnloadUnusedAssets();
    }

    public void ApplyCaptionFontSize()
    {
        if (captionButtonStyle != null)
            captionButtonStyle.fontSize = LayoutMetrics.ButtonCaptionFontSize();
    }

    bool WideButton()
    {
        return GUILayoutControls.LayoutButton("", captionButtonStyle, PageLayout.FixedSize(wideButtonWidth, wideButtonHeight));
    }

    static Rect Size(float[] width, float[] height)
    {
        return new Rect(0f, 0f, PageLayout.Pick(width), PageLayout.Pick(height));
    }

    public void ComputeLayout()
    {
        float side = PageLayout.Pick(PageLayout.BackSide);
        backButtonRect = PageLayout.BackButtonRect(side);
        musicButtonRect = PageLayout.NamedDevice() ? Size(MusicWidth, MusicHeight) : new Rect(0f, 0f, 104f, 51f);
        soundButtonRect = Size(SoundWidth, SoundHeight);
        leaderboardsButtonRect = Size(CenterButtonWidth, CenterButtonHeight);
        achievementsButtonRect = leaderboardsButtonRect;
        wideButtonWidth = PageLayout.Pick(PageLayout.WideWidth);
        wideButtonHeight = PageLayout.Pick(PageLayout.WideHeight);
        float areaHeight = 5.3f * wideButtonHeight;
        areaRect = new Rect(PageLayout.HalfWidth() - wideButtonWidth / 2f, PageLayout.HalfHeight() - 0.5f * areaHeight,
                            wideButtonWidth, areaHeight);
        float flagHeight = 0.5f * wideButtonHeight;
        flagRect = new Rect(0f, 0f, 1.43f * flagHeight, flagHeight);
    }

    void AdvanceSwitch()
    {
        if (!PageLayout.AdvanceSwitch(ref switching, ref switchCount, switchDelay))
            return;
        if (goBack)
        {
            goBack = false;
            ReleaseBackground();
            backTarget.active = true;
        }
        else if (goAbout)
        {
            goAbout = false;
            aboutTarget.active = true;
        }
        else if (goReset)
        {
            goReset = false;
            resetTarget.active = true;
        }
        GetGameObject().active = false;
    }

    static GUILayoutSizeOption[] SizeOf(Rect rect)
    {
        return PageLayout.FixedSize(rect.width, rect.height);
    }

    void CaptionLastButton(string key)
    {
        PageLayout.Caption(GUILayoutUtility.GetLastRect(), LanguageSelector.GetText(key), captionButtonStyle);
    }

    void DrawScreen()
    {
        PageLayout.DrawIfLoaded(PageLayout.FullScreen(), backgroundTexture);
        if (backButtonStyle == null || soundOnStyle == null || musicOnStyle == null || captionButtonStyle == null)
            return;
        if (GUI.DrawButton(backButtonRect, "", backButtonStyle))
            OnBackPressed();
        GUILayoutControls.BeginAreaAt(areaRect);
        GUILayoutControls.BeginColumn(null);

        GUILayoutControls.BeginRow(null);
        if (GUILayoutControls.LayoutButton("", soundOn ? soundOnStyle : soundOffStyle, SizeOf(soundButtonRect)))
            OnSoundPressed();
        GUILayoutControls.AddFlexibleSpace();
        if (GUILayoutControls.LayoutButton("", musicOn ? musicOnStyle : musicOffStyle, SizeOf(musicButtonRect)))
            OnMusicPressed();
        GUILayoutControls.EndRow();

        GUILayoutControls.AddFlexibleSpace();
        if (WideButton())
        {
            sound.PlayButtonSound();
            OnLanguagePressed();
        }
        Rect r = GUILayoutUtility.GetLastRect();
        flagRect = new Rect(r.x + r.width - 1.5f * flagRect.width, r.y + 0.45f * r.height - 0.5f * flagRect.height,
                            flagRect.width, flagRect.height);
        // The name keeps clear of the flag, centred on the button.
        float flagSpan = r.x + r.width - flagRect.x;
        Rect captionRect = new Rect(r.x + flagSpan, r.y, r.width - 2f * flagSpan, r.height);
        PageLayout.Caption(captionRect, LanguageSelector.GetText("SETTINGS_LANGUAGE"), captionButtonStyle);
        PageLayout.DrawIfLoaded(flagRect, languageFlag);
        GUILayoutControls.AddFlexibleSpace();
        if (WideButton())
            OnAboutPressed();
        CaptionLastButton("SETTINGS_LEGAL");
        GUILayoutControls.AddFlexibleSpace();
        if (WideButton())
            OnResetPressed();
        CaptionLastButton("SETTINGS_RESET");
        GUILayoutControls.AddFlexibleSpace();

        GUILayoutControls.BeginRow(null);
        if (GUILayoutControls.LayoutButton("", achievementsStyle, SizeOf(achievementsButtonRect)))
            OnAchievementsPressed();
        GUILayoutControls.AddFlexibleSpace();
        if (GUILayoutControls.LayoutButton("", leaderboardsStyle, SizeOf(leaderboardsButtonRect)))
            OnLeaderboardsPressed();
        GUILayoutControls.EndRow();

        GUILayoutControls.EndColumn();
        GUILayoutControls.EndArea();
    }

    void OnSoundPressed()
    {
        sound.PlayButtonSound();
        SoundManager.ToggleEffects();
        soundOn = SoundManager.EffectsOn();
        AnalyticsManager.CallAnalyticsSettingsScreen_SoundButtonPressed();
    }

    void OnMusicPressed()
    {
        sound.PlayButtonSound();
        if (musicOn)
        {
            Debug.WriteMessage("SettingsScreen: music off");
            musicOn = false;
            sound.DisableMusic();
        }
        else
        {
            Debug.WriteMessage("SettingsScreen: music on");
            musicOn = true;
            sound.EnableMusic();
        }
        AnalyticsManager.CallAnalyticsSettingsScreen_MusicButtonPressed();
    }

    void OnLanguagePressed()
    {
        int current = LanguageSelector.GetLanguage();
        language.SetLanguage(current >= LanguageSelector.LanguageCount - 1 ? 0 : current + 1);
        instance.LoadLanguageFlag();
        instance.ApplyCaptionFontSize();
        AnalyticsManager.CallAnalyticsSettingsScreen_LanguageButtonPressed();
    }

    void StartSwitch()
    {
        ScreenFadeService.StartFade();
        switching = true;
    }

    void OnAboutPressed()
    {
        sound.PlayButtonSound();
        StartSwitch();
        goAbout = true;
        AnalyticsManager.CallAnalyticsSettingsScreen_AboutButtonPressed();
    }

    void OnResetPressed()
    {
        sound.PlayButtonSound();
        StartSwitch();
        goReset = true;
        AnalyticsManager.CallAnalyticsSettingsScreen_ResetButtonPressed();
    }

    void OnBackPressed()
    {
        sound.PlayButtonSound();
        StartSwitch();
        goBack = true;
        AnalyticsManager.CallAnalyticsSettingsScreen_BackButtonPressed();
    }

    void OnAchievementsPressed()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsSettingsScreen_AchievButtonPressed();
        NativeLibs.CallShowAchievements();
    }

    void OnLeaderboardsPressed()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsSettingsScreen_LeaderbButtonPressed();
        NativeLibs.CallShowLeaderboard();
    }
}
