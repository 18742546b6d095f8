using RarodEngine;

// Draws a label with a coloured outline: the text four times in the outline
// colour, two pixels off each way, then once in the text colour; at a size
// that fits the text, its outline and a margin on each side in the
// rectangle, so that no letter runs to a button's edge or into a picture
// beside the caption.
public class StyledLabelDrawer : MonoBehaviour
{
    const float kOutline = 2f;
    // A side's margin, as a share of the rectangle's width.
    const float kMargin = 0.04f;

    public static void DrawOutlinedLabel(Rect rect, string text, GUIStyle style, Color outline, Color textColor)
    {
        // The outline copies must not draw the style's backgrounds.
        Texture2D normalBackground = style.normal.background;
        Texture2D activeBackground = style.active.background;
        style.normal.background = null;
        style.active.background = null;
        int size = style.fontSize;
        float side = kOutline + kMargin * rect.width;
        Rect room = new Rect(rect.x + side, rect.y + kOutline, rect.width - 2f * side, rect.height - 2f * kOutline);
        style.fontSize = TextFit.FittingSize(style, text, room);

        // Drawn in the room it was fitted to, so that it wraps as it was
        // measured.
        style.normal.textColor = outline;
        GUI.DrawLabel(new Rect(room.x - kOutline, room.y, room.width, room.height), text, style);
        GUI.DrawLabel(new Rect(room.x + kOutline, room.y, room.width, room.height), text, style);
        GUI.DrawLabel(new Rect(room.x, room.y - kOutline, room.width, room.height), text, style);
        GUI.DrawLabel(new Rect(room.x, room.y + kOutline, room.width, room.height), text, style);

        style.normal.textColor = textColor;
        GUI.DrawLabel(room, text, style);

        style.fontSize = size;
        style.normal.background = normalBackground;
        style.active.background = activeBackground;
    }
}
