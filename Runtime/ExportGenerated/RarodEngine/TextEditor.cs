using System;
using System.Collections.Generic;

namespace RarodEngine
{
    // The editing model behind a text field: the text, a cursor and a
    // selection end, a one-level backup, the editing operations and the key
    // table that binds key events to them.
    public partial class TextEditor
    {
        public enum TextEditOp
        {
            CaretLeft = 0, CaretRight = 1, CaretUp = 2, CaretDown = 3, CaretLineStart = 4, CaretLineEnd = 5,
            CaretTextStart = 6, CaretTextEnd = 7, CaretVisualLineStart = 10, CaretVisualLineEnd = 11,
            CaretWordLeft = 12, CaretWordRight = 13, CaretParagraphForward = 14, CaretParagraphBackward = 15,
            CaretNextWordStart = 16, CaretPreviousWordEnd = 17, ExtendLeft = 18, ExtendRight = 19, ExtendUp = 20,
            ExtendDown = 21, ExtendTextStart = 22, ExtendTextEnd = 23, GrowToVisualLineStart = 26,
            GrowToVisualLineEnd = 27, ExtendVisualLineStart = 28, ExtendVisualLineEnd = 29, ExtendWordLeft = 30,
            ExtendWordRight = 31, ExtendPreviousWordEnd = 32, ExtendNextWordStart = 33, ExtendParagraphBackward = 34,
            ExtendParagraphForward = 35, DeleteForward = 36, DeleteBackward = 37, DeleteWordBackward = 38,
            DeleteWordForward = 39, DeleteLineBackward = 40, CutSelection = 41, CopySelection = 42, PasteText = 43,
            SelectEverything = 44, CollapseSelection = 45
        }

        public enum CharClass { WordCharacter = 0, Other = 1, WhiteSpace = 3 }

        public enum ClickSnap : byte { Words = 0, Lines = 1 }

        public TouchScreenKeyboard onScreenKeyboard;
        public GUIContent content = new GUIContent();
        public GUIStyle style = GUIStyle.GetNoneStyle();
        public string backupText;
        public int cursorIndex;
        public int selectIndex;
        public int controlID;
        public Rect position;
        public bool multiline;
        public bool focused;
        public Vector2 scrollOffset;
        public Vector2 cursorPixel;
        public Vector2 selectPixel;
        public bool dragSelectsWholeWords;
        public int clickIndex;
        public ClickSnap clickSnap;
        public bool justSelected;
        public int altCursorIndex = -1;
        public int backupCursorIndex;
        public int backupSelectIndex;

        static Dictionary<Event, TextEditOp> keyTable;

        public TextEditor() { }

        public void Construct()
        {
            onScreenKeyboard = null;
            content = new GUIContent();
            style = GUIStyle.GetNoneStyle();
            backupText = null;
            cursorIndex = selectIndex = controlID = 0;
            position = new Rect(0f, 0f, 0f, 0f);
            multiline = focused = false;
            scrollOffset = cursorPixel = selectPixel = Vector2.AllZeros;
            dragSelectsWholeWords = false;
            clickIndex = 0;
            clickSnap = ClickSnap.Words;
            justSelected = false;
            altCursorIndex = -1;
            backupCursorIndex = backupSelectIndex = 0;
        }

        string Text { get { return content.text ?? ""; } set { content.text = value; } }
        int Length { get { return Text.Length; } }
        int Min { get { return Math.Min(cursorIndex, selectIndex); } }
        int Max { get { return Math.Max(cursorIndex, selectIndex); } }
        void Both(int index) { cursorIndex = selectIndex = index; }

        // ---- focus and upkeep

        public void GainFocus()
        {
            if (multiline)
                Both(0);
            else
                SelectEverything();
            focused = true;
        }

        public void LoseFocus()
        {
            focused = false;
            scrollOffset = Vector2.AllZeros;
        }

