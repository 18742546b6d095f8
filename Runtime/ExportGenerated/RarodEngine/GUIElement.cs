using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Screen-space elements drawn by a camera's GUI layer.
    public class GUIElement : Behaviour
    {
    }

    public sealed class GUITexture : GUIElement
    {
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
        }

        public Color GetColor() { return color; }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);

        public extern Texture texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed class GUILayer : Behaviour
    {
        public GUIElement HitTest(Vector3 screenPosition) { return INTERNAL_CALL_HitTest(this, ref screenPosition); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }

    // The record Graphics.DrawTexture hands to the engine.
    [StructLayout(LayoutKind.Sequential)]
    internal struct DrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
    }

    public sealed class Graphics
    {
        // Into the GUI rectangle with the current matrices; borders in unscaled pixels.
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, Color32 color, Material mat)
        {
            DrawTextureArguments arguments = new DrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.texture = texture;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = color;
            arguments.mat = mat;
            DrawTexture(ref arguments);
        }

        public static void DrawTexture(Rect screenRect, Texture texture)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), 0, 0, 0, 0, new Color32(128, 128, 128, 128), null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DrawTexture(ref DrawTextureArguments arguments);

        // Draws the material over the whole destination (null: the screen)
        // with the source as its "_MainTex"; pass -1 draws every pass.
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass)
        {
            if (mat == null)
                throw new ArgumentNullException("mat");
            Internal_BlitMaterial(source, dest, mat, pass);
        }

        public static void Blit(Texture source, RenderTexture dest, Material mat) { Blit(source, dest, mat, -1); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass);
    }
}
