using RarodEngine;

// One game of ten flicks: starts and restarts it, scores each flick from the
// camera's distance to the creature at the throw, adds combos, announces the
// stages and the final flick, computes the final score with its streak bonus,
// keeps the best score per local player and feeds the displays.
public class GameSession : MonoBehaviour
{
    public MessageBroadcaster broadcaster;
    public GameCenterManager gameCenter;
    public Transform cameraTransform;
    public Texture tooFarTexture;
    int tooFarLanguage;
    public GameObject hudObject;
    public GameHud hud;
    public GameObject gameOverObject;
    public GameOverScreen gameOverScreen;
    public GameObject scanObject;
    public ScanModeHud scanHud;
    public GameObject creatureObject;
    public ScoreRules rules;
    public int[] flickPoints;
    public int[] flickCombos;
    public int carriedBonus;
    public int streakBonus;
    public bool streakBroken;
    public bool gameOverShown;
    public bool targetVisible;
    public int currentDistance;
    public int flickIndex;
    public int finalScore;
    public int bestScore;
    public int throwDistance;
    public bool finalFlick;
    public bool gameOver;
    public bool playing;
    public bool paused;
    public bool flickResolved;
    public bool shownReported;
    public int combo;
    public int comboSum;
    public int pointsTotal;
    public int comboTotal;

    public const int FlickCount = 10;
    public const int PerfectPoints = 550;
    public const int StreakStep = 20;
    public const int TooFarDistance = 1300;
    public const string TooFarTexturePath = "Textures/TooFar";
    public const string BestScoreKeySuffix = "_BestScore";

    const float kScoringRange = 805f;
    const float kNearDistance = 300f;
    const string kLogGameOver = "Game over: the tenth flick is scored";
    const string kLogFinish = "Game over: final score computed";

    static GameSession instance;

    void Awake()
    {
        instance = this;
        hud = (GameHud)hudObject.GetComponent(typeof(GameHud));
        gameOverScreen = (GameOverScreen)gameOverObject.GetComponent(typeof(GameOverScreen));
        scanHud = (ScanModeHud)scanObject.GetComponent(typeof(ScanModeHud));
        ResetGame();
    }

    void Update()
    {
        UpdateFrame();
    }

    // Class-wide queries of the screens.

    public static int[] GetFlickPoints() { return instance.flickPoints; }
    public static int[] GetFlickCombos() { return instance.flickCombos; }
    public static int GetFinalScore() { return instance.finalScore; }
    public static int GetBestScore() { return instance.bestScore; }
    public static int GetCurrentScore() { return instance.pointsTotal + instance.comboTotal; }
    public static int GetComboSum() { return instance.comboSum; }
    public static int GetCarriedBonus() { return instance.carriedBonus; }
    public static int GetStreakBonus() { return instance.streakBonus; }
    public static int GetFlickValue() { return instance.CurrentFlickValue(); }
    public static bool IsGameOver() { return instance.gameOver; }

    // After the tenth flick the index is -1: no flicks are left.
    public static int GetFlicksLeft()
    {
        return FlicksLeftAt(instance.flickIndex);
    }

    static int FlicksLeftAt(int index)
    {
        return index == -1 ? 0 : FlickCount - index;
    }

    // Messages.

    public void OnStartGame()
    {
        playing = true;
        ResetGame();
    }

    public void OnRestartGame()
    {
        gameOver = false;
        ResetGame();
    }

    public void OnBreakStreak()
    {
        streakBroken = true;
    }

    public void OnPause()
    {
        paused = true;
    }

    public void OnResume()
    {
        paused = false;
    }

    // Every page shown over play returns with the play message; until then
    // the session rests, so that no play display comes back over the page.
    public void OnOverlayShown()
    {
        paused = true;
    }

    public void OnPlayPressed()
    {
        if (playing)
            paused = false;
        else
            OnStartGame();
    }

    public void OnFlickLaunched(GameObject flickObject)
    {
        flickResolved = false;
        gameCenter.CountThrow();
        throwDistance = MeasureDistance();
    }

    public void OnFlickResolved()
    {
        flickResolved = true;
    }

    public void OnFlickHit()
    {
        gameCenter.RecordHit(combo > 0);
        if (finalFlick)
            gameCenter.RecordFinalFlickHit();
        int points = PointsForDistance(throwDistance);
        gameCenter.AddGamePoints(points + combo);
        RecordFlickResult(points);
        hud.ShowHit(points);
        AnalyticsManager.CallAnalyticsGameScreen_FlickDone(points);
    }

