using System;

namespace RarodEngine
{
    // Clip groups and the scroll area's begin and end that the layout uses.
    public partial class GUI
    {
        public sealed class ScrollAreaState
        {
            public Rect position;
            public Rect visibleRect;
            public Rect viewRect;
            public Vector2 scrollPosition;
            public bool apply;

            public ScrollAreaState() { }
        }

        public static void BeginClipGroupContentStyled(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckInGUIPass();
            int id = GUIUtility.GetControlID(s_BeginGroupHash, FocusType.Passive);
            if (content != GUIContent.none || style != GUIStyle.none)
            {
                Event current = Event.GetCurrent();
                if (current.type == EventType.RepaintPass)
                    style.DrawForControl(position, content, id);
                else if (position.ContainsPoint(current.GetMousePosition()))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.PushClip(position, Vector2.AllZeros, Vector2.AllZeros, false);
        }

        public static void EndClipGroup() { GUIClip.Pop(); }

        internal static Vector2 HandleBeginScrollArea(Rect position, Vector2 scrollPosition, Rect viewRect,
                                                      bool alwaysShowHorizontal, bool alwaysShowVertical,
                                                      GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar,
                                                      GUIStyle background)
        {
            GUIUtility.CheckInGUIPass();
            int id = GUIUtility.GetControlID(s_ScrollAreaHash, FocusType.Passive);
            ScrollAreaState state = (ScrollAreaState)GUIUtility.GetControlState(typeof(ScrollAreaState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            state.position = position;
            state.scrollPosition = scrollPosition;
            state.viewRect = viewRect;
            state.visibleRect = new Rect(viewRect.x, viewRect.y, position.width, position.height);
            s_ScrollAreas.Push(state);

            Rect clip = position;
            Event current = Event.GetCurrent();
            switch (current.type)
            {
                case EventType.LayoutPass:
                    // The IDs the two scrollbars take on the other events.
                    GUIUtility.GetControlID(s_SliderHash, FocusType.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, FocusType.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, FocusType.Passive);
                    GUIUtility.GetControlID(s_SliderHash, FocusType.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, FocusType.Passive);
                    GUIUtility.GetControlID(s_RepeatButtonHash, FocusType.Passive);
                    break;
                case EventType.Consumed:
                    break;
                default:
                    bool needH = alwaysShowHorizontal, needV = alwaysShowVertical;
                    float barHeight = horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                    float barWidth = verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
                    if (needH || viewRect.width > clip.width)
                    {
                        state.visibleRect.SetHeight(position.height - barHeight);
                        clip.SetHeight(clip.height - barHeight);
                        needH = true;
                    }
                    if (needV || viewRect.height > clip.height)
                    {
                        state.visibleRect.SetWidth(position.width - barWidth);
                        clip.SetWidth(clip.width - barWidth);
                        needV = true;
                        if (!needH && viewRect.width > clip.width)
                        {
                            state.visibleRect.SetHeight(position.height - barHeight);
                            clip.SetHeight(clip.height - barHeight);
                            needH = true;
                        }
                    }
                    if (current.type == EventType.RepaintPass && background != GUIStyle.none)
                        background.DrawNoContent(position, position.ContainsPoint(current.GetMousePosition()), false,
                                                 needH && needV, false);

                    if (needH && horizontalScrollbar != GUIStyle.none)
                    {
                        scrollPosition.x = DrawHorizontalScrollbar(
                            new Rect(position.x, position.y + position.height - horizontalScrollbar.fixedHeight, clip.width,
                                     horizontalScrollbar.fixedHeight),
                            scrollPosition.x, clip.width, 0f, viewRect.width, horizontalScrollbar);
                    }
                    else
                    {
                        scrollPosition.x = WithoutScrollbar(scrollPosition.x, horizontalScrollbar, viewRect.width,
                                                            position.width);
                    }
                    if (needV && verticalScrollbar != GUIStyle.none)
                    {
                        scrollPosition.y = DrawVerticalScrollbar(
                            new Rect(clip.x + clip.width + verticalScrollbar.margin.left, clip.y,
                                     verticalScrollbar.fixedWidth, clip.height),
                            scrollPosition.y, clip.height, 0f, viewRect.height, verticalScrollbar);
                    }
                    else
                    {
                        scrollPosition.y = WithoutScrollbar(scrollPosition.y, verticalScrollbar, viewRect.height,
                                                            position.height);
                    }
                    break;
            }
            GUIClip.PushClip(clip,
                             new Vector2(Mathf.RoundFloat(-scrollPosition.x - viewRect.x),
                                         Mathf.RoundFloat(-scrollPosition.y - viewRect.y)),
                             Vector2.AllZeros, false);
            return scrollPosition;
        }

        // An axis without its scrollbar still takes the bar's three IDs; with no
        // bar style at all the position only stays inside the content.
        static float WithoutScrollbar(float scroll, GUIStyle bar, float viewExtent, float areaExtent)
        {
            GUIUtility.GetControlID(s_SliderHash, FocusType.Passive);
            GUIUtility.GetControlID(s_RepeatButtonHash, FocusType.Passive);
            GUIUtility.GetControlID(s_RepeatButtonHash, FocusType.Passive);
            if (bar != GUIStyle.none)
                return 0f;
            return Mathf.ClampFloat(scroll, 0f, Math.Max(viewExtent - areaExtent, 0f));
        }

        internal static void EndScrollAreaWheel(bool handleScrollWheel)
        {
            ScrollAreaState state = s_ScrollAreas.Peek();
            GUIUtility.CheckInGUIPass();
            GUIClip.Pop();
            s_ScrollAreas.Pop();
            Event current = Event.GetCurrent();
            if (!handleScrollWheel || current.type != EventType.WheelScroll ||
                !state.position.ContainsPoint(current.GetMousePosition()))
                return;
            Vector2 delta = current.GetDelta();
            state.scrollPosition.x = Mathf.ClampFloat(state.scrollPosition.x + delta.x * 20f, 0f,
                                                      state.viewRect.width - state.visibleRect.width);
            state.scrollPosition.y = Mathf.ClampFloat(state.scrollPosition.y + delta.y * 20f, 0f,
                                                      state.viewRect.height - state.visibleRect.height);
            state.apply = true;
            current.Use();
        }
    }
}
