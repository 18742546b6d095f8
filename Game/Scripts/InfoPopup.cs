using RarodEngine;

// The message popup. Its two styles are in both groups of the style catalogue;
// the popup's drawing and receivers come with its own work.
public class InfoPopup : MonoBehaviour
{
    public static GUIStyle captionStyle;
    public static GUIStyle messageStyle;
}
