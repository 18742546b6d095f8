using System.Reflection;
using RarodEngine;

// Watches the play scene as the input script plays it and touches nothing:
// every frame, each screen that is up has its rectangles (its public Rect
// fields, laid out when it started) checked against the screen, and its
// captions' texts measured in their styles against their boxes. Logs each
// screen the first time it is seen with its rectangles laid out, and each
// rectangle or text that does not fit, once.
public class LayoutCheckProbe : MonoBehaviour
{
    // Rectangles that lie off the screen by design: the areas that catch
    // touches beyond the screen, and the interstitial that overhangs the
    // 3.5-inch screens.
    static readonly string[] OffScreenByDesign = {
        "InfoPopup.blockerRect", "GameOverScreen.interstitialRect", "GameOverScreen.interstitialTouchRect",
    };
    // The displays' corner buttons stand a fifth of their size past their
    // screen edge.
    static readonly string[] CornerButtons = {
        "GameHud.restartRect", "GameHud.pauseRect", "GameHud.helpRect", "GameHud.muteRect", "GameHud.homeRect",
        "ScanModeHud.pauseRect", "ScanModeHud.helpRect", "ScanModeHud.muteRect", "ScanModeHud.homeRect",
    };
    // The letters of a line stand within this share of the font size (its
    // ascenders and descenders); the rest of a line's height is its leading.
    const float LetterHeight = 0.93f;

    readonly System.Collections.Hashtable reported = new System.Collections.Hashtable();

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    static void Log(string text)
    {
        Debug.WriteMessage("LayoutCheckProbe: " + text);
    }

    void Once(string key, string text)
    {
        if (reported.ContainsKey(key))
            return;
        reported[key] = true;
        Log(text);
    }

    static bool Up(MonoBehaviour b)
    {
        return b && b.enabled && b.GetGameObject().activeInHierarchy;
    }

    static string R(Rect r)
    {
        return r.x + "," + r.y + "," + r.width + "," + r.height;
    }

    void Update()
    {
        if (Application.loadedLevel != 1)
            return;
        Check(typeof(MainMenuScreen));
        Check(typeof(DownloadPagesRoot));
        Check(typeof(DownloadGetPage));
        Check(typeof(ScanModeHud));
        Check(typeof(TimedSequenceScreen));
        Check(typeof(GetImageScreen));
        Check(typeof(GameHud));
        Check(typeof(InfoPopup), InfoPopup.visible);
        Captions();
    }

    void Check(System.Type type)
    {
        Check(type, true);
    }

    // A screen counts as laid out once one of its rectangles has a size.
    void Check(System.Type type, bool shown)
    {
        MonoBehaviour screen = (MonoBehaviour)Object.FindFirstObjectOfType(type);
        if (!shown || !Up(screen))
            return;
        FieldInfo[] fields = type.GetFields(BindingFlags.Public | BindingFlags.Instance);
        bool laidOut = false;
        foreach (FieldInfo field in fields)
            if (field.FieldType == typeof(Rect) && ((Rect)field.GetValue(screen)).width > 0f)
                laidOut = true;
        if (!laidOut)
            return;
        Once("seen " + type.Name, "seen " + type.Name);
        float w = Screen.width, h = Screen.height;
        foreach (FieldInfo field in fields)
        {
            if (field.FieldType != typeof(Rect))
                continue;
            string name = type.Name + "." + field.Name;
            if (System.Array.IndexOf(OffScreenByDesign, name) >= 0)
                continue;
            Rect r = (Rect)field.GetValue(screen);
            float slack = System.Array.IndexOf(CornerButtons, name) >= 0 ? 0.2f * r.width + 1f : 0.5f;
            if (r.x < -slack || r.y < -slack || r.x + r.width > w + slack || r.y + r.height > h + slack)
                Once("outside " + name, "outside " + name + " " + R(r) + " of " + w + "x" + h);
        }
    }

