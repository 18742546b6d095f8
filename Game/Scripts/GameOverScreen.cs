using System.Collections;
using RarodEngine;

// The result screen after the tenth flick: a panel with the results card, a
// refresh button that starts a new game (after the interstitial banner when
// one is ready), a row of achievements, leaderboard and home, and the
// cross-promotion banner with its arrows along the bottom. It fades in and
// leaves by fading out over 20 GUI passes.
public class GameOverScreen : MonoBehaviour
{
    public const string PanelBackTallPath = "textures/gameover/panelbacktall";
    public const string PanelFrontTallPath = "textures/gameover/panelfronttall";
    public const string FallbackBannerPath = "textures/gameover/fallbackbanner";
    public const string TimesPlayedKeySuffix = "_timesPlayed";
    public const string NoConnectionKey = "NO_CONNECTION";
    public const string DefaultInterstitialCaption = "Get it now";
    public const int PerfectPoints = 550;
    const string kLog = "GameOverScreen: ";

    // By device column (PageLayout.Column: no class counts as the
    // non-retina 3.5-inch phone).
    static readonly float[] PanelWidth = { 284, 567, 567, 607, 1214 };
    static readonly float[] PanelHeight = { 350, 698, 830, 745, 1490 };
    static readonly float[] RefreshSide = { 80, 159, 159, 167, 334 };
    static readonly float[] RefreshHeight = { 81, 160, 160, 167, 334 };
    static readonly float[] RowButtonWidth = { 79, 157, 157, 168, 336 };
    static readonly float[] RowButtonHeight = { 47, 94, 94, 100, 200 };
    static readonly float[] ArrowWidth = { 44, 88, 88, 88, 176 };
    static readonly float[] ArrowHeight = { 53, 105, 105, 105, 210 };
    static readonly float[] CloseWidth = { 56, 112, 112, 112, 223 };
    static readonly float[] CloseHeight = { 50, 100, 100, 100, 199 };
    // The interstitial overhangs the 3.5-inch screens top and bottom.
    static readonly float[] InterstitialOverhang = { 44, 88, 0, 0, 0 };

    public MessageBroadcaster broadcaster;
    public LanguageSelector language;
    public SoundManager sound;
    public ResultsCard resultsCard;
    public GameObject homeObject;
    public Texture prevArrowTexture;
    public Texture nextArrowTexture;
    public Texture panelBackTexture;
    public Texture panelFrontTexture;
    public AudioClip gameOverClip;
    public AudioClip perfectClip;
    public int[] flickPoints;
    public Texture bannerTexture;
    public Texture interstitialTexture;
    public string interstitialCaption;
    public Texture bannerEdgeTexture;
    public int finalScore;
    public int bestScore;
    public int carriedBonus;
    public int streakBonus;
    public int comboSum;
    public Rect panelRect;
    public Rect refreshRect;
    public Rect buttonRowRect;
    public Rect bannerRect;
    public Rect prevRect;
    public Rect nextRect;
    public Rect bannerTouchRect;
    public Rect interstitialRect;
    public Rect interstitialCloseRect;
    public Rect interstitialActionRect;
    public Rect interstitialTouchRect;
    public float buttonWidth;
    public float buttonHeight;
    public bool canShowPrev;
    public bool canShowNext;
    public bool interstitialShown;
    public bool closing;
    public float closeSteps;
    public float closeCounter;
    public bool goHome;
    public bool restartAfterClose;
    public bool fallbackBanner;
    public float alpha;
    public float interstitialScale;
    public bool shown;

    // Filled and released by the style catalogue's game group; the results
    // text is shared with the results card, the three cell styles are not drawn.
    public static GUIStyle interstitialCloseStyle;
    public static GUIStyle interstitialActionStyle;
    public static GUIStyle resultsTextStyle;
    public static GUIStyle refreshStyle;
    public static GUIStyle leaderboardStyle;
    public static GUIStyle achievementsStyle;
    public static GUIStyle homeStyle;
    public static GUIStyle transparentStyle;
    public static GUIStyle cellStyle;
    public static GUIStyle cellPlayedStyle;
    public static GUIStyle cellCurrentStyle;

    public GameOverScreen()
    {
        interstitialCaption = DefaultInterstitialCaption;
        closeSteps = 20f;
        shown = true;
    }

