using System.Collections;
using System.Reflection;
using RarodEngine;

// Watches what each GUI pass draws as the input script walks the game, and
// touches nothing. Each settled frame (no fade, the same screens up as the
// two frames before) is checked as a user sees it: a control or a text
// partly off the screen, a text that does not fit its box, two controls
// that overlap, a text that a later drawn control, picture or text lies
// over. What a modal layer (a drawing over nearly the whole screen) covers
// is left out. Logs each set of screens the first time it is checked, with
// its controls, and each fault once.
public class ScreenWalkProbe : MonoBehaviour
{
    struct Drawn
    {
        public int kind; // 0 label, 1 box, 2 button, 3 toggle, 4 picture
        public Rect rect;
        public string text;
        public string image;
        public GUIStyle style;
        public float alpha;
        public bool background; // its style draws a background
        public Rect textRect; // where its text stands; zero without text
        public Vector2 textSize; // the text's measured size, at the size it was drawn at
        public int fontSize;
    }

    static readonly System.Type[] Screens = {
        typeof(MainMenuScreen), typeof(SettingsScreen), typeof(LegalScreen), typeof(ResetProgressScreen),
        typeof(DownloadPagesRoot), typeof(DownloadGetPage), typeof(DownloadChoicePage), typeof(DownloadForwardPage),
        typeof(DownloadPlayPage), typeof(DownloadPrintPage), typeof(GetImageScreen), typeof(InfoPopup),
        typeof(MarkerDisplayScreen), typeof(ScanModeHud), typeof(GameHud), typeof(TimedSequenceScreen),
        typeof(GameOverScreen),
    };
    // Pictures that frame what they lie over: clear in the middle.
    static readonly string[] FramePictures = { "PanelFront", "PanelFrontTall" };
    // The letters of a line stand within this share of the font size; the
    // rest of a line's height is its leading.
    const float LetterHeight = 0.93f;

