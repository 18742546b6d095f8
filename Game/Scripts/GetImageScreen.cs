using RarodEngine;

// The page that helps the player get the printed marker: a preview of the
// printable sheet with its title and icon, three captioned buttons (show it
// on another screen, open the printable version, save it to the album) and
// a play button. It leaves through the screen fade after 20 GUI passes.
public class GetImageScreen : MonoBehaviour
{
    public static readonly string[] TexturePaths = {
        "textures/getimage/background", "textures/getimage/sheet", "textures/getimage/icon",
    };
    static readonly string[] CaptionKeys = { "IMAGE_SHOW", "IMAGE_PRINT", "IMAGE_SAVE" };

    static readonly float[] SheetWidth = { 279, 558, 558, 596, 1192 };
    static readonly float[] SheetHeight = { 349, 698, 698, 745, 1490 };
    static readonly float[] IconWidth = { 40, 80, 80, 80, 160 };
    static readonly float[] IconHeight = { 19, 37, 37, 37, 74 };
    static readonly float[] PlaySide = { 74, 148, 148, 152, 304 };

    public MessageBroadcaster broadcaster;
    public LanguageSelector language;
    public SoundManager sound;
    public GameObject nextScreen;
    public Texture backgroundTexture;
    public Texture sheetTexture;
    public Texture iconTexture;
    public Rect sheetRect;
    public Rect titleRect;
    public Rect iconRect;
    public Rect buttonAreaRect;
    public Rect playButtonRect;
    public float buttonWidth;
    public float buttonHeight;
    public bool switching;
    public float switchDelay;
    public float switchCount;
    public bool openNext;
    public bool startPlay;

    public static GUIStyle titleStyle;
    public static GUIStyle playButtonStyle;
    public static GUIStyle captionButtonStyle;

    public GetImageScreen()
    {
        switchDelay = 20f;
    }

    void Start()
    {
        int w = Screen.width, h = Screen.height;
        int halfW = PageLayout.HalfWidth(), halfH = PageLayout.HalfHeight();
        float sheetW = PageLayout.Pick(SheetWidth), sheetH = PageLayout.Pick(SheetHeight);
        sheetRect = new Rect(halfW - sheetW / 2f, halfH - 0.55f * sheetH, sheetW, sheetH);
        // The title ends a little above the icon, so that its last line
        // does not run into it.
        titleRect = new Rect(sheetRect.x + 0.11f * sheetW, sheetRect.y + 0.10f * sheetH, 0.33f * sheetW, 0.13f * sheetH);
        float iconW = PageLayout.Pick(IconWidth);
        iconRect = new Rect(0.4f * w - iconW / 2f, sheetRect.y + 0.25f * sheetH, iconW, PageLayout.Pick(IconHeight));
        buttonWidth = PageLayout.Pick(PageLayout.WideWidth);
        buttonHeight = PageLayout.Pick(PageLayout.WideHeight);
        buttonAreaRect = new Rect(sheetRect.x + sheetW / 2f - buttonWidth / 2f, sheetRect.y + 0.45f * sheetH, buttonWidth,
                                  0.5f * sheetH);
        float side = PageLayout.Pick(PlaySide);
        playButtonRect = new Rect(halfW - side / 2f, 0.995f * h - side, side, side);
        LoadTextures();
    }

    void OnEnable()
    {
        SessionLink.PauseArUpdates();
        LoadTextures();
        ApplyFontSizes();
    }

    void OnDisable()
    {
        ReleaseTextures();
    }

    void OnGUI()
    {
        DrawScreen();
        TickSwitch();
    }

    void LoadTextures()
    {
        backgroundTexture = PageLayout.LoadTexture(TexturePaths[0]);
        sheetTexture = PageLayout.LoadTexture(TexturePaths[1]);
        iconTexture = PageLayout.LoadTexture(TexturePaths[2]);
    }

    void ReleaseTextures()
    {
        backgroundTexture = null;
        sheetTexture = null;
        iconTexture = null;
        Resources.UnloadUnusedAssets();
    }

    void ApplyFontSizes()
    {
        if (titleStyle != null)
            titleStyle.fontSize = LayoutMetrics.ImageTitleFontSize();
        if (captionButtonStyle != null)
            captionButtonStyle.fontSize = LayoutMetrics.ButtonCaptionFontSize();
    }

    bool CaptionButton(int caption)
    {
        if (captionButtonStyle == null)
            return false;
        bool pressed = GUILayoutControls.LayoutButton("", captionButtonStyle, PageLayout.FixedSize(buttonWidth, buttonHeight));
        PageLayout.Caption(GUILayoutUtility.GetLastRect(), LanguageSelector.GetText(CaptionKeys[caption]), captionButtonStyle);
        return pressed;
    }

    void DrawScreen()
    {
        PageLayout.DrawIfLoaded(PageLayout.FullScreen(), backgroundTexture);
        PageLayout.DrawIfLoaded(sheetRect, sheetTexture);
        TextFit.DrawLabel(titleRect, LanguageSelector.GetText("IMAGE_TITLE"), titleStyle);
        PageLayout.DrawIfLoaded(iconRect, iconTexture);
        GUILayoutControls.BeginAreaAt(buttonAreaRect);
        GUILayoutControls.BeginColumn(null);
        bool next = CaptionButton(0);
        GUILayoutControls.AddFlexibleSpace();
        bool print = CaptionButton(1);
        GUILayoutControls.AddFlexibleSpace();
        bool save = CaptionButton(2);
        GUILayoutControls.EndColumn();
        GUILayoutControls.EndArea();
        bool play = GUI.DrawButton(playButtonRect, "", playButtonStyle);

        // One action a pass.
        if (play)
            StartPlay();
        else if (next)
            OpenNextScreen();
        else if (print)
        {
            sound.PlayButtonSound();
            NativeLibs.CallOpenBrowserWithImageTarget();
        }
        else if (save)
        {
            sound.PlayButtonSound();
            NativeLibs.CallSaveImageTargetInGallery();
        }
    }

    void StartPlay()
    {
        sound.PlayButtonSound();
        ScreenFadeService.StartFade();
        switching = true;
        startPlay = true;
    }

    void OpenNextScreen()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsGameScreen_GetImageShown();
        ScreenFadeService.StartFade();
        switching = true;
        openNext = true;
    }

    // Both ends may be set by presses during the change: the next screen wins
    // and the play request stays.
    void TickSwitch()
    {
        if (!PageLayout.AdvanceSwitch(ref switching, ref switchCount, switchDelay))
            return;
        if (openNext)
        {
            openNext = false;
            nextScreen.active = true;
        }
        else if (startPlay)
        {
            startPlay = false;
            broadcaster.Broadcast(GameMessages.PlayPressed, null);
        }
        GetGameObject().active = false;
    }
}
