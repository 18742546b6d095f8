using System.Collections;
using System.Reflection;
using RarodEngine;

// Watches what each GUI pass draws as the input script walks the game, and
// touches nothing. Each settled frame (no fade, the same screens up as the
// two frames before) is checked as a user sees it: a control or a text
// partly off the screen, a text that does not fit its box, two controls
// that overlap, a text that a later drawn control, picture or text lies
// over, a title or picture over the marker, a results card drawn
// otherwise than its style. What a modal layer (a drawing over nearly the
// whole screen) covers is left out. Each set of screens is drawn once
// without its texts and shot, and its texts logged with their colours, for
// the test to measure their contrast on the shot. Logs each set of screens the first time it is checked, with
// its controls, and each fault once.
public class ScreenWalkProbe : MonoBehaviour
{
    struct Drawn
    {
        public int kind; // 0 label, 1 box, 2 button, 3 toggle, 4 picture
        public Rect rect;
        public Rect first; // the rectangle it was drawn at (an outline's first copy)
        public string text;
        public string image;
        public GUIStyle style;
        public float alpha;
        public bool background; // its style draws a background
        public Rect textRect; // where its text stands; zero without text
        public Vector2 textSize; // the text's measured size, at the size it was drawn at
        public int fontSize;
        public string broken; // the word a wrapped line cuts, or null
        public string orphan; // a CJK character alone on its paragraph's last line, or null
        public Color color; // its text's colour as drawn
        public Color outline; // an outlined caption's outline; clear for none
        public Texture texture;
    }

    static readonly System.Type[] Screens = {
        typeof(MainMenuScreen), typeof(SettingsScreen), typeof(LegalScreen), typeof(ResetProgressScreen),
        typeof(DownloadPagesRoot), typeof(DownloadGetPage), typeof(DownloadChoicePage), typeof(DownloadForwardPage),
        typeof(DownloadPlayPage), typeof(DownloadPrintPage), typeof(GetImageScreen), typeof(InfoPopup),
        typeof(MarkerDisplayScreen), typeof(ScanModeHud), typeof(GameHud), typeof(TimedSequenceScreen),
        typeof(GameOverScreen),
    };
    // The pictures that carry words, by the name of their English first
    // copy: each is drawn in the language set, its name ending with the
    // language's code.
    static readonly string[] WordedPictures = {
        "MenuPlay", "MenuSettings", "MenuShare", "MenuDownload",
        "download_get", "download_choice_device", "download_choice_printer", "download_forward",
        "download_play_a", "download_play_b", "download_print_a", "download_print_b",
        "header_phone", "header_tablet", "picture1", "picture4", "picture5", "Help1", "Help2",
        "HintA", "HintB", "FallbackBanner", "TooFar",
    };
    static readonly string[] PictureCodes = { "en", "ru", "zh", "nl", "fr", "de", "it", "ja", "ko", "pt", "es" };
    // Pictures that frame what they lie over: clear in the middle.
    static readonly string[] FramePictures = { "PanelFront", "PanelFrontTall" };
    // Pictures that hold the marker, which nothing but the controls that
    // work it may lie over: the marker shows whole.
    static readonly string[] MarkerPictures = { "sheet", "marker", "marker_tablet_retina" };
    // The letters of a line stand within this share of the font size; the
    // rest of a line's height is its leading.
    const float LetterHeight = 0.93f;
    // Where a line's letters stand below its top, in shares of the font
    // size: the capitals' tops, the descenders' feet (the game's fonts).
    const float InkTop = 0.15f, InkBottom = 1.15f;

    int tick;
    ArrayList drawing = new ArrayList();
    ArrayList drawn;
    string lastState = "";
    string lastControls = "";
    int stableFrames;
    // Frames for which the texts' opacity has not changed: a screen that
    // fades its texts in (the scan display takes a second) has not settled.
    int textsStill;
    float lastTextAlpha = -1;
    readonly Hashtable reported = new Hashtable();
    readonly Hashtable measured = new Hashtable();
    string lastSignature = "";
    // A frame drawn without its texts, shot for the pixels they stand on:
    // once per set of screens, the file its texts are measured in.
    string shot, shotState;
    int shots;
    readonly Hashtable cameras = new Hashtable();
    readonly Hashtable markerParts = new Hashtable();

