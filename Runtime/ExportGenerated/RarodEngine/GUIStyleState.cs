using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // One visual state of a style: a background and a text colour. A
    // standalone state owns its native record; one taken from a style borrows
    // the style's record and keeps the style alive.
    [StructLayout(LayoutKind.Sequential)]
    [Serializable]
    public sealed class GUIStyleState
    {
        [NonSerialized] internal IntPtr m_Ptr;
        [NonSerialized] readonly GUIStyle m_SourceStyle;
        // Keeps the background's managed twin alive while the state refers to it.
        [NonSerialized] Texture2D m_Background;

        public GUIStyleState()
        {
            Init();
        }

        internal GUIStyleState(GUIStyle sourceStyle, IntPtr source)
        {
            m_SourceStyle = sourceStyle;
            m_Ptr = source;
            RefreshBackground();
        }

        ~GUIStyleState()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        internal void RefreshBackground() { m_Background = GetBackgroundInternal(); }

        public Texture2D background
        {
            get { return GetBackgroundInternal(); }
            set
            {
                SetBackgroundInternal(value);
                m_Background = value;
            }
        }

        public Texture2D GetBackground() { return GetBackgroundInternal(); }
        public void SetBackground(Texture2D texture) { background = texture; }

        public Color textColor
        {
            get
            {
                Color value;
                INTERNAL_get_textColor(out value);
                return value;
            }
            set { INTERNAL_set_textColor(ref value); }
        }

        public Color GetTextColor() { return textColor; }
        public void SetTextColor(Color color) { textColor = color; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundInternal(Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_textColor(ref Color value);
    }
}
