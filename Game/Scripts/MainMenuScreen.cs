using RarodEngine;

// The main menu. Its styles come from the style catalogue's menu group; the
// screen's drawing and actions come with the menu's own work.
public class MainMenuScreen : MonoBehaviour
{
    public static GUIStyle playStyle;
    public static GUIStyle settingsStyle;
    public static GUIStyle shareStyle;
    public static GUIStyle downloadStyle;
}
