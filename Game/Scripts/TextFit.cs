using System.Collections;
using RarodEngine;

// Texts drawn in boxes of a fixed size: a style's font size is the largest
// for the text, and a text that does not fit its box at it is drawn a size
// smaller until it does, so that no language's words leave their box.
public static class TextFit
{
    // Never below this share of the style's size: a box that cannot hold
    // its text at it is a layout to mend, not a text to shrink further.
    const float kSmallestShare = 0.5f;
    // The letters of a line stand within this share of the font size; the
    // rest of a line's height is the leading below it.
    const float kLetterHeight = 0.93f;

    static readonly Hashtable fitted = new Hashtable();

    // The size the text fits its box at, in the style at its set size or
    // smaller; the style's size when no smaller one fits either.
    public static int FittingSize(GUIStyle style, string text, Rect box)
    {
        int largest = style.fontSize;
        if (text == null || text.Length == 0 || largest <= 0)
            return largest;
        string key = largest + "|" + box.width + "|" + box.height + "|" + style.wordWrap + "|" + text;
        object known = fitted[key];
        if (known != null)
            return (int)known;
        int smallest = (int)(largest * kSmallestShare);
        int size = largest;
        while (size > smallest && !Fits(style, size, text, box))
            --size;
        style.fontSize = largest;
        if (fitted.Count > 512)
            fitted.Clear();
        fitted[key] = size;
        return size;
    }

    static bool Fits(GUIStyle style, int size, string text, Rect box)
    {
        style.fontSize = size;
        float leading = style.CalcSize(new GUIContent("A")).y - kLetterHeight * size;
        GUIContent content = new GUIContent(text);
        // A wrapped text's last line keeps its whole line box, where the
        // descenders of its letters stand; a word wider than the box does
        // not wrap and must fit it.
        if (style.wordWrap)
        {
            foreach (string word in text.Split(' ', '\n'))
                if (word.Length > 0 && style.CalcSize(new GUIContent(word)).x > box.width + 1f)
                    return false;
            return style.CalcHeight(content, box.width) <= box.height + 1f;
        }
        Vector2 needed = style.CalcSize(content);
        return needed.x <= box.width + 1f && needed.y - leading <= box.height + 1f;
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
