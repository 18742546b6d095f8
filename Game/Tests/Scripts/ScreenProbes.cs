using System.Text;
using RarodEngine;

// The play scene's scan display and game-over screen as the tests see them:
// sets the device and language, loads the game styles, gives the scene its
// fade and a listener on the bus, and reports the displays' state.
public static class ScreenProbe
{
    static T Find<T>() where T : Object
    {
        return (T)Object.FindFirstObjectOfType(typeof(T));
    }

    static GameSession Session() { return GameProbe.Session(); }
    public static ScanModeHud Scan() { return Session().scanHud; }
    public static GameOverScreen Over() { return Session().gameOverScreen; }

    // These tests run without a camera: the kit's init-error window would
    // cover the screens they read back and take their taps, so the AR
    // camera's error screen stops drawing.
    public static void WithoutInitErrorWindow()
    {
        Behaviour screen = (Behaviour)GameObject.Find("ARCamera").GetComponentNamed("InitErrorScreen");
        screen.enabled = false;
    }

    // The device class (-1: none), the language, the game styles, the
    // scene's fade and the bus listener; the targets the displays open.
    public static void Prepare(int deviceClass, int language)
    {
        GameProbe.SetDevice(deviceClass);
        DeviceTable.isTablet = deviceClass >= 3;
        DeviceTable.isPhone = deviceClass >= 0 && deviceClass < 3;
        Find<LanguageSelector>().SetLanguage(language);
        if (deviceClass >= 0)
            GuiStyleCatalog.LoadScreenStyles();
        GameObject fade = new GameObject("Fade");
        ScreenFader fader = (ScreenFader)fade.AddComponentOfType(typeof(ScreenFader));
        // A clear picture: the fade's cover and steps draw nothing here.
        Texture2D clear = new Texture2D(2, 2);
        clear.SetPixels(new Color[] { Color.Transparent, Color.Transparent, Color.Transparent, Color.Transparent });
        clear.Apply();
        fader.fadeTexture = clear;
        ScreenFadeService service = (ScreenFadeService)fade.AddComponentOfType(typeof(ScreenFadeService));
        service.fader = fader;
        BusRecorder.Listen(GameProbe.Bus());
        Scan().getImageObject = Target("GetImage");
        Scan().helpObject = Target("Help");
        Scan().menuObject = Target("Menu");
        Over().homeObject = Target("Home");
    }

    static GameObject Target(string name)
    {
        GameObject target = new GameObject(name);
        target.active = false;
        return target;
    }

    public static string Heard() { return BusRecorder.Take(); }

    // The scan display shown without a game behind it, and its hide message.
    public static void ShowScan() { Scan().GetGameObject().SetActive(true); }
    public static void HideScan() { Scan().GetGameObject().SendMessageNoValue(GameMessages.Hide); }

    static string R(Rect r)
    {
        return r.x + " " + r.y + " " + r.width + " " + r.height;
    }

    static int B(bool b) { return b ? 1 : 0; }

    // The scan display's layout at the screen's current size.
    public static string ScanLayout()
    {
        ScanModeHud hud = Scan();
        hud.ComputeLayout();
        return "hint " + R(hud.hintRect) + " image " + R(hud.getImageRect) + " caption " + R(hud.CaptionRect()) +
               " pause " + R(hud.pauseRect) + " help " + R(hud.helpRect) + " mute " + R(hud.muteRect) + " home " +
               R(hud.homeRect);
    }

    public static string ScanState()
    {
        ScanModeHud hud = Scan();
        GameObject hint = hud.hintB;
        return "active " + B(hud.GetGameObject().activeSelf) + " open " + B(ScanModeHud.IsOpen()) + " paused " +
               B(ScanModeHud.IsPaused()) + " visible " + B(hud.visible) + " closing " + B(hud.closing) + " fade " +
               hud.fadeByte + " session " + B(hud.pausedBehaviour.enabled) + " hints " +
               (hint ? hint.transform.parent.GetGameObject().name : "none") + " targets " +
               B(hud.getImageObject.activeSelf) + B(hud.helpObject.activeSelf) + B(hud.menuObject.activeSelf);
    }

    // Whether the hint plays the named clip now.
    public static bool HintPlaying(bool first, string clip)
    {
        GameObject hint = first ? Scan().hintA : Scan().hintB;
        return hint && hint.animation.IsPlaying(clip);
    }

    public static string Displays()
    {
        return GameProbe.Displays() + " sessionPaused " + B(Session().paused);
    }

    // A finished game as the session leaves it, with the results of the
    // ten throws, then the game-over screen shown.
    public static void ShowResults(string points, string combos, int best, int streak, int carried)
    {
        GameSession s = Session();
        s.flickPoints = Parse(points);
        s.flickCombos = Parse(combos);
        s.pointsTotal = 0;
        s.comboTotal = 0;
        s.comboSum = 0;
        for (int i = 0; i < 10; i++)
        {
            s.pointsTotal += s.flickPoints[i];
            s.comboTotal += s.flickCombos[i];
        }
        s.comboSum = s.comboTotal;
        s.finalScore = s.pointsTotal + s.comboTotal;
        s.bestScore = best;
        s.streakBonus = streak;
        s.carriedBonus = carried;
        s.flickIndex = -1;
        s.gameOver = true;
        s.gameOverShown = true;
        s.flickResolved = true;
        s.ShowGameOver();
    }

