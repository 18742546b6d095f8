using System.Text;
using RarodEngine;

// The play scene's heads-up display and its score panel: shown by the
// session, pressed through its actions, read back field by field.
public static class HudProbe
{
    static GameObject helpTarget;
    static GameObject menuTarget;

    public static GameHud Hud() { return GameProbe.Session().hud; }
    static ScorePanel Panel() { return Hud().scorePanel; }

    // A game under way with the marker in view; the display shows at the
    // next frame. The leaves get a fade and two targets of their own.
    public static void Play()
    {
        GameObject fade = new GameObject("ProbeFade");
        ScreenFader fader = (ScreenFader)fade.AddComponentOfType(typeof(ScreenFader));
        ScreenFadeService service = (ScreenFadeService)fade.AddComponentOfType(typeof(ScreenFadeService));
        service.fader = fader;
        helpTarget = new GameObject("ProbeHelp");
        helpTarget.SetActive(false);
        menuTarget = new GameObject("ProbeMenu");
        menuTarget.SetActive(false);
        GameHud hud = Hud();
        hud.helpObject = helpTarget;
        hud.menuObject = menuTarget;
        GameProbe.Send("OnStartGame");
        GameProbe.Send(GameMessages.TargetFound);
        HudListener.Listen();
    }

    public static void Show() { Hud().GetGameObject().SetActive(true); }
    // The play scene as authored: no fade, help page or menu.
    public static void Unwire()
    {
        Object.DestroyNow(GameObject.Find("ProbeFade"));
        ScreenFadeService.instance = null;
        Hud().helpObject = null;
        Hud().menuObject = null;
    }

    public static bool Shown() { return Hud().GetGameObject().activeSelf; }

    public static string PanelState()
    {
        ScorePanel p = Panel();
        return "tex " + (p.plateTexture ? p.plateTexture.name : "none") + " dx " + (p.plateRect.x - p.plateHomeRect.x) +
               " flash " + (p.flashOn ? 1 : 0) + " " + p.flashAlpha.ToString("F3") + " miss " + (p.missShown ? 1 : 0) +
               " hold " + (p.holdValues ? 1 : 0) + " values " + p.throwsLeft + " " + p.plateValue + " " + p.scoreValue;
    }

    static string R(Rect r)
    {
        return r.x + "," + r.y + "," + r.width + "," + r.height;
    }

    // The panel's rectangles after its enable, on a device class.
    public static string PanelLayout(int deviceClass)
    {
        GameProbe.SetDevice(deviceClass);
        ScorePanel p = Panel();
        p.Init();
        return R(p.leftRect) + " " + R(p.plateHomeRect) + " " + R(p.scoreRect) + " " + R(p.flashRect) + " " + R(p.plateRect);
    }

    // The corner buttons on a device class: restart, pause, help, sound,
    // home, photo.
    public static string HudLayout(int deviceClass)
    {
        GameProbe.SetDevice(deviceClass);
        GameHud hud = Hud();
        hud.ComputeLayout();
        return R(hud.restartRect) + " " + R(hud.pauseRect) + " " + R(hud.helpRect) + " " + R(hud.muteRect) + " " +
               R(hud.homeRect) + " " + R(hud.PhotoRect());
    }

    public static void PanelFrame() { Panel().UpdateFrame(); }
    public static void Combo() { GameProbe.Bus().Broadcast(GameMessages.ComboHit, 0); }

    public static void PressPause() { Hud().OnPausePressed(); }
    public static void PressRestart() { Hud().OnRestartPressed(); }
    public static void PressPhoto() { Hud().OnPhotoPressed(); }

    // A press in a GUI pass: the action, then that pass's leave step.
    public static void PressHelp() { Hud().OnHelpPressed(); Hud().TickClose(); }
    public static void PressHome() { Hud().OnHomePressed(); Hud().TickClose(); }
    public static void Pass() { Hud().TickClose(); }

    public static string Leave()
    {
        return "hud " + (Shown() ? 1 : 0) + " help " + (helpTarget.activeSelf ? 1 : 0) + " menu " +
               (menuTarget.activeSelf ? 1 : 0) + " paused " + (GameHud.paused ? 1 : 0) + " count " + Hud().closeCount;
    }

    public static string Photo()
    {
        GameHud hud = Hud();
        return "taking " + (hud.takingPhoto ? 1 : 0) + " flash " + (hud.flashObject.activeSelf ? 1 : 0) + " busy " +
               (PhotoCapture.IsBusy() ? 1 : 0);
    }

    public static bool RestartPlaying() { return Hud().restartAnimated.animation.isPlaying; }
    public static string Heard() { return HudListener.Take(); }
}

// Put on the bus after its own listeners: records the display's messages.
public class HudListener : MonoBehaviour
{
    static StringBuilder log = new StringBuilder();

    public static void Listen()
    {
        MessageBroadcaster bus = GameProbe.Bus();
        GameObject[] listeners = new GameObject[bus.listeners.Length + 1];
        bus.listeners.CopyTo(listeners, 0);
        GameObject go = new GameObject("HudListener");
        go.AddComponentOfType(typeof(HudListener));
        listeners[listeners.Length - 1] = go;
        bus.listeners = listeners;
        Take();
    }

    public static string Take()
    {
        string text = log.ToString();
        log.Length = 0;
        return text;
    }

    public void OnPause() { log.Append("pause "); }
    public void OnResume() { log.Append("resume "); }
    public void OnRestartGame() { log.Append("restart "); }
    public void OnBreakStreak() { log.Append("newgame "); }
    public void OnOverlayShown() { log.Append("overlay "); }
}
