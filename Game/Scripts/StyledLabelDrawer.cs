using RarodEngine;

// Draws a label with a coloured outline: the text four times in the outline
// colour, two pixels off each way, then once in the text colour; at a size
// that fits the text in the rectangle.
public class StyledLabelDrawer : MonoBehaviour
{
    const float kOutline = 2f;

    public static void DrawOutlinedLabel(Rect rect, string text, GUIStyle style, Color outline, Color textColor)
    {
        // The outline copies must not draw the style's backgrounds.
        Texture2D normalBackground = style.normal.background;
        Texture2D activeBackground = style.active.background;
        style.normal.background = null;
        style.active.background = null;
        int size = style.fontSize;
        style.fontSize = TextFit.FittingSize(style, text, rect);

        style.normal.textColor = outline;
        GUI.DrawLabel(new Rect(rect.x - kOutline, rect.y, rect.width, rect.height), text, style);
        GUI.DrawLabel(new Rect(rect.x + kOutline, rect.y, rect.width, rect.height), text, style);
        GUI.DrawLabel(new Rect(rect.x, rect.y - kOutline, rect.width, rect.height), text, style);
        GUI.DrawLabel(new Rect(rect.x, rect.y + kOutline, rect.width, rect.height), text, style);

        style.normal.textColor = textColor;
        GUI.DrawLabel(rect, text, style);

        style.fontSize = size;
        style.normal.background = normalBackground;
        style.active.background = activeBackground;
    }
}