        public void SyncFocusAndClamp()
        {
            int keyboard = GUIUtility.keyboardControl;
            if (focused && controlID != keyboard)
                LoseFocus();
            if (!focused && controlID == keyboard)
                GainFocus();
            int len = Length;
            cursorIndex = Math.Max(0, Math.Min(cursorIndex, len));
            selectIndex = Math.Max(0, Math.Min(selectIndex, len));
            if (altCursorIndex > len)
                altCursorIndex = len;
        }

        public void ForgetAltCursor() { altCursorIndex = -1; }

        public void CapturePixelPositions()
        {
            cursorPixel = style.GetCursorPixelPosition(position, content, cursorIndex);
            selectPixel = style.GetCursorPixelPosition(position, content, selectIndex);
        }

        int IndexAtCursorPixel() { return style.GetCursorStringIndex(position, content, cursorPixel); }

        // ---- undo

        public void RememberText()
        {
            backupText = content.text;
            backupCursorIndex = cursorIndex;
            backupSelectIndex = selectIndex;
        }

        public void RestoreText()
        {
            content.text = backupText;
            cursorIndex = backupCursorIndex;
            selectIndex = backupSelectIndex;
        }

        // ---- character classes and searches

        public static bool IsWordCharacter(char c) { return char.IsLetterOrDigit(c) || c == '\''; }

        public static CharClass ClassifyCharacter(char c)
        {
            if (char.IsWhiteSpace(c))
                return CharClass.WhiteSpace;
            return IsWordCharacter(c) ? CharClass.WordCharacter : CharClass.Other;
        }

        public int FindNextSeparator(int p)
        {
            string text = Text;
            int len = text.Length;
            while (p < len && !IsWordCharacter(text[p]))
                p++;
            while (p < len && IsWordCharacter(text[p]))
                p++;
            return p;
        }

        public int FindPreviousSeparator(int p)
        {
            string text = Text;
            p--;
            while (p > 0 && !IsWordCharacter(text[p]))
                p--;
            while (p >= 0 && IsWordCharacter(text[p]))
                p--;
            return p + 1;
        }

        public int FindNextWordStart(int p)
        {
            string text = Text;
            int len = text.Length;
            if (p == len)
                return p;
            char c = text[p];
            CharClass k = ClassifyCharacter(c);
            if (k != CharClass.WhiteSpace)
            {
                p++;
                while (p < len && ClassifyCharacter(text[p]) == k)
                    p++;
            }
            else if (c == '\t' || c == '\n')
            {
                return p + 1;
            }
            if (p == len)
                return p;
            if (text[p] == ' ')
            {
                while (p < len && ClassifyCharacter(text[p]) == CharClass.WhiteSpace)
                    p++;
            }
            return p;
        }

        public int FindPreviousWordEnd(int p)
        {
            if (p == 0)
                return 0;
            string text = Text;
            p--;
            while (p > 0 && text[p] == ' ')
                p--;
            CharClass k = ClassifyCharacter(text[p]);
            if (k != CharClass.WhiteSpace)
                while (p > 0 && ClassifyCharacter(text[p - 1]) == k)
                    p--;
            return p;
        }

        public int FindClassEnd(int p, int direction)
        {
            string text = Text;
            int len = text.Length;
            if (p >= len || p < 0)
                return p;
            CharClass k = ClassifyCharacter(text[p]);
            do
            {
                p += direction;
                if (p < 0)
                    return 0;
                if (p >= len)
                    return len;
            } while (ClassifyCharacter(text[p]) == k);
            return direction == 1 ? p : p + 1;
        }

        public int VisualLineStartOf(int index)
        {
            Vector2 pixel = style.GetCursorPixelPosition(position, content, index);
            pixel.x = 0f;
            return style.GetCursorStringIndex(position, content, pixel);
        }

        public int VisualLineEndOf(int index)
        {
            Vector2 pixel = style.GetCursorPixelPosition(position, content, index);
            pixel.x += 5000f;
            return style.GetCursorStringIndex(position, content, pixel);
        }

