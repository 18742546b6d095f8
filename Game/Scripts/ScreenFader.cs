using RarodEngine;

// The full-screen fade that covers every screen change. Its drawing pass
// comes with the legal page's set of screens.
public class ScreenFader : MonoBehaviour
{
    public Texture fadeTexture;
    public Color fadeColor;
    public Rect screenRect;
    public bool initialised;
    public bool fading;
    public bool rising;

    public bool BeginFade()
    {
        fadeColor.a = 0f;
        fading = true;
        rising = true;
        return true;
    }
}
