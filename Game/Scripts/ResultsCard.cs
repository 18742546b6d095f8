using RarodEngine;

// The game-over screen's results card: ten slots with each throw's picture
// and points, the score line and a second line that alternates each second
// between the best score and the streak bonus. The screen draws it in its
// own GUI pass; the first draw after each enable reads the session again.
public class ResultsCard : MonoBehaviour
{
    public const string ScoreKey = "SCORE";
    public const string BestScoreKey = "BEST_SCORE";
    public const string StreakKey = "STREAK";
    public const string Separator = ": ";
    public const string StreakSeparator = " ";
    public const string Prefix = "+";
    public const int SlotCount = 10;

    // Slot centres by device column: the 3.5-inch phones and any other
    // device, the 4-inch phone (rows of 4, 4 and 2), the two tablets.
    static readonly float[,] CentreX = {
        { 121, 219, 323, 423, 524, 121, 219, 323, 423, 524 },
        { 152, 263, 382, 496, 152, 263, 382, 496, 263, 382 },
        { 168, 276, 385, 494, 601, 168, 276, 385, 494, 601 },
        { 337, 552, 770, 988, 1202, 337, 552, 770, 988, 1202 },
    };
    static readonly float[,] CentreY = {
        { 138, 138, 138, 138, 138, 232, 232, 232, 232, 232 },
        { 155, 155, 155, 155, 264, 264, 264, 264, 378, 378 },
        { 144, 144, 144, 144, 144, 247, 247, 247, 247, 247 },
        { 288, 288, 288, 288, 288, 495, 495, 495, 495, 495 },
    };

    public Texture slotHitTexture;
    public Texture slotComboTexture;
    public Texture slotMissTexture;
    public Texture scorePlateTexture;
    public LanguageSelector texts;
    public Rect[] slotRects;
    public Texture[] slotTextures;
    public int[] slotTotals;
    public GUIStyle smallStyle;
    public GUIStyle scoreStyle;
    public float slotSize;
    public int score;
    public int carriedBonus;
    public int streakBonus;
    public int bestScore;
    public Rect scoreLineRect;
    public Rect secondLineRect;
    // Where the second line's text stands: its line less what the score
    // plate above and the refresh button below take of it; its text is
    // fitted to the middle seven tenths, where a line's letters, which
    // stand low in their line, keep clear of both.
    public Rect secondTextRect;
    public Rect scorePlateRect;
    public bool initialised;
    public Color numberColour;
    public bool blinkPhase;

    // Filled by the style catalogue's game group.
    public static GUIStyle slotNumberStyle;

    void OnEnable()
    {
        initialised = false;
    }

    // A line of the size centred across the screen at the height.
    static Rect Line(float width, float height, float centreY)
    {
        return new Rect(Screen.width / 2 - width / 2f, centreY - height / 2f, width, height);
    }

    public void Init()
    {
        numberColour = new Color(0.384f, 0.216f, 0.051f, 1f);
        GUIStyle results = GameOverScreen.resultsTextStyle;
        if (results != null)
        {
            smallStyle = new GUIStyle(results);
            smallStyle.fontSize = (int)(results.fontSize * 0.5f);
            // The scene stores an empty style in the field: the score line's
            // style is the results style's, taken afresh.
            scoreStyle = new GUIStyle(results);
        }

        bool retinaTablet = DeviceTable.tabletRetina;
        float w = 406f, h = 110f, scoreY = 327f, secondY = 410f;
        if (DeviceTable.phoneRetina35)
            scoreY = 335f;
        else if (DeviceTable.phone4Inch)
        {
            scoreY = 475f;
            secondY = 550f;
        }
        else if (DeviceTable.tabletStandard)
        {
            w = 436f;
            h = 117f;
            scoreY = 347f;
            secondY = 425f;
        }
        else if (retinaTablet)
        {
            w = 872f;
            h = 234f;
            scoreY = 695f;
            secondY = 850f;
        }
        float s = PageLayout.SharedPhoneScale();
        scoreLineRect = Line(s * w, s * h, s * scoreY);
        secondLineRect = Line(s * w, s * h, s * secondY);
        // No further 6 pixels down (12 on retina tablets): they took the
        // second line onto the refresh button below it.
        scorePlateRect = scoreLineRect;
        scorePlateRect.SetY(scorePlateRect.y + s * (retinaTablet ? 14f : 7f));
        secondTextRect = SecondTextRect();

        score = GameSession.GetCurrentScore();
        carriedBonus = GameSession.GetCarriedBonus();
        streakBonus = GameSession.GetStreakBonus();
        bestScore = GameSession.GetBestScore();

        int[] points = GameSession.GetFlickPoints();
        int[] combos = GameSession.GetFlickCombos();
        slotSize = s * (retinaTablet ? 178f : 89f);
        slotRects = new Rect[SlotCount];
        slotTextures = new Texture[SlotCount];
        slotTotals = new int[SlotCount];
        int column = PageLayout.SharedPhoneColumn();
        for (int i = 0; i < SlotCount; i++)
        {
            slotTotals[i] = points[i] + combos[i];
            slotRects[i] = new Rect(s * CentreX[column, i] - slotSize / 2f, s * CentreY[column, i] - slotSize / 2f,
                                    slotSize, slotSize);
            if (points[i] == 0)
                slotTextures[i] = slotMissTexture;
            else if (combos[i] == 0)
                slotTextures[i] = slotHitTexture;
            else
                slotTextures[i] = slotComboTexture;
        }
        BlinkAfter(1f);
        initialised = true;
    }

