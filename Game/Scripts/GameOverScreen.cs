using RarodEngine;

// The result screen after the tenth flick. The session hands it the results
// when it activates it; the drawing comes with the screen's own work.
public class GameOverScreen : MonoBehaviour
{
    public int[] flickPoints;
    public int finalScore;
    public int bestScore;
    public int carriedBonus;
    public int streakBonus;
    public int comboSum;

    // Filled and released by the style catalogue's game group; the results
    // text is shared with the results card, the three cell styles are not drawn.
    public static GUIStyle interstitialCloseStyle;
    public static GUIStyle interstitialActionStyle;
    public static GUIStyle resultsTextStyle;
    public static GUIStyle refreshStyle;
    public static GUIStyle leaderboardStyle;
    public static GUIStyle achievementsStyle;
    public static GUIStyle homeStyle;
    public static GUIStyle transparentStyle;
    public static GUIStyle cellStyle;
    public static GUIStyle cellPlayedStyle;
    public static GUIStyle cellCurrentStyle;
}