    void Awake()
    {
        ComputeLayout();
        finalScore = 0;
        bestScore = 0;
        if (DeviceTable.phone4Inch)
        {
            // The tall pictures come in only once the short ones are gone.
            panelBackTexture = null;
            panelFrontTexture = null;
            Resources.UnloadUnusedAssets();
            panelBackTexture = PageLayout.LoadTexture(PanelBackTallPath);
            panelFrontTexture = PageLayout.LoadTexture(PanelFrontTallPath);
        }
    }

    public void ComputeLayout()
    {
        float w = Screen.width, h = Screen.height;
        int halfW = Screen.width / 2;
        float bannerFactor = DeviceTable.tabletStandard || DeviceTable.tabletRetina ? 0.3125f : 0.34375f;
        float bannerH = bannerFactor * w;
        bannerRect = new Rect(halfW - w / 2f, h - bannerH, w, bannerH);

        float panelW = PageLayout.Pick(PanelWidth), panelH = PageLayout.Pick(PanelHeight);
        panelRect = new Rect((w - panelW) / 2f, (h - bannerH) / 2f - panelH / 2f, panelW, panelH);

        float refreshW = PageLayout.Pick(RefreshSide), refreshH = PageLayout.Pick(RefreshHeight);
        float refreshY = panelRect.y + (DeviceTable.phone4Inch ? 0.65f : 0.6f) * panelH;
        // No extra 10 pixels down on retina 3.5-inch phones: they took the
        // refresh button into the button row's top.
        refreshRect = new Rect(panelRect.x + panelW / 2f - refreshW / 2f, refreshY, refreshW, refreshH);

        buttonRowRect = new Rect(panelRect.x, panelRect.y + (DeviceTable.phone4Inch ? 0.85f : 0.83f) * panelH, panelW,
                                 0.2f * panelH);
        buttonWidth = PageLayout.Pick(RowButtonWidth);
        buttonHeight = PageLayout.Pick(RowButtonHeight);

        float arrowW = PageLayout.Pick(ArrowWidth), arrowH = PageLayout.Pick(ArrowHeight);
        prevRect = new Rect(0f, h - arrowH, arrowW, arrowH);
        nextRect = new Rect(w - arrowW, h - arrowH, arrowW, arrowH);
        float touchW = 0.83f * w, touchH = touchW * bannerFactor;
        bannerTouchRect = new Rect(halfW - touchW / 2f, h - touchH, touchW, touchH);

        float overhang = PageLayout.Pick(InterstitialOverhang);
        interstitialRect = new Rect(0f, -overhang, w, h + 2f * overhang);
        float closeW = PageLayout.Pick(CloseWidth), closeH = PageLayout.Pick(CloseHeight);
        interstitialCloseRect = new Rect(w - 1.1f * closeW, 0.1f * closeH, closeW, closeH);
        float actionW = 0.65f * w, actionH = actionW * 0.23f;
        interstitialActionRect = new Rect(halfW - actionW / 2f, h - 1.5f * actionH, actionW, actionH);
        float touchTop = interstitialCloseRect.y + interstitialCloseRect.height;
        interstitialTouchRect = new Rect(0f, touchTop, w, interstitialActionRect.y - touchTop);
    }

    void OnEnable()
    {
        bool perfect = GameSession.GetFinalScore() - GameSession.GetComboSum() == PerfectPoints;
        AudioClip clip = perfect ? perfectClip : gameOverClip;
        sound.PlayEffectExclusive(clip);
        StartCoroutineNamed("ShowSequence");
        // The last game's fallback banner stays up until the sequence picks
        // the banner: in the language the settings may have changed since.
        if (fallbackBanner)
            bannerTexture = PageLayout.LoadTexture(LanguageSelector.LocalizedPath(FallbackBannerPath));
        Debug.WriteMessage(kLog + "shown, playing " + (clip ? clip.name : "nothing"));
        shown = true;
        if (interstitialActionStyle != null)
            interstitialActionStyle.fontSize = LayoutMetrics.ButtonCaptionFontSize();
        if (resultsTextStyle != null)
            resultsTextStyle.fontSize = LayoutMetrics.ResultsTextFontSize();
        if (cellStyle != null)
            cellStyle.fontSize = LayoutMetrics.HudNumberFontSize();
    }

    void Update()
    {
        if (interstitialShown && interstitialScale < 1f)
            interstitialScale += 2f * Time.deltaTime;
    }