        // The line feed searches; -1 when there is none.
        int LineFeedAtOrAfter(int start) { return start > Length ? -1 : Text.IndexOf('\n', start); }
        int LineFeedAtOrBefore(int start) { return start < 0 || Length == 0 ? -1 : Text.LastIndexOf('\n', Math.Min(start, Length - 1)); }
        int AfterLineFeedOrEnd(int start)
        {
            int found = LineFeedAtOrAfter(start);
            return found == -1 ? Length : found;
        }

        // ---- caret movement

        public void CaretLeft()
        {
            if (cursorIndex == selectIndex)
            {
                cursorIndex = Math.Max(cursorIndex - 1, 0);
                selectIndex = cursorIndex;
            }
            else
            {
                Both(Min);
            }
            ForgetAltCursor();
        }

        public void CaretRight()
        {
            ForgetAltCursor();
            if (cursorIndex == selectIndex)
            {
                cursorIndex = Math.Min(cursorIndex + 1, Length);
                selectIndex = cursorIndex;
            }
            else
            {
                Both(Max);
            }
        }

        public void CaretUp()
        {
            Both(Max);
            CapturePixelPositions();
            cursorPixel.y -= 1f;
            Both(IndexAtCursorPixel());
            if (cursorIndex <= 0)
                ForgetAltCursor();
        }

        public void CaretDown()
        {
            Both(Min);
            CapturePixelPositions();
            cursorPixel.y += style.GetLineHeight() + 5f;
            Both(IndexAtCursorPixel());
            if (cursorIndex == Length)
                ForgetAltCursor();
        }

        public void CaretLineStart() { Both(1 + LineFeedAtOrBefore(Min - 1)); }
        public void CaretLineEnd() { Both(AfterLineFeedOrEnd(Max)); }
        public void CaretTextStart() { Both(0); }
        public void CaretTextEnd() { Both(Length); }
        public void CaretVisualLineStart() { Both(VisualLineStartOf(Min)); }
        public void CaretVisualLineEnd() { Both(VisualLineEndOf(Max)); }

        public void CaretWordLeft()
        {
            cursorIndex = Min;
            Both(FindPreviousSeparator(cursorIndex));
        }

        public void CaretWordRight()
        {
            cursorIndex = Max;
            Both(FindNextSeparator(cursorIndex));
            ForgetAltCursor();
        }

        public void CaretParagraphForward()
        {
            cursorIndex = Max;
            if (cursorIndex < Length)
                Both(AfterLineFeedOrEnd(cursorIndex + 1));
        }

        public void CaretParagraphBackward()
        {
            cursorIndex = Min;
            Both(cursorIndex > 1 ? 1 + LineFeedAtOrBefore(cursorIndex - 2) : 0);
        }

        public void CaretNextWordStart()
        {
            if (HasSelection())
                CaretRight();
            else
                Both(FindNextWordStart(cursorIndex));
            ForgetAltCursor();
        }

        public void CaretPreviousWordEnd()
        {
            if (HasSelection())
                CaretLeft();
            else
                Both(FindPreviousWordEnd(cursorIndex));
            ForgetAltCursor();
        }

        // ---- selection growth

        public void ExtendLeft()
        {
            if (justSelected && cursorIndex > selectIndex)
                SwapEnds();
            justSelected = false;
            cursorIndex = Math.Max(cursorIndex - 1, 0);
        }

        public void ExtendRight()
        {
            if (justSelected && cursorIndex < selectIndex)
                SwapEnds();
            justSelected = false;
            cursorIndex = Math.Min(cursorIndex + 1, Length);
        }

        void SwapEnds()
        {
            int keep = cursorIndex;
            cursorIndex = selectIndex;
            selectIndex = keep;
        }

        public void ExtendUp()
        {
            CapturePixelPositions();
            cursorPixel.y -= 1f;
            cursorIndex = IndexAtCursorPixel();
        }

        public void ExtendDown()
        {
            CapturePixelPositions();
            cursorPixel.y += style.GetLineHeight() + 5f;
            cursorIndex = IndexAtCursorPixel();
        }

        public void ExtendTextStart() { cursorIndex = 0; }
        public void ExtendTextEnd() { cursorIndex = Length; }