    // Set (to a folder) when the walk writes contact sheets: each screen is
    // then drawn whole and shot once it has settled.
    static readonly bool Sheets = System.Environment.GetEnvironmentVariable("RAROD_WALK_SHEETS") != null;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
        FieldInfo listener = typeof(GUI).GetField("s_DrawListener", BindingFlags.NonPublic | BindingFlags.Static);
        listener.SetValue(null, new System.Action<int, Rect, string, Texture, GUIStyle, Color>(Note));
        // The check reads rectangles, not pixels: the pictures (the screens'
        // full-screen backgrounds among them), the styles' backgrounds and
        // texts, the 3D view and its clear are left out of the frames, which
        // are nearly all of what a frame costs.
        if (!Sheets)
            typeof(GUI).GetMethod("NoteDrawsOnly", BindingFlags.NonPublic | BindingFlags.Static)
                .Invoke(null, new object[] { true });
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
        d.first = rect;
        d.text = text != null && text.Trim().Length > 0 ? text : null;
        d.image = image != null ? image.name : null;
        d.style = style;
        d.alpha = color.a;
        d.background = style != null && style.normal.background != null;
        d.texture = image;
        if (style != null)
            d.color = new Color(style.normal.textColor.r * color.r, style.normal.textColor.g * color.g,
                                style.normal.textColor.b * color.b, style.normal.textColor.a * color.a);
        if (d.text != null && style != null)
        {
            d.fontSize = style.fontSize;
            // A text is measured once for its style, size and box.
            string key = style.name + "|" + (style.font ? style.font.name : "") + "|" + style.fontSize + "|" + rect.x + "," + rect.y + "," + rect.width + "," +
                         rect.height + "|" + text;
            object known = measured[key];
            if (known == null)
            {
                if (measured.Count > 4096)
                    measured.Clear();
                known = new object[] { Letters(rect, d.text, style), MeasuredBox(Measure(rect, d.text, style)),
                                       BrokenWord(rect, d.text, style), Orphan(rect, d.text, style) };
                measured[key] = known;
            }
            object[] m = (object[])known;
            d.textRect = (Rect)m[0];
            d.textSize = new Vector2(((Rect)m[1]).width, ((Rect)m[1]).height);
            d.broken = (string)m[2];
            d.orphan = (string)m[3];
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

    // A screen still fading in is not yet what the reader reads.
    static bool Opaque(ArrayList items)
    {
        foreach (Drawn d in items)
            if (d.text != null && d.alpha < 0.99f)
                return false;
        return true;
    }

    static float TextAlpha(ArrayList items)
    {
        float sum = 0;
        foreach (Drawn d in items)
            if (d.text != null)
                sum += d.alpha;
        return sum;
    }

    // The fade's picture drawn over the screen, however faint.
    static bool FadeShows(ArrayList items)
    {
        foreach (Object o in Object.FindObjectsOfType(typeof(ScreenFader)))
        {
            ScreenFader fader = (ScreenFader)o;
            foreach (Drawn d in items)
                if (d.kind == 4 && d.texture != null && d.texture == fader.fadeTexture && d.alpha > 0.004f)
                    return true;
        }
        return false;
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

    // Where the text's letters stand as the style lays them out in its box
    // (its alignment, padding and wrapping, a word wider than the box
    // included): from the cursor places of its characters, each line's
    // letters from InkTop to InkBottom of the size below its top.
    static Rect MeasuredBox(Vector2 size)
    {
        return new Rect(0f, 0f, size.x, size.y);
    }

    static Rect Letters(Rect box, string text, GUIStyle style)
    {
        GUIContent content = new GUIContent(text);
        float left = float.MaxValue, top = float.MaxValue, right = -float.MaxValue, bottom = -float.MaxValue;
        for (int i = 0; i <= text.Length; ++i)
        {
            if (i < text.Length && char.IsLowSurrogate(text[i]))
                continue;
            Vector2 p = style.GetCursorPixelPosition(box, content, i);
            left = Mathf.SmallerFloat(left, p.x);
            right = Mathf.LargerFloat(right, p.x);
            top = Mathf.SmallerFloat(top, p.y);
            bottom = Mathf.LargerFloat(bottom, p.y);
        }
        float size = style.fontSize > 0 ? style.fontSize : style.lineHeight / InkBottom;
        // The last cursor stands a little past the last letter's advance:
        // the measured width holds.
        float width = 0f;
        foreach (string line in text.Split('\n'))
            width = Mathf.LargerFloat(width, style.CalcSize(new GUIContent(line)).x);
        width -= style.padding.left + style.padding.right;
        Rect r = new Rect(left, top + InkTop * size, Mathf.SmallerFloat(right - left, width),
                          bottom - top + (InkBottom - InkTop) * size);
        return r;
    }

    // A character a line may break beside with no space (CJK ideographs,
    // kana, their punctuation and full-width forms).
    static bool BreaksAnywhere(char c)
    {
        return (c >= '\u2E80' && c <= '\u303F') || (c >= '\u3040' && c <= '\u30FF') ||
               (c >= '\u3400' && c <= '\u4DBF') || (c >= '\u4E00' && c <= '\u9FFF') ||
               (c >= '\uF900' && c <= '\uFAFF') || (c >= '\uFF00' && c <= '\uFF60');
    }

    static bool InWord(char c)
    {
        return c != ' ' && c != '\n' && !BreaksAnywhere(c);
    }

    // The word that a line of the laid-out text ends inside of (two letters
    // of one word on two lines, by their cursor places); null for none.
    static string BrokenWord(Rect box, string text, GUIStyle style)
    {
        if (!style.wordWrap)
            return null;
        GUIContent content = new GUIContent(text);
        float lastY = style.GetCursorPixelPosition(box, content, 0).y;
        for (int i = 1; i < text.Length; ++i)
        {
            if (char.IsLowSurrogate(text[i]))
                continue;
            float y = style.GetCursorPixelPosition(box, content, i).y;
            bool newLine = y > lastY + 0.5f;
            lastY = y;
            if (!newLine || !InWord(text[i - 1]) || !InWord(text[i]))
                continue;
            int from = i - 1, to = i;
            while (from > 0 && InWord(text[from - 1]))
                --from;
            while (to + 1 < text.Length && InWord(text[to + 1]))
                ++to;
            return text.Substring(from, i - from) + " / " + text.Substring(i, to + 1 - i);
        }
        return null;
    }

    // A paragraph of a script written without spaces whose last character
    // (with the punctuation closing it) stands alone on its last line, by
    // the cursor places of the laid-out text: that line; null for none.
    static string Orphan(Rect box, string text, GUIStyle style)
    {
        if (!style.wordWrap)
            return null;
        GUIContent content = new GUIContent(text);
        int start = 0;
        while (start < text.Length)
        {
            int end = text.IndexOf('\n', start);
            if (end < 0)
                end = text.Length;
            int last = end - 1;
            while (last > start && TextFit.Closes(text[last]))
                --last;
            if (last > start && BreaksAnywhere(text[last]) &&
                style.GetCursorPixelPosition(box, content, last).y >
                    style.GetCursorPixelPosition(box, content, last - 1).y + 0.5f)
                return text.Substring(last - 1, end - last + 1).Insert(1, " / ");
            start = end + 1;
        }
        return null;
    }

    // The smallest font size a reader reads without effort: 9 px on the
    // 163 ppi phone and the same height on the other classes' screens.
    static int ReadableFloor()
    {
        switch (Screen.width)
        {
        case 640: return 18;
        case 768: return 8;
        case 1536: return 15;
        default: return 9;
        }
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

    // Letters keep a twentieth of their size clear of a picture or a face
    // they do not stand on: touching its edge reads as running into it.
    static float Gap(Drawn text)
    {
        return Mathf.LargerFloat(1f, 0.05f * text.fontSize);
    }

    static bool Near(Drawn text, Rect r)
    {
        float gap = Gap(text);
        Rect l = text.textRect;
        float w = Mathf.SmallerFloat(l.x + l.width + gap, r.x + r.width) - Mathf.LargerFloat(l.x - gap, r.x);
        float h = Mathf.SmallerFloat(l.y + l.height + gap, r.y + r.height) - Mathf.LargerFloat(l.y - gap, r.y);
        return w > 0.5f && h > 0.5f;
    }

    static bool IsControl(Drawn d)
    {
        return d.kind == 2 || d.kind == 3;
    }

    static bool HasBackground(Drawn d)
    {
        return d.background;
    }

    // What hides what lies under it: a picture (but a frame, clear in the
    // middle), a style's background, a control's image.
    static bool Solid(Drawn d)
    {
        if (d.kind == 4)
            return System.Array.IndexOf(FramePictures, d.image) < 0;
        return HasBackground(d) || d.image != null;
    }

    // The last thing drawn before the text at `index` that it stands on
    // whole; -1 for none.
    static int Plate(ArrayList items, int index)
    {
        Drawn text = (Drawn)items[index];
        for (int i = index - 1; i >= 0; --i)
        {
            Drawn d = (Drawn)items[i];
            if (Solid(d) && Holds(d.rect, text.textRect, Gap(text)))
                return i;
        }
        return -1;
    }

    static bool Holds(Rect outer, Rect inner)
    {
        return Holds(outer, inner, 1f);
    }

    static bool Holds(Rect outer, Rect inner, float slack)
    {
        return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
               inner.x + inner.width <= outer.x + outer.width + slack &&
               inner.y + inner.height <= outer.y + outer.height + slack;
    }

    // An outlined caption draws its text a few pixels aside before it
    // draws it in place: one caption, its box and letters where any copy's
    // are.
    static bool OutlineCopy(Drawn d, ArrayList items)
    {
        if (d.text == null || d.kind != 0)
            return false;
        for (int i = 0; i < items.Count; ++i)
        {
            Drawn e = (Drawn)items[i];
            if (e.text == d.text && Mathf.AbsFloat(e.first.x - d.rect.x) <= 4f &&
                Mathf.AbsFloat(e.first.y - d.rect.y) <= 4f && e.first.width == d.rect.width)
            {
                // The first copy is the outline's, the last the text's.
                if (e.outline.a == 0f)
                    e.outline = e.color.a > 0f ? e.color : new Color(0f, 0f, 0f, 0.001f);
                e.color = d.color;
                e.textRect = Union(e.textRect, d.textRect);
                e.rect = Union(e.rect, d.rect);
                items[i] = e;
                return true;
            }
        }
        return false;
    }

    static Rect Union(Rect a, Rect b)
    {
        float x = Mathf.SmallerFloat(a.x, b.x), y = Mathf.SmallerFloat(a.y, b.y);
        return new Rect(x, y, Mathf.LargerFloat(a.x + a.width, b.x + b.width) - x,
                        Mathf.LargerFloat(a.y + a.height, b.y + b.height) - y);
    }

    void Update()
    {
        // The GUI passes run after the updates: what they drew is the last
        // frame's, whole.
        drawn = drawing;
        ++tick;
        float textAlpha = TextAlpha(drawn);
        textsStill = textAlpha == lastTextAlpha ? textsStill + 1 : 0;
        lastTextAlpha = textAlpha;
        drawing = new ArrayList();
        string state = Application.loadedLevel == 1 ? State() : "";
        bool shooting = shot == null && Application.loadedLevel == 1 && stableFrames >= 1 && state == lastState &&
                        !reported.ContainsKey("contrast " + state) && drawn.Count > 0 && !FadeShows(drawn) && !PanelMoving() &&
                        (Opaque(drawn) || stableFrames >= 30 && textsStill >= 30);
        foreach (Camera view in Camera.allCameras)
        {
            int id = view.GetInstanceID();
            if (!cameras.ContainsKey(id))
                cameras[id] = new object[] { view.cullingMask, view.clearFlags };
            object[] was = (object[])cameras[id];
            // The shot's view draws as the player sees it.
            view.cullingMask = Sheets || shooting ? (int)was[0] : 0;
            view.clearFlags = Sheets || shooting ? (CameraClearFlags)was[1] : CameraClearFlags.Nothing;
        }
        if (shot != null)
        {
            LogTexts(shot, shotState, drawn);
            shot = null;
            if (Sheets)
                typeof(GUI).GetMethod("NoteDrawsWithoutTexts", BindingFlags.NonPublic | BindingFlags.Static)
                    .Invoke(null, new object[] { false });
            else
                typeof(GUI).GetMethod("NoteDrawsOnly", BindingFlags.NonPublic | BindingFlags.Static)
                    .Invoke(null, new object[] { true });
        }
        if (shooting)
        {
            // The GUI passes that follow draw this frame without its texts.
            reported["contrast " + state] = true;
            shot = "contrast-" + (++shots) + ".png";
            shotState = state;
            typeof(GUI).GetMethod("NoteDrawsWithoutTexts", BindingFlags.NonPublic | BindingFlags.Static)
                .Invoke(null, new object[] { true });
            Application.CaptureScreenshotToFile(shot);
        }
        if (Application.loadedLevel != 1)
            return;
        stableFrames = state == lastState ? stableFrames + 1 : 0;
        lastState = state;
        ShootSettled(state, shooting);
        // The help page once its sequence has shown every picture, risen
        // (its elapsed time is the last visit's until its first update).
        TimedSequenceScreen help = (TimedSequenceScreen)Object.FindFirstObjectOfType(typeof(TimedSequenceScreen));
        if (Sheets && state.EndsWith(":TimedSequenceScreen") && Up(help) && Time.time - help.cycleStart >= 5.3f &&
            !reported.ContainsKey("shot watched " + state))
        {
            reported["shot watched " + state] = true;
            Application.CaptureScreenshotToFile("sheet-" + state.Replace(':', '-') + "+Watched.png");
        }
        if (stableFrames < 2 || drawn.Count == 0 || PanelMoving())
            return;
        if (stableFrames == 2)
        {
            Log("at " + state + " tick " + tick);
            if (state.EndsWith(":GameHud"))
                CheckFacing(state);
        }
        // The GUI textures change with no GUI draw: checked every frame.
        CheckPictures(state, drawn);
        Check(state, drawn, Fading());
    }

    // A screen's sheet shot once it has settled: its state the same for two
    // frames, the fade's picture gone, its page's change done and its texts
    // faded in (or, faint, not changing for half a second). Not in the frame
    // drawn without its texts for their contrast.
    void ShootSettled(string state, bool shootingContrast)
    {
        if (!Sheets || shootingContrast || stableFrames < 2 || reported.ContainsKey("shot " + state) || drawn.Count == 0 ||
            FadeShows(drawn) || Fading() || PanelMoving() || (!Opaque(drawn) && (stableFrames < 60 || textsStill < 30)))
            return;
        reported["shot " + state] = true;
        Application.CaptureScreenshotToFile("sheet-" + state.Replace(':', '-') + ".png");
    }

    // Before the game's first flick the creature looks at the player: its
    // face (its forward side) within 45 degrees of the way to the camera,
    // on the ground.
    void CheckFacing(string state)
    {
        CreatureController creature = (CreatureController)Object.FindFirstObjectOfType(typeof(CreatureController));
        if (!creature || creature.facingTarget == null)
            return;
        Transform body = creature.GetTransform();
        Vector3 forward = body.GetForward();
        Vector3 toCamera = creature.facingTarget.GetPosition() - body.GetPosition();
        float f = Mathf.Sqrt(forward.x * forward.x + forward.z * forward.z);
        float c = Mathf.Sqrt(toCamera.x * toCamera.x + toCamera.z * toCamera.z);
        if (f == 0f || c == 0f)
            return;
        float cosine = (forward.x * toCamera.x + forward.z * toCamera.z) / (f * c);
        if (cosine < 0.7f)
            Once("away " + state, "away " + state + ": the creature looks " + (int)(Mathf.Acos(cosine) * 57.3f) +
                                      " degrees off the camera");
    }

    // A picture with words is the one of the language set: its name is the
    // worded picture's with the language's code. Logs each one seen once a
    // screen, and each height it is drawn at with the picture's own and the
    // class's readable floor, for the test to size its words with the data
    // tool's table of captions.
    void CheckPictureLanguage(string state, Texture texture, float drawnHeight)
    {
        if (texture == null)
            return;
        string picture = texture.name;
        string name = picture, code = null;
        int tag = picture.LastIndexOf('_');
        if (tag > 0 && System.Array.IndexOf(PictureCodes, picture.Substring(tag + 1)) >= 0)
        {
            name = picture.Substring(0, tag);
            code = picture.Substring(tag + 1);
        }
        if (System.Array.IndexOf(WordedPictures, name) < 0)
            return;
        string wanted = PictureCodes[LanguageSelector.GetLanguage()];
        if (code != wanted)
            Once("language " + state + name, "language " + state + ": the picture " + picture + " is drawn, not " +
                                                 name + "_" + wanted);
        else
            Once("picture " + state + name, "picture " + state + " " + name);
        int drawn = (int)(drawnHeight + 0.5f);
        Once("drawn " + state + picture + drawn, "drawn " + state + " " + picture + " " + drawn + " of " +
                                                     texture.height + " floor " + ReadableFloor());
    }

    // What the frame shows in pictures: those the GUI passes drew, the
    // styles' backgrounds and the GUI textures up.
    void CheckPictures(string state, ArrayList all)
    {
        foreach (Drawn d in all)
        {
            if (d.alpha < 0.3f)
                continue;
            CheckPictureLanguage(state, d.texture, d.rect.height);
            if (d.style != null && d.style.normal.background != null)
                CheckPictureLanguage(state, d.style.normal.background, d.rect.height);
        }
        // A GUI texture stands in the screen's unit square by its transform.
        foreach (Object o in Object.FindObjectsOfType(typeof(GUITexture)))
        {
            GUITexture picture = (GUITexture)o;
            if (picture.enabled && picture.GetGameObject().activeInHierarchy && picture.texture != null)
                CheckPictureLanguage(state, picture.texture,
                                     Screen.height * picture.GetTransform().GetLossyScale().y);
        }
    }

    // What the player sees of a frame's draws: what a modal layer covers is
    // out of sight and out of reach; an outline's copies are one caption.
    // The fade's picture hides a screen for a moment and is no part of it.
    static ArrayList Visible(ArrayList all, bool fading)
    {
        float sw = Screen.width, sh = Screen.height;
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
        return items;
    }

    static string C(Color c)
    {
        System.Globalization.CultureInfo inv = System.Globalization.CultureInfo.InvariantCulture;
        return c.r.ToString("0.000", inv) + "," + c.g.ToString("0.000", inv) + "," + c.b.ToString("0.000", inv) + "," +
               c.a.ToString("0.000", inv);
    }

    // Each text of a frame drawn without its texts, for the test to measure
    // against the shot's pixels under its letters: its colour, and an
    // outlined caption's outline, which is what its letters stand on.
    void LogTexts(string file, string state, ArrayList all)
    {
        foreach (Drawn d in Visible(all, false))
            if (d.text != null && d.style != null && d.textRect.width > 0f)
                Log("text " + file + " " + state + " @" + R(d.textRect) + " colour " + C(d.color) + " outline " +
                    C(d.outline) + " " + Name(d));
    }

    // The part of a marker picture that the marker fills (all but its
    // white sheet), on the screen; read once a picture.
    Rect MarkerPart(Drawn d)
    {
        Texture2D picture = d.texture as Texture2D;
        if (picture == null)
            return d.rect;
        string key = picture.name + "|" + R(d.rect);
        if (markerParts.ContainsKey(key))
            return (Rect)markerParts[key];
        int w = picture.width, h = picture.height;
        Color[] pixels = picture.GetPixels();
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                Color c = pixels[y * w + x];
                if (c.r > 0.97f && c.g > 0.97f && c.b > 0.97f)
                    continue;
                // Rows count up from the picture's foot.
                int row = h - 1 - y;
                left = System.Math.Min(left, x);
                right = System.Math.Max(right, x);
                top = System.Math.Min(top, row);
                bottom = System.Math.Max(bottom, row);
            }
        Rect part = right < 0 ? new Rect(0f, 0f, 0f, 0f)
                              : new Rect(d.rect.x + d.rect.width * left / w, d.rect.y + d.rect.height * top / h,
                                         d.rect.width * (right + 1 - left) / w, d.rect.height * (bottom + 1 - top) / h);
        markerParts[key] = part;
        return part;
    }

    // The results card as its reader reads it: the score line (with a
    // carried bonus) in the results style on the score plate, the best
    // score or the streak under it, each throw's points in its slot. Logs
    // the card once a game, and a fault once.
    void CheckResults(string state, ArrayList items)
    {
        ResultsCard card = (ResultsCard)Object.FindFirstObjectOfType(typeof(ResultsCard));
        GUIStyle results = GameOverScreen.resultsTextStyle;
        if (!card || !card.initialised || results == null)
            return;
        // The first pass after the card starts draws nothing of it.
        bool drawnCard = false;
        foreach (Drawn d in items)
            drawnCard |= d.kind == 4 && d.texture != null && d.texture == card.scorePlateTexture;
        if (!drawnCard)
            return;
        string scoreLine = LanguageSelector.GetText(ResultsCard.ScoreKey) + ResultsCard.Separator + card.score +
                           (card.carriedBonus > 0 ? ResultsCard.Prefix + card.carriedBonus : "");
        string best = LanguageSelector.GetText(ResultsCard.BestScoreKey) + ResultsCard.Separator + card.bestScore;
        string streak = ResultsCard.Prefix + card.streakBonus + ResultsCard.StreakSeparator +
                        LanguageSelector.GetText(ResultsCard.StreakKey);
        bool line = false, second = false;
        int numbers = 0;
        foreach (Drawn d in items)
        {
            if (d.text == scoreLine)
            {
                line = true;
                if (d.style == null || d.style.name != results.name || d.style.font != results.font ||
                    d.color.r < 0.99f || d.color.g < 0.99f || d.color.b < 0.99f ||
                    !Holds(card.scorePlateRect, d.textRect, Gap(d)))
                    Once("results " + state + "style", "results " + state + ": \"" + scoreLine + "\" in [" +
                                                           (d.style != null ? d.style.name : "?") + "] @" +
                                                           R(d.textRect) + ", not in [" + results.name +
                                                           "] on the score plate @" + R(card.scorePlateRect));
            }
            else if (d.text == best || d.text == streak)
                second = true;
            for (int i = 0; i < 10; ++i)
                if (d.text == card.slotTotals[i].ToString() && Holds(card.slotRects[i], d.textRect, Gap(d)))
                {
                    ++numbers;
                    break;
                }
        }
        int scored = 0;
        for (int i = 0; i < 10; ++i)
            scored += card.slotTotals[i] != 0 ? 1 : 0;
        if (!line || !second || numbers < scored)
            Once("results " + state + "texts", "results " + state + ": the card shows " + (line ? "" : "no \"" + scoreLine + "\", ") +
                                                  (second ? "" : "no second line, ") + numbers + " of " + scored +
                                                  " throws' points");
        string totals = "";
        for (int i = 0; i < 10; ++i)
            totals += " " + card.slotTotals[i];
        Once("card " + state + card.score, "card " + state + " score " + card.score + " carried " + card.carriedBonus +
                                               " throws" + totals + " line \"" + scoreLine + "\"");
    }

    // The margin a text keeps inside the box its style draws around it: a
    // third of the readable size, the same width on every class's screen.
    static float InnerMargin()
    {
        return ReadableFloor() / 3f;
    }

    // A text drawn on its style's own background keeps an inner margin from
    // each edge of it: letters that touch the box's edge read as cut.
    void CheckMargins(string state, ArrayList items)
    {
        foreach (Drawn d in items)
        {
            if (d.text == null || d.style == null || !HasBackground(d) || d.textRect.width <= 0f)
                continue;
            Rect r = d.rect, l = d.textRect;
            float least = Mathf.SmallerFloat(Mathf.SmallerFloat(l.x - r.x, r.x + r.width - l.x - l.width),
                                             Mathf.SmallerFloat(l.y - r.y, r.y + r.height - l.y - l.height));
            // The fitting lets a text reach a pixel past its room.
            if (least < InnerMargin() - 1f)
                Once("margin " + state + Name(d), "margin " + state + ": " + Name(d) + " @" + R(r) + " at size " +
                                                       d.fontSize + " keeps " + least.ToString("F1") + " px from its box, its letters @" +
                                                       R(l) + ", not " + InnerMargin().ToString("F1"));
        }
    }

    void Check(string state, ArrayList all, bool fading)
    {
        // A frame the same as the last one checked holds nothing new.
        System.Text.StringBuilder signature = new System.Text.StringBuilder(state);
        foreach (Drawn d in all)
            signature.Append('|').Append(d.kind).Append(R(d.rect)).Append(d.text).Append(d.image).Append(d.fontSize)
                .Append(d.alpha < 0.3f);
        if (signature.ToString() == lastSignature)
            return;
        lastSignature = signature.ToString();
        float sw = Screen.width, sh = Screen.height;
        ArrayList items = Visible(all, fading);
        Once("seen " + state, "seen " + state);
        if (state.EndsWith(":GameOverScreen"))
            CheckResults(state, items);
        CheckMargins(state, items);
        string controls = "";
        foreach (Drawn d in items)
            if (IsControl(d) || d.kind == 4)
                controls += " | " + Name(d) + " @" + R(d.rect);
        // The controls as they change, for the walk's taps.
        if (controls.Length > 0 && state + controls != lastControls)
            Log("controls " + state + controls);
        lastControls = state + controls;
        // Only the controls that work it lie over the marker, and the
        // captions on them: a title or a picture on it hides the marker.
        for (int m = 0; m < items.Count; ++m)
        {
            Drawn marker = (Drawn)items[m];
            if (marker.kind != 4 || System.Array.IndexOf(MarkerPictures, marker.image) < 0)
                continue;
            Rect part = MarkerPart(marker);
            for (int j = m + 1; j < items.Count; ++j)
            {
                Drawn b = (Drawn)items[j];
                if (IsControl(b) || (b.kind != 4 && b.text == null))
                    continue;
                if (b.text != null && Plate(items, j) > m)
                    continue;
                Rect r = b.text != null ? b.textRect : b.rect;
                if (Meet(part, r) || Meet(part, b.rect))
                    Once("hides " + state + Name(b), "hides " + state + ": " + Name(b) + " @" + R(b.rect) +
                                                         " over the marker @" + R(part) + " of " + Name(marker));
            }
        }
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
                if (size.x > r.width + 1f || size.y > r.height + 1f || !Holds(r, a.textRect, Gap(a)))
                    Once("overflow " + state + Name(a), "overflow " + state + ": " + Name(a) + " needs " + (int)size.x +
                                                           "x" + (int)size.y + " of " + R(r) + " at size " +
                                                           a.fontSize + ", its letters @" + R(a.textRect));
            }
            if (a.text != null && a.fontSize > 0 && a.fontSize < ReadableFloor())
                Once("small " + state + Name(a), "small " + state + ": " + Name(a) + " @" + R(r) + " at size " +
                                                      a.fontSize + ", below " + ReadableFloor());
            if (a.broken != null)
                Once("broken " + state + Name(a), "broken " + state + ": " + Name(a) + " @" + R(r) + " at size " +
                                                       a.fontSize + " cuts \"" + a.broken + "\"");
            if (a.orphan != null)
                Once("orphan " + state + Name(a), "orphan " + state + ": " + Name(a) + " @" + R(r) + " at size " +
                                                       a.fontSize + " ends \"" + a.orphan + "\"");
            for (int j = i + 1; j < items.Count; ++j)
            {
                Drawn b = (Drawn)items[j];
                if (IsControl(a) && IsControl(b) && Meet(a.rect, b.rect))
                    Once("overlap " + state + Name(a) + Name(b),
                         "overlap " + state + ": " + Name(a) + " @" + R(a.rect) + " and " + Name(b) + " @" + R(b.rect));
                // A text drawn over something stands on it whole (a caption
                // on its button, a word on its badge) or runs over its edge;
                // what its plate covers is out of sight.
                if (b.text != null && Solid(a) && i > Plate(items, j) && Near(b, a.rect) &&
                    !Holds(a.rect, b.textRect, Gap(b)))
                    Once("over " + state + Name(b) + Name(a), "over " + state + ": " + Name(b) + " @" +
                                                                  R(b.textRect) + " over " + Name(a) + " @" + R(a.rect));
                if (a.text == null)
                    continue;
                // A later picture covers its rectangle, a later text without
                // a background only its letters; a bare touch area nothing.
                if (!Solid(b) && b.text == null)
                    continue;
                Rect over = Solid(b) ? b.rect : b.textRect;
                if (Solid(b) ? Near(a, over) : Meet(a.textRect, over))
                        Once("covered " + state + Name(a) + Name(b), "covered " + state + ": " + Name(a) + " @" +
                                                                        R(a.textRect) + " under " + Name(b) + " @" +
                                                                        R(over));
            }
        }
    }
}
