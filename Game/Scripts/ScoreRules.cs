// The point values of one difficulty stage. The session replaces the object
// when a stage begins and broadcasts it with every flick.
public class ScoreRules
{
    protected int stage;
    protected bool finalFlick;

    public int GetStage()
    {
        return stage;
    }

    public void SetStage(int value)
    {
        stage = value;
    }

    public bool GetFinalFlick()
    {
        return finalFlick;
    }

    public void SetFinalFlick(bool value)
    {
        finalFlick = value;
    }

    public virtual int BonusPoints()
    {
        return finalFlick ? 10 : 5;
    }

    public virtual int MaxPoints()
    {
        return finalFlick ? 100 : 50;
    }

    public virtual int MinPoints()
    {
        return 15;
    }
}
