using System.Collections;
using RarodEngine;

// Texts drawn in boxes of a fixed size: a style's font size is the largest
// for the text, and a text that does not fit its box at it is drawn a size
// smaller until it does, never below the readable floor of the device class,
// so that no language's words leave their box and every text stays legible.
// A wrapped line breaks where the engine breaks it: at a space, or between
// two characters of a script written without spaces (Chinese, Japanese); a
// word of a spaced script must fit its line whole, or the engine would cut it.
public static class TextFit
{
    // The letters of a line stand within this share of the font size; the
    // rest of a line's height is the leading below it.
    const float kLetterHeight = 0.93f;

    // What a fit depends on: the text, its box, the style (by name: a
    // screen may draw with a copy of its style) and its font, and the sizes
    // it may take. A text is fitted once; a GUI pass that draws it again
    // finds its fit with the one key kept for look-ups, and builds nothing.
    sealed class FitKey
    {
        public string text, style;
        public float width, height;
        public int font, largest, smallest;
        public bool wrap;

        public override int GetHashCode()
        {
            return text.GetHashCode() ^ style.GetHashCode() * 31 ^ width.GetHashCode() * 17 ^ height.GetHashCode() * 7 ^
                   font * 13 ^ largest << 8 ^ smallest;
        }

        public override bool Equals(object other)
        {
            FitKey o = other as FitKey;
            return o != null && o.width == width && o.height == height && o.font == font && o.largest == largest &&
                   o.smallest == smallest && o.wrap == wrap && o.style == style && o.text == text;
        }

        // A key of its own to keep, from the one kept for look-ups.
        public FitKey Copy()
        {
            return (FitKey)MemberwiseClone();
        }
    }

    // A text's fit: its size, and whether it fits its box at it (-1 until
    // asked).
    sealed class Fitted
    {
        public int size;
        public int fits = -1;
    }

    static readonly Hashtable fitted = new Hashtable();
    static readonly FitKey lookup = new FitKey();

    // The smallest font size read without effort: 9 px on the 163 ppi phone,
    // the same height on the others (326 ppi phones, 132 ppi tablets, 264
    // ppi tablets, the 163 ppi small tablet).
    public static int ReadableFloor()
    {
        if (DeviceTable.phoneRetina35 || DeviceTable.phone4Inch)
            return 18;
        if (DeviceTable.tabletRetina)
            return 15;
        if (DeviceTable.tabletStandard)
            return DeviceTable.isIPadMini ? 9 : 8;
        return 9;
    }

    // Characters a line may break after or before with no space: the CJK
    // ideographs, kana and their punctuation and full-width forms. Hangul
    // is written with spaces between words and breaks at them.
    public static bool BreaksAnywhere(char c)
    {
        return (c >= '\u2E80' && c <= '\u303F') || (c >= '\u3040' && c <= '\u30FF') ||
               (c >= '\u3400' && c <= '\u4DBF') || (c >= '\u4E00' && c <= '\u9FFF') ||
               (c >= '\uF900' && c <= '\uFAFF') || (c >= '\uFF00' && c <= '\uFF60');
    }

    // The size the text fits its box at, in the style at its set size or
    // smaller, but no smaller than the floor; the floor when no size above it
    // fits (the layout then owes the text more room).
    public static int FittingSize(GUIStyle style, string text, Rect box)
    {
        int largest = style.fontSize;
        if (text == null || text.Length == 0 || largest <= 0)
            return largest;
        return Known(style, text, box, largest).size;
    }

    // Whether the text fits its box at the size it would be drawn at: the
    // layout gives a text more room where this is false.
    public static bool FitsAtFloor(GUIStyle style, string text, Rect box)
    {
        int size = style.fontSize;
        if (text == null || text.Length == 0 || size <= 0)
            return true;
        Fitted fit = Known(style, text, box, size);
        if (fit.fits < 0)
        {
            fit.fits = Fits(style, fit.size, text, box) ? 1 : 0;
            style.fontSize = size;
        }
        return fit.fits == 1;
    }

