using RarodEngine;

// The settings page. Its styles come from the style catalogue's menu group; the
// page's drawing and actions come with its own work.
public class SettingsScreen : MonoBehaviour
{
    public static GUIStyle backButtonStyle;
    public static GUIStyle musicOnStyle;
    public static GUIStyle musicOffStyle;
    public static GUIStyle soundOnStyle;
    public static GUIStyle soundOffStyle;
    public static GUIStyle captionButtonStyle;
    public static GUIStyle leaderboardsStyle;
    public static GUIStyle achievementsStyle;
}
