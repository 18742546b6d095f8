using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // A colour or depth buffer of a display's surface.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;
    }

    // A screen the player renders to; the engine replaces the list when the
    // set of screens changes.
    public sealed class Display
    {
        internal IntPtr nativeDisplay;

        internal static Display[] displays = new Display[] { new Display(IntPtr.Zero) };
        static Display s_MainDisplay = new Display(IntPtr.Zero);

        internal Display(IntPtr nativeDisplay)
        {
            this.nativeDisplay = nativeDisplay;
        }

        static void RecreateDisplays(IntPtr[] nativeDisplays)
        {
            Display[] made = new Display[nativeDisplays.Length];
            for (int i = 0; i < nativeDisplays.Length; i++)
                made[i] = new Display(nativeDisplays[i]);
            displays = made;
            if (made.Length != 0)
                s_MainDisplay = made[0];
        }

        public static Display GetMain() { return s_MainDisplay; }

        public int GetRenderingWidth() { int w, h; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; }
        public int GetRenderingHeight() { int w, h; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; }
        public int GetSystemResolutionWidth() { int w, h; GetSystemExtImpl(nativeDisplay, out w, out h); return w; }
        public int GetSystemResolutionHeight() { int w, h; GetSystemExtImpl(nativeDisplay, out w, out h); return h; }

        public RenderBuffer GetColorBuffer()
        {
            RenderBuffer color, depth;
            GetRenderingBuffersImpl(nativeDisplay, out color, out depth);
            return color;
        }

        public RenderBuffer GetDepthBuffer()
        {
            RenderBuffer color, depth;
            GetRenderingBuffersImpl(nativeDisplay, out color, out depth);
            return depth;
        }

        public void SetRenderingResolution(int width, int height)
        {
            SetRenderingResolutionImpl(nativeDisplay, width, height);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int width, out int height);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRenderingBuffersImpl(IntPtr nativeDisplay, out RenderBuffer color, out RenderBuffer depth);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetRenderingResolutionImpl(IntPtr nativeDisplay, int width, int height);
    }
}
