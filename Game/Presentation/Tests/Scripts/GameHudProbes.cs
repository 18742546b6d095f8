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
