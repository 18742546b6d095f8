namespace RarodEngine
{
    // Text fields, text areas and password fields, edited only through the
    // on-screen keyboard: a press opens it with the field's text, each
    // repaint shows what was typed so far, finishing reports the change.
    public partial class GUI
    {
        // The field that opened the on-screen keyboard last.
        static int s_HotTextField = -1;
        // What a secure field draws in place of its text.
        static readonly GUIContent s_MaskContent = new GUIContent();

        static int TextFieldID(Rect position) { return GUIUtility.GetControlIDInRect(FocusType.Keyboard, position); }

        static string EditText(Rect position, string text, bool multiline, int maxLength, GUIStyle style)
        {
            GUIContent content = GUIContent.TempText(text);
            HandleTextField(position, TextFieldID(position), content, multiline, maxLength, style, null);
            return content.text;
        }

        public static string DrawTextField(Rect position, string text)
        {
            return EditText(position, text, false, -1, GetSkin().textField);
        }
        public static string DrawTextFieldMaxLength(Rect position, string text, int maxLength)
        {
            return EditText(position, text, false, maxLength, GetSkin().textField);
        }
        public static string DrawTextFieldStyled(Rect position, string text, GUIStyle style)
        {
            return EditText(position, text, false, -1, style);
        }
        public static string DrawTextFieldMaxLengthStyled(Rect position, string text, int maxLength, GUIStyle style)
        {
            return EditText(position, text, true, maxLength, style);
        }
        public static string DrawTextArea(Rect position, string text)
        {
            return EditText(position, text, true, -1, GetSkin().textArea);
        }
        public static string DrawTextAreaMaxLength(Rect position, string text, int maxLength)
        {
            return EditText(position, text, true, maxLength, GetSkin().textArea);
        }
        public static string DrawTextAreaStyled(Rect position, string text, GUIStyle style)
        {
            return EditText(position, text, true, -1, style);
        }
        public static string DrawTextAreaMaxLengthStyled(Rect position, string text, int maxLength, GUIStyle style)
        {
            return EditText(position, text, false, maxLength, style);
        }
        // Edits a copy, so the given content stays as it is.
        public static string DrawTextAreaContent(Rect position, GUIContent content, int maxLength, GUIStyle style)
        {
            GUIContent copy = GUIContent.TempTextImage(content.text, content.image);
            HandleTextField(position, TextFieldID(position), copy, false, maxLength, style, null);
            return copy.text;
        }

        public static string DrawPasswordField(Rect position, string password, char maskChar)
        {
            return DrawPasswordFieldMaxLengthStyled(position, password, maskChar, -1, GetSkin().textField);
        }
        public static string DrawPasswordFieldMaxLength(Rect position, string password, char maskChar, int maxLength)
        {
            return DrawPasswordFieldMaxLengthStyled(position, password, maskChar, maxLength, GetSkin().textField);
        }
        public static string DrawPasswordFieldStyled(Rect position, string password, char maskChar, GUIStyle style)
        {
            return DrawPasswordFieldMaxLengthStyled(position, password, maskChar, -1, style);
        }

        // The old password until the keyboard is done; never clears a changed
        // flag that earlier controls set.
        public static string DrawPasswordFieldMaxLengthStyled(Rect position, string password, char maskChar,
                                                              int maxLength, GUIStyle style)
        {
            GUIContent content = GUIContent.TempText(PasswordDisplayText(password, maskChar));
            bool wasChanged = changed;
            changed = false;
            int id = GUIUtility.GetControlIDForFocus(FocusType.Keyboard);
            HandleMaskedTextField(position, id, content, false, maxLength, style, password, maskChar);
            string result = changed ? content.text : password;
            changed = changed || wasChanged;
            return result;
        }

        public static string PasswordDisplayText(string password, char maskChar)
        {
            EventType type = Event.GetCurrent().type;
            if (type == EventType.RepaintPass || type == EventType.MousePress)
                return new string(maskChar, password.Length);
            return password;
        }

        public static void HandleTextField(Rect position, int id, GUIContent content, bool multiline, int maxLength,
                                           GUIStyle style, string secureText)
        {
            HandleMaskedTextField(position, id, content, multiline, maxLength, style, secureText, '*');
        }

        static void LimitText(GUIContent content, int maxLength)
        {
            if (maxLength >= 0 && content.text.Length > maxLength)
                content.text = content.text.Substring(0, maxLength);
        }

        static TextEditor EditorOf(int id) { return (TextEditor)GUIUtility.GetControlState(typeof(TextEditor), id); }

        static void HandleMaskedTextField(Rect position, int id, GUIContent content, bool multiline, int maxLength,
                                          GUIStyle style, string secureText, char maskChar)
        {
            LimitText(content, maxLength);
            GUIUtility.CheckInGUIPass();
            TextEditor editor = EditorOf(id);
            editor.content.text = content.text;
            editor.RememberText();
            editor.position = position;
            editor.style = style;
            editor.multiline = multiline;
            editor.controlID = id;
            editor.SyncFocusAndClamp();

            Event current = Event.GetCurrent();
            switch (current.type)
            {
                case EventType.MousePress:
                    if (!position.ContainsPoint(current.GetMousePosition()))
                        return;
                    GUIUtility.SetHotControl(id);
                    if (s_HotTextField != -1 && s_HotTextField != id)
                        EditorOf(s_HotTextField).onScreenKeyboard = null;
                    s_HotTextField = id;
                    if (GUIUtility.keyboardControl != id)
                        GUIUtility.keyboardControl = id;
                    editor.onScreenKeyboard = TouchScreenKeyboard.OpenDefault(secureText ?? content.text, 0, true,
                                                                              multiline, secureText != null);
                    current.Use();
                    break;
                case EventType.RepaintPass:
                    TouchScreenKeyboard keyboard = editor.onScreenKeyboard;
                    if (keyboard != null)
                    {
                        content.text = keyboard.text;
                        LimitText(content, maxLength);
                        if (keyboard.done)
                        {
                            editor.onScreenKeyboard = null;
                            changed = true;
                        }
                    }
                    GUIContent shown = content;
                    if (secureText != null)
                    {
                        s_MaskContent.text = new string(maskChar, content.text.Length);
                        shown = s_MaskContent;
                    }
                    style.DrawForControlOn(position, shown, id, false);
                    break;
            }
        }
    }
}
