public class ScoreRulesStage2 : ScoreRules
{
    public ScoreRulesStage2()
    {
        stage = 2;
    }
}