    static int[] Parse(string csv)
    {
        string[] parts = csv.Split(',');
        int[] values = new int[parts.Length];
        for (int i = 0; i < parts.Length; i++)
            values[i] = int.Parse(parts[i]);
        return values;
    }

    public static string CardSlots()
    {
        ResultsCard card = Over().resultsCard;
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < ResultsCard.SlotCount; i++)
            text.Append(i == 0 ? "" : ";").Append(card.slotRects[i].GetCenter().x).Append(',')
                .Append(card.slotRects[i].GetCenter().y).Append(',').Append(card.slotRects[i].width);
        return text.ToString();
    }

    // The card's layout for the device at the current screen size.
    public static string CardLayout()
    {
        ResultsCard card = Over().resultsCard;
        card.Init();
        return CardSlots() + " score " + R(card.scoreLineRect) + " second " + R(card.secondLineRect) + " plate " +
               R(card.scorePlateRect);
    }

    public static string CardState()
    {
        ResultsCard card = Over().resultsCard;
        string pictures = "";
        if (card.slotTextures != null)
            foreach (Texture picture in card.slotTextures)
                pictures += (pictures.Length > 0 ? "," : "") + (picture ? picture.name : "none");
        return "init " + B(card.initialised) + " blink " + B(card.blinkPhase) + " totals " +
               GameProbe.Join(card.slotTotals) + " pictures " + pictures;
    }

    public static string OverState()
    {
        GameOverScreen o = Over();
        return "active " + B(o.GetGameObject().activeSelf) + " shown " + B(o.shown) + " closing " + B(o.closing) +
               " interstitial " + B(o.interstitialShown) + " scale " + o.interstitialScale.ToString("F3") + " banner " +
               (o.bannerTexture ? o.bannerTexture.name : "none") + " fallback " + B(o.fallbackBanner) + " prev " +
               B(o.canShowPrev) + " next " + B(o.canShowNext) + " home " + B(o.homeObject.activeSelf);
    }

    public static string PanelNames()
    {
        GameOverScreen o = Over();
        return (o.panelBackTexture ? o.panelBackTexture.name : "none") + " " +
               (o.panelFrontTexture ? o.panelFrontTexture.name : "none");
    }

    public static string OverLayout()
    {
        GameOverScreen o = Over();
        o.ComputeLayout();
        return "panel " + R(o.panelRect) + " refresh " + R(o.refreshRect) + " row " + R(o.buttonRowRect) + " banner " +
               R(o.bannerRect) + " prev " + R(o.prevRect) + " next " + R(o.nextRect) + " touch " + R(o.bannerTouchRect) +
               " inter " + R(o.interstitialRect) + " close " + R(o.interstitialCloseRect) + " action " +
               R(o.interstitialActionRect) + " itouch " + R(o.interstitialTouchRect);
    }

    // The instance of the banner or interstitial picture; 0 without one.
    public static int Picture(bool interstitial)
    {
        GameOverScreen o = Over();
        Texture t = interstitial ? o.interstitialTexture : o.bannerTexture;
        return t ? t.GetInstanceID() : 0;
    }

    public static int TimesPlayed()
    {
        return PlayerPrefs.GetIntOrZero(GameOverScreen.TimesPlayedKey());
    }

    public static string TimesPlayedKey() { return GameOverScreen.TimesPlayedKey(); }

    public static void InitBanners() { BannerSystemManager.CallBannerSystemInitialize(); }
    public static int CurrentBannerId() { return BannerSystemManager.CallBannerSystemGetCurrentBannerId(); }
    public static string CurrentBannerPath() { return BannerSystemManager.CallBannerSystemGetCurrentImagePath(); }
    // The screen closed and the session back before its game's end.
    public static void HideOver()
    {
        Session().gameOver = false;
        Over().GetGameObject().SetActive(false);
    }
    public static string ClipNames() { return Over().perfectClip.name + " " + Over().gameOverClip.name; }
    public static void ClosePopup() { InfoPopup.visible = false; }
    public static string Popup() { return (InfoPopup.visible ? "shown " : "hidden ") + InfoPopup.message; }
    public static string Text(string key) { return LanguageSelector.GetText(key); }

    // A picture file decoded as the screen decodes banners; 0 for none.
    public static int LoadPicture(string path, float width, float height)
    {
        Texture2D t = Over().LoadBannerTexture(path, new Rect(0f, 0f, width, height));
        return t ? t.GetInstanceID() : 0;
    }
}

// Hears the bus's screen messages, in order.
public class BusRecorder : MonoBehaviour
{
    static StringBuilder log = new StringBuilder();

    public static void Listen(MessageBroadcaster bus)
    {
        log = new StringBuilder();
        GameObject ear = new GameObject("BusRecorder");
        ear.AddComponentOfType(typeof(BusRecorder));
        GameObject[] listeners = new GameObject[bus.listeners.Length + 1];
        for (int i = 0; i < bus.listeners.Length; i++)
            listeners[i] = bus.listeners[i];
        listeners[bus.listeners.Length] = ear;
        bus.listeners = listeners;
    }

    public static string Take()
    {
        string text = log.ToString();
        log = new StringBuilder();
        return text.Trim();
    }

    static void Heard(string name) { log.Append(name).Append(' '); }

    public void OnPause() { Heard("pause"); }
    public void OnResume() { Heard("resume"); }
    public void OnRestartGame() { Heard("restart"); }
    public void OnBreakStreak() { Heard("newgame"); }
    public void OnOverlayShown() { Heard("overlay"); }
}
