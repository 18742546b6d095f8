using RarodEngine;

// The heads-up display's score panel: three plates along the top with the
// throws left, the current throw's value and the running score, and a short
// animation for each hit, miss and combo. The display draws it and forwards
// the session's notifications; the number style comes from the style
// catalogue's game group.
public class ScorePanel : MonoBehaviour
{
    public const float SlideDelay = 0.45f;
    public const float ResetDelay = 0.7f;
    public const float FlashEnd = 1.2f;
    const float FlashSpeed = 4f;
    const float SlideSpeed = 1.5f;
    const float Margin = 30f;
    const float FlashGrowth = 2.5f;

    public Texture leftPanelTexture;
    public Texture plateDefaultTexture;
    public Texture plateComboTexture;
    public Texture plateMissTexture;
    public Texture plateHitComboTexture;
    public Texture plateHitTexture;
    public Texture flashTexture;
    public Texture plateTexture;
    public Rect leftRect;
    public Rect plateHomeRect;
    public Rect scoreRect;
    public Rect flashRect;
    public Rect plateRect;
    public int throwsLeft;
    public int plateValue;
    public int scoreValue;
    public bool flashOn;
    public float flashAlpha;
    public bool flashRising;
    public bool missShown;
    public bool sliding;
    public bool holdValues;
    public bool comboPending;

    public static GUIStyle numberStyle;

    void Start()
    {
        Init();
    }

    void OnEnable()
    {
        Init();
    }

    void Update()
    {
        UpdateFrame();
    }

    static float Scale()
    {
        return DeviceTable.tabletRetina ? 2f : PageLayout.SharedPhoneScale();
    }

    // The lower edge of the left plate, the highest of the panel's left side.
    public static float LeftPlateBottom()
    {
        return (Margin + 102f) * Scale();
    }

    public void Init()
    {
        // The base is the retina phone's: doubled on retina tablets, halved
        // on the non-retina phone (whose three plates would overlap at it);
        // non-retina tablets keep the base.
        float k = Scale();
        int half = Screen.width / 2;
        leftRect = new Rect(Margin * k, Margin * k, 98f * k, 102f * k);
        plateHomeRect = new Rect(half - 57f * k, Margin * k, 114f * k, 112f * k);
        scoreRect = new Rect(Screen.width - 114f * k - Margin * k, Margin * k, 114f * k, 112f * k);
        float grow = (FlashGrowth - 1f) / 2f;
        flashRect = new Rect(scoreRect.x - grow * scoreRect.width, scoreRect.y - grow * scoreRect.height,
                             FlashGrowth * scoreRect.width, FlashGrowth * scoreRect.height);
        plateRect = plateHomeRect;
        if (numberStyle != null)
            numberStyle.fontSize = LayoutMetrics.HudNumberFontSize();
        plateTexture = plateDefaultTexture;
        flashOn = false;
        flashAlpha = 0f;
        flashRising = true;
        missShown = false;
        sliding = false;
        holdValues = false;
        comboPending = false;
    }

    public void UpdateFrame()
    {
        // After the last throw the index is -1: nothing is left.
        throwsLeft = GameSession.GetFlicksLeft();
        if (!holdValues)
        {
            plateValue = GameSession.GetFlickValue();
            scoreValue = GameSession.GetCurrentScore();
        }
        float dt = Time.deltaTime;
        if (flashOn)
        {
            flashAlpha += flashRising ? FlashSpeed * dt : -FlashSpeed * dt;
            if (flashAlpha >= 1f)
                flashRising = false;
        }
        if (sliding)
            plateRect.SetX(plateRect.x + Screen.width * dt * SlideSpeed);
    }

    void Number(Rect rect, int value)
    {
        if (numberStyle != null)
            StyledLabelDrawer.DrawOutlinedLabel(rect, value.ToString(), numberStyle, Color.PureBlack, Color.PureWhite);
    }

    public void Draw()
    {
        PageLayout.DrawIfLoaded(leftRect, leftPanelTexture);
        Number(leftRect, throwsLeft);
        PageLayout.DrawIfLoaded(plateRect, plateTexture);
        if (!missShown)
            Number(plateRect, plateValue);
        PageLayout.DrawIfLoaded(scoreRect, plateHitTexture);
        if (flashOn)
        {
            // Scaled by the pass's own alpha, so a display drawn invisible
            // (while a photo is taken) keeps its flash invisible too.
            Color tint = GUI.GetColor();
            Color faded = tint;
            faded.a = tint.a * flashAlpha;
            GUI.SetColor(faded);
            PageLayout.DrawIfLoaded(flashRect, flashTexture);
            GUI.SetColor(tint);
        }
        Number(scoreRect, scoreValue);
    }

    // The plate keeps the value from before the hit, slides right from 0.45 s
    // and snaps home at 0.7 s, when the flash starts and the numbers update;
    // the flash ends at 1.2 s.
    public void ShowHit()
    {
        flashRising = true;
        flashAlpha = 0f;
        holdValues = true;
        Begin(new FlashToggleAfter(this, ResetDelay));
        Begin(new FlashToggleAfter(this, FlashEnd));
        plateTexture = comboPending ? plateHitComboTexture : plateHitTexture;
        Begin(new SlideAfter(this, SlideDelay));
        Begin(new ResetPlateAfter(this, ResetDelay));
        comboPending = false;
    }

    public void ShowMiss()
    {
        missShown = true;
        holdValues = false;
        plateTexture = plateMissTexture;
        Begin(new ResetPlateAfter(this, ResetDelay));
        comboPending = false;
    }

    public void ShowCombo()
    {
        comboPending = true;
        plateValue = GameSession.GetFlickValue();
        holdValues = true;
        plateTexture = plateComboTexture;
    }

    // An inactive panel starts nothing (the engine would refuse with an
    // error); its next enable resets the plate anyway.
    void Begin(DelayedRoutine routine)
    {
        if (GetGameObject().activeInHierarchy && enabled)
            StartCoroutineFromIterator(routine);
    }

    public sealed class FlashToggleAfter : DelayedRoutine
    {
        readonly ScorePanel outer;

        public FlashToggleAfter(ScorePanel outer, float delay) : base(delay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.flashOn = !outer.flashOn;
            if (outer.flashOn)
                outer.holdValues = false;
        }
    }

    public sealed class SlideAfter : DelayedRoutine
    {
        readonly ScorePanel outer;

        public SlideAfter(ScorePanel outer, float delay) : base(delay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.sliding = true;
        }
    }

    public sealed class ResetPlateAfter : DelayedRoutine
    {
        readonly ScorePanel outer;

        public ResetPlateAfter(ScorePanel outer, float delay) : base(delay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.missShown = false;
            outer.sliding = false;
            outer.plateRect = outer.plateHomeRect;
            outer.holdValues = false;
            outer.plateTexture = outer.plateDefaultTexture;
        }
    }
}
