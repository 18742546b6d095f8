using RarodEngine;

// The overlay drawn over the camera view while a game is played and the
// marker is tracked: the score panel, restart and photo at the bottom left,
// pause at the bottom right; while paused the view dims and help, sound and
// home stand above the pause button, which then reads as resume. The
// session feeds it each frame and forwards hits, misses and combos to the
// score panel through it.
public class GameHud : MonoBehaviour
{
    public const float CloseDelay = 20f;
    public const float RestartDelay = 0.15f;
    public const float FlashDelay = 0.05f;
    public const float RestoreDelay = 0.45f;
    const float DimSpeed = 3f;

    public ScorePanel scorePanel;
    public GameObject restartAnimated;
    public GameObject flashObject;
    public MessageBroadcaster broadcaster;
    public SoundManager sound;
    public GameObject menuObject;
    public GameObject helpObject;
    public Texture dimTexture;
    public int[] throwPoints;
    public int[] throwCombos;
    public int throwIndex;
    public int lastPoints;
    public int throwsLeft;
    public int pointsTotal;
    public int comboTotal;
    public bool soundOn;
    public bool closing;
    public float closeDelay;
    public float closeCount;
    public bool openHelpAfter;
    public bool openMenuAfter;
    public float dimAlpha;
    public bool takingPhoto;
    // Whether a heads-up display is taking a photo: what else draws over the
    // view keeps out of it.
    public static bool photoInProgress;
    public Rect restartRect;
    public Rect pauseRect;
    public Rect helpRect;
    public Rect muteRect;
    public Rect homeRect;

    public static bool paused;

    // Filled and released by the style catalogue's game group.
    public static GUIStyle restartStyle;
    public static GUIStyle pauseStyle;
    public static GUIStyle resumeStyle;
    public static GUIStyle helpStyle;
    public static GUIStyle soundOnStyle;
    public static GUIStyle soundOffStyle;
    public static GUIStyle homeStyle;
    public static GUIStyle photoStyle;
    public static GUIStyle slotStyle;
    public static GUIStyle slotPlayedStyle;
    public static GUIStyle slotCurrentStyle;

    public GameHud()
    {
        closeDelay = CloseDelay;
    }

    public static bool IsPaused()
    {
        return paused;
    }

    void Start()
    {
        instance = this;
        ComputeLayout();
    }

    static GameHud instance;

    // Whether a point of the screen (GUI pixels, origin top left) lies on the
    // photo button while the display shows it: the button stands above the
    // throw zone's corner cut, so a touch meant for it must throw nothing.
    public static bool PhotoButtonAt(Vector2 point)
    {
        return instance && instance.GetGameObject().activeInHierarchy && instance.PhotoRect().ContainsPoint(point);
    }

    void OnEnable()
    {
        OnShow();
    }

    void OnGUI()
    {
        // Everything drawn in this pass is invisible while a photo is taken.
        if (takingPhoto)
            GUI.SetColor(Color.Transparent);
        if (restartStyle != null && pauseStyle != null)
            DrawPass();
        TickClose();
    }

    // Session feed.

    public void SetPoints(int[] points)
    {
        if (paused)
            return;
        throwPoints = (int[])points.Clone();
    }

    public int[] GetPoints()
    {
        return (int[])throwPoints.Clone();
    }

    public void SetCombos(int[] combos)
    {
        if (paused)
            return;
        throwCombos = (int[])combos.Clone();
    }

    public int[] GetCombos()
    {
        return (int[])throwCombos.Clone();
    }

    public void SetFlickIndex(int index)
    {
        if (paused)
            return;
        throwIndex = index;
    }

    public void ShowHit(int points)
    {
        scorePanel.ShowHit();
    }

    public void ShowMiss()
    {
        scorePanel.ShowMiss();
    }

    public void ShowCombo()
    {
        scorePanel.ShowCombo();
    }

    // Layout.

    // The paused column's n-th button from the bottom corner, in sides of
    // its square: the squares a twentieth of a side apart, not overlapping.
    public static float ColumnStep(int n)
    {
        return 0.8f + 1.05f * n;
    }

