using System;
using System.Collections.Generic;

namespace RarodEngine
{
    // The GUI's static state and the simple controls: labels, boxes, buttons,
    // repeat buttons and toggles.
    public partial class GUI
    {
        static float s_ScrollStepSize = 10f;
        static int s_ScrollControlID;
        static Rect s_ToolTipRect;

        // Told of each label, box, button, toggle and picture a repaint pass
        // draws, in screen space (kind 0 label, 1 box, 2 button, 3 toggle,
        // 4 picture): a layout check reads what the player sees through it.
        // Set by reflection only; null in play.
        internal static Action<int, Rect, string, Texture, GUIStyle, Color> s_DrawListener;
        // With the listener set, pictures are only noted, not drawn: a check
        // of the layout alone spares the frame their pixels.
        internal static bool s_PicturesNotedOnly;

        // With the listener set, nothing is drawn at all: the styles'
        // backgrounds and texts are laid out and noted, the pictures noted.
        // Set by reflection only.
        internal static void NoteDrawsOnly(bool value)
        {
            s_PicturesNotedOnly = value;
            Internal_SetStyleDrawsSkipped(value);
        }

        // With the listener set, everything but the texts is drawn: a check
        // reads the pixels each text stands on. Set by reflection only.
        internal static void NoteDrawsWithoutTexts(bool value)
        {
            s_PicturesNotedOnly = false;
            Internal_SetStyleDrawsSkipped(false);
            Internal_SetStyleTextsSkipped(value);
        }

        internal static bool NotePicture(Rect position, Texture image)
        {
            NoteDraw(4, position, null, image, null);
            return s_DrawListener == null || !s_PicturesNotedOnly;
        }

        internal static void NoteDraw(int kind, Rect position, GUIContent content, Texture image, GUIStyle style)
        {
            if (s_DrawListener == null || Event.GetCurrent().type != EventType.RepaintPass)
                return;
            s_DrawListener(kind, GUIClip.UnclipRect(position), content != null ? content.text : null,
                           content != null ? content.image : image, style, GetColor());
        }

        // Control-kind hints: distinct fixed hashes keep the kinds' IDs apart.
        static readonly int s_BoxHash = "Box".GetHashCode();
        static readonly int s_RepeatButtonHash = "repeatButton".GetHashCode();
        static readonly int s_ToggleHash = "Toggle".GetHashCode();
        static readonly int s_ButtonGridHash = "ButtonGrid".GetHashCode();
        static readonly int s_SliderHash = "Slider".GetHashCode();
        static readonly int s_BeginGroupHash = "BeginGroup".GetHashCode();
        static readonly int s_ScrollAreaHash = "scrollView".GetHashCode();

        static readonly Stack<ScrollAreaState> s_ScrollAreas = new Stack<ScrollAreaState>();
        static DateTime s_NextScrollStepTime = LocalClock.Now();
        static int s_ScrollTroughSide;

        public static GUISkin GetSkin()
        {
            GUIUtility.CheckInGUIPass();
            return s_Skin;
        }

        public static void SetSkin(GUISkin value)
        {
            GUIUtility.CheckInGUIPass();
            SetSkinUnchecked(value);
        }

        public static Color GetColor() { Color c; INTERNAL_get_color(out c); return c; }
        public static void SetColor(Color value) { INTERNAL_set_color(ref value); }
        public static Color GetBackgroundColor() { Color c; INTERNAL_get_backgroundColor(out c); return c; }
        public static void SetBackgroundColor(Color value) { INTERNAL_set_backgroundColor(ref value); }
        public static Color GetContentColor() { Color c; INTERNAL_get_contentColor(out c); return c; }
        public static void SetContentColor(Color value) { INTERNAL_set_contentColor(ref value); }

        public static Matrix4x4 GetMatrix() { return GUIClip.GetMatrix(); }
        public static void SetMatrix(Matrix4x4 value) { GUIClip.ApplyMatrix(value); }

        public static string GetTooltip()
        {
            string text = Internal_GetTooltip();
            return text != null ? text : "";
        }
        public static void SetTooltip(string value) { Internal_SetTooltip(value); }
        public static string GetMouseTooltip() { return Internal_GetMouseTooltip(); }
        public static Rect GetTooltipRect() { return s_ToolTipRect; }
        public static void SetTooltipRect(Rect value) { s_ToolTipRect = value; }

        internal static DateTime GetNextScrollStepTime() { return s_NextScrollStepTime; }
        internal static void SetNextScrollStepTime(DateTime value) { s_NextScrollStepTime = value; }
        internal static int GetScrollTroughSide() { return s_ScrollTroughSide; }
        internal static void SetScrollTroughSide(int value) { s_ScrollTroughSide = value; }

        // Labels.
        public static void DrawLabelDefault(Rect position, string text) { DrawLabel(position, text, s_Skin.label); }
        public static void DrawLabelImageDefault(Rect position, Texture image) { DrawLabelImage(position, image, s_Skin.label); }
        public static void DrawLabelContentDefault(Rect position, GUIContent content) { DrawLabelContent(position, content, s_Skin.label); }
        public static void DrawLabel(Rect position, string text, GUIStyle style) { DrawLabelContent(position, GUIContent.TempText(text), style); }
        public static void DrawLabelImage(Rect position, Texture image, GUIStyle style) { DrawLabelContent(position, GUIContent.TempImage(image), style); }
        public static void DrawLabelContent(Rect position, GUIContent content, GUIStyle style)
        {
            NoteDraw(0, position, content, null, style);
            CallDoLabel(position, content, style.m_Ptr);
        }
        static void CallDoLabel(Rect position, GUIContent content, IntPtr style) { INTERNAL_CALL_DoLabel(ref position, content, style); }

