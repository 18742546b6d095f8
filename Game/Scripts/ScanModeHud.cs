using RarodEngine;

// The overlay shown while the marker is not tracked. Its drawing and its
// hide message come with the display's own work; the flags are read by the
// session, the launcher and the creature.
public class ScanModeHud : MonoBehaviour
{
    // True while the display is enabled.
    public static bool open;
    public static bool paused;

    // Filled and released by the style catalogue's game group.
    public static GUIStyle hintStyle;
    public static GUIStyle getImageStyle;
    public static GUIStyle pauseStyle;
    public static GUIStyle resumeStyle;
    public static GUIStyle helpStyle;
    public static GUIStyle soundOnStyle;
    public static GUIStyle soundOffStyle;
    public static GUIStyle homeStyle;

    public static bool IsOpen()
    {
        return open;
    }

    public static bool IsPaused()
    {
        return paused;
    }
}
