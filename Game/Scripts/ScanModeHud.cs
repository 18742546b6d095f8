using RarodEngine;

// The overlay shown while the marker is not tracked: two animated hints, a
// hint line, the get-image button and the pause corner. It fades in 0.8 s
// after it is shown; the session's hide message plays the hints out and
// deactivates it 0.7 s later. Its flags are read by the session, the
// launcher and the creature.
public class ScanModeHud : MonoBehaviour
{
    public const string HintKey = "SCAN_HINT";
    public const string CaptionKey = "GET_IMAGE_BUTTON";
    // The first hint's clips, and the second's by device case.
    public const string HintEnterClip = "HintEnter";
    public const string HintExitClip = "HintExit";
    public const string PhoneEnterClip = "HintEnterPhone";
    public const string PhoneExitClip = "HintExitPhone";
    public const string TabletEnterClip = "HintEnterTablet";
    public const string TabletExitClip = "HintExitTablet";
    public const string TallEnterClip = "HintEnterTall";
    public const string TallExitClip = "HintExitTall";
    public const float HideDelay = 0.7f;

    public GameObject getImageObject;
    public GameObject hintsTablet;
    public GameObject hintsPhone;
    public GameObject hintsTall;
    public GameObject hintA;
    public GameObject hintB;
    public MessageBroadcaster broadcaster;
    public LanguageSelector texts;
    public SoundManager sound;
    public Behaviour pausedBehaviour;
    public GameObject menuObject;
    public GameObject helpObject;
    public Texture dimTexture;
    public Rect hintRect;
    public Rect getImageRect;
    public Rect pauseRect;
    public Rect helpRect;
    public Rect muteRect;
    public Rect homeRect;
    public bool firstPassDone;
    public int fadeByte;
    public float showTime;
    public float showDelay;
    public bool visible;
    public bool soundOn;
    public bool closing;
    public float closeDelay;
    public float closeCount;
    public bool openHelpAfter;
    public bool openMenuAfter;
    public bool openGetImageAfter;
    public float dimAlpha;
    public bool leavingGetImage;
    public bool leavingHome;
    public bool leavingHelp;

    // True while the display is enabled.
    public static bool open;
    public static bool paused;

    // Filled and released by the style catalogue's game group.
    public static GUIStyle hintStyle;
    public static GUIStyle getImageStyle;
    public static GUIStyle pauseStyle;
    public static GUIStyle resumeStyle;
    public static GUIStyle helpStyle;
    public static GUIStyle soundOnStyle;
    public static GUIStyle soundOffStyle;
    public static GUIStyle homeStyle;

    public ScanModeHud()
    {
        showDelay = 0.8f;
        visible = true;
        closeDelay = 20f;
    }

    public static bool IsOpen()
    {
        return open;
    }

    public static bool IsPaused()
    {
        return paused;
    }

    void Start()
    {
        ComputeLayout();
    }

    public void ComputeLayout()
    {
        int w = Screen.width, h = Screen.height, halfW = w / 2;
        int k = GameHud.CornerSize();

        float hintY = 0.77f;
        if (DeviceTable.phone4Inch)
            hintY = 0.82f;
        else if (DeviceTable.isTablet)
            hintY = 0.79f;
        float hintW = 0.4f * w;
        hintRect = new Rect(halfW - hintW / 2f, hintY * h, hintW, 0.04f * h);

        float buttonW = 145.6f, buttonH = 57.4f;
        if (DeviceTable.phoneRetina35 || DeviceTable.phone4Inch)
        {
            buttonW = 290.5f;
            buttonH = 114.8f;
        }
        else if (DeviceTable.tabletStandard)
        {
            buttonW = 317.8f;
            buttonH = 119.7f;
        }
        else if (DeviceTable.tabletRetina)
        {
            buttonW = 635.6f;
            buttonH = 239.4f;
        }
        getImageRect = new Rect(halfW - buttonW / 2f, h - 1.1f * buttonH, buttonW, buttonH);

        int x = (int)(w - (double)0.8f * k);
        pauseRect = new Rect(x, h - LayoutMetrics.Times(k, 0.8f), k, k);
        helpRect = new Rect(x, h - LayoutMetrics.Times(k, GameHud.ColumnStep(1)), k, k);
        muteRect = new Rect(x, h - LayoutMetrics.Times(k, GameHud.ColumnStep(2)), k, k);
        homeRect = new Rect(x, h - LayoutMetrics.Times(k, GameHud.ColumnStep(3)), k, k);
    }

    void OnEnable()
    {
        OnShow();
    }

    void OnDisable()
    {
        open = false;
    }

    GameObject HintGroup()
    {
        if (DeviceTable.phone4Inch)
            return hintsTall;
        if (DeviceTable.tabletStandard || DeviceTable.tabletRetina)
            return hintsTablet;
        return hintsPhone;
    }

