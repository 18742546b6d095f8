using RarodEngine;

// The reset-progress page. Its styles come from the style catalogue's menu
// group; the page's drawing and actions come with its own work.
public class ResetProgressScreen : MonoBehaviour
{
    public static GUIStyle answerButtonStyle;
    public static GUIStyle backButtonStyle;
    public static GUIStyle titleStyle;
    public static GUIStyle messageStyle;
}
