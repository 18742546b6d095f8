using RarodEngine;

// The get-image screen. Its styles come from the style catalogue's game group;
// the screen's drawing and actions come with its own work.
public class GetImageScreen : MonoBehaviour
{
    public static GUIStyle titleStyle;
    public static GUIStyle playButtonStyle;
    public static GUIStyle captionButtonStyle;
}
