using System;

namespace RarodEngine
{
    // Sliders and scrollbars; a held arrow steps at once, after 250 ms, then every 30 ms.
    public partial class GUI
    {
        // Appended to a scrollbar style's name to find its parts.
        const string kThumbPart = "thumb";
        const string kLeftButtonPart = "leftbutton";
        const string kRightButtonPart = "rightbutton";
        const string kUpButtonPart = "upbutton";
        const string kDownButtonPart = "downbutton";

        public static float DrawHorizontalSliderDefault(Rect position, float value, float leftValue, float rightValue)
        {
            return DrawHorizontalSlider(position, value, leftValue, rightValue, s_Skin.horizontalSlider,
                                        s_Skin.horizontalSliderThumb);
        }
        public static float DrawHorizontalSlider(Rect position, float value, float leftValue, float rightValue,
                                                 GUIStyle slider, GUIStyle thumb)
        {
            int id = GUIUtility.GetControlIDWithHintInRect(s_SliderHash, FocusType.Native, position);
            return HandleSlider(position, value, 0f, leftValue, rightValue, slider, thumb, true, id);
        }
        public static float DrawVerticalSliderDefault(Rect position, float value, float topValue, float bottomValue)
        {
            return DrawVerticalSlider(position, value, topValue, bottomValue, s_Skin.verticalSlider,
                                      s_Skin.verticalSliderThumb);
        }
        public static float DrawVerticalSlider(Rect position, float value, float topValue, float bottomValue,
                                               GUIStyle slider, GUIStyle thumb)
        {
            int id = GUIUtility.GetControlIDWithHintInRect(s_SliderHash, FocusType.Native, position);
            return HandleSlider(position, value, 0f, topValue, bottomValue, slider, thumb, false, id);
        }

        internal static float HandleSlider(Rect position, float value, float size, float start, float end,
                                           GUIStyle slider, GUIStyle thumb, bool horizontal, int id)
        {
            GUIUtility.CheckInGUIPass();
            SliderHandler handler = new SliderHandler();
            handler.Construct(position, value, size, start, end, slider, thumb, horizontal, id);
            return handler.HandleEvent();
        }

        public static float DrawHorizontalScrollbarDefault(Rect position, float value, float size, float leftValue,
                                                           float rightValue)
        {
            return HandleScroller(position, value, size, leftValue, rightValue, s_Skin.horizontalScrollbar,
                                  s_Skin.horizontalScrollbarThumb, s_Skin.horizontalScrollbarLeftButton,
                                  s_Skin.horizontalScrollbarRightButton, true);
        }
        public static float DrawHorizontalScrollbar(Rect position, float value, float size, float leftValue,
                                                    float rightValue, GUIStyle style)
        {
            return ScrollerOfNamedParts(position, value, size, leftValue, rightValue, style, kLeftButtonPart,
                                        kRightButtonPart, true);
        }
        public static float DrawVerticalScrollbarDefault(Rect position, float value, float size, float topValue,
                                                         float bottomValue)
        {
            return HandleScroller(position, value, size, topValue, bottomValue, s_Skin.verticalScrollbar,
                                  s_Skin.verticalScrollbarThumb, s_Skin.verticalScrollbarUpButton,
                                  s_Skin.verticalScrollbarDownButton, false);
        }
        public static float DrawVerticalScrollbar(Rect position, float value, float size, float topValue,
                                                  float bottomValue, GUIStyle style)
        {
            return ScrollerOfNamedParts(position, value, size, topValue, bottomValue, style, kUpButtonPart,
                                        kDownButtonPart, false);
        }

        // The thumb and buttons are the skin's styles named after the track's style.
        static float ScrollerOfNamedParts(Rect position, float value, float size, float low, float high, GUIStyle style,
                                          string firstPart, string secondPart, bool horizontal)
        {
            string name = style.name;
            return HandleScroller(position, value, size, low, high, style, s_Skin.GetStyleByName(name + kThumbPart),
                                  s_Skin.GetStyleByName(name + firstPart), s_Skin.GetStyleByName(name + secondPart),
                                  horizontal);
        }

        internal static float HandleScroller(Rect position, float value, float size, float low, float high,
                                             GUIStyle track, GUIStyle thumb, GUIStyle first, GUIStyle second,
                                             bool horizontal)
        {
            GUIUtility.CheckInGUIPass();
            int id = GUIUtility.GetControlIDWithHintInRect(s_SliderHash, FocusType.Passive, position);
            Rect trackArea, firstArea, secondArea;
            if (horizontal)
            {
                trackArea = new Rect(position.x + first.fixedWidth, position.y,
                                     position.width - first.fixedWidth - second.fixedWidth, position.height);
                firstArea = new Rect(position.x, position.y, first.fixedWidth, position.height);
                secondArea = new Rect(position.x + position.width - second.fixedWidth, position.y, second.fixedWidth,
                                      position.height);
            }
            else
            {
                trackArea = new Rect(position.x, position.y + first.fixedHeight, position.width,
                                     position.height - first.fixedHeight - second.fixedHeight);
                firstArea = new Rect(position.x, position.y, position.width, first.fixedHeight);
                secondArea = new Rect(position.x, position.y + position.height - second.fixedHeight, position.width,
                                      second.fixedHeight);
            }
            value = HandleSlider(trackArea, value, size, low, high, track, thumb, horizontal, id);

            Event current = Event.GetCurrent();
            bool wasRelease = current.type == EventType.MouseRelease;
            float sign = low < high ? 1f : -1f;
            if (ScrollerStepButton(id, firstArea, first))
                value -= s_ScrollStepSize * sign;
            if (ScrollerStepButton(id, secondArea, second))
                value += s_ScrollStepSize * sign;
            if (wasRelease && current.type == EventType.Consumed)
                s_ScrollControlID = 0;
            return low < high ? Mathf.ClampFloat(value, low, high - size) : Mathf.ClampFloat(value, high, low - size);
        }

        internal static bool ScrollerStepButton(int scrollerID, Rect position, GUIStyle style)
        {
            if (Event.GetCurrent().type == EventType.RepaintPass)
                InternalRepaintEditorWindow();
            if (!HandleRepeatButton(position, GUIContent.none, style, FocusType.Passive))
                return false;
            DateTime now = LocalClock.Now();
            if (s_ScrollControlID != scrollerID)
            {
                s_ScrollControlID = scrollerID;
                s_NextScrollStepTime = now.AddMilliseconds(250);
                return true;
            }
            if (now >= s_NextScrollStepTime)
            {
                s_NextScrollStepTime = now.AddMilliseconds(30);
                return true;
            }
            return false;
        }
    }
}
