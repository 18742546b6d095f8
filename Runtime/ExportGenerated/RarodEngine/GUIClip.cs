using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // The native GUI clip stack and GUI matrix of the running OnGUI call.
    public sealed class GUIClip
    {
        public static void PushClip(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Pop();

        // From the innermost clip's space to screen space.
        public static Vector2 UnclipPoint(Vector2 point)
        {
            UnclipPointInPlace(ref point);
            return point;
        }

        public static Rect UnclipRect(Rect rect)
        {
            UnclipRectInPlace(ref rect);
            return rect;
        }

        // From screen space into the innermost clip's space.
        public static Vector2 ClipPoint(Vector2 point)
        {
            ClipPointInPlace(ref point);
            return point;
        }

        public static Matrix4x4 GetMatrix()
        {
            Matrix4x4 matrix;
            GetMatrix(out matrix);
            return matrix;
        }

        // A matrix that cannot be inverted is refused by the clip stack.
        public static void ApplyMatrix(Matrix4x4 matrix) { INTERNAL_CALL_SetMatrix(ref matrix); }

        static void UnclipPointInPlace(ref Vector2 point) { INTERNAL_CALL_Unclip_Vector2(ref point); }
        static void UnclipRectInPlace(ref Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); }
        static void ClipPointInPlace(ref Vector2 point) { INTERNAL_CALL_Clip_Vector2(ref point); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset,
                                              bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 point);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 point);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetMatrix(out Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 matrix);
    }
}