        // Boxes.
        public static void DrawBoxDefault(Rect position, string text) { DrawBox(position, text, s_Skin.box); }
        public static void DrawBoxImageDefault(Rect position, Texture image) { DrawBoxImage(position, image, s_Skin.box); }
        public static void DrawBoxContentDefault(Rect position, GUIContent content) { DrawBoxContent(position, content, s_Skin.box); }
        public static void DrawBox(Rect position, string text, GUIStyle style) { DrawBoxContent(position, GUIContent.TempText(text), style); }
        public static void DrawBoxImage(Rect position, Texture image, GUIStyle style) { DrawBoxContent(position, GUIContent.TempImage(image), style); }
        public static void DrawBoxContent(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckInGUIPass();
            int id = GUIUtility.GetControlID(s_BoxHash, FocusType.Passive);
            if (Event.GetCurrent().type == EventType.RepaintPass)
            {
                NoteDraw(1, position, content, null, style);
                style.DrawForControl(position, content, id);
            }
        }

        // Buttons.
        public static bool DrawButtonDefault(Rect position, string text) { return DrawButton(position, text, s_Skin.button); }
        public static bool DrawButtonImageDefault(Rect position, Texture image) { return DrawButtonImage(position, image, s_Skin.button); }
        public static bool DrawButtonContentDefault(Rect position, GUIContent content) { return DrawButtonContent(position, content, s_Skin.button); }
        public static bool DrawButton(Rect position, string text, GUIStyle style) { return DrawButtonContent(position, GUIContent.TempText(text), style); }
        public static bool DrawButtonImage(Rect position, Texture image, GUIStyle style) { return DrawButtonContent(position, GUIContent.TempImage(image), style); }
        public static bool DrawButtonContent(Rect position, GUIContent content, GUIStyle style)
        {
            NoteDraw(2, position, content, null, style);
            return CallDoButton(position, content, style.m_Ptr);
        }
        static bool CallDoButton(Rect position, GUIContent content, IntPtr style) { return INTERNAL_CALL_DoButton(ref position, content, style); }

        // Repeat buttons: true on every repaint while held over, and on the release inside.
        public static bool DrawRepeatButtonDefault(Rect position, string text) { return DrawRepeatButton(position, text, s_Skin.button); }
        public static bool DrawRepeatButtonImageDefault(Rect position, Texture image) { return DrawRepeatButtonImage(position, image, s_Skin.button); }
        public static bool DrawRepeatButtonContentDefault(Rect position, GUIContent content) { return DrawRepeatButtonContent(position, content, s_Skin.button); }
        public static bool DrawRepeatButton(Rect position, string text, GUIStyle style) { return DrawRepeatButtonContent(position, GUIContent.TempText(text), style); }
        public static bool DrawRepeatButtonImage(Rect position, Texture image, GUIStyle style) { return DrawRepeatButtonContent(position, GUIContent.TempImage(image), style); }
        public static bool DrawRepeatButtonContent(Rect position, GUIContent content, GUIStyle style)
        {
            return HandleRepeatButton(position, content, style, FocusType.Native);
        }

        static bool HandleRepeatButton(Rect position, GUIContent content, GUIStyle style, FocusType focus)
        {
            GUIUtility.CheckInGUIPass();
            int id = GUIUtility.GetControlIDWithHintInRect(s_RepeatButtonHash, focus, position);
            Event current = Event.GetCurrent();
            switch (current.GetTypeForControl(id))
            {
                case EventType.MousePress:
                    if (position.ContainsPoint(current.GetMousePosition()))
                    {
                        GUIUtility.SetHotControl(id);
                        current.Use();
                    }
                    return false;
                case EventType.MouseRelease:
                    if (GUIUtility.GetHotControl() != id)
                        return false;
                    GUIUtility.SetHotControl(0);
                    current.Use();
                    return position.ContainsPoint(current.GetMousePosition());
                case EventType.RepaintPass:
                    NoteDraw(2, position, content, null, style);
                    style.DrawForControl(position, content, id);
                    return GUIUtility.GetHotControl() == id && position.ContainsPoint(current.GetMousePosition());
                default:
                    return false;
            }
        }

        // Toggles: the new value.
        public static bool DrawToggleDefault(Rect position, bool value, string text) { return DrawToggle(position, value, text, s_Skin.toggle); }
        public static bool DrawToggleImageDefault(Rect position, bool value, Texture image) { return DrawToggleImage(position, value, image, s_Skin.toggle); }
        public static bool DrawToggleContentDefault(Rect position, bool value, GUIContent content) { return DrawToggleContent(position, value, content, s_Skin.toggle); }
        public static bool DrawToggle(Rect position, bool value, string text, GUIStyle style) { return DrawToggleContent(position, value, GUIContent.TempText(text), style); }
        public static bool DrawToggleImage(Rect position, bool value, Texture image, GUIStyle style) { return DrawToggleContent(position, value, GUIContent.TempImage(image), style); }
        public static bool DrawToggleContent(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlIDWithHintInRect(s_ToggleHash, FocusType.Native, position);
            NoteDraw(3, position, content, null, style);
            return CallDoToggle(position, id, value, content, style.m_Ptr);
        }
        static bool CallDoToggle(Rect position, int id, bool value, GUIContent content, IntPtr style)
        {
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style);
        }
    }
}
