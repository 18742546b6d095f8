namespace RarodEngine
{
    // GUI windows: the open forms, the callback the native window pass runs
    // by name, dragging and the window passes around the layout state.
    public partial class GUI
    {
        public static Rect OpenWindow(int id, Rect clientRect, WindowCallback func, string text)
        {
            return CallDoWindow(id, clientRect, func, GUIContent.TempText(text), GetSkin().window, GetSkin(), true);
        }
        public static Rect OpenWindowImage(int id, Rect clientRect, WindowCallback func, Texture image)
        {
            return CallDoWindow(id, clientRect, func, GUIContent.TempImage(image), GetSkin().window, GetSkin(), true);
        }
        public static Rect OpenWindowContent(int id, Rect clientRect, WindowCallback func, GUIContent content)
        {
            return CallDoWindow(id, clientRect, func, content, GetSkin().window, GetSkin(), true);
        }
        public static Rect OpenWindowStyled(int id, Rect clientRect, WindowCallback func, string text, GUIStyle style)
        {
            return CallDoWindow(id, clientRect, func, GUIContent.TempText(text), style, GetSkin(), true);
        }
        public static Rect OpenWindowImageStyled(int id, Rect clientRect, WindowCallback func, Texture image,
                                                 GUIStyle style)
        {
            return CallDoWindow(id, clientRect, func, GUIContent.TempImage(image), style, GetSkin(), true);
        }
        public static Rect OpenWindowContentStyled(int id, Rect clientRect, WindowCallback func, GUIContent content,
                                                   GUIStyle style)
        {
            return CallDoWindow(id, clientRect, func, content, style, GetSkin(), true);
        }

        public static Rect OpenModalWindow(int id, Rect clientRect, WindowCallback func, string text)
        {
            return CallDoModalWindow(id, clientRect, func, GUIContent.TempText(text), GetSkin().window, GetSkin());
        }
        public static Rect OpenModalWindowImage(int id, Rect clientRect, WindowCallback func, Texture image)
        {
            return CallDoModalWindow(id, clientRect, func, GUIContent.TempImage(image), GetSkin().window, GetSkin());
        }
        public static Rect OpenModalWindowContent(int id, Rect clientRect, WindowCallback func, GUIContent content)
        {
            return CallDoModalWindow(id, clientRect, func, content, GetSkin().window, GetSkin());
        }
        public static Rect OpenModalWindowStyled(int id, Rect clientRect, WindowCallback func, string text,
                                                 GUIStyle style)
        {
            return CallDoModalWindow(id, clientRect, func, GUIContent.TempText(text), style, GetSkin());
        }
        public static Rect OpenModalWindowImageStyled(int id, Rect clientRect, WindowCallback func, Texture image,
                                                      GUIStyle style)
        {
            return CallDoModalWindow(id, clientRect, func, GUIContent.TempImage(image), style, GetSkin());
        }
        public static Rect OpenModalWindowContentStyled(int id, Rect clientRect, WindowCallback func,
                                                        GUIContent content, GUIStyle style)
        {
            return CallDoModalWindow(id, clientRect, func, content, style, GetSkin());
        }

        static Rect CallDoWindow(int id, Rect clientRect, WindowCallback func, GUIContent title, GUIStyle style,
                                 GUISkin skin, bool forceRectOnLayout)
        {
            Rect result;
            INTERNAL_CALL_DoWindow(out result, id, ref clientRect, func, title, style, skin, forceRectOnLayout);
            return result;
        }

        static Rect CallDoModalWindow(int id, Rect clientRect, WindowCallback func, GUIContent title, GUIStyle style,
                                      GUISkin skin)
        {
            Rect result;
            INTERNAL_CALL_DoModalWindow(out result, id, ref clientRect, func, title, style, skin);
            return result;
        }

        public static void DragWindowArea(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindowAnywhere() { DragWindowArea(new Rect(0f, 0f, 10000f, 10000f)); }

        // Run by the native window pass: the window's contents in its own
        // layout tree and with its own skin, the caller's skin put back after.
        static void CallWindowDelegate(WindowCallback func, int id, GUISkin skin, int forceRect, float width,
                                       float height, GUIStyle style)
        {
            GUILayoutUtility.SelectCache(id, true);
            GUISkin previous = GetSkin();
            if (Event.GetCurrent().type == EventType.LayoutPass)
            {
                GUILayoutSizeOption[] options = forceRect != 0
                    ? new GUILayoutSizeOption[] { GUILayoutControls.FixedWidth(width), GUILayoutControls.FixedHeight(height) }
                    : null;
                GUILayoutUtility.BeginWindowLayout(id, style, options);
            }
            SetSkin(skin);
            try
            {
                func(id);
                if (Event.GetCurrent().type == EventType.LayoutPass)
                    GUILayoutUtility.ComputeLayout();
            }
            finally
            {
                SetSkin(previous);
            }
        }

        // The two window passes run outside the behaviours' layout trees;
        // the behaviour's layout state and matrix survive them.
        public static void BeginWindowsPass(int skinMode, int instanceID)
        {
            GUILayoutUtility.LayoutCache saved = SaveLayoutState();
            Matrix4x4 matrix = GetMatrix();
            Internal_BeginWindows();
            SetMatrix(matrix);
            GUILayoutUtility.current.CopyFrom(saved);
        }

        public static void EndWindowsPass()
        {
            GUILayoutUtility.LayoutCache saved = SaveLayoutState();
            Internal_EndWindows();
            GUILayoutUtility.current.CopyFrom(saved);
        }

        static GUILayoutUtility.LayoutCache SaveLayoutState()
        {
            GUILayoutUtility.LayoutCache saved = new GUILayoutUtility.LayoutCache();
            saved.CopyFrom(GUILayoutUtility.current);
            return saved;
        }
    }
}