    public void OnFlickMissed()
    {
        gameCenter.RecordMiss();
        combo = 0;
        RecordFlickResult(0);
        hud.ShowMiss();
        AnalyticsManager.CallAnalyticsGameScreen_FlickDone(0);
    }

    public void OnComboHit(int unused)
    {
        rules.SetFinalFlick(flickIndex + 1 == FlickCount);
        combo = rules.BonusPoints();
        hud.ShowCombo();
    }

    public void OnTargetShown()
    {
        targetVisible = true;
    }

    public void OnTargetHidden()
    {
        targetVisible = false;
    }

    // The bus names of the marker messages.
    public void OnTargetFound()
    {
        OnTargetShown();
    }

    public void OnTargetLost()
    {
        OnTargetHidden();
    }

    // Scoring.

    public void ResetGame()
    {
        flickPoints = new int[FlickCount];
        flickCombos = new int[FlickCount];
        for (int i = 0; i < FlickCount; i++)
            flickPoints[i] = -1;
        pointsTotal = 0;
        comboTotal = 0;
        flickIndex = 0;
        combo = 0;
        comboSum = 0;
        streakBroken = false;
        finalFlick = false;
        gameOverShown = false;
        gameCenter.ResetGameCounters();
        AnnounceStage();
        // The hint's words are the player's language, which the settings
        // may have changed since the last game.
        if (tooFarTexture == null || tooFarLanguage != LanguageSelector.GetLanguage())
            LoadTooFarHint();
    }

    void LoadTooFarHint()
    {
        tooFarTexture = Resources.LoadByPath(LanguageSelector.LocalizedPath(TooFarTexturePath)) as Texture;
        tooFarLanguage = LanguageSelector.GetLanguage();
    }

    // Horizontal distance from the camera to the creature; the height never counts.
    public int MeasureDistance()
    {
        Vector3 creature = creatureObject.transform.GetPosition();
        Vector3 view = cameraTransform.GetPosition();
        float dx = Mathf.AbsFloat(creature.x - view.x);
        float dz = Mathf.AbsFloat(creature.z - view.z);
        return (int)Mathf.Sqrt(dx * dx + dz * dz);
    }

    public int PointsForDistance(int distance)
    {
        rules.SetFinalFlick(flickIndex + 1 == FlickCount);
        int max = rules.MaxPoints();
        int min = rules.MinPoints();
        float slope = (max - min) / kScoringRange;
        float t = distance - kNearDistance;
        if (t < 0f)
            t = 0f;
        float p = t * slope + min;
        if (p < min)
            p = min;
        if (p > max)
            p = max;
        return (int)p;
    }

    public int CurrentFlickValue()
    {
        return PointsForDistance(currentDistance) + combo;
    }

    public void RecordFlickResult(int points)
    {
        pointsTotal += points;
        comboTotal += combo;
        // A result that arrives after the tenth flick has no entry of its own.
        if (flickIndex != -1)
        {
            flickPoints[flickIndex] = points;
            flickCombos[flickIndex] = combo;
        }
        combo = 0;
        AdvanceFlick();
    }

    public void AdvanceFlick()
    {
        // A stray result after the tenth flick starts no new flick.
        if (flickIndex == -1)
            return;
        if (flickIndex == FlickCount - 1)
        {
            flickIndex = -1;
            EndGame();
            return;
        }
        flickIndex += 1;
        if (flickIndex == FlickCount - 1)
        {
            finalFlick = true;
            broadcaster.Broadcast(GameMessages.FinalFlick, null);
        }
        AnnounceStage();
    }

    public void EndGame()
    {
        Debug.WriteMessage(kLogGameOver);
        gameOver = true;
        broadcaster.Broadcast(GameMessages.GameOver, null);
    }

    public void AnnounceStage()
    {
        if (flickIndex == 0)
            rules = new ScoreRulesStage1();
        else if (flickIndex == 3)
            rules = new ScoreRulesStage2();
        else if (flickIndex == 6)
            rules = new ScoreRulesStage3();
        broadcaster.Broadcast(GameMessages.Stage, rules);
    }

    public int ComputeFinalScore()
    {
        int sum = 0;
        int combos = 0;
        for (int i = 0; i < FlickCount; i++)
        {
            sum += flickPoints[i];
            combos += flickCombos[i];
        }
        carriedBonus = streakBonus;
        if (sum == PerfectPoints)
        {
            if (streakBroken)
            {
                streakBroken = false;
                streakBonus = 0;
            }
            streakBonus += StreakStep;
        }
        else
        {
            streakBonus = 0;
        }
        comboSum = combos;
        return sum + combos;
    }

