using RarodEngine;

// The first of the get-the-marker pages; it declares the styles the five pages
// share, filled from the style catalogue's game group. The pages' drawing
// comes with their own work.
public class DownloadGetPage : MonoBehaviour
{
    public static GUIStyle iconButtonStyle;
    public static GUIStyle choiceButtonStyle;
    public static GUIStyle saveButtonStyle;
    public static GUIStyle pageTextStyle;
    public static GUIStyle buttonLabelStyle;
    public static GUIStyle closeButtonStyle;
    public static GUIStyle smallTextStyle;
    public static GUIStyle playButtonStyle;
}