    // The room between the plate and the refresh button.
    Rect SecondTextRect()
    {
        float top = Mathf.LargerFloat(secondLineRect.y, scorePlateRect.y + scorePlateRect.height);
        float bottom = secondLineRect.y + secondLineRect.height;
        GameOverScreen screen = (GameOverScreen)Object.FindFirstObjectOfType(typeof(GameOverScreen));
        if (screen && screen.refreshRect.height > 0f)
            bottom = Mathf.SmallerFloat(bottom, screen.refreshRect.y);
        float room = bottom - top;
        if (room <= 0f)
            return secondLineRect;
        return new Rect(secondLineRect.x, top, secondLineRect.width, room);
    }

    void DrawSecondLine(string text, GUIStyle style)
    {
        Rect fit = new Rect(secondTextRect.x, secondTextRect.y + 0.15f * secondTextRect.height, secondTextRect.width,
                            0.7f * secondTextRect.height);
        int size = style.fontSize;
        style.fontSize = TextFit.FittingSize(style, text, fit);
        GUI.DrawLabel(secondTextRect, text, style);
        style.fontSize = size;
    }

    public void Draw()
    {
        if (!initialised)
        {
            Init();
            return;
        }
        if (slotNumberStyle != null)
        {
            Color saved = slotNumberStyle.normal.textColor;
            slotNumberStyle.normal.textColor = numberColour;
            for (int i = 0; i < SlotCount; i++)
            {
                PageLayout.DrawIfLoaded(slotRects[i], slotTextures[i]);
                if (slotTotals[i] != 0)
                    TextFit.DrawLabel(slotRects[i], slotTotals[i].ToString(), slotNumberStyle);
            }
            slotNumberStyle.normal.textColor = saved;
        }
        PageLayout.DrawIfLoaded(scorePlateRect, scorePlateTexture);

        GUIStyle results = GameOverScreen.resultsTextStyle;
        if (results == null || smallStyle == null)
            return;
        string scoreLine = LanguageSelector.GetText(ScoreKey) + Separator + score;
        if (carriedBonus > 0)
            scoreLine += Prefix + carriedBonus;
        TextFit.DrawLabel(scoreLineRect, scoreLine, ScoreStyleFor(scoreLine, results));
        if (streakBonus < 1 || !blinkPhase)
            DrawSecondLine(LanguageSelector.GetText(BestScoreKey) + Separator + bestScore, results);
        else
            DrawSecondLine(Prefix + streakBonus + StreakSeparator + LanguageSelector.GetText(StreakKey),
                       smallStyle);
    }

    // The score line keeps to its one line: a score with a carried bonus that
    // is wider than the line at the results size is drawn at the size that
    // fits it.
    GUIStyle ScoreStyleFor(string line, GUIStyle results)
    {
        float width = results.CalcSize(new GUIContent(line)).x;
        if (width <= scoreLineRect.width || scoreStyle == null)
            return results;
        scoreStyle.fontSize = (int)(results.fontSize * scoreLineRect.width / width);
        return scoreStyle;
    }

    // Flips the second line after its delay and starts itself again.
    public sealed class BlinkRoutine : DelayedRoutine
    {
        readonly ResultsCard outer;
        readonly float delay;

        public BlinkRoutine(ResultsCard outer, float delay) : base(delay)
        {
            this.outer = outer;
            this.delay = delay;
        }

        protected override void Run()
        {
            outer.blinkPhase = !outer.blinkPhase;
            outer.StartCoroutineFromIterator(new BlinkRoutine(outer, delay));
        }
    }

    public void BlinkAfter(float d)
    {
        StartCoroutineFromIterator(new BlinkRoutine(this, d));
    }
}