        public void GrowToVisualLineStart()
        {
            if (cursorIndex < selectIndex)
            {
                cursorIndex = VisualLineStartOf(cursorIndex);
            }
            else
            {
                int old = cursorIndex;
                cursorIndex = VisualLineStartOf(selectIndex);
                selectIndex = old;
            }
            ForgetAltCursor();
        }

        public void GrowToVisualLineEnd()
        {
            if (cursorIndex > selectIndex)
            {
                cursorIndex = VisualLineEndOf(cursorIndex);
            }
            else
            {
                int old = cursorIndex;
                cursorIndex = VisualLineEndOf(selectIndex);
                selectIndex = old;
            }
            ForgetAltCursor();
        }

        public void ExtendVisualLineStart()
        {
            cursorIndex = VisualLineStartOf(cursorIndex);
            ForgetAltCursor();
        }

        public void ExtendVisualLineEnd()
        {
            cursorIndex = VisualLineEndOf(cursorIndex);
            ForgetAltCursor();
        }

        public void ExtendWordLeft()
        {
            int keep = selectIndex;
            if (cursorIndex > selectIndex)
            {
                selectIndex = cursorIndex;
                CaretWordLeft();
                selectIndex = keep;
                cursorIndex = Max;
            }
            else
            {
                selectIndex = cursorIndex;
                CaretWordLeft();
                selectIndex = keep;
            }
            ForgetAltCursor();
        }

        public void ExtendWordRight()
        {
            int keep = selectIndex;
            if (cursorIndex < selectIndex)
            {
                selectIndex = cursorIndex;
                CaretWordRight();
                selectIndex = keep;
                cursorIndex = Min;
            }
            else
            {
                selectIndex = cursorIndex;
                CaretWordRight();
                selectIndex = keep;
            }
            ForgetAltCursor();
        }

        public void ExtendPreviousWordEnd()
        {
            cursorIndex = FindPreviousWordEnd(cursorIndex);
            ForgetAltCursor();
        }

        public void ExtendNextWordStart()
        {
            cursorIndex = FindNextWordStart(cursorIndex);
            ForgetAltCursor();
        }

        public void ExtendParagraphBackward()
        {
            bool after = cursorIndex > selectIndex;
            if (cursorIndex > 1)
            {
                cursorIndex = 1 + LineFeedAtOrBefore(cursorIndex - 2);
                if (after && cursorIndex < selectIndex)
                    cursorIndex = selectIndex;
            }
            else
            {
                Both(0);
            }
            ForgetAltCursor();
        }

        public void ExtendParagraphForward()
        {
            bool before = cursorIndex < selectIndex;
            if (cursorIndex < Length)
            {
                cursorIndex = AfterLineFeedOrEnd(cursorIndex + 1);
                if (before && cursorIndex > selectIndex)
                    cursorIndex = selectIndex;
            }
            ForgetAltCursor();
        }

        public void SelectEverything()
        {
            cursorIndex = 0;
            selectIndex = Length;
            ForgetAltCursor();
        }

        public void CollapseSelection()
        {
            selectIndex = cursorIndex;
            ForgetAltCursor();
        }

        // ---- deleting and the clipboard

        public bool DeleteForward()
        {
            if (HasSelection())
                return DeleteSelection();
            if (cursorIndex >= Length)
                return false;
            Text = Text.Remove(cursorIndex, 1);
            return true;
        }

        public bool DeleteBackward()
        {
            if (HasSelection())
                return DeleteSelection();
            if (cursorIndex <= 0)
                return false;
            Text = Text.Remove(cursorIndex - 1, 1);
            Both(cursorIndex - 1);
            ForgetAltCursor();
            return true;
        }

        public bool DeleteWordBackward()
        {
            if (HasSelection())
                return DeleteSelection();
            int p = FindPreviousWordEnd(cursorIndex);
            if (p == cursorIndex)
                return false;
            Text = Text.Remove(p, cursorIndex - p);
            Both(p);
            return true;
        }

        // True whenever the cursor is before the end, also when nothing went.
        public bool DeleteWordForward()
        {
            if (HasSelection())
                return DeleteSelection();
            int p = FindNextWordStart(cursorIndex);
            if (cursorIndex >= Length)
                return false;
            Text = Text.Remove(cursorIndex, p - cursorIndex);
            return true;
        }

