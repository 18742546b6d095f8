using RarodEngine;

// Hides its object's renderer while either heads-up display is paused.
public class RendererToggle : MonoBehaviour
{
    public Renderer target;

    void Start()
    {
        target = renderer;
    }

    void Update()
    {
        bool show = !(GameHud.IsPaused() || ScanModeHud.IsPaused());
        if (target.enabled != show)
            target.enabled = show;
    }
}