    void OnGUI()
    {
        FadeStep();
        if (!shown)
            return;
        if (interstitialShown)
            DrawInterstitial();
        else
            DrawMain();
    }

    // The coroutine the screen starts by name when it opens.
    public IEnumerator ShowSequence()
    {
        return new ShowSequenceRoutine(this);
    }

    public static string TimesPlayedKey()
    {
        return SocialFacade.GetLocalUser().id + TimesPlayedKeySuffix;
    }

    public sealed class ShowSequenceRoutine : IEnumerator
    {
        readonly GameOverScreen outer;
        public int timesPlayed;
        int step;
        object current;

        public ShowSequenceRoutine(GameOverScreen outer)
        {
            this.outer = outer;
        }

        public object Current { get { return current; } }

        public bool MoveNext()
        {
            step += 1;
            current = null;
            if (step == 1)
            {
                current = new WaitForSeconds(1f);
                return true;
            }
            if (step == 2)
                outer.RunShowSequence(this);
            return false;
        }

        public void Reset()
        {
            throw new System.NotSupportedException();
        }
    }

    void RunShowSequence(ShowSequenceRoutine record)
    {
        BannerSystemManager.CallBannerSystemGetInterstitialBanner();
        string key = TimesPlayedKey();
        record.timesPlayed = PlayerPrefs.GetIntOrZero(key) + 1;
        PlayerPrefs.SetInt(key, record.timesPlayed);
        AnalyticsManager.CallAnalyticsGameOverScreen_Shown(finalScore, bestScore);
        AnalyticsManager.CallAnalyticsGlobalAttr(bestScore, record.timesPlayed);
        Debug.WriteMessage(kLog + "showing the banner after " + record.timesPlayed + " games");
        ShowCurrentBanner();
        if (Object.SameObject(bannerTexture, null))
        {
            bannerTexture = PageLayout.LoadTexture(LanguageSelector.LocalizedPath(FallbackBannerPath));
            fallbackBanner = true;
        }
    }

    // A picture of the banner system's cache in a 5-6-5 texture of the
    // file's own size. A file that is gone or that no decoder reads counts
    // as no picture (the cache lives outside the data folder).
    public Texture2D LoadBannerTexture(string path, Rect target)
    {
        if (path == null || path == "")
            return null;
        byte[] bytes;
        try
        {
            bytes = System.IO.File.ReadAllBytes(path);
        }
        catch (System.Exception e)
        {
            if (!(e is System.IO.IOException) && !(e is System.UnauthorizedAccessException))
                throw;
            Debug.WriteMessage(kLog + "the banner picture " + path + " cannot be read");
            return null;
        }
        Texture2D picture = new Texture2D((int)target.width, (int)target.height, TextureFormat.RGB565, false);
        if (!picture.LoadImage(bytes))
        {
            Debug.WriteMessage(kLog + "the banner picture " + path + " is not an image");
            Object.DestroyNow(picture);
            return null;
        }
        picture.Apply(false, true);
        return picture;
    }

    public void ShowCurrentBanner()
    {
        fallbackBanner = false;
        bannerTexture = LoadBannerTexture(BannerSystemManager.CallBannerSystemGetCurrentImagePath(), bannerRect);
        canShowPrev = BannerSystemManager.CallBannerSystemCanShowPrevBanner();
        canShowNext = BannerSystemManager.CallBannerSystemCanShowNextBanner();
        // Only a banner of the banner system is reported; the fallback is none.
        if (!Object.SameObject(bannerTexture, null))
            AnalyticsManager.CallAnalyticsGameOverScreen_BannerShown(BannerSystemManager.CallBannerSystemGetCurrentBannerId());
    }

    public void OnRefreshPressed()
    {
        sound.PlayButtonSound();
        string path = BannerSystemManager.CallBannerSystemGetInterstitialsBannerImagePath();
        interstitialCaption = BannerSystemManager.CallBannerSystemGetInterstitialsBannerString();
        Texture2D picture = path != null && path != "" ? LoadBannerTexture(path, interstitialRect) : null;
        if (picture != null)
        {
            Debug.WriteMessage(kLog + "refresh shows the interstitial");
            interstitialTexture = picture;
            interstitialShown = true;
            AnalyticsManager.CallAnalyticsGameOverScreen_BannerShown(
                BannerSystemManager.CallBannerSystemGetCurrentInterstitialsBannerId());
        }
        else
        {
            Debug.WriteMessage(kLog + "refresh starts a new game");
            closing = true;
            restartAfterClose = true;
        }
        AnalyticsManager.CallAnalyticsGameOverScreen_RefreshPressed();
    }

