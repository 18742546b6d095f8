using System;

namespace RarodEngine
{
    // Toolbars and selection grids: rows of buttons of which one is selected.
    public partial class GUI
    {
        // Appended to a style's name to find its segment styles.
        const string kFirstSegment = "left";
        const string kMiddleSegment = "mid";
        const string kLastSegment = "right";

        public static int DrawToolbarDefault(Rect position, int selected, string[] texts)
        {
            return DrawToolbarContents(position, selected, GUIContent.TempTexts(texts), s_Skin.button);
        }
        public static int DrawToolbarImagesDefault(Rect position, int selected, Texture[] images)
        {
            return DrawToolbarContents(position, selected, GUIContent.TempImages(images), s_Skin.button);
        }
        public static int DrawToolbarContentsDefault(Rect position, int selected, GUIContent[] contents)
        {
            return DrawToolbarContents(position, selected, contents, s_Skin.button);
        }
        public static int DrawToolbar(Rect position, int selected, string[] texts, GUIStyle style)
        {
            return DrawToolbarContents(position, selected, GUIContent.TempTexts(texts), style);
        }
        public static int DrawToolbarImages(Rect position, int selected, Texture[] images, GUIStyle style)
        {
            return DrawToolbarContents(position, selected, GUIContent.TempImages(images), style);
        }
        public static int DrawToolbarContents(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            GUIStyle first, middle, last;
            FindSegmentStyles(ref style, out first, out middle, out last, kFirstSegment, kMiddleSegment, kLastSegment);
            return HandleButtonGrid(position, selected, contents, contents.Length, style, first, middle, last);
        }

        public static int DrawButtonGridDefault(Rect position, int selected, string[] texts, int columns)
        {
            return DrawButtonGridContents(position, selected, GUIContent.TempTexts(texts), columns, null);
        }
        public static int DrawButtonGridImagesDefault(Rect position, int selected, Texture[] images, int columns)
        {
            return DrawButtonGridContents(position, selected, GUIContent.TempImages(images), columns, null);
        }
        public static int DrawButtonGridContentsDefault(Rect position, int selected, GUIContent[] contents, int columns)
        {
            return DrawButtonGridContents(position, selected, contents, columns, null);
        }
        public static int DrawButtonGrid(Rect position, int selected, string[] texts, int columns, GUIStyle style)
        {
            return DrawButtonGridContents(position, selected, GUIContent.TempTexts(texts), columns, style);
        }
        public static int DrawButtonGridImages(Rect position, int selected, Texture[] images, int columns, GUIStyle style)
        {
            return DrawButtonGridContents(position, selected, GUIContent.TempImages(images), columns, style);
        }
        public static int DrawButtonGridContents(Rect position, int selected, GUIContent[] contents, int columns,
                                                 GUIStyle style)
        {
            if (style == null)
                style = s_Skin.button;
            return HandleButtonGrid(position, selected, contents, columns, style, style, style, style);
        }

        internal static void FindSegmentStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle middle,
                                               out GUIStyle last, string firstSuffix, string middleSuffix,
                                               string lastSuffix)
        {
            if (style == null)
                style = s_Skin.button;
            string name = style.name;
            middle = s_Skin.LookUpStyle(name + middleSuffix);
            if (middle == null)
                middle = style;
            first = s_Skin.LookUpStyle(name + firstSuffix);
            if (first == null)
                first = middle;
            last = s_Skin.LookUpStyle(name + lastSuffix);
            if (last == null)
                last = middle;
        }

        internal static int TotalHorizontalSpacing(int columns, GUIStyle style, GUIStyle first, GUIStyle middle,
                                                   GUIStyle last)
        {
            if (columns < 2)
                return 0;
            if (columns == 2)
                return Math.Max(first.margin.right, last.margin.left);
            int inner = Math.Max(middle.margin.left, middle.margin.right);
            return Math.Max(first.margin.right, middle.margin.left) + Math.Max(middle.margin.right, last.margin.left) +
                   inner * (columns - 3);
        }

