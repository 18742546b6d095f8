using RarodEngine;

// The overlay shown while the marker is not tracked. Its drawing and its
// hide message come with the display's own work; the flags are read by the
// session, the launcher and the creature.
public class ScanModeHud : MonoBehaviour
{
    // True while the display is enabled.
    public static bool open;
    public static bool paused;

    public static bool IsOpen()
    {
        return open;
    }

    public static bool IsPaused()
    {
        return paused;
    }
}
