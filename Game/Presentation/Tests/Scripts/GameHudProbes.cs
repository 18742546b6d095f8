using RarodEngine;

// The play level's heads-up display as a player meets it on the device
// class of the device model: the game styles
// and the scene's fade are made once the level is up, a game starts with
// the marker in view StartFrame frames later, and the input script presses
// the buttons. Logs the display's messages as the bus delivers them and the
// moments the photo button may show again; closes the saved-photo message.
public class HudPlayProbe : PageProbe
{
    public const int StartFrame = 20;

    bool busy;
    bool forced;

    protected override void Build()
    {
        Language().SetLanguage(0);
        GuiStyleCatalog.LoadScreenStyles();
        MessageBroadcaster bus = (MessageBroadcaster)Object.FindFirstObjectOfType(typeof(MessageBroadcaster));
        GameObject[] listeners = new GameObject[bus.listeners.Length + 1];
        bus.listeners.CopyTo(listeners, 0);
        GameObject heard = new GameObject("HudHeard");
        heard.AddComponentOfType(typeof(HudMessageLog));
        listeners[listeners.Length - 1] = heard;
        bus.listeners = listeners;
    }

    protected override void Step()
    {
        if (frame == StartFrame)
        {
            MessageBroadcaster.BroadcastToAll("OnStartGame", null);
            MessageBroadcaster.BroadcastToAll(GameMessages.TargetFound, null);
            Log("game started");
        }
        // In the frame the photo is taken, the score flash at full strength
        // and the dimming just after a resume: the capture must show neither.
        GameHud hud = ((GameSession)Object.FindFirstObjectOfType(typeof(GameSession))).hud;
        if (hud.takingPhoto && !forced)
        {
            forced = true;
            hud.scorePanel.flashOn = true;
            hud.scorePanel.flashRising = false;
            hud.scorePanel.flashAlpha = 1f;
            hud.dimAlpha = 1f;
            Log("flash and dim up for the capture");
        }
        // The saved-photo message covers the screen and its button lies off
        // this small one: closed here, as a player's press would.
        InfoPopup popup = (InfoPopup)Object.FindFirstObjectOfType(typeof(InfoPopup));
        if (popup && InfoPopup.visible)
        {
            popup.Hide();
            Log("popup closed");
        }
        if (PhotoCapture.IsBusy() != busy)
        {
            busy = PhotoCapture.IsBusy();
            Log(busy ? "photo busy" : "photo done");
        }
    }
}

// On the bus: logs the display's messages.
public class HudMessageLog : MonoBehaviour
{
    static void Heard(string message)
    {
        Debug.WriteMessage("HudPlayProbe: heard " + message);
    }

    public void OnPause() { Heard("pause"); }
    public void OnResume() { Heard("resume"); }
    public void OnRestartGame() { Heard("restart"); }
    public void OnBreakStreak() { Heard("new game"); }
    public void OnOverlayShown() { Heard("overlay"); }
}

// Logs how many stroke effects stand in the scene each time the number
// changes.
public class StrokeEffectProbe : MonoBehaviour
{
    int shown = -1;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    void Update()
    {
        int count = 0;
        foreach (Object o in Object.FindObjectsOfType(typeof(Animation)))
            if (((Animation)o).GetGameObject().name.StartsWith("StrokeEffect"))
                ++count;
        if (count != shown)
        {
            shown = count;
            Debug.WriteMessage("StrokeEffectProbe: effects " + count);
        }
    }
}

// Three pictures of the play view with the bonus target standing and the
// creature at home between its wander steps: everything shown, the
// target's face hidden, and the face and the creature's body hidden; each
// part is hidden for a few frames around its picture. Logs when the
// launcher's hand shows and hides, with the game time.
public class PlayViewProbe : MonoBehaviour
{
    public const string AllShown = "playview-all.png";
    public const string FaceHidden = "playview-face-hidden.png";
    public const string BodyHidden = "playview-body-hidden.png";

    int standing;
    int step = -1;
    bool handShown;
    Renderer face;
    Renderer body;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    void Update()
    {
        LogHand();
        if (step < 0)
        {
            Wait();
            return;
        }
        ++step;
        if (step == 1)
            Application.CaptureScreenshotToFile(AllShown);
        else if (step == 6)
            Application.CaptureScreenshotToFile(FaceHidden);
        else if (step == 11)
            Application.CaptureScreenshotToFile(BodyHidden);
        else if (step == 14)
            Debug.WriteMessage("PlayViewProbe: pictures taken");
    }

    void LateUpdate()
    {
        if (step < 0 || face == null)
            return;
        face.enabled = step < 4 || step > 13;
        if (step >= 8 && step <= 13)
            body.enabled = false;
    }

    // The target has finished its entrance and the creature rests at home,
    // a second after its last wander step began.
    void Wait()
    {
        BonusTargetSpawner spawner = (BonusTargetSpawner)Object.FindFirstObjectOfType(typeof(BonusTargetSpawner));
        CreatureController creature = (CreatureController)Object.FindFirstObjectOfType(typeof(CreatureController));
        if (spawner == null || creature == null || spawner.current == null)
        {
            standing = 0;
            return;
        }
        ++standing;
        Vector3 at = creature.GetTransform().GetPosition();
        float sinceStep = Time.time - creature.lastWanderTime;
        if (standing < 60 || at.x * at.x + at.z * at.z > 1f || creature.glideProgress != 0f || sinceStep < 1f ||
            sinceStep > 1.5f)
            return;
        BurstEffect target = (BurstEffect)spawner.current.GetComponent(typeof(BurstEffect));
        RendererToggle toggle = (RendererToggle)Object.FindFirstObjectOfType(typeof(RendererToggle));
        face = target.spinTransform.GetGameObject().renderer;
        body = toggle.GetGameObject().renderer;
        step = 0;
    }

    void LogHand()
    {
        GameController launcher = (GameController)Object.FindFirstObjectOfType(typeof(GameController));
        if (launcher == null || launcher.handObject.activeSelf == handShown)
            return;
        handShown = launcher.handObject.activeSelf;
        Debug.WriteMessage("PlayViewProbe: hand " + (handShown ? "shown" : "hidden") + " at " + Time.time);
    }
}

// Pictures of the play view with the creature's body hidden, before, while
// and after a finger strokes it (by the probe's own frame count, the body
// hidden for the frames around each): what stands behind the creature.
public class StrokePicturesProbe : MonoBehaviour
{
    public static readonly int[] Frames = {380, 440, 580};

    int frame;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
        // The pictures go to the documents folder, which is made on first asking.
        Debug.WriteMessage("StrokePicturesProbe: pictures in " + Application.persistentDataPath);
    }

    void Update()
    {
        ++frame;
        foreach (int at in Frames)
            if (frame == at)
                Application.CaptureScreenshotToFile("stroke-" + at + ".png");
    }

    void LateUpdate()
    {
        RendererToggle toggle = (RendererToggle)Object.FindFirstObjectOfType(typeof(RendererToggle));
        if (toggle == null)
            return;
        bool hide = false;
        foreach (int at in Frames)
            hide = hide || (frame >= at - 3 && frame <= at + 3);
        if (hide)
            toggle.GetGameObject().renderer.enabled = false;
    }
}