        public bool DeleteLineBackward()
        {
            if (HasSelection())
                return DeleteSelection();
            int p = 1 + LineFeedAtOrBefore(cursorIndex - 1);
            if (p == cursorIndex)
                return false;
            Text = Text.Remove(p, cursorIndex - p);
            Both(p);
            return true;
        }

        public bool CutSelection()
        {
            CopySelection();
            return DeleteSelection();
        }

        public void CopySelection()
        {
            if (selectIndex == cursorIndex)
                return;
            GUIUtility.systemCopyBuffer = Text.Substring(Min, Max - Min);
        }

        public bool PasteText()
        {
            string s = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(s))
                return false;
            ReplaceSelection(s);
            return true;
        }

        public bool ClipboardHasText()
        {
            string s = GUIUtility.systemCopyBuffer;
            return s != null && s.Length != 0;
        }

        // ---- selection

        public bool HasSelection() { return cursorIndex != selectIndex; }

        void LowerIndicesToLength()
        {
            int len = Length;
            if (cursorIndex > len)
                cursorIndex = len;
            if (selectIndex > len)
                selectIndex = len;
        }

        public string GetSelectedText()
        {
            LowerIndicesToLength();
            if (cursorIndex == selectIndex)
                return "";
            return Text.Substring(Min, Max - Min);
        }

        public bool DeleteSelection()
        {
            LowerIndicesToLength();
            if (cursorIndex == selectIndex)
                return false;
            int min = Min;
            Text = Text.Remove(min, Max - min);
            Both(min);
            ForgetAltCursor();
            return true;
        }

        public void ReplaceSelection(string replacement)
        {
            DeleteSelection();
            Text = Text.Insert(cursorIndex, replacement);
            Both(cursorIndex + replacement.Length);
            ForgetAltCursor();
        }

        public void InsertCharacter(char c) { ReplaceSelection(c.ToString()); }

        public void SelectWordAtCursor()
        {
            ForgetAltCursor();
            selectIndex = cursorIndex;
            int len = Length;
            if (len == 0)
                return;
            int i = Math.Min(cursorIndex, len - 1);
            cursorIndex = FindClassEnd(i, 1);
            selectIndex = FindClassEnd(i, -1);
            justSelected = true;
        }

        public void SelectParagraphAtCursor()
        {
            ForgetAltCursor();
            if (cursorIndex < Length)
            {
                int found = LineFeedAtOrAfter(cursorIndex);
                cursorIndex = found == -1 ? Length : found + 1;
            }
            if (selectIndex != 0)
                selectIndex = 1 + LineFeedAtOrBefore(selectIndex - 1);
        }

        // ---- operations and key events

