using RarodEngine;

// Switches the AR session's per-frame camera and tracking work on and off;
// full-screen pages pause it, the heads-up displays resume it.
public class SessionLink : MonoBehaviour
{
    public TrakSessionBehaviour arSession;

    public static SessionLink instance;

    void Awake()
    {
        instance = this;
    }

    public static void ResumeArUpdates()
    {
        if (instance)
            instance.arSession.OpenUpdateGate();
    }

    public static void PauseArUpdates()
    {
        if (instance)
            instance.arSession.CloseUpdateGate();
    }
}
