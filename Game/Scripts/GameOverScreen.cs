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
}