    // The corner button's side by device class.
    public static int CornerSize()
    {
        if (DeviceTable.phoneRetina35 || DeviceTable.phone4Inch)
            return 160;
        if (DeviceTable.tabletStandard)
            return 172;
        if (DeviceTable.tabletRetina)
            return 344;
        return 80;
    }

    public void ComputeLayout()
    {
        int w = Screen.width;
        int h = Screen.height;
        int k = CornerSize();
        float x = (int)(w - (double)0.8f * k);
        restartRect = new Rect(LayoutMetrics.Times(k, -0.2f), h - LayoutMetrics.Times(k, 0.8f), k, k);
        pauseRect = new Rect(x, h - LayoutMetrics.Times(k, 0.8f), k, k);
        helpRect = new Rect(x, h - LayoutMetrics.Times(k, ColumnStep(1)), k, k);
        muteRect = new Rect(x, h - LayoutMetrics.Times(k, ColumnStep(2)), k, k);
        homeRect = new Rect(x, h - LayoutMetrics.Times(k, ColumnStep(3)), k, k);
    }

    public Rect PhotoRect()
    {
        return new Rect(restartRect.x, PhotoTop(), restartRect.width, restartRect.height);
    }

    public static float PhotoTop()
    {
        return Screen.height - (int)(ColumnStep(1) * CornerSize());
    }

    public void OnShow()
    {
        soundOn = SoundManager.EffectsOn();
        takingPhoto = false;
        photoInProgress = false;
        SessionLink.ResumeArUpdates();
        int size = LayoutMetrics.HudNumberFontSize();
        foreach (GUIStyle style in new GUIStyle[] { slotStyle, slotPlayedStyle, slotCurrentStyle })
            if (style != null)
                style.fontSize = size;
    }

    // GUI pass.

    // The dim picture over the whole screen at an opacity; scaled by the
    // pass's own alpha, so a photo pass keeps it invisible.
    void DrawDim(float alpha)
    {
        Color tint = GUI.GetColor();
        Color dim = tint;
        dim.a = tint.a * alpha;
        GUI.SetColor(dim);
        PageLayout.DrawIfLoaded(new Rect(0f, 0f, Screen.width, Screen.height), dimTexture);
        GUI.SetColor(tint);
    }

    void DrawPass()
    {
        float dt = Time.deltaTime;
        if (!paused)
        {
            // The dimming fades out in a third of a second after a resume.
            if (dimAlpha > 0f)
            {
                float alpha = dimAlpha;
                dimAlpha -= DimSpeed * dt;
                DrawDim(alpha);
            }
            if (GUI.DrawButton(restartRect, "", restartStyle))
                OnRestartPressed();
            if (!PhotoCapture.IsBusy() && GUI.DrawButton(PhotoRect(), "", photoStyle))
                OnPhotoPressed();
            scorePanel.Draw();
        }
        else
        {
            // Shown, but it cannot be pressed.
            PageLayout.DrawIfLoaded(restartRect, restartStyle.normal.background);
            float alpha = 1f;
            if (dimAlpha < 1f)
            {
                alpha = dimAlpha;
                dimAlpha += DimSpeed * dt;
            }
            DrawDim(alpha);
            if (helpStyle != null && soundOnStyle != null && homeStyle != null)
            {
                bool help = GUI.DrawButton(helpRect, "", helpStyle);
                bool mute = GUI.DrawButton(muteRect, "", soundOn ? soundOnStyle : soundOffStyle);
                bool home = GUI.DrawButton(homeRect, "", homeStyle);
                if (help)
                    OnHelpPressed();
                if (mute)
                    OnMutePressed();
                if (home)
                    OnHomePressed();
            }
        }
        if (GUI.DrawButton(pauseRect, "", paused ? resumeStyle : pauseStyle))
            OnPausePressed();
    }

