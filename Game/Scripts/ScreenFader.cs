using RarodEngine;

// The full-screen fade that covers every screen change: its picture rises to
// full cover in 20 GUI passes and fades away in the next 20, while the
// screens switch pages after the same 20 passes.
public class ScreenFader : MonoBehaviour
{
    const float Step = 0.06f;
    const float Top = 1.2f;
    // Twenty float steps of 0.06 end a little below 1.2 (and twenty back a
    // little off 0), so the turns allow for the rounding.
    const float Slack = 0.0001f;

    public Texture fadeTexture;
    public Color fadeColor;
    public Rect screenRect;
    public bool initialised;
    public bool fading;
    public bool rising;

    void Start()
    {
        screenRect = new Rect(0f, 0f, Screen.width, Screen.height);
    }

    public bool BeginFade()
    {
        fadeColor.a = 0f;
        fading = true;
        rising = true;
        return true;
    }

    void OnGUI()
    {
        if (!initialised)
        {
            initialised = true;
            GUI.depth = 100;
            fadeColor = GUI.GetColor();
            fadeColor.a = Top;
        }
        if (fading)
        {
            if (rising)
            {
                fadeColor.a += Step;
                if (fadeColor.a >= Top - Slack)
                    rising = false;
            }
            else
            {
                fadeColor.a -= Step;
                if (fadeColor.a <= Slack)
                    fading = false;
            }
        }
        // The tint stays: the fader draws last, at depth 100.
        GUI.SetColor(fadeColor);
        // Below one step of an 8-bit channel the picture changes no pixel:
        // a full-screen blend of nothing is not drawn.
        if (fadeColor.a >= 1f / 255f)
            GUI.DrawTextureInRect(screenRect, fadeTexture);
    }
}