    // Each caption and text the screens draw in a box of their own.
    void Captions()
    {
        ScanModeHud scan = (ScanModeHud)Object.FindFirstObjectOfType(typeof(ScanModeHud));
        if (Up(scan) && scan.hintRect.width > 0f)
        {
            Fits("ScanModeHud.hintRect", scan.hintRect, LanguageSelector.GetText(ScanModeHud.HintKey), ScanModeHud.hintStyle);
            Fits("ScanModeHud.getImageRect", scan.getImageRect, LanguageSelector.GetText(ScanModeHud.CaptionKey),
                 ScanModeHud.getImageStyle);
        }
        TimedSequenceScreen help = (TimedSequenceScreen)Object.FindFirstObjectOfType(typeof(TimedSequenceScreen));
        if (Up(help) && help.fontsApplied)
            Fits("TimedSequenceScreen.nextButtonRect", help.nextButtonRect, LanguageSelector.GetText("SEQUENCE_NEXT"),
                 TimedSequenceScreen.nextButtonStyle);
        InfoPopup popup = (InfoPopup)Object.FindFirstObjectOfType(typeof(InfoPopup));
        if (Up(popup) && InfoPopup.visible && InfoPopup.message != null)
        {
            Fits("InfoPopup.captionRect", popup.captionRect, LanguageSelector.GetText("POPUP_OK"), InfoPopup.captionStyle);
            Fits("InfoPopup.messageRect", popup.messageRect, InfoPopup.message, InfoPopup.messageStyle);
        }
        GetImageScreen image = (GetImageScreen)Object.FindFirstObjectOfType(typeof(GetImageScreen));
        if (Up(image) && image.titleRect.width > 0f)
            Fits("GetImageScreen.titleRect", image.titleRect, LanguageSelector.GetText("IMAGE_TITLE"),
                 GetImageScreen.titleStyle);
        DownloadGetPage get = (DownloadGetPage)Object.FindFirstObjectOfType(typeof(DownloadGetPage));
        if (Up(get) && get.textRect.width > 0f)
        {
            Fits("DownloadGetPage.textRect", get.textRect, LanguageSelector.GetText(DownloadGetPage.TextKey),
                 DownloadGetPage.pageTextStyle);
            Fits("DownloadGetPage.smallTextRect", get.smallTextRect, LanguageSelector.GetText(DownloadGetPage.SmallTextKey),
                 DownloadGetPage.smallTextStyle);
            Fits("DownloadGetPage.alreadyGotLabelRect", get.alreadyGotLabelRect,
                 LanguageSelector.GetText(DownloadGetPage.AlreadyGotKey), DownloadGetPage.buttonLabelStyle);
            Fits("DownloadGetPage.getLabelRect", get.getLabelRect, LanguageSelector.GetText(DownloadGetPage.GetKey),
                 DownloadGetPage.buttonLabelStyle);
        }
    }

    // A wrapped text at the size it is drawn at whose paragraph ends in one
    // character (and the punctuation after it) alone on a line: the
    // paragraph without them takes fewer lines. Only the scripts written
    // without spaces break before a last letter.
    void Orphan(string name, Rect box, string text, GUIStyle style)
    {
        if (!style.wordWrap)
            return;
        int set = style.fontSize;
        style.fontSize = TextFit.FittingSize(style, text, box);
        foreach (string paragraph in text.Split('\n'))
        {
            int last = paragraph.Length - 1;
            while (last > 0 && "\u3001\u3002\uFF0C\uFF01\uFF1F.,!?".IndexOf(paragraph[last]) >= 0)
                --last;
            if (last < 1 || paragraph[last] < '\u2E80')
                continue;
            float lines = style.CalcHeight(new GUIContent(paragraph), box.width);
            float less = style.CalcHeight(new GUIContent(paragraph.Substring(0, last)), box.width);
            if (lines > less)
                Once("orphan " + name, "orphan " + name + " \"" + paragraph + "\" leaves its last character alone at size " +
                                       style.fontSize + " in " + box.width);
        }
        style.fontSize = set;
    }

    // The text's measured size in the style at the size it is drawn at (the
    // fitting's, from the style's own down to the readable floor), less the
    // leading below its last line: wrapped, its height for the box's width;
    // on one line, its width and height.
    void Fits(string name, Rect box, string text, GUIStyle style)
    {
        if (style == null || text == null)
            return;
        Once("measured " + name, "measured " + name);
        Orphan(name, box, text, style);
        int set = style.fontSize;
        style.fontSize = TextFit.FittingSize(style, text, box);
        Measure(name, box, text, style);
        style.fontSize = set;
    }

    void Measure(string name, Rect box, string text, GUIStyle style)
    {
        GUIContent content = new GUIContent(text);
        const float slack = 1f;
        float leading = style.CalcSize(new GUIContent("A")).y - LetterHeight * style.fontSize;
        if (style.wordWrap)
        {
            float height = style.CalcHeight(content, box.width) - leading;
            if (height > box.height + slack)
                Once("overflow " + name, "overflow " + name + " \"" + text + "\" needs " + height + " of " + box.height +
                                         " at size " + style.fontSize);
            return;
        }
        Vector2 size = style.CalcSize(content);
        if (size.x > box.width + slack || size.y - leading > box.height + slack)
            Once("overflow " + name, "overflow " + name + " \"" + text + "\" needs " + size.x + "x" + (size.y - leading) +
                                     " of " + box.width + "x" + box.height + " at size " + style.fontSize);
    }
}