    public static string BestScoreKey()
    {
        return SocialFacade.GetLocalUser().id + BestScoreKeySuffix;
    }

    public void FinishGame()
    {
        Debug.WriteMessage(kLogFinish);
        finalScore = ComputeFinalScore();
        string key = BestScoreKey();
        int total = finalScore + carriedBonus;
        if (total > PlayerPrefs.GetInt(key, 0))
            PlayerPrefs.SetInt(key, total);
        bestScore = PlayerPrefs.GetInt(key, 0);
        gameCenter.ReportBestScore(total);
        gameOverShown = true;
    }

    // Frames and displays.

    public void UpdateFrame()
    {
        if (gameOver && flickResolved && !GameHud.IsPaused() && !paused)
        {
            if (!gameOverShown)
                FinishGame();
            ShowGameOver();
            shownReported = false;
        }
        else if (playing && !paused)
        {
            currentDistance = MeasureDistance();
            RefreshHud();
            if (!shownReported)
            {
                shownReported = true;
                AnalyticsManager.CallAnalyticsGameScreen_Shown();
            }
        }
    }

    public void RefreshHud()
    {
        // The marker found while the scan display is open: it plays its
        // hints out and closes; the game display follows once it has.
        if (targetVisible && ScanModeHud.IsOpen())
        {
            if (scanHud.visible)
                scanObject.SendMessageNoValue(GameMessages.Hide);
        }
        else if (targetVisible)
        {
            if (flickIndex != -1)
                flickPoints[flickIndex] = CurrentFlickValue();
            if (!hudObject.activeSelf)
                hudObject.SetActive(true);
            if (scanObject.activeSelf)
                scanObject.SendMessageNoValue(GameMessages.Hide);
            hud.SetPoints(flickPoints);
            hud.SetCombos(flickCombos);
            hud.SetFlickIndex(flickIndex);
            if (flickIndex != -1)
                hud.lastPoints = flickPoints[flickIndex];
            hud.throwsLeft = FlicksLeftAt(flickIndex);
            hud.pointsTotal = pointsTotal;
            hud.comboTotal = comboTotal;
        }
        else if (!GameHud.IsPaused())
        {
            if (hudObject.activeSelf)
                hudObject.SetActive(false);
            if (!scanObject.activeSelf)
                scanObject.SetActive(true);
        }
    }

    public void ShowGameOver()
    {
        if (hudObject.activeSelf)
            hudObject.SetActive(false);
        if (scanObject.activeSelf)
            scanObject.SendMessageNoValue(GameMessages.Hide);
        if (!gameOverObject.activeSelf)
            gameOverObject.SetActive(true);
        gameOverScreen.flickPoints = flickPoints;
        gameOverScreen.finalScore = finalScore;
        gameOverScreen.bestScore = bestScore;
        gameOverScreen.carriedBonus = carriedBonus;
        gameOverScreen.streakBonus = streakBonus;
        gameOverScreen.comboSum = comboSum;
    }

    // The too-far picture's size by device class.
    public static Rect TooFarRect(int screenWidth, int screenHeight)
    {
        float width = 172f;
        float height = 104f;
        if (DeviceTable.phoneStandard)
        {
        }
        else if (DeviceTable.phoneRetina35 || DeviceTable.phone4Inch || DeviceTable.tabletStandard)
        {
            width = 344f;
            height = 207f;
        }
        else if (DeviceTable.tabletRetina)
        {
            width = 688f;
            height = 414f;
        }
        return new Rect((screenWidth - width) / 2f, (screenHeight - height) / 2f, width, height);
    }

    public bool ShowsTooFarHint()
    {
        return targetVisible && !gameOver && !paused && playing && !GameHud.IsPaused() &&
               currentDistance >= TooFarDistance;
    }

    // The hint asks the player to come closer, centred at its device size.
    void OnGUI()
    {
        if (!ShowsTooFarHint())
            return;
        // A game's reset comes as the last game ends, before the settings
        // can change the language: the next game may show the hint in a new one.
        if (tooFarLanguage != LanguageSelector.GetLanguage())
            LoadTooFarHint();
        if (tooFarTexture == null)
            return;
        GUI.DrawTextureInRect(TooFarRect(Screen.width, Screen.height), tooFarTexture);
    }
}
