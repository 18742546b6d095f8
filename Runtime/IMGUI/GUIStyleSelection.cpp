// Text fields' extras over their style: a selection highlight or a cursor,
// and the underline under text being composed.
#include <algorithm>
#include <cmath>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIPixelSnap.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleInternal.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The texture is plain white, so the tint alone decides the colour of the filled rectangle.
void DrawShape(const Rectf& rect, const ColorRGBAf& tint)
{
    DrawGUITextureFullUV(rect, BuiltinTextures::White(), GUIColorToBytes(tint), IMGUI::GetBlendMaterial());
}

// With no font this is 0: cursor and highlight lose their height, while the underline keeps its
// minimum thickness of 1.
float FontLineHeight(const GUIStyle& style)
{
    Font* font = style.GetCurrentFont();
    return font != nullptr ? font->GetLineSpacing(style.m_FontSize) : 0.0f;
}

// The content area the shapes are drawn in; with text clipping the clip
// texture is cut to it (the caller restores it).
Rectf ShapeArea(const GUIStyle& style, const IMGUIState& state, const Rectf& rect)
{
    const Rectf& visible = state.clipStack.GetVisibleRect();
    IMGUI::SetClipTextureMatrix(visible);
    Rectf area = style.PaddingReduced(rect);
    if (style.m_TextClipping != 0)
    {
        // The cut to the visible rect comes before the shift, so the clipped area moves along with
        // the offset content and is not cut a second time afterwards.
        area.IntersectWith(visible);
        area.x += style.m_ContentOffset.x + style.clipOffset.x;
        area.y += style.m_ContentOffset.y + style.clipOffset.y;
        IMGUI::SetClipTextureMatrix(area);
    }
    return area;
}

// GetCursorPixelPosition adds clipOffset, and this takes it off again, which leaves the shapes
// placed by the content offset alone.
Vector2f CursorAt(const GUIStyle& style, const IMGUIState& state, const Rectf& rect, const GUIContent& content,
                  int index)
{
    return style.GetCursorPixelPosition(state, rect, content, index) - style.clipOffset;
}
} // namespace

// The rect is sized and snapped once and then passed to each step, so all parts line up. Order
// matters: background first, then highlight, cursor or underline, then image and text, so that the
// glyphs stay readable on top of the highlight.
void GUIStyle::DrawWithTextSelection(IMGUIState& state, const Rectf& rect, const GUIContent& content, bool hover,
                                     bool active, bool on, bool hasKeyboardFocus, bool underline, int first, int last,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const Rectf snapped = SnapRectParts(FixedSizeRect(*this, rect));
    const GUIStyleState& chosen = SelectState(state, hover, active, on, hasKeyboardFocus);
    DrawBackground(state, snapped, chosen);
    if (hasKeyboardFocus)
    {
        if (underline)
        {
            DrawTextUnderline(state, snapped, content, first, last, chosen);
            // Passing last for both ends selects the cursor branch, so underlined text shows a
            // cursor at its end and no highlight.
            DrawSelectionOrCursor(state, snapped, content, last, last, cursorColor, selectionColor);
        }
        else
            DrawSelectionOrCursor(state, snapped, content, first, last, cursorColor, selectionColor);
    }
    DrawImageAndText(state, snapped, content, chosen);
}

