using System;
using System.Collections;
using RarodEngine;
using RarodEngine.SocialPlatforms;
using RarodEngine.SocialPlatforms.GameCenter;

// Signs the player in to Game Center, keeps the achievement counters of each
// Game Center player in the preferences and reports achievements and the
// best score.
public class GameCenterManager : MonoBehaviour
{
    public const string LeaderboardID = "rarod.best";

    // Counters and once-flags, keyed by the player's id and these suffixes.
    const string HitsKey = "_hits";
    const string ComboHitsKey = "_comboHits";
    const string FinalHitsKey = "_finalHits";
    const string ThrowsKey = "_throws";
    const string Run3Key = "_run3";
    const string Run5Key = "_run5";
    const string Run10Key = "_run10";
    const string PatternKey = "_pattern";
    const string MissesKey = "_misses5";
    const string PointsKeyPrefix = "_points";

    public const string Hits10 = "rarod.hits10";
    public const string Hits100 = "rarod.hits100";
    public const string Hits300 = "rarod.hits300";
    public const string ComboHits50 = "rarod.combo50";
    public const string FinalHits5 = "rarod.final5";
    public const string FinalHits30 = "rarod.final30";
    public const string FinalHits90 = "rarod.final90";
    public const string Throws100 = "rarod.throws100";
    public const string Throws500 = "rarod.throws500";
    public const string Throws1000 = "rarod.throws1000";
    public const string Run3 = "rarod.run3";
    public const string Run5 = "rarod.run5";
    public const string Run10 = "rarod.run10";
    public const string Pattern = "rarod.pattern";
    public const string Misses5 = "rarod.misses5";
    public const string WalkingHit = "rarod.walkinghit";
    public const string PointsPrefix = "rarod.points";

    static readonly int[] PointThresholds = { 100, 200, 300, 610 };

    public CreatureController creature;
    bool[] hitRecord = new bool[16];
    int gamePoints;
    int hitRun;
    int gameMisses;
    int throwSlot;

    static bool ready;
    static Action<bool> progressReported;
    static Action<bool> scoreReported;

    public static bool IsReady() { return ready; }

    void Start()
    {
        SocialFacade.GetLocalUser().StartAuthentication(OnAuthenticated);
        GameCenterPlatform.SetDefaultAchievementBanner(true);
    }

    void OnAuthenticated(bool success)
    {
        Debug.WriteMessage("Game Center sign-in: " + success + " as " + SocialFacade.GetLocalUser().id);
        ready = false;
        if (success)
            StartCoroutine_Auto(BecomeReady());
        ResetGameCounters();
    }

    IEnumerator BecomeReady()
    {
        yield return new WaitForSeconds(1.0f);
        ready = true;
    }

    static string Key(string suffix)
    {
        return SocialFacade.GetLocalUser().id + suffix;
    }

    // The counter plus one, stored.
    static int Increment(string suffix)
    {
        int value = PlayerPrefs.GetInt(Key(suffix), 0) + 1;
        PlayerPrefs.SetInt(Key(suffix), value);
        return value;
    }

    // True the first time for this player.
    static bool AwardOnce(string suffix)
    {
        if (PlayerPrefs.GetInt(Key(suffix), 0) == 1)
            return false;
        PlayerPrefs.SetInt(Key(suffix), 1);
        return true;
    }

    public void ResetGameCounters()
    {
        gamePoints = 0;
        hitRun = 0;
        gameMisses = 0;
        throwSlot = 0;
        hitRecord = new bool[16];
    }

    public void RecordHit(bool hadCombo)
    {
        int hits = Increment(HitsKey);
        Debug.WriteMessage("Hits so far: " + hits);
        if (hits == 10)
            ReportAchievement(Hits10);
        else if (hits == 100)
            ReportAchievement(Hits100);
        else if (hits == 300)
            ReportAchievement(Hits300);
        hitRecord[throwSlot] = true;
        throwSlot++;
        if (hadCombo && Increment(ComboHitsKey) == 50)
            ReportAchievement(ComboHits50);
        if (creature && creature.IsWalking())
            ReportAchievement(WalkingHit);
        CountRun();
        CheckPattern();
    }

    void CountRun()
    {
        hitRun++;
        if (hitRun == 3 && AwardOnce(Run3Key))
            ReportAchievement(Run3);
        if (hitRun == 5 && AwardOnce(Run5Key))
            ReportAchievement(Run5);
        if (hitRun == 10 && AwardOnce(Run10Key))
        {
            ReportAchievement(Run10);
            hitRun = 0;
        }
    }

    void CheckPattern()
    {
        bool pattern = hitRecord[0] && !hitRecord[1] && hitRecord[2] && !hitRecord[3] && hitRecord[4];
        if (pattern && AwardOnce(PatternKey))
            ReportAchievement(Pattern);
    }

    public void RecordMiss()
    {
        hitRun = 0;
        gameMisses++;
        if (gameMisses == 5 && AwardOnce(MissesKey))
        {
            ReportAchievement(Misses5);
            gameMisses = 0;
        }
        hitRecord[throwSlot] = false;
        throwSlot++;
    }

    public void RecordFinalFlickHit()
    {
        int hits = Increment(FinalHitsKey);
        if (hits == 5)
            ReportAchievement(FinalHits5);
        else if (hits == 30)
            ReportAchievement(FinalHits30);
        else if (hits == 90)
            ReportAchievement(FinalHits90);
    }

    public void AddGamePoints(int value)
    {
        gamePoints += value;
        foreach (int threshold in PointThresholds)
            if (gamePoints >= threshold && AwardOnce(PointsKeyPrefix + threshold))
                ReportAchievement(PointsPrefix + threshold);
    }

    public void CountThrow()
    {
        int throws = Increment(ThrowsKey);
        if (throws == 100)
            ReportAchievement(Throws100);
        else if (throws == 500)
            ReportAchievement(Throws500);
        else if (throws == 1000)
            ReportAchievement(Throws1000);
    }

    public void ReportAchievement(string id)
    {
        if (progressReported == null)
            progressReported = delegate(bool done) {};
        Debug.WriteMessage("Reporting achievement " + id);
        SocialFacade.ReportProgress(id, 100.0, progressReported);
    }

    public void ReportBestScore(int score)
    {
        if (scoreReported == null)
            scoreReported = delegate(bool done) { Debug.WriteMessage("Best score reported: " + done); };
        SocialFacade.ReportScore((long)score, LeaderboardID, scoreReported);
    }
}
