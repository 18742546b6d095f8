using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // One finger of the current frame, as the touch table holds it.
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        int m_FingerId;
        Vector2 m_Position;
        Vector2 m_PositionDelta;
        float m_TimeDelta;
        int m_TapCount;
        int m_Phase;

        public int FingerId { get { return m_FingerId; } }
        // Screen pixels, origin at the bottom left.
        public Vector2 Position { get { return m_Position; } }
        public Vector2 DeltaPosition { get { return m_PositionDelta; } }
        // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled.
        public int Phase { get { return m_Phase; } }
    }

    // The mouse (emulated from touches), the touches and text composition.
    public sealed class Input
    {
        public static Touch[] GetAllTouches()
        {
            int count = touchCount;
            Touch[] touches = new Touch[count];
            for (int i = 0; i < count; i++)
                touches[i] = GetTouch(i);
            return touches;
        }

        public static void SetCompositionCursorPosition(Vector2 position)
        {
            INTERNAL_set_compositionCursorPos(ref position);
        }

        // Held, or pressed during this frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButton(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButtonDown(int button);

        public static extern Vector3 mousePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Touch GetTouch(int index);

        public static extern string compositionString { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_compositionCursorPos(ref Vector2 value);
    }
}