    static Fitted Known(GUIStyle style, string text, Rect box, int largest)
    {
        Font font = style.font;
        lookup.text = text;
        lookup.style = style.name ?? "";
        lookup.width = box.width;
        lookup.height = box.height;
        lookup.font = font != null ? font.GetInstanceID() : 0;
        lookup.largest = largest;
        lookup.smallest = ReadableFloor();
        lookup.wrap = style.wordWrap;
        Fitted known = (Fitted)fitted[lookup];
        if (known != null)
            return known;
        known = new Fitted();
        known.size = Fitting(style, text, box, largest, lookup.smallest);
        if (fitted.Count > 512)
            fitted.Clear();
        fitted[lookup.Copy()] = known;
        return known;
    }

    static int Fitting(GUIStyle style, string text, Rect box, int largest, int smallest)
    {
        if (largest <= smallest)
            return smallest;
        // A size that leaves no character of a CJK text alone on its last
        // line, else the largest that fits.
        int size = largest;
        while (size > smallest && !(Fits(style, size, text, box) && !LeavesAnOrphan(style, size, text, box)))
            --size;
        if (size == smallest && LeavesAnOrphan(style, size, text, box))
        {
            size = largest;
            while (size > smallest && !Fits(style, size, text, box))
                --size;
        }
        style.fontSize = largest;
        return size;
    }

    static bool Fits(GUIStyle style, int size, string text, Rect box)
    {
        style.fontSize = size;
        float leading = style.CalcSize(new GUIContent("A")).y - kLetterHeight * size;
        GUIContent content = new GUIContent(text);
        // A wrapped text's last line keeps its whole line box, where the
        // descenders of its letters stand; a word that the engine would have
        // to cut must fit a line whole.
        if (style.wordWrap)
        {
            foreach (string word in UnbreakableRuns(text))
                if (style.CalcSize(new GUIContent(word)).x > box.width)
                    return false;
            return style.CalcHeight(content, box.width) <= box.height + 1f;
        }
        Vector2 needed = style.CalcSize(content);
        return needed.x <= box.width + 1f && needed.y - leading <= box.height + 1f;
    }

    // Punctuation that closes what stands before it, which a line keeps
    // with that character.
    public static bool Closes(char c)
    {
        return "\u3001\u3002\uFF0C\uFF0E\uFF01\uFF1F\uFF1A\uFF1B\u300D\u300F\uFF09.,!?:;)".IndexOf(c) >= 0;
    }

    // Whether a wrapped paragraph ends in a character of a script written
    // without spaces standing alone (with its closing punctuation) on its
    // last line: the paragraph less them takes fewer lines.
    public static bool LeavesAnOrphan(GUIStyle style, int size, string text, Rect box)
    {
        if (!style.wordWrap)
            return false;
        style.fontSize = size;
        foreach (string paragraph in text.Split('\n'))
        {
            int last = paragraph.Length - 1;
            while (last > 0 && Closes(paragraph[last]))
                --last;
            if (last < 1 || !BreaksAnywhere(paragraph[last]))
                continue;
            float whole = style.CalcHeight(new GUIContent(paragraph), box.width);
            if (whole > style.CalcHeight(new GUIContent(paragraph.Substring(0, last)), box.width))
                return true;
        }
        return false;
    }

    // The runs of the text a line cannot break inside: the words between
    // spaces and line ends, each cut where it meets a character that breaks
    // anywhere (which is a run of its own).
    public static ArrayList UnbreakableRuns(string text)
    {
        ArrayList runs = new ArrayList();
        int start = 0;
        for (int i = 0; i <= text.Length; ++i)
        {
            bool end = i == text.Length || text[i] == ' ' || text[i] == '\n' || BreaksAnywhere(text[i]);
            if (!end)
                continue;
            if (i > start)
                runs.Add(text.Substring(start, i - start));
            if (i < text.Length && BreaksAnywhere(text[i]))
                runs.Add(text.Substring(i, 1));
            start = i + 1;
        }
        return runs;
    }

    // A label whose text fits its box.
    public static void DrawLabel(Rect box, string text, GUIStyle style)
    {
        int size = style.fontSize;
        style.fontSize = FittingSize(style, text, box);
        GUI.DrawLabel(box, text, style);
        style.fontSize = size;
    }
}