        public bool RunOperation(TextEditOp operation)
        {
            switch (operation)
            {
                case TextEditOp.CaretLeft: CaretLeft(); break;
                case TextEditOp.CaretRight: CaretRight(); break;
                case TextEditOp.CaretUp: CaretUp(); break;
                case TextEditOp.CaretDown: CaretDown(); break;
                case TextEditOp.CaretLineStart: CaretLineStart(); break;
                case TextEditOp.CaretLineEnd: CaretLineEnd(); break;
                case TextEditOp.CaretTextStart: CaretTextStart(); break;
                case TextEditOp.CaretTextEnd: CaretTextEnd(); break;
                case TextEditOp.CaretVisualLineStart: CaretVisualLineStart(); break;
                case TextEditOp.CaretVisualLineEnd: CaretVisualLineEnd(); break;
                case TextEditOp.CaretWordLeft: CaretWordLeft(); break;
                case TextEditOp.CaretWordRight: CaretWordRight(); break;
                case TextEditOp.CaretParagraphForward: CaretParagraphForward(); break;
                case TextEditOp.CaretParagraphBackward: CaretParagraphBackward(); break;
                case TextEditOp.CaretNextWordStart: CaretNextWordStart(); break;
                case TextEditOp.CaretPreviousWordEnd: CaretPreviousWordEnd(); break;
                case TextEditOp.ExtendLeft: ExtendLeft(); break;
                case TextEditOp.ExtendRight: ExtendRight(); break;
                case TextEditOp.ExtendUp: ExtendUp(); break;
                case TextEditOp.ExtendDown: ExtendDown(); break;
                case TextEditOp.ExtendTextStart: ExtendTextStart(); break;
                case TextEditOp.ExtendTextEnd: ExtendTextEnd(); break;
                case TextEditOp.GrowToVisualLineStart: GrowToVisualLineStart(); break;
                case TextEditOp.GrowToVisualLineEnd: GrowToVisualLineEnd(); break;
                case TextEditOp.ExtendVisualLineStart: ExtendVisualLineStart(); break;
                case TextEditOp.ExtendVisualLineEnd: ExtendVisualLineEnd(); break;
                case TextEditOp.ExtendWordLeft: ExtendWordLeft(); break;
                case TextEditOp.ExtendWordRight: ExtendWordRight(); break;
                case TextEditOp.ExtendPreviousWordEnd: ExtendPreviousWordEnd(); break;
                case TextEditOp.ExtendNextWordStart: ExtendNextWordStart(); break;
                case TextEditOp.ExtendParagraphBackward: ExtendParagraphBackward(); break;
                case TextEditOp.ExtendParagraphForward: ExtendParagraphForward(); break;
                case TextEditOp.DeleteForward: return DeleteForward();
                case TextEditOp.DeleteBackward: return DeleteBackward();
                case TextEditOp.DeleteWordBackward: return DeleteWordBackward();
                case TextEditOp.DeleteWordForward: return DeleteWordForward();
                case TextEditOp.DeleteLineBackward: return DeleteLineBackward();
                case TextEditOp.CutSelection: return CutSelection();
                case TextEditOp.CopySelection: CopySelection(); break;
                case TextEditOp.PasteText: return PasteText();
                case TextEditOp.SelectEverything: SelectEverything(); break;
                case TextEditOp.CollapseSelection: CollapseSelection(); break;
                default:
                    Debug.WriteMessage("The text editor has no operation " + operation);
                    break;
            }
            return false;
        }

        public bool ProcessKeyEvent(Event e)
        {
            BuildKeyTable();
            EventModifiers saved = e.modifiers;
            e.modifiers = saved & ~EventModifiers.CapsLock;
            TextEditOp operation;
            bool bound = keyTable.TryGetValue(e, out operation);
            if (bound)
                RunOperation(operation);
            e.modifiers = saved;
            return bound;
        }

        public static void BuildKeyTable()
        {
            if (keyTable != null)
                return;
            keyTable = new Dictionary<Event, TextEditOp>();
            BindGroups(Application.platform);
        }