    public void OnBannerPressed()
    {
        if (NativeLibs.CallCheckInternet())
        {
            BannerSystemManager.CallBannerSystemBannerClicked();
            AnalyticsManager.CallAnalyticsGameOverScreen_BannerPressed(BannerSystemManager.CallBannerSystemGetCurrentBannerId());
        }
        else
            InfoPopup.Show(LanguageSelector.GetText(NoConnectionKey));
    }

    void ReleaseBanner()
    {
        if (!fallbackBanner && !Object.SameObject(bannerTexture, null))
            Object.DestroyNow(bannerTexture);
        bannerTexture = null;
        fallbackBanner = false;
    }

    public void OnPrevBannerPressed() { StepBanner(false); }

    public void OnNextBannerPressed() { StepBanner(true); }

    void StepBanner(bool next)
    {
        sound.PlayButtonSound();
        ReleaseBanner();
        if (next)
            BannerSystemManager.CallBannerSystemGoToNextBanner();
        else
            BannerSystemManager.CallBannerSystemGoToPrevBanner();
        ShowCurrentBanner();
    }

    public void OnInterstitialClicked()
    {
        BannerSystemManager.CallBannerSystemInterstitialsBannerClicked();
        closing = true;
        restartAfterClose = true;
        AnalyticsManager.CallAnalyticsGameOverScreen_BannerPressed(
            BannerSystemManager.CallBannerSystemGetCurrentInterstitialsBannerId());
    }

    public void OnInterstitialActionPressed()
    {
        sound.PlayButtonSound();
        OnInterstitialClicked();
    }

    public void OnInterstitialClosePressed()
    {
        sound.PlayButtonSound();
        closing = true;
        restartAfterClose = true;
    }

    public void OnLeaderboardPressed()
    {
        sound.PlayButtonSound();
        NativeLibs.CallShowLeaderboard();
        AnalyticsManager.CallAnalyticsGameOverScreen_LeaderBoardPressed();
    }

    public void OnAchievementsPressed()
    {
        sound.PlayButtonSound();
        NativeLibs.CallShowAchievements();
        AnalyticsManager.CallAnalyticsGameOverScreen_AchievementsPressed();
    }

    public void OnHomePressed()
    {
        sound.PlayButtonSound();
        broadcaster.Broadcast(GameMessages.RestartGame, null);
        broadcaster.Broadcast(GameMessages.OverlayShown, null);
        ScreenFadeService.StartFade();
        closing = true;
        goHome = true;
        AnalyticsManager.CallAnalyticsGameOverScreen_HomePressed();
    }

    public void CloseForRestart()
    {
        if (!Object.SameObject(interstitialTexture, null))
            Object.DestroyNow(interstitialTexture);
        interstitialTexture = null;
        ReleaseBanner();
        shown = false;
        interstitialShown = false;
        restartAfterClose = false;
        alpha = 0f;
        interstitialScale = 0f;
        broadcaster.Broadcast(GameMessages.RestartGame, null);
        GetGameObject().active = false;
    }

    static void SetTintAlpha(float a)
    {
        Color tint = GUI.GetColor();
        tint.a = a;
        GUI.SetColor(tint);
    }

    // Counted in GUI passes, not time.
    public void FadeStep()
    {
        if (!closing)
        {
            if (alpha < 1f)
            {
                SetTintAlpha(alpha);
                alpha += 0.05f;
            }
            return;
        }
        closeCounter += 1f;
        if (alpha > 0f)
        {
            SetTintAlpha(alpha);
            alpha -= 0.05f;
            Debug.WriteMessage(kLog + "alpha " + alpha);
        }
        if (closeCounter < closeSteps)
            return;
        closeCounter = 0f;
        closing = false;
        if (goHome)
        {
            goHome = false;
            SessionLink.PauseArUpdates();
            GuiStyleCatalog.ReleaseScreenStyles();
            GuiStyleCatalog.LoadMenuStyles();
            shown = false;
            if (homeObject)
                homeObject.active = true;
        }
        if (restartAfterClose)
        {
            restartAfterClose = false;
            CloseForRestart();
        }
        GetGameObject().active = false;
    }

