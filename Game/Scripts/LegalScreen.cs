using RarodEngine;

// The legal page. Its styles come from the style catalogue's menu group; the
// page's drawing comes with its own work.
public class LegalScreen : MonoBehaviour
{
    public static GUIStyle captionButtonStyle;
    public static GUIStyle backButtonStyle;
    public static GUIStyle titleStyle;
    public static GUIStyle bodyStyle;
}
