using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // The text cursor and selection settings of a skin.
    [StructLayout(LayoutKind.Sequential)]
    [Serializable]
    public sealed class GUISettings
    {
        // Read by nothing; kept for the skin's file layout.
        [SerializeField] bool m_ReservedOption1 = true;
        [SerializeField] bool m_ReservedOption2 = true;
        [SerializeField] Color m_CursorColor = new Color(1f, 1f, 1f, 1f);
        // Blink period in seconds; negative means the platform's.
        [SerializeField] float m_CursorFlashSpeed = -1f;
        [SerializeField] Color m_SelectionColor = new Color(0.5f, 0.5f, 1f, 1f);

        public GUISettings() { }

        internal bool reservedOptions { get { return m_ReservedOption1 && m_ReservedOption2; } }

        public Color GetCursorColor() { return m_CursorColor; }
        public Color GetSelectionColor() { return m_SelectionColor; }
        public Color cursorColor { get { return m_CursorColor; } }
        public Color selectionColor { get { return m_SelectionColor; } }

        public float GetCursorFlashSpeed()
        {
            if (m_CursorFlashSpeed >= 0f)
                return m_CursorFlashSpeed;
            return Internal_GetCursorFlashSpeed();
        }

        public float cursorFlashSpeed { get { return GetCursorFlashSpeed(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }
}
