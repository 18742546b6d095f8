namespace RarodEngine
{
    // What scripts call to lay their GUI out automatically.
    public partial class GUILayoutControls
    {
        public static void LayoutLabel(string text, GUIStyle style, GUILayoutSizeOption[] options)
        {
            GUIContent content = GUIContent.TempText(text);
            GUI.DrawLabelContent(GUILayoutUtility.GetContentRect(content, style, options), content, style);
        }

        public static bool LayoutButtonDefault(string text, GUILayoutSizeOption[] options)
        {
            return LayoutButton(text, GUI.skin.button, options);
        }

        public static bool LayoutButton(string text, GUIStyle style, GUILayoutSizeOption[] options)
        {
            GUIContent content = GUIContent.TempText(text);
            return GUI.DrawButtonContent(GUILayoutUtility.GetContentRect(content, style, options), content, style);
        }

        public static bool LayoutToggle(bool value, string text, GUILayoutSizeOption[] options)
        {
            GUIStyle style = GUI.skin.toggle;
            GUIContent content = GUIContent.TempText(text);
            return GUI.DrawToggleContent(GUILayoutUtility.GetContentRect(content, style, options), value, content, style);
        }

        public static void AddSpace(float pixels)
        {
            GUIUtility.CheckInGUIPass();
            GUIStyle space = GUILayoutUtility.GetSpaceStyle();
            if (!GUILayoutUtility.current.currentContainer.vertical)
                GUILayoutUtility.ReserveRectWithOptions(pixels, 0f, space, new GUILayoutSizeOption[] { FixedWidth(pixels) });
            else
                GUILayoutUtility.ReserveRectWithOptions(0f, pixels, space, new GUILayoutSizeOption[] { FixedHeight(pixels) });
        }

        // Weight 10000 against 1 for a stretching control: it takes nearly all free space.
        public static void AddFlexibleSpace()
        {
            GUIUtility.CheckInGUIPass();
            GUILayoutSizeOption option =
                !GUILayoutUtility.current.currentContainer.vertical ? ExpandWidth(true) : ExpandHeight(true);
            option.value = 10000;
            GUILayoutUtility.ReserveRectWithOptions(0f, 0f, GUILayoutUtility.GetSpaceStyle(),
                                                    new GUILayoutSizeOption[] { option });
        }

        public static void BeginRow(GUILayoutSizeOption[] options)
        {
            GUILayoutUtility.BeginContainer(GUIStyle.none, options, typeof(GUILayoutContainer)).vertical = false;
        }
        public static void EndRow() { GUILayoutUtility.EndContainer(); }

        public static void BeginColumn(GUILayoutSizeOption[] options)
        {
            GUILayoutUtility.BeginContainer(GUIStyle.none, options, typeof(GUILayoutContainer)).vertical = true;
        }
        public static void EndColumn() { GUILayoutUtility.EndContainer(); }

        public static void BeginAreaAt(Rect screenRect)
        {
            GUIUtility.CheckInGUIPass();
            GUILayoutContainer g = GUILayoutUtility.BeginFreeContainer(GUIStyle.none, typeof(GUILayoutContainer));
            if (Event.GetCurrent().type == EventType.LayoutPass)
            {
                g.originAtZero = true;
                g.widthMin = g.widthMax = screenRect.width;
                g.heightMin = g.heightMax = screenRect.height;
                g.placedRect = Rect.FromMinMax(screenRect.x, screenRect.y, g.placedRect.x + g.placedRect.width,
                                               g.placedRect.y + g.placedRect.height);
            }
            GUI.BeginClipGroupContentStyled(g.placedRect, GUIContent.none, GUIStyle.none);
        }

        public static void EndArea()
        {
            GUIUtility.CheckInGUIPass();
            if (Event.GetCurrent().type == EventType.Consumed)
                return;
            GUILayoutUtility.EndContainer();
            GUI.EndClipGroup();
        }

        public static Vector2 BeginScrollArea(Vector2 scrollPosition, GUILayoutSizeOption[] options)
        {
            GUIUtility.CheckInGUIPass();
            GUISkin skin = GUI.skin;
            GUILayoutScrollContainer g = (GUILayoutScrollContainer)GUILayoutUtility.BeginContainer(
                skin.scrollView, null, typeof(GUILayoutScrollContainer));
            if (Event.GetCurrent().type == EventType.LayoutPass)
            {
                g.originAtZero = true;
                g.vertical = true;
                g.widthStretch = g.heightStretch = 1;
                g.verticalBarStyle = skin.verticalScrollbar;
                g.horizontalBarStyle = skin.horizontalScrollbar;
                g.showsVerticalBar = false;
                g.showsHorizontalBar = false;
                g.UseOptions(options);
            }
            return GUI.HandleBeginScrollArea(g.placedRect, scrollPosition, new Rect(0f, 0f, g.clientWidth, g.clientHeight),
                                             false, false, skin.horizontalScrollbar, skin.verticalScrollbar,
                                             skin.scrollView);
        }

        public static void EndScrollArea()
        {
            GUILayoutUtility.EndContainer();
            GUI.EndScrollAreaWheel(true);
        }
    }
}