    static bool StylesReady()
    {
        return refreshStyle != null && leaderboardStyle != null && achievementsStyle != null && homeStyle != null &&
               transparentStyle != null;
    }

    public void DrawMain()
    {
        bool banner = false, prev = false, next = false;
        if (!Object.SameObject(bannerTexture, null))
        {
            GUI.DrawTextureInRect(bannerRect, bannerTexture);
            float s = 0.036f * Screen.width;
            PageLayout.DrawIfLoaded(new Rect(0f, bannerRect.y - s / 2f, Screen.width, s), bannerEdgeTexture);
            if (transparentStyle != null)
            {
                banner = GUI.DrawButton(bannerTouchRect, "", transparentStyle);
                if (canShowPrev)
                {
                    PageLayout.DrawIfLoaded(prevRect, prevArrowTexture);
                    prev = GUI.DrawButton(prevRect, "", transparentStyle);
                }
                if (canShowNext)
                {
                    PageLayout.DrawIfLoaded(nextRect, nextArrowTexture);
                    next = GUI.DrawButton(nextRect, "", transparentStyle);
                }
            }
        }
        if (banner)
            OnBannerPressed();
        if (prev)
            OnPrevBannerPressed();
        if (next)
            OnNextBannerPressed();

        PageLayout.DrawIfLoaded(panelRect, panelBackTexture);
        if (resultsCard)
            resultsCard.Draw();
        PageLayout.DrawIfLoaded(panelRect, panelFrontTexture);
        if (!StylesReady())
            return;

        bool refresh = GUI.DrawButton(refreshRect, "", refreshStyle);
        GUILayoutControls.BeginAreaAt(buttonRowRect);
        GUILayoutControls.BeginRow(null);
        GUILayoutControls.AddFlexibleSpace();
        GUILayoutSizeOption[] size = PageLayout.FixedSize(buttonWidth, buttonHeight);
        bool achievements = GUILayoutControls.LayoutButton("", achievementsStyle, size);
        GUILayoutControls.AddSpace(0.1f * buttonWidth);
        bool leaderboard = GUILayoutControls.LayoutButton("", leaderboardStyle, size);
        GUILayoutControls.AddSpace(0.1f * buttonWidth);
        bool home = GUILayoutControls.LayoutButton("", homeStyle, size);
        GUILayoutControls.AddFlexibleSpace();
        GUILayoutControls.EndRow();
        GUILayoutControls.EndArea();

        if (refresh)
            OnRefreshPressed();
        if (leaderboard)
            OnLeaderboardPressed();
        if (achievements)
            OnAchievementsPressed();
        if (home)
            OnHomePressed();
    }

    // A rectangle scaled about the point.
    static Rect ScaledAbout(Rect r, float scale, float cx, float cy)
    {
        float w = r.width * scale, h = r.height * scale;
        return new Rect(cx - w / 2f, cy - h / 2f, w, h);
    }

    public void DrawInterstitial()
    {
        if (interstitialCloseStyle == null || interstitialActionStyle == null || transparentStyle == null)
            return;
        if (interstitialScale < 1f)
        {
            // Opening: the picture grows about the screen's centre, the close
            // button about its own; nothing reacts yet.
            PageLayout.DrawIfLoaded(
                ScaledAbout(interstitialRect, interstitialScale, Screen.width / 2, Screen.height / 2), interstitialTexture);
            Rect close = interstitialCloseRect;
            GUI.DrawButton(ScaledAbout(close, interstitialScale, close.x + close.width / 2f, close.y + close.height / 2f),
                           "", interstitialCloseStyle);
            return;
        }
        PageLayout.DrawIfLoaded(interstitialRect, interstitialTexture);
        bool touched = GUI.DrawButton(interstitialTouchRect, "", transparentStyle);
        bool closed = GUI.DrawButton(interstitialCloseRect, "", interstitialCloseStyle);
        bool action = GUI.DrawButton(interstitialActionRect, "", interstitialActionStyle);
        StyledLabelDrawer.DrawOutlinedLabel(interstitialActionRect, interstitialCaption, interstitialActionStyle,
                                            Color.PureBlack, Color.PureWhite);
        if (closed)
            OnInterstitialClosePressed();
        if (touched)
            OnInterstitialClicked();
        if (action)
            OnInterstitialActionPressed();
    }
}
