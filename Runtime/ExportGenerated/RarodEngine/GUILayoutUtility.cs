using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // The automatic layout's internal calls on GUI windows; the managed
    // bodies live beside them.
    public partial class GUILayoutUtility
    {
        // (0, 0, 0, 0) when no window has the ID.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetWindowRect(int windowID, out Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect rect);
    }
}
