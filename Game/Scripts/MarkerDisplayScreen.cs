using RarodEngine;

// The marker display screen. Its styles come from the style catalogue's game
// group; the screen's drawing comes with its own work.
public class MarkerDisplayScreen : MonoBehaviour
{
    public static GUIStyle closeButtonStyle;
    public static GUIStyle labelStyle;
}