// Shows the game-over screen of a perfect game that carried a streak bonus
// (the score line "Score: 550+20") once the menu is up, and reports the
// style its score line is drawn in beside the results style it is made from,
// and where its letters stand against the score plate.
public class ResultsCardProbe : MonoBehaviour
{
    int tick;
    bool shown;
    string scoreLine;
    GUIStyle drawnStyle;
    Rect drawnRect;
    bool reported;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
        FieldInfo listener = typeof(GUI).GetField("s_DrawListener", BindingFlags.NonPublic | BindingFlags.Static);
        listener.SetValue(null, new System.Action<int, Rect, string, Texture, GUIStyle, Color>(Note));
    }

    void Note(int kind, Rect rect, string text, Texture image, GUIStyle style, Color color)
    {
        // The outline copies of other captions are drawn before; the score
        // line is drawn once.
        if (scoreLine != null && text == scoreLine && style != null)
        {
            drawnStyle = new GUIStyle(style);
            drawnRect = rect;
        }
    }

    // The style's font, colour and padding, and where its first letter
    // stands in the drawn line's box (its alignment), at the drawn size.
    string Describe(GUIStyle s)
    {
        GUIStyle sized = new GUIStyle(s);
        sized.fontSize = drawnStyle.fontSize;
        Color c = s.normal.textColor;
        Vector2 first = sized.GetCursorPixelPosition(drawnRect, new GUIContent(scoreLine), 0);
        return "font " + (s.font ? s.font.name : "none") + " colour " + c.r.ToString("F2") + "," +
               c.g.ToString("F2") + "," + c.b.ToString("F2") + "," + c.a.ToString("F2") + " padding " +
               s.padding.left + "," + s.padding.right + "," + s.padding.top + "," + s.padding.bottom + " first letter " +
               (int)(first.x - drawnRect.x) + "," + (int)(first.y - drawnRect.y);
    }

    void Update()
    {
        if (Application.loadedLevel != 1)
            return;
        ++tick;
        GameSession session = (GameSession)Object.FindFirstObjectOfType(typeof(GameSession));
        if (!shown && tick == 60 && session)
        {
            shown = true;
            // As the menu's play does.
            GuiStyleCatalog.LoadScreenStyles();
            session.flickPoints = new int[] { 50, 50, 50, 50, 50, 50, 50, 50, 50, 100 };
            session.flickCombos = new int[10];
            session.pointsTotal = 550;
            session.comboTotal = 0;
            session.comboSum = 0;
            session.finalScore = 550;
            session.bestScore = 570;
            session.streakBonus = 40;
            session.carriedBonus = 20;
            session.flickIndex = -1;
            session.gameOver = true;
            session.gameOverShown = true;
            session.flickResolved = true;
            session.ShowGameOver();
            scoreLine = LanguageSelector.GetText(ResultsCard.ScoreKey) + ResultsCard.Separator + 550 +
                        ResultsCard.Prefix + 20;
        }
        if (reported || tick < 180 || GameOverScreen.resultsTextStyle == null)
            return;
        reported = true;
        ResultsCard card = session.gameOverScreen.resultsCard;
        if (drawnStyle == null)
        {
            Debug.WriteMessage("ResultsCardProbe: no score line \"" + scoreLine + "\" drawn");
            return;
        }
        Debug.WriteMessage("ResultsCardProbe: drawn " + Describe(drawnStyle));
        Debug.WriteMessage("ResultsCardProbe: results " + Describe(GameOverScreen.resultsTextStyle));
        Vector2 size = drawnStyle.CalcSize(new GUIContent(scoreLine));
        Debug.WriteMessage("ResultsCardProbe: on its line " + (drawnRect.x == card.scoreLineRect.x && drawnRect.y == card.scoreLineRect.y &&
                                                     drawnRect.width == card.scoreLineRect.width) + ", fits " +
                           (size.x <= drawnRect.width + 1f) + ", size " + drawnStyle.fontSize);
    }
}

// One text fitted to one box in the legal body's style with the Latin font,
// then in a copy of it with the Cyrillic font (wider letters), and again in
// the first: each is logged with the size it takes fitted alone, the
// fitting's kept fits emptied before.
public class FitPerFontProbe : MonoBehaviour
{
    int tick;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    static int Alone(GUIStyle style, string text, Rect box)
    {
        ((System.Collections.Hashtable)typeof(TextFit).GetField("fitted", BindingFlags.NonPublic | BindingFlags.Static)
             .GetValue(null)).Clear();
        return TextFit.FittingSize(style, text, box);
    }

    void Update()
    {
        if (Application.loadedLevel != 1 || ++tick != 30)
            return;
        GuiStyleCatalog.LoadMenuStyles();
        GUIStyle latin = new GUIStyle(LegalScreen.bodyStyle);
        latin.font = FontLoader.instance.latinFont;
        latin.fontSize = 40;
        GUIStyle cyrillic = new GUIStyle(latin);
        cyrillic.font = FontLoader.instance.cyrillicFont;
        string text = "Widewidewidewide";
        Rect box = new Rect(0f, 0f, 180f, 200f);
        int latinAlone = Alone(latin, text, box), cyrillicAlone = Alone(cyrillic, text, box);
        Alone(latin, text, box);
        Debug.WriteMessage("FitPerFontProbe: latin " + TextFit.FittingSize(latin, text, box) + " of " + latinAlone +
                           ", cyrillic " + TextFit.FittingSize(cyrillic, text, box) + " of " + cyrillicAlone +
                           ", latin again " + TextFit.FittingSize(latin, text, box) + " of " + latinAlone);
    }
}