    // The leave completes in the 20th pass after the press; the counter
    // then restarts at 1, so a later leave takes 19.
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
                Open(helpObject, "help");
            }
            if (openMenuAfter)
            {
                openMenuAfter = false;
                GuiStyleCatalog.ReleaseScreenStyles();
                GuiStyleCatalog.LoadMenuStyles();
                Open(menuObject, "main menu");
            }
            GetGameObject().SetActive(false);
        }
        closeCount += 1f;
    }

    static void StartLeaveFade()
    {
        if (ScreenFadeService.instance)
            ScreenFadeService.StartFade();
        else
            Debug.WriteError("GameHud: the scene has no screen fade");
    }

    static void Open(GameObject target, string what)
    {
        if (target)
            target.SetActive(true);
        else
            Debug.WriteError("GameHud: the scene gives no " + what + " to open");
    }

    // Actions.

    public void OnRestartPressed()
    {
        restartAnimated.animation.PlayDefault();
        sound.PlayButtonSound();
        StartCoroutineFromIterator(new RestartSequence(this));
        AnalyticsManager.CallAnalyticsGameScreen_RestartPressed();
    }

    public void OnPausePressed()
    {
        sound.PlayButtonSound();
        if (!paused)
        {
            paused = true;
            broadcaster.Broadcast(GameMessages.Pause, null);
            AnalyticsManager.CallAnalyticsGameScreen_PausePressed();
        }
        else
        {
            paused = false;
            broadcaster.Broadcast(GameMessages.Resume, null);
            AnalyticsManager.CallAnalyticsGameScreen_ResumeBtPressed();
        }
    }

    public void OnHelpPressed()
    {
        sound.PlayButtonSound();
        StartLeaveFade();
        paused = false;
        broadcaster.Broadcast(GameMessages.OverlayShown, null);
        closing = true;
        openHelpAfter = true;
        AnalyticsManager.CallAnalyticsGameScreen_HelpBtPressed();
    }

    public void OnHomePressed()
    {
        sound.PlayButtonSound();
        StartLeaveFade();
        paused = false;
        broadcaster.Broadcast(GameMessages.RestartGame, null);
        broadcaster.Broadcast(GameMessages.OverlayShown, null);
        closing = true;
        openMenuAfter = true;
        AnalyticsManager.CallAnalyticsGameScreen_HomeBtPressed();
    }

    public void OnMutePressed()
    {
        SoundManager.ToggleEffects();
        soundOn = SoundManager.EffectsOn();
        AnalyticsManager.CallAnalyticsGameScreen_MuteBtPressed();
    }

    public void OnPhotoPressed()
    {
        takingPhoto = true;
        photoInProgress = true;
        StartCoroutineFromIterator(new PhotoStepCapture(this));
        AnalyticsManager.CallAnalyticsGameScreen_PhotoPressed();
    }

    // Timed sequences.

    // The restart message, then the new-game message.
    public sealed class RestartSequence : DelayedRoutine
    {
        readonly GameHud outer;

        public RestartSequence(GameHud outer) : base(RestartDelay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.broadcaster.Broadcast(GameMessages.RestartGame, null);
            outer.broadcaster.Broadcast(GameMessages.NewGame, null);
        }
    }

    // A wait of 0 s resumes in a later frame, drawn without the display.
    public sealed class PhotoStepCapture : DelayedRoutine
    {
        readonly GameHud outer;

        public PhotoStepCapture(GameHud outer) : base(0f)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            PhotoCapture.TakePhoto();
            outer.StartCoroutineFromIterator(new PhotoStepFlash(outer));
        }
    }

    public sealed class PhotoStepFlash : DelayedRoutine
    {
        readonly GameHud outer;

        public PhotoStepFlash(GameHud outer) : base(FlashDelay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.sound.PlayShutter();
            outer.flashObject.SetActive(true);
            outer.StartCoroutineFromIterator(new PhotoStepRestore(outer));
        }
    }

    public sealed class PhotoStepRestore : DelayedRoutine
    {
        readonly GameHud outer;

        public PhotoStepRestore(GameHud outer) : base(RestoreDelay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.takingPhoto = false;
            photoInProgress = false;
        }
    }
}
