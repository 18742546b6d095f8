using RarodEngine;

// The heads-up display's score panel. Its number style comes from the style
// catalogue's game group; the panel's drawing comes with its own work.
public class ScorePanel : MonoBehaviour
{
    public static GUIStyle numberStyle;
}