// Equal indices draw a cursor, different ones a highlight. first may be larger than last, as when
// selecting backwards; the ends are ordered before use. A disabled GUI draws neither.
void GUIStyle::DrawSelectionOrCursor(IMGUIState& state, const Rectf& rect, const GUIContent& content, int first,
                                     int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    if (!state.enabled)
        return;
    const Rectf area = ShapeArea(*this, state, rect);
    const float line = FontLineHeight(*this);
    if (first == last)
    {
        Vector2f p = CursorAt(*this, state, rect, content, first);
        // A cursor after the last character can land just on the right edge and be cut away. With
        // a rect from 10 to 110, a cursor at 110 moves to 109 and its one pixel stays inside.
        if (first == content.text.length && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        DrawShape(Rectf(p.x, p.y, 1.0f, line), MultiplyColors(state.color, cursorColor));
    }
    else
    {
        const ColorRGBAf tint = MultiplyColors(state.color, selectionColor);
        const Vector2f s = CursorAt(*this, state, rect, content, std::min(first, last));
        const Vector2f e = CursorAt(*this, state, rect, content, std::max(first, last));
        // Equal heights mean both ends are on one line, so one rectangle is enough. From 20 to 50
        // it is 31 wide, the extra 1 covering the end position.
        if (s.y == e.y)
            DrawShape(Rectf(s.x, s.y, e.x - s.x + 1.0f, line), tint);
        else
        {
            // Over several lines there are three parts: the first line from the start to the right
            // edge, a full-width block between, and the last line up to the end. With a line of
            // 16, a start at y 10 and an end at y 42, the block begins at 26 and is 16 high; for
            // neighbouring lines its height is 0.
            DrawShape(Rectf(s.x, s.y, area.x + area.width - s.x, line), tint);
            DrawShape(Rectf(area.x, s.y + line, area.width, e.y - s.y - line), tint);
            // A selection that ends at the very start of a line has nothing on that line, and
            // without this test the added 1 would leave a sliver there.
            if (e.x != area.x)
                DrawShape(Rectf(area.x, e.y, e.x - area.x + 1.0f, line), tint);
        }
    }
    // ShapeArea narrowed the clip texture to the content; later drawing needs the whole visible
    // rect again.
    if (m_TextClipping != 0)
        IMGUI::SetClipTextureMatrix(state.clipStack.GetVisibleRect());
}

// Draws with the clip texture that is already set, and does not move a cursor at the right edge
// inwards as DrawSelectionOrCursor does.
void GUIStyle::DrawCursor(IMGUIState& state, const Rectf& rect, const GUIContent& content, int index,
                          const ColorRGBAf& cursorColor) const
{
    if (!state.enabled)
        return;
    const Vector2f p = CursorAt(*this, state, rect, content, index);
    DrawShape(Rectf(p.x, p.y, 1.0f, FontLineHeight(*this)), MultiplyColors(state.color, cursorColor));
}

// Uses the text colour of the chosen state, tinted like the content, so the line follows the
// hover, active or focused look. The two indices may come in either order.
void GUIStyle::DrawTextUnderline(IMGUIState& state, const Rectf& rect, const GUIContent& content, int first, int last,
                                 const GUIStyleState& chosen) const
{
    if (!state.enabled)
        return;
    const Rectf area = ShapeArea(*this, state, rect);
    const ColorRGBAf tint = MultiplyColors(chosen.textColor, MultiplyColors(state.color, state.contentColor));
    const float line = FontLineHeight(*this);
    // The thickness is 3% of the line height but at least 1, and the lower edge sits at 95% of the
    // line. A line of 20 gives thickness 1 at offset 18; a line of 100 gives 3 at offset 92.
    const float thickness = std::max(1.0f, 0.03f * line);
    const float below = 0.95f * line - thickness;
    const Vector2f s = CursorAt(*this, state, rect, content, std::min(first, last));
    const Vector2f e = CursorAt(*this, state, rect, content, std::max(first, last));
    float x = s.x, y = s.y;
    // Each pass underlines one line to the right edge and goes on at the left edge of the next.
    // The 0.01 absorbs rounding, so the line holding the end is left to the final shape. Steps are
    // whole pixels: a line of 15.5 advances by 16.
    while (y < e.y - 0.01f)
    {
        DrawShape(Rectf(x, y + below, area.x + area.width - x + 1.0f, thickness), tint);
        y += std::ceil(line);
        x = area.x;
    }
    DrawShape(Rectf(x, y + below, e.x - x + 1.0f, thickness), tint);
    if (m_TextClipping != 0)
        IMGUI::SetClipTextureMatrix(state.clipStack.GetVisibleRect());
}
