public class ScoreRulesStage3 : ScoreRules
{
    public ScoreRulesStage3()
    {
        stage = 3;
    }
}
