namespace RarodEngine
{
    public enum ScaleMode
    {
        Stretch = 0,
        Crop = 1,
        Fit = 2
    }

    // Textures drawn into GUI rectangles, tinted by the GUI colour only.
    public partial class GUI
    {
        public static void DrawTextureInRect(Rect position, Texture image)
        {
            DrawTextureAspect(position, image, ScaleMode.Stretch, true, 0f);
        }
        public static void DrawTextureMode(Rect position, Texture image, ScaleMode scaleMode)
        {
            DrawTextureAspect(position, image, scaleMode, true, 0f);
        }
        public static void DrawTextureBlend(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend)
        {
            DrawTextureAspect(position, image, scaleMode, alphaBlend, 0f);
        }

        public static void DrawTextureAspect(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend,
                                             float imageAspect)
        {
            if (Event.GetCurrent().type != EventType.RepaintPass)
                return;
            if (Object.SameObject(image, null))
            {
                Debug.WriteWarning("GUI.DrawTexture was given no texture to draw.");
                return;
            }
            if (imageAspect == 0f)
                imageAspect = (float)image.width / (float)image.height;
            DrawTextureArguments arguments = NewDrawArguments(image, alphaBlend);
            if (ShowsNothing(arguments, alphaBlend))
                return;
            if (!ComputeScaledRects(position, scaleMode, imageAspect, out arguments.screenRect, out arguments.sourceRect))
                return;
            if (NotePicture(arguments.screenRect, image))
                Graphics.DrawTexture(ref arguments);
        }

        // The screen and source rectangles of a scale mode; false for an unknown mode.
        public static bool ComputeScaledRects(Rect position, ScaleMode scaleMode, float imageAspect, out Rect outScreenRect,
                                              out Rect outSourceRect)
        {
            float destAspect = position.width / position.height;
            outScreenRect = new Rect();
            outSourceRect = new Rect();
            switch (scaleMode)
            {
                case ScaleMode.Stretch:
                    outScreenRect = position;
                    outSourceRect = new Rect(0f, 0f, 1f, 1f);
                    return true;
                case ScaleMode.Crop:
                    outScreenRect = position;
                    if (destAspect > imageAspect)
                    {
                        float s = imageAspect / destAspect;
                        outSourceRect = new Rect(0f, (1f - s) * 0.5f, 1f, s);
                    }
                    else
                    {
                        float s = destAspect / imageAspect;
                        outSourceRect = new Rect(0.5f - s * 0.5f, 0f, s, 1f);
                    }
                    return true;
                case ScaleMode.Fit:
                    outSourceRect = new Rect(0f, 0f, 1f, 1f);
                    if (destAspect > imageAspect)
                    {
                        float s = imageAspect / destAspect;
                        outScreenRect = new Rect(position.x + position.width * (1f - s) * 0.5f, position.y,
                                                 s * position.width, position.height);
                    }
                    else
                    {
                        float s = destAspect / imageAspect;
                        outScreenRect = new Rect(position.x, position.y + position.height * (1f - s) * 0.5f,
                                                 position.width, s * position.height);
                    }
                    return true;
                default:
                    return false;
            }
        }

        public static void DrawTextureRegion(Rect position, Texture image, Rect texCoords)
        {
            DrawTextureRegionBlend(position, image, texCoords, true);
        }

        // No texture test here: the native drawer reports a missing texture.
        public static void DrawTextureRegionBlend(Rect position, Texture image, Rect texCoords, bool alphaBlend)
        {
            if (Event.GetCurrent().type != EventType.RepaintPass)
                return;
            DrawTextureArguments arguments = NewDrawArguments(image, alphaBlend);
            if (!Object.SameObject(image, null) && ShowsNothing(arguments, alphaBlend))
                return;
            arguments.screenRect = position;
            arguments.sourceRect = texCoords;
            if (NotePicture(position, image))
                Graphics.DrawTexture(ref arguments);
        }

        // The blend material weighs the texture by the tint's alpha: with none,
        // the blend leaves every pixel as it was, and a full-screen quad of
        // nothing costs the rasteriser as much as the camera picture.
        static bool ShowsNothing(DrawTextureArguments arguments, bool alphaBlend)
        {
            return alphaBlend && arguments.color.a == 0;
        }

        static DrawTextureArguments NewDrawArguments(Texture image, bool alphaBlend)
        {
            DrawTextureArguments arguments = new DrawTextureArguments();
            arguments.texture = image;
            arguments.color = Color32.FromColor(GetColor());
            arguments.mat = alphaBlend ? blendMaterial : blitMaterial;
            return arguments;
        }
    }
}
