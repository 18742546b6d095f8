using RarodEngine;

// The confirmation page before every stored preference is erased. Yes acts
// only after the finger has rested on it for 3 s (the button flashes its
// normal look twice meanwhile) and is then lifted on it; no and back return
// to the settings page.
public class ResetProgressScreen : MonoBehaviour
{

    const int Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4;

    public SoundManager sound;
    public LanguageSelector language;
    public GameObject backTarget;
    public Texture backgroundTexture;
    public Texture savedPressedBackground;
    public Rect screenRect;
    public Rect titleRect;
    public Rect messageRect;
    public Rect backButtonRect;
    public Rect yesButtonRect;
    public Rect noButtonRect;
    public bool initialised;
    public bool armed;
    public float holdThreshold;
    public float holdTime;
    public int trackedFinger;
    public bool switching;
    public float switchDelay;
    public float switchCount;
    public bool goBack;

    public static GUIStyle answerButtonStyle;
    public static GUIStyle backButtonStyle;
    public static GUIStyle titleStyle;
    public static GUIStyle messageStyle;

    public ResetProgressScreen()
    {
        holdThreshold = 3f;
        switchDelay = 20f;
    }

    void Awake()
    {
        backgroundTexture = SettingsScreen.backgroundTexture;
    }

    void Start()
    {
        int w = Screen.width, h = Screen.height;
        int halfW = PageLayout.HalfWidth(), halfH = PageLayout.HalfHeight();
        float bw = PageLayout.Pick(PageLayout.WideWidth), bh = PageLayout.Pick(PageLayout.WideHeight);
        yesButtonRect = new Rect(halfW - bw / 2f, halfH, bw, bh);
        noButtonRect = new Rect(halfW - bw / 2f, halfH + 1.1f * bh, bw, bh);
        screenRect = PageLayout.FullScreen();
        titleRect = new Rect(halfW - 0.35f * w, 0.05f * h, 0.7f * w, 0.2f * h);
        messageRect = new Rect(titleRect.x, titleRect.y + titleRect.height, titleRect.width, titleRect.height);
        backButtonRect = PageLayout.BackButtonRect(PageLayout.Pick(PageLayout.BackSide));
        holdTime = 0f;
    }

    void OnEnable()
    {
        backgroundTexture = SettingsScreen.backgroundTexture;
        ApplyFontSizes();
    }

    void OnDisable()
    {
        backgroundTexture = null;
    }

    void ApplyFontSizes()
    {
        if (answerButtonStyle != null)
            answerButtonStyle.fontSize = LayoutMetrics.ButtonCaptionFontSize();
        if (titleStyle != null)
            titleStyle.fontSize = LayoutMetrics.HeadingFontSize();
        if (messageStyle != null)
            messageStyle.fontSize = LayoutMetrics.BodyFontSize();
    }

    bool TouchOnYesButton(Touch touch)
    {
        float x = touch.Position.x, y = Screen.height - touch.Position.y;
        return yesButtonRect.x <= x && x <= yesButtonRect.x + yesButtonRect.width && yesButtonRect.y <= y &&
               y <= yesButtonRect.y + yesButtonRect.height;
    }

    // Before the first GUI pass nothing is saved yet to restore.
    void SetPressedBackground(Texture picture)
    {
        if (initialised && answerButtonStyle != null)
            answerButtonStyle.GetActiveState().SetBackground(picture as Texture2D);
    }

    // The hold is over, however the finger left: a lift, a cancel, or no
    // touch at all. Clearing the arming in each case keeps a later plain tap
    // on yes from erasing.
    void EndHold()
    {
        holdTime = 0f;
        SetPressedBackground(savedPressedBackground);
        armed = false;
    }

    void Update()
    {
        if (Input.touchCount == 0)
        {
            EndHold();
        }
        else
        {
            Touch t = Input.GetAllTouches()[0];
            if (t.Phase == Began)
            {
                trackedFinger = t.FingerId;
                Debug.WriteMessage("ResetProgressScreen: finger " + t.FingerId + " down");
            }
            else if (t.FingerId == trackedFinger && (t.Phase == Moved || t.Phase == Stationary))
            {
                if (TouchOnYesButton(t))
                    holdTime += Time.deltaTime;
                else
                    holdTime = 0f;
            }
            else if (t.Phase == Ended || t.Phase == Cancelled)
            {
                Debug.WriteMessage("ResetProgressScreen: finger " + t.FingerId + " up");
                EndHold();
            }
        }
        if (holdTime >= holdThreshold)
            armed = true;
        if (armed && answerButtonStyle != null)
        {
            bool flash = (holdTime >= 3.0f && holdTime <= 3.4f) || (holdTime >= 4.0f && holdTime <= 4.4f);
            SetPressedBackground(flash ? answerButtonStyle.GetNormalState().GetBackground() : savedPressedBackground);
        }
    }

    void SavePressedBackground()
    {
        savedPressedBackground = answerButtonStyle.GetActiveState().GetBackground();
    }

    bool AnswerButton(Rect rect, string text)
    {
        return GUI.DrawButton(rect, text, answerButtonStyle);
    }

    void OnGUI()
    {
        if (!initialised && answerButtonStyle != null)
        {
            initialised = true;
            SavePressedBackground();
        }
        if (PageLayout.AdvanceSwitch(ref switching, ref switchCount, switchDelay))
        {
            if (goBack)
            {
                goBack = false;
                backTarget.active = true;
            }
            GetGameObject().active = false;
        }
        if (Object.SameObject(backgroundTexture, null) || titleStyle == null || messageStyle == null ||
            backButtonStyle == null || answerButtonStyle == null)
            return;
        GUI.DrawTextureInRect(screenRect, backgroundTexture);
        PageLayout.Caption(titleRect, LanguageSelector.GetText("RESET_TITLE"), titleStyle);
        TextFit.DrawLabel(messageRect, LanguageSelector.GetText("RESET_MESSAGE"), messageStyle);
        if (GUI.DrawButton(backButtonRect, "", backButtonStyle))
            OnBackPressed();
        if (AnswerButton(yesButtonRect, ""))
            OnYesPressed();
        PageLayout.Caption(yesButtonRect, LanguageSelector.GetText("RESET_YES"), answerButtonStyle);
        // The caption alone draws the word: the button's own text lay under
        // it a little aside.
        if (AnswerButton(noButtonRect, ""))
            OnNoPressed();
        PageLayout.Caption(noButtonRect, LanguageSelector.GetText("RESET_NO"), answerButtonStyle);
    }

    // A cancelled touch reaches the GUI as a lift, but it is no answer.
    static bool FirstTouchCancelled()
    {
        return Input.touchCount > 0 && Input.GetAllTouches()[0].Phase == Cancelled;
    }

    void OnYesPressed()
    {
        if (!armed || FirstTouchCancelled())
            return;
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsResetScreen_YesButtonPressed();
        DeleteProgress();
        armed = false;
        BeginSwitch();
    }

    void OnNoPressed()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsResetScreen_NoButtonPressed();
        BeginSwitch();
    }

    void OnBackPressed()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsResetScreen_BackButtonPressed();
        BeginSwitch();
    }

    // Values other scripts hold in memory stay; the defaults apply when they
    // next read storage.
    void DeleteProgress()
    {
        Debug.WriteMessage("ResetProgressScreen: erasing every stored preference");
        PlayerPrefs.DeleteAll();
    }

    void BeginSwitch()
    {
        holdTime = 0f;
        armed = false;
        SetPressedBackground(savedPressedBackground);
        ScreenFadeService.StartFade();
        switching = true;
        goBack = true;
    }
}
