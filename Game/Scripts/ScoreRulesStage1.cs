public class ScoreRulesStage1 : ScoreRules
{
    public ScoreRulesStage1()
    {
        stage = 1;
    }
}