        internal static int HandleButtonGrid(Rect position, int selected, GUIContent[] contents, int columns,
                                             GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            GUIUtility.CheckInGUIPass();
            int count = contents.Length;
            if (count == 0)
                return selected;
            int id = GUIUtility.GetControlIDWithHintInRect(s_ButtonGridHash, FocusType.Native, position);
            int rows = count / columns + (count % columns != 0 ? 1 : 0);
            float rowGap = Math.Max(style.margin.top, style.margin.bottom);
            float cellWidth = (position.width - TotalHorizontalSpacing(columns, style, first, middle, last)) / columns;
            float cellHeight = (position.height - rowGap * (rows - 1)) / rows;
            if (style.fixedWidth != 0f)
                cellWidth = style.fixedWidth;
            if (style.fixedHeight != 0f)
                cellHeight = style.fixedHeight;

            Event current = Event.GetCurrent();
            switch (current.GetTypeForControl(id))
            {
                case EventType.MousePress:
                    if (position.ContainsPoint(current.GetMousePosition()))
                    {
                        Rect[] cells = CellRects(position, count, columns, cellWidth, cellHeight, style, first, middle,
                                                 last, false);
                        if (CellUnderMouse(cells, current.GetMousePosition(), true) != -1)
                        {
                            GUIUtility.SetHotControl(id);
                            current.Use();
                        }
                    }
                    return selected;
                case EventType.MouseDragMotion:
                    if (GUIUtility.GetHotControl() == id)
                        current.Use();
                    return selected;
                case EventType.MouseRelease:
                    if (GUIUtility.GetHotControl() != id)
                        return selected;
                    GUIUtility.SetHotControl(0);
                    current.Use();
                    Rect[] released = CellRects(position, count, columns, cellWidth, cellHeight, style, first, middle, last,
                                                false);
                    changed = true;
                    return CellUnderMouse(released, current.GetMousePosition(), true);
                case EventType.RepaintPass:
                    RepaintButtonGrid(position, selected, contents, columns, cellWidth, cellHeight, style, first, middle,
                                      last, id);
                    return selected;
                default:
                    return selected;
            }
        }

        static void RepaintButtonGrid(Rect position, int selected, GUIContent[] contents, int columns, float cellWidth,
                                      float cellHeight, GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last,
                                      int id)
        {
            int count = contents.Length;
            GUIClip.PushClip(position, Vector2.AllZeros, Vector2.AllZeros, false);
            Rect local = new Rect(0f, 0f, position.width, position.height);
            Rect[] cells = CellRects(local, count, columns, cellWidth, cellHeight, style, first, middle, last, false);
            Vector2 mouse = Event.GetCurrent().GetMousePosition();
            int hot = GUIUtility.GetHotControl();
            bool isHot = hot == id;
            int hover = CellUnderMouse(cells, mouse, isHot);
            if (local.ContainsPoint(mouse))
                GUIUtility.mouseUsed = true;
            bool hoverAllowed = (enabled || isHot) && (isHot || hot == 0);
            for (int i = 0; i < count; ++i)
            {
                if (i == selected)
                    continue;
                CellStyle(i, count, style, first, middle, last)
                    .DrawContent(cells[i], contents[i], i == hover && hoverAllowed, isHot && enabled, false, false);
            }
            if (selected >= 0 && selected < count)
                CellStyle(selected, count, style, first, middle, last)
                    .DrawContent(cells[selected], contents[selected], selected == hover && hoverAllowed, isHot, true,
                                 false);
            GUIClip.Pop();
        }

        static GUIStyle CellStyle(int i, int count, GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last)
        {
            if (count == 1)
                return style;
            if (i == 0)
                return first;
            return i == count - 1 ? last : middle;
        }

        internal static Rect[] CellRects(Rect position, int count, int columns, float cellWidth, float cellHeight,
                                         GUIStyle style, GUIStyle first, GUIStyle middle, GUIStyle last, bool addBorders)
        {
            Rect[] cells = new Rect[count];
            float x = position.x, y = position.y;
            int column = 0;
            GUIStyle currentStyle = count > 1 ? first : style;
            for (int i = 0; i < count; ++i)
            {
                Rect cell = new Rect(x, y, cellWidth, cellHeight);
                if (addBorders)
                    cell = currentStyle.margin.AddToRect(cell);
                // Whole-pixel edges, so neighbours meet without gaps.
                float left = Mathf.RoundFloat(cell.x);
                cell.SetWidth(Mathf.RoundFloat(cell.x + cell.width) - left);
                cell.SetX(left);
                cells[i] = cell;

                GUIStyle next = i == count - 2 ? last : middle;
                x += cellWidth + Math.Max(currentStyle.margin.right, next.margin.left);
                currentStyle = next;
                if (++column >= columns)
                {
                    column = 0;
                    y += cellHeight + Math.Max(style.margin.top, style.margin.bottom);
                    x = position.x;
                }
            }
            return cells;
        }

        internal static int CellUnderMouse(Rect[] cells, Vector2 mouse, bool findNearest)
        {
            for (int i = 0; i < cells.Length; ++i)
                if (cells[i].ContainsPoint(mouse))
                    return i;
            if (!findNearest)
                return -1;
            float best = 10000000f;
            int found = -1;
            for (int i = 0; i < cells.Length; ++i)
            {
                Rect r = cells[i];
                Vector2 clamped = new Vector2(Mathf.ClampFloat(mouse.x, r.x, r.x + r.width),
                                              Mathf.ClampFloat(mouse.y, r.y, r.y + r.height));
                float distance = Vector2.SquaredLengthOf(mouse - clamped);
                if (distance < best)
                {
                    best = distance;
                    found = i;
                }
            }
            return found;
        }
    }
}
