using RarodEngine;

// The static entry to the scene's full-screen fade.
public class ScreenFadeService : MonoBehaviour
{
    public ScreenFader fader;

    public static ScreenFadeService instance;

    void Awake()
    {
        instance = this;
    }

    public static void StartFade()
    {
        instance.fader.BeginFade();
    }
}