    // The second hint's clip of the device case.
    static string DeviceClip(string phone, string tablet, string tall)
    {
        if (DeviceTable.phone4Inch)
            return tall;
        if (DeviceTable.tabletStandard || DeviceTable.tabletRetina)
            return tablet;
        return phone;
    }

    static void PlayOn(GameObject hint, string clip)
    {
        if (hint && hint.animation)
            hint.animation.PlayClip(clip);
    }

    public void OnShow()
    {
        open = true;
        leavingGetImage = false;
        leavingHome = false;
        leavingHelp = false;
        SessionLink.ResumeArUpdates();

        GameObject group = HintGroup();
        if (group)
        {
            Transform parent = group.transform;
            hintA = parent.GetChild(0).GetGameObject();
            hintB = parent.GetChild(1).GetGameObject();
        }
        visible = true;
        soundOn = SoundManager.EffectsOn();
        if (hintA && hintB)
        {
            hintA.transform.parent.GetGameObject().SetActive(true);
            hintA.active = true;
            hintB.active = true;
        }
        PlayOn(hintA, HintEnterClip);
        PlayOn(hintB, DeviceClip(PhoneEnterClip, TabletEnterClip, TallEnterClip));
        fadeByte = 0;
        showTime = Time.time;
        if (hintStyle != null)
            hintStyle.fontSize = LayoutMetrics.ScanHintFontSize();
        if (getImageStyle != null)
            getImageStyle.fontSize = LayoutMetrics.GetImageButtonFontSize();
    }

    // Leaving the paused state always wakes the paused behaviour again (the
    // AR session), whichever way the display leaves it.
    void LeavePause()
    {
        paused = false;
        if (pausedBehaviour)
            pausedBehaviour.enabled = true;
    }

    public void HideHints()
    {
        visible = false;
        PlayOn(hintA, HintExitClip);
        PlayOn(hintB, DeviceClip(PhoneExitClip, TabletExitClip, TallExitClip));
        LeavePause();
        StartCoroutineFromIterator(new HideRoutine(this, HideDelay));
    }

    public void HideAfter(float d)
    {
        StartCoroutineFromIterator(new HideRoutine(this, d));
    }

    // Waits its delay, then deactivates the display.
    public sealed class HideRoutine : DelayedRoutine
    {
        readonly ScanModeHud outer;

        public HideRoutine(ScanModeHud outer, float delay) : base(delay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.GetGameObject().SetActive(false);
        }
    }

    void OnGUI()
    {
        if (!firstPassDone)
        {
            Color tint = GUI.GetColor();
            tint.a = 0f;
            GUI.SetColor(tint);
            firstPassDone = true;
        }
        if (!visible)
            return;
        if (Time.time - showTime >= showDelay)
        {
            fadeByte += (int)(255f * Time.deltaTime);
            if (fadeByte > 255)
                fadeByte = 255;
            Color32 faded = Color32.FromColor(GUI.GetColor());
            faded.a = (byte)fadeByte;
            GUI.SetColor(Color32.ToColor(faded));
            if (hintStyle != null && pauseStyle != null && getImageStyle != null)
                DrawMain();
            if (!paused)
                FadeOutDim();
            else
                DrawPaused();
        }
        TickClose();
    }

    static bool EastAsian()
    {
        int language = LanguageSelector.language;
        return language == 2 || language == 7 || language == 8;
    }

    // The caption sits lower in the Chinese, Japanese and Korean texts.
    public Rect CaptionRect()
    {
        Rect caption = getImageRect;
        if (EastAsian())
            caption.SetY(caption.y + (DeviceTable.tabletRetina ? 6f : 3f));
        return caption;
    }

    public void DrawMain()
    {
        // A hint that needs more than its two lines at the readable size
        // takes a little of the room down to the button below.
        string hint = LanguageSelector.GetText(HintKey);
        Rect hintRoom = hintRect;
        if (!TextFit.FitsAtFloor(hintStyle, hint, hintRoom))
            hintRoom = new Rect(hintRect.x, hintRect.y, hintRect.width, 0.05f * Screen.height);
        TextFit.DrawLabel(hintRoom, hint, hintStyle);
        Rect caption = CaptionRect();
        string captionText = LanguageSelector.GetText(CaptionKey);
        if (!paused)
        {
            if (GUI.DrawButton(pauseRect, "", pauseStyle))
                OnPausePressed();
            if (GUI.GetColor().a == 1f)
            {
                bool pressed = GUI.DrawButton(getImageRect, "", getImageStyle);
                StyledLabelDrawer.DrawOutlinedLabel(caption, captionText, getImageStyle, Color.PureBlack, Color.PureWhite);
                if (pressed)
                {
                    sound.PlayButtonSound();
                    OnGetImagePressed();
                }
            }
            else
            {
                GUI.DrawButton(getImageRect, "", getImageStyle);
                StyledLabelDrawer.DrawOutlinedLabel(caption, captionText, getImageStyle, Color.Transparent, Color.PureWhite);
            }
            return;
        }
        // A press shows no change while paused.
        GUIStyle still = new GUIStyle(getImageStyle);
        still.active.background = still.normal.background;
        GUI.DrawButton(getImageRect, "", still);
        StyledLabelDrawer.DrawOutlinedLabel(caption, captionText, still, Color.PureBlack, Color.PureWhite);
    }

