using RarodEngine;

// The game-over screen's results card. Its slot-number style comes from the
// style catalogue's game group; the card's drawing comes with its own work.
public class ResultsCard : MonoBehaviour
{
    public static GUIStyle slotNumberStyle;
}
