using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Passed by reference to the native drawing: the style's record first,
    // then the rectangle and the four flags (0 or 1).
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawArguments
    {
        public IntPtr target;
        public Rect position;
        public int isHover;
        public int isActive;
        public int on;
        public int hasKeyboardFocus;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawWithTextSelectionArguments
    {
        public IntPtr target;
        public Rect position;
        public int firstPos;
        public int lastPos;
        public Color cursorColor;
        public Color selectionColor;
        public int isHover;
        public int isActive;
        public int on;
        public int hasKeyboardFocus;
        public int drawSelectionAsComposition;
    }

    // Wraps a native GUI style, which it owns. Its states and offsets are
    // wrappers made on first request that borrow parts of the record.
    [StructLayout(LayoutKind.Sequential)]
    [Serializable]
    public partial class GUIStyle
    {
        [NonSerialized] internal IntPtr m_Ptr;
        [NonSerialized] GUIStyleState m_Normal, m_Hover, m_Active, m_Focused;
        [NonSerialized] GUIStyleState m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
        [NonSerialized] RectOffset m_Margin, m_Padding;
        [NonSerialized] Font m_FontInternal;

        // Controls drawn with keyboard focus show it; nothing clears this.
        internal static bool keyboardFocusVisible = true;
        static GUIStyle s_None;

        public GUIStyle() { Init(); }

        public GUIStyle(GUIStyle other) { InitCopy(other); }

        ~GUIStyle() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();

        // Called by the engine after it has read a style's fields.
        internal void Apply() { }

        // Reads the font and the states' backgrounds back from the native record.
        internal void RefreshObjectLinks()
        {
            m_FontInternal = GetFontInternal();
            for (int i = 0; i < 8; ++i)
                StateAt(i).RefreshBackground();
        }

        GUIStyleState StateAt(int index)
        {
            switch (index)
            {
                case 0: return GetNormalState();
                case 1: return GetHoverState();
                case 2: return GetActiveState();
                case 3: return GetFocusedState();
                case 4: return GetOnNormalState();
                case 5: return GetOnHoverState();
                case 6: return GetOnActiveState();
                default: return GetOnFocusedState();
            }
        }

        GUIStyleState BorrowState(ref GUIStyleState cache, int index)
        {
            if (cache == null)
                cache = new GUIStyleState(this, GetStyleStatePtr(index));
            return cache;
        }

        RectOffset BorrowOffset(ref RectOffset cache, int index)
        {
            if (cache == null)
                cache = new RectOffset(this, GetRectOffsetPtr(index));
            return cache;
        }

        public GUIStyleState GetNormalState() { return BorrowState(ref m_Normal, 0); }
        public GUIStyleState GetHoverState() { return BorrowState(ref m_Hover, 1); }
        public GUIStyleState GetActiveState() { return BorrowState(ref m_Active, 2); }
        public GUIStyleState GetFocusedState() { return BorrowState(ref m_Focused, 3); }
        public GUIStyleState GetOnNormalState() { return BorrowState(ref m_OnNormal, 4); }
        public GUIStyleState GetOnHoverState() { return BorrowState(ref m_OnHover, 5); }
        public GUIStyleState GetOnActiveState() { return BorrowState(ref m_OnActive, 6); }
        public GUIStyleState GetOnFocusedState() { return BorrowState(ref m_OnFocused, 7); }

        public GUIStyleState normal { get { return GetNormalState(); } }
        public GUIStyleState hover { get { return GetHoverState(); } }
        public GUIStyleState active { get { return GetActiveState(); } }
        public GUIStyleState focused { get { return GetFocusedState(); } }
        public GUIStyleState onNormal { get { return GetOnNormalState(); } }
        public GUIStyleState onHover { get { return GetOnHoverState(); } }
        public GUIStyleState onActive { get { return GetOnActiveState(); } }
        public GUIStyleState onFocused { get { return GetOnFocusedState(); } }

        // Native offset indices: 0 border, 1 margin, 2 padding, 3 overflow.
        public RectOffset GetMargin() { return BorrowOffset(ref m_Margin, 1); }
        public RectOffset GetPadding() { return BorrowOffset(ref m_Padding, 2); }
        public RectOffset margin { get { return GetMargin(); } }
        public RectOffset padding { get { return GetPadding(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetStyleStatePtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetRectOffsetPtr(int index);

        public Font font
        {
            get { return GetFontInternal(); }
            set { SetFont(value); }
        }

        public void SetFont(Font value)
        {
            SetFontInternal(value);
            m_FontInternal = value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontInternal(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFontInternal();
        // The font of styles that have none; null means the built-in one.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDefaultFont(Font font);

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // 0 image before text, 1 image above text, 2 image only, 3 text only.
        public extern int imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 GetContentOffset()
        {
            Vector2 value;
            INTERNAL_get_contentOffset(out value);
            return value;
        }

        public void SetContentOffset(Vector2 value) { INTERNAL_set_contentOffset(ref value); }
        internal void SetClipOffset(Vector2 value) { INTERNAL_set_Internal_clipOffset(ref value); }

        public Vector2 contentOffset
        {
            get { return GetContentOffset(); }
            set { SetContentOffset(value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);

        public float GetLineHeight() { return Mathf.RoundFloat(Internal_GetLineHeight(m_Ptr)); }
        public float lineHeight { get { return GetLineHeight(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetLineHeight(IntPtr target);

        // Drawing.
        public void DrawNoContent(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            DrawWithArguments(m_Ptr, position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }

        public void DrawContent(Rect position, GUIContent content, bool isHover, bool isActive, bool on,
                                bool hasKeyboardFocus)
        {
            DrawWithArguments(m_Ptr, position, content, isHover, isActive, on, hasKeyboardFocus);
        }

        static void DrawWithArguments(IntPtr target, Rect position, GUIContent content, bool isHover, bool isActive,
                                      bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = target;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }

        public void DrawForControl(Rect position, GUIContent content, int controlID)
        {
            DrawForControlOn(position, content, controlID, false);
        }

        public void DrawForControlOn(Rect position, GUIContent content, int controlID, bool on)
        {
            if (content == null)
            {
                Debug.WriteError("A style was asked to draw a null content; pass GUIContent.none instead.");
                return;
            }
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Draw2(IntPtr style, ref Rect position, GUIContent content,
                                                        int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr target, ref Rect position, GUIContent content,
                                                             int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawWithTextSelection(GUIContent content,
                                                          ref Internal_DrawWithTextSelectionArguments arguments);
        // The time of the last input event, from which the cursor blinks.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float Internal_GetCursorFlashOffset();

        // The text cursor's colour at a moment: shown in the first half of each
        // blink period after the last input, hidden in the second; always
        // shown when the period is 0.
        internal static Color CursorColorAt(double now, double flashOffset, float speed, Color cursorColor)
        {
            double phase = ((now - flashOffset) % speed) / speed;
            if (speed == 0f || phase < 0.5)
                return cursorColor;
            return new Color(0f, 0f, 0f, 0f);
        }

        // Measuring.
        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, content, out size);
            return size;
        }

        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }

        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 point;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out point);
            return point;
        }

        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }

        // Word-wrapped text that may show: its height follows its width.
        public bool HeightDependsOnWidth() { return fixedHeight == 0 && wordWrap && imagePosition != 2; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcSize(IntPtr target, GUIContent content, out Vector2 size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_CalcHeight(IntPtr target, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcMinMaxWidth(IntPtr target, GUIContent content, out float minWidth,
                                                    out float maxWidth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr target, ref Rect position,
                                                                         GUIContent content, int cursorStringIndex,
                                                                         out Vector2 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr target, ref Rect position,
                                                                      GUIContent content, ref Vector2 point);

        // The shared empty style.
        public static GUIStyle GetNoneStyle()
        {
            if (s_None == null)
                s_None = new GUIStyle();
            return s_None;
        }

        public static GUIStyle none { get { return GetNoneStyle(); } }

        public string ToText() { return TextFormatting.Format("GUIStyle '{0}'", new object[] { name }); }
        public override string ToString() { return ToText(); }
    }
}
