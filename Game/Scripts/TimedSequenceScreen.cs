using RarodEngine;

// The timed sequence screen. Its styles come from the style catalogue's game
// group, like its sister screens'; the screen's drawing comes with its own work.
public class TimedSequenceScreen : MonoBehaviour
{
    public static GUIStyle nextButtonStyle;
    public static GUIStyle highlightStyle;
    public static GUIStyle playButtonStyle;
}
