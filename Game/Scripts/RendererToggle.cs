using RarodEngine;

// Hides its object's renderer while either heads-up display is paused, and
// leaves it hidden while a marker's visibility toggle hides it.
public class RendererToggle : MonoBehaviour
{
    public Renderer target;

    void Start()
    {
        target = renderer;
    }

    void Update()
    {
        bool show = !(GameHud.IsPaused() || ScanModeHud.IsPaused()) && !TargetVisibilityToggle.Hides(target);
        if (target.enabled != show)
            target.enabled = show;
    }
}