    void DrawDim()
    {
        GUI.DrawTextureInRect(new Rect(0f, 0f, Screen.width, Screen.height), dimTexture);
    }

    void FadeOutDim()
    {
        if (dimAlpha <= 0f)
            return;
        Color saved = GUI.GetColor();
        Color tint = saved;
        tint.a = dimAlpha;
        GUI.SetColor(tint);
        dimAlpha -= 3f * Time.deltaTime;
        DrawDim();
        GUI.SetColor(saved);
    }

    public void DrawPaused()
    {
        Color saved = GUI.GetColor();
        if (dimAlpha < 1f)
        {
            Color tint = saved;
            tint.a = dimAlpha;
            GUI.SetColor(tint);
            dimAlpha += 3f * Time.deltaTime;
        }
        DrawDim();
        GUI.SetColor(saved);
        if (helpStyle == null || soundOnStyle == null || homeStyle == null || pauseStyle == null)
            return;
        bool help = GUI.DrawButton(helpRect, "", helpStyle);
        bool mute = GUI.DrawButton(muteRect, "", soundOn ? soundOnStyle : soundOffStyle);
        bool home = GUI.DrawButton(homeRect, "", homeStyle);
        if (help)
            OnHelpPressed();
        if (mute)
            OnMutePressed();
        if (home)
            OnHomePressed();
        if (GUI.DrawButton(pauseRect, "", resumeStyle))
            OnPausePressed();
    }

    public void OnGetImagePressed()
    {
        if (leavingGetImage || leavingHome || leavingHelp)
            return;
        leavingGetImage = true;
        ScreenFadeService.StartFade();
        closing = true;
        openGetImageAfter = true;
        AnalyticsManager.CallAnalyticsGameScreen_GetImagePressed();
    }

    // Pausing here tells no other script: only the paused behaviour rests.
    public void OnPausePressed()
    {
        sound.PlayButtonSound();
        if (!paused)
        {
            paused = true;
            if (pausedBehaviour)
                pausedBehaviour.enabled = false;
            AnalyticsManager.CallAnalyticsGameScreen_PausePressed();
        }
        else
        {
            LeavePause();
            AnalyticsManager.CallAnalyticsGameScreen_ResumeBtPressed();
        }
    }

    public void OnHelpPressed()
    {
        leavingHelp = true;
        sound.PlayButtonSound();
        ScreenFadeService.StartFade();
        LeavePause();
        broadcaster.Broadcast(GameMessages.OverlayShown, null);
        closing = true;
        openHelpAfter = true;
        AnalyticsManager.CallAnalyticsGameScreen_HelpBtPressed();
    }

    public void OnHomePressed()
    {
        sound.PlayButtonSound();
        ScreenFadeService.StartFade();
        LeavePause();
        broadcaster.Broadcast(GameMessages.RestartGame, null);
        broadcaster.Broadcast(GameMessages.OverlayShown, null);
        closing = true;
        openMenuAfter = true;
        leavingHome = true;
        AnalyticsManager.CallAnalyticsGameScreen_HomeBtPressed();
    }

    public void OnMutePressed()
    {
        SoundManager.ToggleEffects();
        soundOn = SoundManager.EffectsOn();
        AnalyticsManager.CallAnalyticsGameScreen_MuteBtPressed();
    }

    public void RestartGame()
    {
        sound.PlayButtonSound();
        broadcaster.Broadcast(GameMessages.RestartGame, null);
    }

    // The leave completes in the 20th pass after the press; the counter
    // then starts the next leave from 1.
    public void TickClose()
    {
        if (!closing)
            return;
        if (closeCount >= closeDelay)
        {
            closeCount = 0f;
            closing = false;
            if (openHelpAfter)
            {
                openHelpAfter = false;
                if (helpObject)
                    helpObject.active = true;
            }
            if (openMenuAfter)
            {
                openMenuAfter = false;
                GuiStyleCatalog.ReleaseScreenStyles();
                GuiStyleCatalog.LoadMenuStyles();
                if (menuObject)
                    menuObject.active = true;
            }
            if (openGetImageAfter)
            {
                openGetImageAfter = false;
                broadcaster.Broadcast(GameMessages.OverlayShown, null);
                if (getImageObject)
                    getImageObject.active = true;
            }
            GetGameObject().active = false;
        }
        closeCount += 1f;
    }
}