        // "&" Alt, "^" Control, "%" Command, "#" Shift.
        static void BindGroups(int platform)
        {
            BindKey("left", TextEditOp.CaretLeft);
            BindKey("right", TextEditOp.CaretRight);
            BindKey("up", TextEditOp.CaretUp);
            BindKey("down", TextEditOp.CaretDown);
            BindKey("#left", TextEditOp.ExtendLeft);
            BindKey("#right", TextEditOp.ExtendRight);
            BindKey("#up", TextEditOp.ExtendUp);
            BindKey("#down", TextEditOp.ExtendDown);
            BindKey("delete", TextEditOp.DeleteForward);
            BindKey("backspace", TextEditOp.DeleteBackward);
            BindKey("#backspace", TextEditOp.DeleteBackward);
            if (platform == 1 || platform == 3 || platform == 4 || platform == 0)
            {
                BindKey("^left", TextEditOp.CaretVisualLineStart);
                BindKey("^right", TextEditOp.CaretVisualLineEnd);
                BindKey("&left", TextEditOp.CaretWordLeft);
                BindKey("&right", TextEditOp.CaretWordRight);
                BindKey("&up", TextEditOp.CaretParagraphBackward);
                BindKey("&down", TextEditOp.CaretParagraphForward);
                BindKey("%left", TextEditOp.CaretVisualLineStart);
                BindKey("%right", TextEditOp.CaretVisualLineEnd);
                BindKey("%up", TextEditOp.CaretTextStart);
                BindKey("%down", TextEditOp.CaretTextEnd);
                BindKey("#home", TextEditOp.ExtendTextStart);
                BindKey("#end", TextEditOp.ExtendTextEnd);
                BindKey("#^left", TextEditOp.GrowToVisualLineStart);
                BindKey("#^right", TextEditOp.GrowToVisualLineEnd);
                BindKey("#^up", TextEditOp.ExtendParagraphBackward);
                BindKey("#^down", TextEditOp.ExtendParagraphForward);
                BindKey("#&left", TextEditOp.ExtendWordLeft);
                BindKey("#&right", TextEditOp.ExtendWordRight);
                BindKey("#&up", TextEditOp.ExtendParagraphBackward);
                BindKey("#&down", TextEditOp.ExtendParagraphForward);
                BindKey("#%left", TextEditOp.GrowToVisualLineStart);
                BindKey("#%right", TextEditOp.GrowToVisualLineEnd);
                BindKey("#%up", TextEditOp.ExtendTextStart);
                BindKey("#%down", TextEditOp.ExtendTextEnd);
                BindKey("%a", TextEditOp.SelectEverything);
                BindKey("%x", TextEditOp.CutSelection);
                BindKey("%c", TextEditOp.CopySelection);
                BindKey("%v", TextEditOp.PasteText);
                BindKey("^d", TextEditOp.DeleteForward);
                BindKey("^h", TextEditOp.DeleteBackward);
                BindKey("^b", TextEditOp.CaretLeft);
                BindKey("^f", TextEditOp.CaretRight);
                BindKey("^a", TextEditOp.CaretLineStart);
                BindKey("^e", TextEditOp.CaretLineEnd);
                BindKey("&delete", TextEditOp.DeleteWordForward);
                BindKey("&backspace", TextEditOp.DeleteWordBackward);
                BindKey("%backspace", TextEditOp.DeleteLineBackward);
            }
            else
            {
                BindKey("home", TextEditOp.CaretVisualLineStart);
                BindKey("end", TextEditOp.CaretVisualLineEnd);
                BindKey("%left", TextEditOp.CaretWordLeft);
                BindKey("%right", TextEditOp.CaretWordRight);
                BindKey("%up", TextEditOp.CaretParagraphBackward);
                BindKey("%down", TextEditOp.CaretParagraphForward);
                BindKey("^left", TextEditOp.CaretPreviousWordEnd);
                BindKey("^right", TextEditOp.CaretNextWordStart);
                BindKey("^up", TextEditOp.CaretParagraphBackward);
                BindKey("^down", TextEditOp.CaretParagraphForward);
                BindKey("#^left", TextEditOp.ExtendPreviousWordEnd);
                BindKey("#^right", TextEditOp.ExtendNextWordStart);
                BindKey("#^up", TextEditOp.ExtendParagraphBackward);
                BindKey("#^down", TextEditOp.ExtendParagraphForward);
                BindKey("#home", TextEditOp.ExtendVisualLineStart);
                BindKey("#end", TextEditOp.ExtendVisualLineEnd);
                BindKey("^delete", TextEditOp.DeleteWordForward);
                BindKey("^backspace", TextEditOp.DeleteWordBackward);
                BindKey("%backspace", TextEditOp.DeleteLineBackward);
                BindKey("^a", TextEditOp.SelectEverything);
                BindKey("^x", TextEditOp.CutSelection);
                BindKey("^c", TextEditOp.CopySelection);
                BindKey("^v", TextEditOp.PasteText);
                BindKey("#delete", TextEditOp.CutSelection);
                BindKey("^insert", TextEditOp.CopySelection);
                BindKey("#insert", TextEditOp.PasteText);
            }
        }

        public static void BindKey(string key, TextEditOp operation) { keyTable[Event.FromKeyString(key)] = operation; }
    }
}
