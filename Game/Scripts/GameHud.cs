using RarodEngine;

// The overlay shown while a game is played and the marker is tracked. The
// session feeds it each frame; its buttons and score panel come with the
// display's own work.
public class GameHud : MonoBehaviour
{
    public int[] throwPoints;
    public int[] throwCombos;
    public int throwIndex;
    public int lastPoints;
    public int throwsLeft;
    public int pointsTotal;
    public int comboTotal;

    public static bool paused;

    // Filled and released by the style catalogue's game group.
    public static GUIStyle restartStyle;
    public static GUIStyle pauseStyle;
    public static GUIStyle resumeStyle;
    public static GUIStyle helpStyle;
    public static GUIStyle soundOnStyle;
    public static GUIStyle soundOffStyle;
    public static GUIStyle homeStyle;
    public static GUIStyle photoStyle;
    public static GUIStyle slotStyle;
    public static GUIStyle slotPlayedStyle;
    public static GUIStyle slotCurrentStyle;

    public static bool IsPaused()
    {
        return paused;
    }

    public void SetPoints(int[] points)
    {
        if (paused)
            return;
        throwPoints = (int[])points.Clone();
    }

    public int[] GetPoints()
    {
        return (int[])throwPoints.Clone();
    }

    public void SetCombos(int[] combos)
    {
        if (paused)
            return;
        throwCombos = (int[])combos.Clone();
    }

    public int[] GetCombos()
    {
        return (int[])throwCombos.Clone();
    }

    public void SetFlickIndex(int index)
    {
        if (paused)
            return;
        throwIndex = index;
    }

    // Forwarded to the score panel once the display draws one.
    public void ShowHit(int points)
    {
    }

    public void ShowMiss()
    {
    }

    public void ShowCombo()
    {
    }
}
