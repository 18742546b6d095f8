using RarodEngine;

// A short illustrated sequence that loops every 9 s: six pictures of the
// device's arrangement appear one after another and play their clips. Below
// it a captioned next button that blinks twice at the start of each cycle
// and a play button, both leaving through the screen fade.
public class TimedSequenceScreen : MonoBehaviour
{
    // The pictures of children 1, 4 and 5, each with words in the player's
    // language.
    public static readonly string[] TexturePaths = {
        "textures/sequence/picture1", "textures/sequence/picture4", "textures/sequence/picture5",
    };
    const string CaptionKey = "SEQUENCE_NEXT";

    static readonly float[] NextWidth = { 208, 415, 415, 454, 908 };
    static readonly float[] NextHeight = { 82, 164, 164, 171, 342 };
    static readonly float[] PlayWidth = { 71, 141, 141, 171, 342 };
    static readonly float[] PlayHeight = { 70, 139, 139, 171, 342 };

    public MessageBroadcaster broadcaster;
    public LanguageSelector language;
    public SoundManager sound;
    public GameObject tabletLayout;
    public GameObject phoneLayout;
    public GameObject tallPhoneLayout;
    public GameObject child0;
    public GameObject child5;
    public GameObject child4;
    public GameObject child1;
    public GameObject child3;
    public GameObject child2;
    public GameObject nextScreen;
    public Rect nextButtonRect;
    public Rect playButtonRect;
    public float blinkStart;
    public float blinkEnd;
    public float cycleLength;
    public float cycleStart;
    public float elapsed;
    // The steps in order: child5, child4, child1, child3, child2.
    public float[] stepTime;
    public bool[] stepShown;
    public bool switching;
    public float switchDelay;
    public float switchCount;
    public bool openNext;
    public bool startPlay;
    public bool fontsApplied;

    public static GUIStyle nextButtonStyle;
    public static GUIStyle highlightStyle;
    public static GUIStyle playButtonStyle;

    public TimedSequenceScreen()
    {
        blinkEnd = 1f;
        cycleLength = 9f;
        stepTime = new float[] { 3.1f, 4.0f, 4.0f, 1.1f, 4.9f };
        stepShown = new bool[5];
        switchDelay = 20f;
    }

    GameObject StepObject(int step)
    {
        switch (step)
        {
        case 0: return child5;
        case 1: return child4;
        case 2: return child1;
        case 3: return child3;
        default: return child2;
        }
    }

    void OnEnable()
    {
        SessionLink.PauseArUpdates();
        SelectLayout();
        Restart();
        LoadTextures();
    }

    void OnDisable()
    {
        ReleaseTextures();
        HideAll();
        fontsApplied = false;
    }

    void SelectLayout()
    {
        GameObject layout = tabletLayout;
        if (DeviceTable.phone4Inch)
            layout = tallPhoneLayout;
        else if (DeviceTable.phoneStandard || DeviceTable.phoneRetina35)
            layout = phoneLayout;
        layout.SetActive(true);
        Transform t = layout.transform;
        child0 = t.GetChild(0).GetGameObject();
        child1 = t.GetChild(1).GetGameObject();
        child2 = t.GetChild(2).GetGameObject();
        child3 = t.GetChild(3).GetGameObject();
        child4 = t.GetChild(4).GetGameObject();
        child5 = t.GetChild(5).GetGameObject();
    }

    GUITexture[] PictureHolders()
    {
        return new GUITexture[] {
            child1.GetComponent(typeof(GUITexture)) as GUITexture,
            child4.GetComponent(typeof(GUITexture)) as GUITexture,
            child5.GetComponent(typeof(GUITexture)) as GUITexture,
        };
    }

    void LoadTextures()
    {
        GUITexture[] holders = PictureHolders();
        for (int i = 0; i < holders.Length; ++i)
            holders[i].texture = PageLayout.LoadTexture(LanguageSelector.LocalizedPath(TexturePaths[i]));
    }

    // At shutdown the children may already be gone.
    void ReleaseTextures()
    {
        if (child1 && child4 && child5)
            foreach (GUITexture holder in PictureHolders())
                holder.texture = null;
        Resources.UnloadUnusedAssets();
    }

    void HideAll()
    {
        foreach (GameObject child in new GameObject[] { child0, child5, child4, child1, child3, child2 })
            if (child)
                child.SetActiveRecursively(false);
    }

    void Restart()
    {
        HideAll();
        child0.SetActiveRecursively(true);
        int w = Screen.width, h = Screen.height;
        float nextW = PageLayout.Pick(NextWidth), nextH = PageLayout.Pick(NextHeight);
        nextButtonRect = new Rect(0.05f * w, 0.98f * h - nextH, nextW, nextH);
        float playW = PageLayout.Pick(PlayWidth), playH = PageLayout.Pick(PlayHeight);
        playButtonRect = new Rect(w - playW - 0.05f * w, 0.98f * h - playH, playW, playH);
        for (int i = 0; i < stepShown.Length; ++i)
            stepShown[i] = false;
        cycleStart = Time.time;
    }

    void Update()
    {
        elapsed = Time.time - cycleStart;
        if (elapsed >= cycleLength)
        {
            Restart();
        }
        else
        {
            for (int i = 0; i < stepTime.Length; ++i)
            {
                if (stepShown[i] || elapsed < stepTime[i])
                    continue;
                GameObject shown = StepObject(i);
                shown.SetActiveRecursively(true);
                (shown.GetComponent(typeof(Animation)) as Animation).PlayDefault();
                stepShown[i] = true;
            }
        }
        if (!fontsApplied)
        {
            fontsApplied = true;
            if (nextButtonStyle != null)
                nextButtonStyle.fontSize = LayoutMetrics.SequenceButtonFontSize();
            if (highlightStyle != null)
                highlightStyle.fontSize = LayoutMetrics.SequenceHighlightFontSize();
        }
    }

    public bool Blinking()
    {
        float d = elapsed - blinkStart;
        return (d >= 0.2f && d <= 0.4f && elapsed <= blinkEnd) || (d >= 0.6f && d <= 0.8f);
    }

    void OnGUI()
    {
        if (PageLayout.AdvanceSwitch(ref switching, ref switchCount, switchDelay))
        {
            if (startPlay)
            {
                startPlay = false;
                broadcaster.Broadcast(GameMessages.PlayPressed, null);
            }
            else if (openNext)
            {
                openNext = false;
                nextScreen.active = true;
            }
            GetGameObject().active = false;
        }
        GUIStyle style = Blinking() ? highlightStyle : nextButtonStyle;
        if (GUI.DrawButton(nextButtonRect, "", style))
        {
            sound.PlayButtonSound();
            ScreenFadeService.StartFade();
            switching = true;
            openNext = true;
        }
        PageLayout.Caption(nextButtonRect, LanguageSelector.GetText(CaptionKey), style);
        if (GUI.DrawButton(playButtonRect, "", playButtonStyle))
        {
            sound.PlayButtonSound();
            ScreenFadeService.StartFade();
            switching = true;
            startPlay = true;
        }
    }
}
