using System;

namespace RarodEngine
{
    public partial class GUIStyle
    {
        static Color CurrentCursorColor()
        {
            GUISettings settings = GUI.skin.settings;
            return CursorColorAt(Time.realtimeSinceStartup, Internal_GetCursorFlashOffset(),
                                 settings.GetCursorFlashSpeed(), settings.GetCursorColor());
        }

        // Repaint events only; controlID is not used.
        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Event current = Event.GetCurrent();
            if (current.type != EventType.RepaintPass)
                return;
            Color cursorColor = CurrentCursorColor();
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref cursorColor);
        }

        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter,
                                          int lastSelectedCharacter)
        {
            DrawWithTextSelectionAs(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
        }

        internal void DrawWithTextSelectionAs(Rect position, GUIContent content, int controlID,
                                              int firstSelectedCharacter, int lastSelectedCharacter,
                                              bool drawSelectionAsComposition)
        {
            Event current = Event.GetCurrent();
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = CurrentCursorColor();
            arguments.selectionColor = GUI.skin.settings.GetSelectionColor();
            arguments.isHover = position.ContainsPoint(current.GetMousePosition()) ? 1 : 0;
            arguments.isActive = controlID == GUIUtility.CurrentHotControl() ? 1 : 0;
            arguments.on = 0;
            arguments.hasKeyboardFocus = controlID == GUIUtility.keyboardControl && keyboardFocusVisible ? 1 : 0;
            arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }
    }

    public partial class GUIUtility
    {
        internal static int CurrentHotControl() { return Internal_GetHotControl(); }
    }

    public sealed partial class GUISkin
    {
        static string CurrentEventTypeName()
        {
            Event current = Event.GetCurrent();
            return current != null ? current.type.ToString() : "(no event)";
        }
    }

    public partial class GUILayoutContainer
    {
        static string CurrentEventTypeName()
        {
            Event current = Event.GetCurrent();
            return current != null ? current.type.ToString() : "(no event)";
        }

        static string CurrentRawEventTypeName()
        {
            Event current = Event.GetCurrent();
            return current != null ? current.rawType.ToString() : "(no event)";
        }
    }
}