    int tick;
    ArrayList drawing = new ArrayList();
    ArrayList drawn;
    string lastState = "";
    string lastControls = "";
    int stableFrames;
    readonly Hashtable reported = new Hashtable();

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
        FieldInfo listener = typeof(GUI).GetField("s_DrawListener", BindingFlags.NonPublic | BindingFlags.Static);
        listener.SetValue(null, new System.Action<int, Rect, string, Texture, GUIStyle, Color>(Note));
        // The check reads rectangles, not pixels: the pictures (the screens'
        // full-screen backgrounds among them), the 3D view and its clear are
        // left out of the frames, which are most of what a frame costs.
        typeof(GUI).GetField("s_PicturesNotedOnly", BindingFlags.NonPublic | BindingFlags.Static).SetValue(null, true);
    }

    static void Log(string text)
    {
        Debug.WriteMessage("ScreenWalkProbe: " + text);
    }

    void Once(string key, string text)
    {
        if (reported.ContainsKey(key))
            return;
        reported[key] = true;
        Log(text);
    }

    void Note(int kind, Rect rect, string text, Texture image, GUIStyle style, Color color)
    {
        Drawn d = new Drawn();
        d.kind = kind;
        d.rect = rect;
        d.text = text != null && text.Trim().Length > 0 ? text : null;
        d.image = image != null ? image.name : null;
        d.style = style;
        d.alpha = color.a;
        d.background = style != null && style.normal.background != null;
        if (d.text != null && style != null)
        {
            d.fontSize = style.fontSize;
            d.textSize = Measure(rect, d.text, style);
            d.textRect = TextRect(rect, d.textSize);
        }
        drawing.Add(d);
    }

    static bool Up(MonoBehaviour b)
    {
        return b && b.enabled && b.GetGameObject().activeInHierarchy;
    }

    static string R(Rect r)
    {
        return (int)r.x + "," + (int)r.y + "," + (int)r.width + "," + (int)r.height;
    }

    // The language's index and the screens that are up, by name.
    static string State()
    {
        string state = "";
        foreach (System.Type type in Screens)
        {
            MonoBehaviour screen = (MonoBehaviour)Object.FindFirstObjectOfType(type);
            if (!Up(screen) || (type == typeof(InfoPopup) && !InfoPopup.visible))
                continue;
            state += (state.Length > 0 ? "+" : "") + type.Name;
        }
        return LanguageSelector.GetLanguage() + ":" + (state.Length > 0 ? state : "Play");
    }

    // The score panel's hit: its plate slides over the score and the flash
    // lights it, for a moment.
    static bool PanelMoving()
    {
        ScorePanel panel = (ScorePanel)Object.FindFirstObjectOfType(typeof(ScorePanel));
        return panel && (panel.sliding || panel.flashOn || panel.plateRect.x != panel.plateHomeRect.x);
    }

    static bool Fading()
    {
        foreach (Object o in Object.FindObjectsOfType(typeof(ScreenFader)))
        {
            ScreenFader fader = (ScreenFader)o;
            if (Up(fader) && fader.fading)
                return true;
        }
        return false;
    }

    static float LeadingOf(GUIStyle style)
    {
        return style.CalcSize(new GUIContent("A")).y - LetterHeight * style.fontSize;
    }

    // The text's measured box, less the leading below its last line, centred
    // in its rectangle and no larger than it.
    static Rect TextRect(Rect box, Vector2 size)
    {
        float w = Mathf.SmallerFloat(size.x, box.width), h = Mathf.SmallerFloat(size.y, box.height);
        return new Rect(box.x + (box.width - w) * 0.5f, box.y + (box.height - h) * 0.5f, w, h);
    }

    static Vector2 Measure(Rect box, string text, GUIStyle style)
    {
        GUIContent content = new GUIContent(text);
        float leading = LeadingOf(style);
        if (style.wordWrap)
        {
            float width = 0f;
            foreach (string line in text.Split('\n'))
                width = Mathf.LargerFloat(width, style.CalcSize(new GUIContent(line)).x);
            return new Vector2(Mathf.SmallerFloat(width, box.width), style.CalcHeight(content, box.width) - leading);
        }
        Vector2 size = style.CalcSize(content);
        return new Vector2(size.x, size.y - leading);
    }

    static string Name(Drawn d)
    {
        string what = d.text != null ? "\"" + (d.text.Length > 28 ? d.text.Substring(0, 28) + "..." : d.text) + "\""
                                     : d.image != null ? d.image : d.style != null ? "[" + d.style.name + "]" : "?";
        string[] kinds = { "label", "box", "button", "toggle", "picture" };
        return kinds[d.kind] + " " + what.Replace('\n', ' ');
    }

    static bool Meet(Rect a, Rect b)
    {
        float w = Mathf.SmallerFloat(a.x + a.width, b.x + b.width) - Mathf.LargerFloat(a.x, b.x);
        float h = Mathf.SmallerFloat(a.y + a.height, b.y + b.height) - Mathf.LargerFloat(a.y, b.y);
        // A text's box is its line's, a little taller than its letters.
        return w > 3.5f && h > 3.5f;
    }

    static bool IsControl(Drawn d)
    {
        return d.kind == 2 || d.kind == 3;
    }

    static bool HasBackground(Drawn d)
    {
        return d.background;
    }

    // An outlined caption draws its text a few pixels aside before it
    // draws it in place: one caption.
    static bool OutlineCopy(Drawn d, ArrayList items)
    {
        if (d.text == null || d.kind != 0)
            return false;
        foreach (Drawn e in items)
            if (e.text == d.text && Mathf.AbsFloat(e.rect.x - d.rect.x) <= 4f &&
                Mathf.AbsFloat(e.rect.y - d.rect.y) <= 4f && e.rect.width == d.rect.width)
                return true;
        return false;
    }

    void Update()
    {
        // The GUI passes run after the updates: what they drew is the last
        // frame's, whole.
        drawn = drawing;
        ++tick;
        drawing = new ArrayList();
        foreach (Camera view in Camera.allCameras)
        {
            view.cullingMask = 0;
            view.clearFlags = CameraClearFlags.Nothing;
        }
        if (Application.loadedLevel != 1)
            return;
        string state = State();
        stableFrames = state == lastState ? stableFrames + 1 : 0;
        lastState = state;
        if (stableFrames < 2 || drawn.Count == 0 || PanelMoving())
            return;
        if (stableFrames == 2)
            Log("at " + state + " tick " + tick);
        Check(state, drawn, Fading());
    }

    // The fade's picture hides a screen for a moment and is no part of it.
    void Check(string state, ArrayList all, bool fading)
    {
        float sw = Screen.width, sh = Screen.height;
        // What a modal layer covers is out of sight and out of reach.
        ArrayList items = new ArrayList();
        foreach (Drawn d in all)
        {
            if (d.alpha < 0.3f)
                continue;
            bool fullScreen = d.rect.width * d.rect.height >= 0.9f * sw * sh && d.rect.width >= 0.95f * sw &&
                              d.text == null;
            if (fullScreen && fading && d.kind == 4)
                continue;
            // A bare touch catcher over the screen is no control to look at.
            if (fullScreen && d.kind != 4 && !HasBackground(d) && d.image == null)
                continue;
            if (fullScreen)
                items.Clear();
            else if (!OutlineCopy(d, items))
                items.Add(d);
        }
        Once("seen " + state, "seen " + state);
        string controls = "";
        foreach (Drawn d in items)
            if (IsControl(d) || d.kind == 4)
                controls += " | " + Name(d) + " @" + R(d.rect);
        // The controls as they change, for the walk's taps.
        if (controls.Length > 0 && state + controls != lastControls)
            Log("controls " + state + controls);
        lastControls = state + controls;
        for (int i = 0; i < items.Count; ++i)
        {
            Drawn a = (Drawn)items[i];
            Rect r = a.rect;
            if (a.text != null || IsControl(a))
            {
                float slack = IsControl(a) && a.text == null ? 0.2f * Mathf.SmallerFloat(r.width, r.height) + 1f : 0.5f;
                if (r.x < -slack || r.y < -slack || r.x + r.width > sw + slack || r.y + r.height > sh + slack)
                    Once("outside " + state + Name(a), "outside " + state + ": " + Name(a) + " @" + R(r));
            }
            if (a.text != null && a.style != null)
            {
                Vector2 size = a.textSize;
                if (size.x > r.width + 1f || size.y > r.height + 1f)
                    Once("overflow " + state + Name(a), "overflow " + state + ": " + Name(a) + " needs " + (int)size.x +
                                                           "x" + (int)size.y + " of " + R(r) + " at size " +
                                                           a.fontSize);
            }
            for (int j = i + 1; j < items.Count; ++j)
            {
                Drawn b = (Drawn)items[j];
                if (IsControl(a) && IsControl(b) && Meet(a.rect, b.rect))
                    Once("overlap " + state + Name(a) + Name(b),
                         "overlap " + state + ": " + Name(a) + " @" + R(a.rect) + " and " + Name(b) + " @" + R(b.rect));
                if (a.text == null)
                    continue;
                // A later picture covers its rectangle, a later text without
                // a background only its letters; a bare touch area nothing.
                if (b.kind == 4 && System.Array.IndexOf(FramePictures, b.image) >= 0)
                    continue;
                bool opaque = b.kind == 4 || HasBackground(b) || b.image != null;
                if (!opaque && b.text == null)
                    continue;
                Rect over = opaque ? b.rect : b.textRect;
                if (Meet(a.textRect, over))
                        Once("covered " + state + Name(a) + Name(b), "covered " + state + ": " + Name(a) + " @" +
                                                                        R(a.textRect) + " under " + Name(b) + " @" +
                                                                        R(over));
            }
        }
    }
}
