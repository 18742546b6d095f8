using RarodEngine;

// Plays a particle effect at one of five places laid out for the device
// class, in the effect's parent space.
public class ParticleShapePresets : MonoBehaviour
{
    public const int PlaceCount = 5;
    public const float Depth = 100f;
    public const float PlaybackSpeed = 5f;

    // The rows the scaled rules start from.
    static readonly float[] TabletX = { -22.5f, -11.5f, -1f, 10f, 20.5f };
    static readonly float[] TabletY = { 29f, 32f, 33f, 32f, 29f };
    static readonly float[] RetinaPhoneX = { -25.5f, -13f, -1f, 11.5f, 24f };
    static readonly float[] RetinaPhoneY = { 37f, 42f, 43f, 42f, 37f };
    static readonly float[] TallPhoneX = { -20f, -10f, -0.5f, 8.5f, 18.5f };
    static readonly float[] TallPhoneY = { 36.5f, 39f, 40f, 39f, 36.5f };

    // The places the game's moments play at, left to right as a game goes.
    public const int NextStagePlace = 1;
    public const int FinalFlickPlace = 3;
    public const int ComboPlace = 4;

    public GameObject effect;
    public Vector3[] positions;
    // The stage last announced: every game starts with stage 1.
    int stageSeen = 1;

    void Start()
    {
        BuildPositions();
    }

    // Each rule that holds replaces the places, so the last one wins; with
    // none (the non-retina phone) they stay at zero.
    public void BuildPositions()
    {
        positions = new Vector3[PlaceCount];
        if (DeviceTable.tabletStandard && !DeviceTable.isIPadMini)
            Fill(TabletX, TabletY, 1f, 1f);
        if (DeviceTable.tabletRetina)
            Fill(TabletX, TabletY, 1.3f, 1f);
        if (DeviceTable.isIPad4)
            Fill(TabletX, TabletY, 1.3f, 0.9f);
        if (DeviceTable.isIPadMini)
            Fill(TabletX, TabletY, 1.15f, 1f);
        if (DeviceTable.phoneRetina35 && !DeviceTable.isIPod4)
            Fill(RetinaPhoneX, RetinaPhoneY, 1f, 1f);
        if (DeviceTable.isIPod4)
            Fill(RetinaPhoneX, RetinaPhoneY, 0.83f, 1f);
        if (DeviceTable.phone4Inch)
            Fill(TallPhoneX, TallPhoneY, 1f, 1f);
    }

    // Single-precision products, one factor after the other.
    void Fill(float[] xs, float[] ys, float scale, float second)
    {
        for (int i = 0; i < PlaceCount; i++)
        {
            float x = (float)((float)(xs[i] * scale) * second);
            float y = (float)((float)(ys[i] * scale) * second);
            positions[i] = new Vector3(x, y, Depth);
        }
    }

    // An index outside 0 to 4 is the caller's error: the index raises.
    public void PlayAt(int index)
    {
        effect.transform.SetLocalPosition(positions[index]);
        ParticleSystem system = effect.particleSystem;
        system.playbackSpeed = PlaybackSpeed;
        system.PlayWithChildren();
    }

    public void Clear()
    {
        effect.particleSystem.ClearWithChildren();
    }

    // The bus messages: stages 2 and 3 at places 1 and 2 when they begin
    // (the session repeats the current stage after every flick), the final
    // flick and a struck bonus target at their own places; a new game
    // clears what still plays.
    public void OnStage(ScoreRules rules)
    {
        int stage = rules.GetStage();
        if (stage > stageSeen)
            PlayAt(NextStagePlace + stage - 2);
        stageSeen = stage;
    }

    public void OnFinalFlick() { PlayAt(FinalFlickPlace); }
    public void OnComboHit(int kind) { PlayAt(ComboPlace); }
    public void OnStartGame() { Clear(); }
    public void OnRestartGame() { Clear(); }
}
