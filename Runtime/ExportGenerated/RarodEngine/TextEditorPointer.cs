using System;

namespace RarodEngine
{
    // The editor under a pointer: the cursor at a pixel, drags that snap to
    // words or lines, the alternate cursor a dragged selection drops at, and
    // drawing with the cursor kept in view.
    public partial class TextEditor
    {
        int PixelIndex(Vector2 point)
        {
            return style.GetCursorStringIndex(position, content, point + scrollOffset);
        }

        public void MoveCaretToPixel(Vector2 point)
        {
            selectIndex = PixelIndex(point);
            if (!Event.GetCurrent().GetShift())
                cursorIndex = selectIndex;
            SyncFocusAndClamp();
        }

        public void MoveAltCursorToPixel(Vector2 point)
        {
            altCursorIndex = PixelIndex(point);
            SyncFocusAndClamp();
        }

        public bool IsPixelOverSelection(Vector2 point)
        {
            int i = PixelIndex(point);
            return Min < i && i < Max;
        }

        public void SetDragSelectsWholeWords(bool on)
        {
            dragSelectsWholeWords = on;
            clickIndex = cursorIndex;
        }

        public void SetClickSnap(ClickSnap snap) { clickSnap = snap; }

        public void ExtendToPixel(Vector2 point)
        {
            if (!dragSelectsWholeWords)
            {
                cursorIndex = PixelIndex(point);
                return;
            }
            int i = PixelIndex(point);
            int len = Length;
            if (clickSnap == ClickSnap.Words)
            {
                if (i < clickIndex)
                {
                    cursorIndex = FindClassEnd(i, -1);
                    selectIndex = FindClassEnd(clickIndex, 1);
                }
                else
                {
                    if (i >= len)
                        i = len - 1;
                    cursorIndex = FindClassEnd(i, 1);
                    selectIndex = FindClassEnd(clickIndex - 1, -1);
                }
                return;
            }
            // The line searches start inside the text; with no line feed
            // before the click the selection ends at the text's start.
            if (i < clickIndex)
            {
                cursorIndex = i > 0 ? 1 + LineFeedAtOrBefore(i - 2) : 0;
                selectIndex = Math.Max(LineFeedAtOrBefore(clickIndex), 0);
            }
            else
            {
                if (i < len)
                {
                    int found = LineFeedAtOrAfter(Math.Min(i + 1, len - 1));
                    cursorIndex = found == -1 ? len : 1 + found;
                }
                else
                {
                    cursorIndex = len;
                }
                selectIndex = 1 + LineFeedAtOrBefore(clickIndex - 2);
            }
        }

        // A drop inside the selection would overlap the text it moves: the
        // text and the selection stay as they are.
        public void MoveSelectionToAltCursor()
        {
            if (altCursorIndex == -1)
                return;
            int p = altCursorIndex;
            if (Min < p && p < Max)
            {
                ForgetAltCursor();
                return;
            }
            string moved = GetSelectedText();
            Text = Text.Insert(p, moved);
            if (p < cursorIndex)
            {
                cursorIndex += moved.Length;
                selectIndex += moved.Length;
            }
            DeleteSelection();
            Both(p);
            ForgetAltCursor();
        }

        public void DrawWithCursor(string text)
        {
            string saved = content.text;
            string composition = CompositionText();
            if (composition.Length > 0)
                content.text = text.Substring(0, cursorIndex) + composition + text.Substring(selectIndex);
            else
                content.text = text;

            float lineHeight = style.GetLineHeight();
            cursorPixel = style.GetCursorPixelPosition(new Rect(0f, 0f, position.width, position.height), content,
                                                       cursorIndex);
            Input.SetCompositionCursorPosition(
                new Vector2(cursorPixel.x + position.x, cursorPixel.y + position.y + lineHeight));
            RectOffset padding = style.GetPadding();
            Rect r = padding.RemoveFromRect(position);
            Vector2 size = new Vector2(style.CalcSize(content).x, style.CalcHeight(content, position.width));
            float left = padding.left, top = padding.top, bottom = padding.bottom;

            if (size.x < position.width)
            {
                scrollOffset.x = 0f;
            }
            else
            {
                if (scrollOffset.x + r.width < cursorPixel.x + 1f)
                    scrollOffset.x = cursorPixel.x - r.width;
                if (cursorPixel.x < scrollOffset.x + left)
                    scrollOffset.x = cursorPixel.x - left;
            }
            if (size.y < r.height)
            {
                scrollOffset.y = 0f;
            }
            else
            {
                if (scrollOffset.y + r.height + top < cursorPixel.y + lineHeight)
                    scrollOffset.y = cursorPixel.y - r.height - top + lineHeight;
                if (cursorPixel.y < scrollOffset.y + top)
                    scrollOffset.y = cursorPixel.y - top;
            }
            if (scrollOffset.y > 0f && size.y - scrollOffset.y < r.height)
                scrollOffset.y = size.y - r.height - top - bottom;
            if (scrollOffset.y < 0f)
                scrollOffset.y = 0f;

            Vector2 savedOffset = style.GetContentOffset();
            style.SetContentOffset(savedOffset - scrollOffset);
            style.SetClipOffset(scrollOffset);
            if (composition.Length > 0)
                style.DrawWithTextSelectionAs(position, content, controlID, cursorIndex,
                                              cursorIndex + composition.Length, true);
            else
                style.DrawWithTextSelection(position, content, controlID, cursorIndex, selectIndex);
            if (altCursorIndex != -1)
                style.DrawCursor(position, content, controlID, altCursorIndex);
            style.SetContentOffset(savedOffset);
            style.SetClipOffset(Vector2.AllZeros);
            content.text = saved;
        }

        static string CompositionText() { return Input.compositionString ?? ""; }
    }
}
