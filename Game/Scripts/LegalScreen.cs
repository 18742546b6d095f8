using RarodEngine;

// The about page: a title, four paragraphs, the privacy and terms buttons
// that open their pages in the browser, and back to the settings page. The
// background is the settings page's; this page never loads or frees it.
public class LegalScreen : MonoBehaviour
{
    static readonly string[] ParagraphKeys = { "LEGAL_TEXT_1", "LEGAL_TEXT_2", "LEGAL_TEXT_3", "LEGAL_TEXT_4" };

    public SoundManager sound;
    public LanguageSelector language;
    public GameObject backTarget;
    public Texture backgroundTexture;
    public Rect buttonAreaRect;
    public Rect screenRect;
    public Rect bodyRect;
    public Rect titleRect;
    public Rect backButtonRect;
    public float buttonWidth;
    public float buttonHeight;
    public bool switching;
    public float switchDelay;
    public float switchCount;
    public bool goBack;

    public static GUIStyle captionButtonStyle;
    public static GUIStyle backButtonStyle;
    public static GUIStyle titleStyle;
    public static GUIStyle bodyStyle;

    public LegalScreen()
    {
        switchDelay = 20f;
    }

    void Awake()
    {
        backgroundTexture = SettingsScreen.backgroundTexture;
    }

    public const float TitleHeightShare = 0.08f;

    void Start()
    {
        int w = Screen.width, h = Screen.height;
        int halfW = PageLayout.HalfWidth();
        buttonWidth = PageLayout.Pick(PageLayout.WideWidth);
        buttonHeight = PageLayout.Pick(PageLayout.WideHeight);
        buttonAreaRect = new Rect(halfW - buttonWidth / 2f, PageLayout.HalfHeight(), buttonWidth, 2.15f * buttonHeight);
        screenRect = PageLayout.FullScreen();
        float bodyHeight = 0.3f * h;
        bodyRect = new Rect(halfW - 0.35f * w, buttonAreaRect.y - 1.1f * bodyHeight, 0.7f * w, bodyHeight);
        // A line of the title's size: a box of 0.02 of the height cuts it.
        float titleHeight = TitleHeightShare * h;
        // Elsewhere it stands a hundredth of the height above the body, so
        // that its letters' feet keep off the body's panel.
        float titleY = DeviceTable.phoneRetina35 ? bodyRect.y / 2f : bodyRect.y - titleHeight - 0.01f * h;
        titleRect = new Rect(halfW - 0.35f * w, titleY, 0.7f * w, titleHeight);
        backButtonRect = PageLayout.BackButtonRect(PageLayout.Pick(PageLayout.BackSide));
    }

    void OnEnable()
    {
        if (Object.SameObject(backgroundTexture, null))
            backgroundTexture = SettingsScreen.backgroundTexture;
        ApplyFontSizes();
    }

    void OnDisable()
    {
        backgroundTexture = null;
    }

    public void ApplyFontSizes()
    {
        int language = LanguageSelector.GetLanguage();
        if (captionButtonStyle != null)
        {
            int size = LayoutMetrics.ButtonCaptionFontSize();
            if (language == 1 || language == 4 || language == 10)
                size = (int)(size * 0.9);
            captionButtonStyle.fontSize = size;
        }
        if (titleStyle != null)
            titleStyle.fontSize = LayoutMetrics.PageTitleFontSize();
        if (bodyStyle != null)
            bodyStyle.fontSize = LayoutMetrics.BodyFontSize();
    }

    void OnGUI()
    {
        AdvanceSwitch();
        DrawScreen();
    }

    void AdvanceSwitch()
    {
        if (!PageLayout.AdvanceSwitch(ref switching, ref switchCount, switchDelay))
            return;
        if (goBack)
        {
            goBack = false;
            backTarget.active = true;
        }
        GetGameObject().active = false;
    }

    public static string BodyText()
    {
        // Each paragraph starts a line of its own.
        const string separator = "\n";
        string body = LanguageSelector.GetText(ParagraphKeys[0]);
        for (int i = 1; i < ParagraphKeys.Length; ++i)
            body = body + separator + LanguageSelector.GetText(ParagraphKeys[i]);
        return body;
    }

    bool CaptionButton(string key)
    {
        bool pressed = GUILayoutControls.LayoutButton("", captionButtonStyle, PageLayout.FixedSize(buttonWidth, buttonHeight));
        PageLayout.Caption(GUILayoutUtility.GetLastRect(), LanguageSelector.GetText(key), captionButtonStyle);
        return pressed;
    }

    void DrawScreen()
    {
        PageLayout.DrawIfLoaded(screenRect, backgroundTexture);
        if (titleStyle != null)
            TextFit.DrawLabel(titleRect, LanguageSelector.GetText("LEGAL_TITLE"), titleStyle);
        if (bodyStyle != null)
            TextFit.DrawLabel(bodyRect, BodyText(), bodyStyle);
        if (backButtonStyle != null && GUI.DrawButton(backButtonRect, "", backButtonStyle))
            OnBackPressed();
        GUILayoutControls.BeginAreaAt(buttonAreaRect);
        GUILayoutControls.BeginColumn(null);
        if (captionButtonStyle != null)
        {
            if (CaptionButton("LEGAL_PRIVACY"))
                OnPrivacyPressed();
            GUILayoutControls.AddFlexibleSpace();
            if (CaptionButton("LEGAL_TERMS"))
                OnTermsPressed();
        }
        GUILayoutControls.EndColumn();
        GUILayoutControls.EndArea();
    }

    void OnPrivacyPressed()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsSettingsScreen_PrivacyButtonPressed();
    }

    void OnTermsPressed()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsSettingsScreen_TermsButtonPressed();
    }

    void OnBackPressed()
    {
        sound.PlayButtonSound();
        ScreenFadeService.StartFade();
        switching = true;
        goBack = true;
    }
}
