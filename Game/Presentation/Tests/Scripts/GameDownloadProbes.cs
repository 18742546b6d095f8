using System.Runtime.InteropServices;
using RarodEngine;

// The page changes, the marker display and the get-the-marker pages on the
// game's data in the player. The probes act at fixed display-link ticks (the
// pinned clock gives every tick 1/60 s), so the input scripts' taps meet
// the pages they mean; every line carries the tick it was seen in.
public abstract class DownloadProbe : PageProbe
{
    // The platform's idle-timer switch that the native lock-screen bridges
    // set (the player exports its symbols to the managed layer).
    [DllImport("__Internal", EntryPoint = "_Z18IsIdleTimerEnabledv")]
    [return: MarshalAs(UnmanagedType.U1)]
    static extern bool IsIdleTimerEnabled();
    [DllImport("__Internal", EntryPoint = "_Z19SetIdleTimerEnabledb")]
    static extern void SetIdleTimerEnabled([MarshalAs(UnmanagedType.U1)] bool enabled);

    protected MessageBroadcaster bus;

    public static int Tick()
    {
        return (int)System.Math.Round(Time.time * 60f);
    }

    protected static bool IdleTimer()
    {
        return IsIdleTimerEnabled();
    }

    protected static void SetIdleTimer(bool enabled)
    {
        SetIdleTimerEnabled(enabled);
    }

    protected void At(string text)
    {
        Log(text + " at tick " + Tick());
    }

    // The scene's change driver when it has one, else a new one.
    protected static DownloadFlowController Flow()
    {
        DownloadFlowController flow =
            (DownloadFlowController)Object.FindFirstObjectOfType(typeof(DownloadFlowController));
        if (flow)
            return flow;
        return (DownloadFlowController)new GameObject("Flow").AddComponentOfType(typeof(DownloadFlowController));
    }

    // A bus of the probe's own, so the play message reaches the probe only.
    // The fade's cover lifts by the 20th frame.
    protected void MakeBus()
    {
        ScreenFadeService.StartFade();
        GameObject o = new GameObject("ProbeBus");
        bus = (MessageBroadcaster)o.AddComponentOfType(typeof(MessageBroadcaster));
        bus.listeners = new GameObject[] { GetGameObject() };
    }

    void OnPlayPressed()
    {
        At("play message");
    }

    // The info popup, closed as a player's press would once it is seen.
    protected void ClosePopup()
    {
        InfoPopup popup = (InfoPopup)Object.FindFirstObjectOfType(typeof(InfoPopup));
        if (popup && InfoPopup.visible)
        {
            At("popup " + InfoPopup.message);
            popup.Hide();
        }
    }
}

// On a page object: logs its activation and, where it has the receiver,
// the leave message, after which it switches its object off as pages do.
public class PageActivationLog : MonoBehaviour
{
    void OnEnable()
    {
        Debug.WriteMessage("DownloadFlowProbe: " + GetGameObject().name + " on at tick " + DownloadProbe.Tick());
    }
}

public class PageLeaveLog : MonoBehaviour
{
    void OnPageLeave()
    {
        Debug.WriteMessage("DownloadFlowProbe: " + GetGameObject().name + " leaves at tick " + DownloadProbe.Tick());
        GetGameObject().SetActive(false);
    }
}

// The page changes on plain objects, then the marker display on a 4-inch
// phone: A goes to B, B leaves, C (without a receiver) goes to D and at
// once to E; the marker display opens, is closed with two presses, and
// opens again without its close style; last a change from no page to D.
public class DownloadFlowProbe : DownloadProbe
{
    GameObject a, b, c, d, e;
    MarkerDisplayScreen marker;
    bool lastIdle = true, lastMarker;

    GameObject Page(string name, bool active, bool receiver)
    {
        GameObject o = new GameObject(name);
        o.active = false;
        o.AddComponentOfType(typeof(PageActivationLog));
        if (receiver)
            o.AddComponentOfType(typeof(PageLeaveLog));
        o.active = active;
        return o;
    }

    protected override void Build()
    {
        Prepare(2, 0, false);
        Flow();
        MakeBus();
        a = Page("A", true, true);
        b = Page("B", false, true);
        c = Page("C", true, false);
        d = Page("D", false, true);
        e = Page("E", false, true);
        GameObject o = Inactive("MarkerDisplay");
        marker = (MarkerDisplayScreen)o.AddComponentOfType(typeof(MarkerDisplayScreen));
        marker.broadcaster = bus;
        marker.sound = Sound();
        marker.language = Language();
        At("built, idle timer " + IdleTimer());
    }

    // After the frame's updates, so the driver counts from the next frame.
    void LateUpdate()
    {
        if (!ready)
            return;
        int tick = Tick();
        if (tick == 60)
        {
            At("go A to B");
            DownloadFlowController.GoToPage(a, b);
        }
        if (tick == 100)
        {
            At("leave B");
            DownloadFlowController.LeavePage(b);
        }
        if (tick == 140)
        {
            At("go C to D");
            DownloadFlowController.GoToPage(c, d);
        }
        if (tick == 145)
        {
            At("go C to E");
            DownloadFlowController.GoToPage(c, e);
        }
        if (tick == 175)
            Log("pages A " + a.activeSelf + " B " + b.activeSelf + " C " + c.activeSelf + " D " + d.activeSelf + " E " +
                e.activeSelf);
        // The AR camera keeps the screen awake while it runs; the timer is
        // switched on first, as without the camera.
        if (tick == 170)
        {
            SetIdleTimer(true);
            At("idle timer set on");
        }
        if (tick == 180)
            marker.GetGameObject().SetActive(true);
        if (tick == 240)
        {
            MarkerDisplayScreen.closeButtonStyle = null;
            marker.GetGameObject().SetActive(true);
        }
        // A change with no page to leave still switches the next one on.
        if (tick == 260)
        {
            At("go from nothing to D");
            DownloadFlowController.GoToPage(null, d);
        }
        LogState();
    }

    // After the frame's updates, where the changes happen.
    void LogState()
    {
        bool idle = IdleTimer();
        if (idle != lastIdle)
        {
            lastIdle = idle;
            At("idle timer " + idle);
        }
        bool shown = marker.GetGameObject().activeSelf;
        if (shown != lastMarker)
        {
            lastMarker = shown;
            At("marker display " + shown);
        }
        if (Tick() == 182)
            Log("marker " + R(marker.markerRect) + " label " + R(marker.labelRect) + " header " + R(marker.headerRect) +
                " close " + R(marker.closeButtonRect) + " label size " + MarkerDisplayScreen.labelStyle.fontSize +
                " pictures " + Name(marker.backgroundTexture) + " " + Name(marker.markerTexture) + " " +
                Name(marker.headerTexture));
    }

    static string Name(Texture t)
    {
        return t ? t.name : "none";
    }
}

// The five pages under their root on a 4-inch phone, opened six times: from
// the first play and closed on the choice page; from the menu and left by
// the already-got button; from the menu and closed while the get page
// changes; with no page shown; along the printer way (two saves, play); and
// along the device way (forward, play).
public class DownloadPagesProbe : DownloadProbe
{
    public static readonly int[] Opens = { 60, 130, 170, 230, 270, 430 };
    static readonly bool[] FromMenu = { false, true, true, false, false, false };

    DownloadPagesRoot root;
    GameObject menu;
    GameObject[] pages;
    string[] names = { "get", "choice", "forward", "play", "print", "root", "menu" };
    bool[] last = new bool[7];

    GameObject Child(string name, System.Type type, out MonoBehaviour page)
    {
        GameObject o = Inactive(name);
        o.transform.parent = root.GetGameObject().transform;
        page = (MonoBehaviour)o.AddComponentOfType(type);
        return o;
    }

    protected override void Build()
    {
        Prepare(2, 0, false);
        Flow();
        MakeBus();
        menu = Inactive("Menu");
        GameObject o = Inactive("DownloadPages");
        root = (DownloadPagesRoot)o.AddComponentOfType(typeof(DownloadPagesRoot));
        MonoBehaviour p;
        GameObject getPage = Child("GetPage", typeof(DownloadGetPage), out p);
        DownloadGetPage get = (DownloadGetPage)p;
        GameObject choicePage = Child("ChoicePage", typeof(DownloadChoicePage), out p);
        DownloadChoicePage choice = (DownloadChoicePage)p;
        GameObject forwardPage = Child("ForwardPage", typeof(DownloadForwardPage), out p);
        DownloadForwardPage forward = (DownloadForwardPage)p;
        GameObject playPage = Child("PlayPage", typeof(DownloadPlayPage), out p);
        DownloadPlayPage play = (DownloadPlayPage)p;
        GameObject printPage = Child("PrintPage", typeof(DownloadPrintPage), out p);
        DownloadPrintPage print = (DownloadPrintPage)p;
        pages = new GameObject[] { getPage, choicePage, forwardPage, playPage, printPage, o, menu };

        root.menuScreen = menu;
        root.broadcaster = bus;
        root.sound = Sound();
        root.page2 = choicePage;
        root.page3 = forwardPage;
        root.page5 = printPage;
        root.page4 = playPage;
        root.firstPage = getPage;
        get.language = Language();
        get.sound = Sound();
        get.root = root;
        get.nextPage = choicePage;
        choice.language = Language();
        choice.sound = Sound();
        choice.devicePage = forwardPage;
        choice.printerPage = printPage;
        forward.language = Language();
        forward.sound = Sound();
        forward.nextPage = playPage;
        play.language = Language();
        play.sound = Sound();
        play.root = root;
        print.language = Language();
        print.sound = Sound();
        print.root = root;
        At("built, pages seen " + PlayerPrefs.HasKey(DownloadPagesRoot.PagesSeenKey));
    }

    protected override void Step()
    {
        int tick = Tick();
        for (int i = 0; i < Opens.Length; ++i)
        {
            if (tick == Opens[i] - 1)
                Sound().StartMusic();
            if (tick != Opens[i])
                continue;
            // The menu's part: the game styles back after the menu's own.
            if (DownloadGetPage.pageTextStyle == null)
            {
                GuiStyleCatalog.ReleaseMenuStyles();
                GuiStyleCatalog.LoadScreenStyles();
            }
            menu.SetActive(false);
            DownloadPagesRoot.returnToMenu = FromMenu[i];
            root.GetGameObject().SetActive(true);
            At("open " + (i + 1) + " from the menu " + FromMenu[i] + ", music " + Sound().audio.isPlaying +
               ", font sizes " + DownloadGetPage.pageTextStyle.fontSize + " " + DownloadGetPage.smallTextStyle.fontSize);
        }
        // The fourth time no page shows.
        if (tick == Opens[3] + 2)
            pages[0].SetActive(false);
        ClosePopup();
    }

    // After the frame's updates, where the pages change.
    void LateUpdate()
    {
        if (!ready)
            return;
        for (int i = 0; i < pages.Length; ++i)
        {
            bool active = pages[i].activeSelf;
            if (active == last[i])
                continue;
            last[i] = active;
            string extra = "";
            if (i == 5 && !active)
                extra = ", music " + Sound().audio.isPlaying + ", return to menu " + DownloadPagesRoot.returnToMenu +
                        ", closed " + DownloadPagesRoot.IsClosed() + ", close requested " +
                        DownloadPagesRoot.IsCloseRequested() + ", page text size " +
                        (DownloadGetPage.pageTextStyle != null ? "" + DownloadGetPage.pageTextStyle.fontSize : "none");
            if (i == 6 && active)
                extra = ", menu styles " + (MainMenuScreen.playStyle != null) + ", game styles " +
                        (DownloadGetPage.pageTextStyle != null);
            At(names[i] + " " + active + extra);
        }
    }
}

// The pages' rectangles and pictures on a retina tablet of 1536 x 2048: the
// print page shown over the root's background; then every page laid out,
// and the choice and print pages again as 3.5-inch and 4-inch phones.
public class DownloadLayoutProbe : DownloadProbe
{
    DownloadPagesRoot root;
    MonoBehaviour[] pages;

    MonoBehaviour Page(System.Type type, bool active)
    {
        GameObject o = new GameObject(type.Name);
        o.active = false;
        MonoBehaviour page = (MonoBehaviour)o.AddComponentOfType(type);
        o.active = active;
        return page;
    }

    protected override void Build()
    {
        Prepare(4, 0, false);
        Flow();
        MakeBus();
        GameObject o = Inactive("DownloadPages");
        root = (DownloadPagesRoot)o.AddComponentOfType(typeof(DownloadPagesRoot));
        DownloadPrintPage print = (DownloadPrintPage)Page(typeof(DownloadPrintPage), false);
        print.sound = Sound();
        print.language = Language();
        print.root = root;
        root.firstPage = print.GetGameObject();
        root.page5 = print.GetGameObject();
        root.sound = Sound();
        root.broadcaster = bus;
        pages = new MonoBehaviour[] { Page(typeof(DownloadGetPage), false), Page(typeof(DownloadChoicePage), false),
                                      Page(typeof(DownloadForwardPage), false), Page(typeof(DownloadPlayPage), false),
                                      print };
        DownloadPagesRoot.returnToMenu = false;
        o.SetActive(true);
    }

    protected override void Step()
    {
        if (frame == 2)
            Log("retina tablet close " + R(root.closeButtonRect) + " print play " +
                R(((DownloadPrintPage)pages[4]).playButtonRect) + " save " + R(((DownloadPrintPage)pages[4]).saveButtonRect) +
                " picture a " + R(((DownloadPrintPage)pages[4]).pictureARect) + " " +
                ((DownloadPrintPage)pages[4]).pictureATexture.name + " background " + root.backgroundTexture.name);
        // After the frames the test reads: the other pages.
        if (frame == 40)
            for (int i = 0; i < 4; ++i)
                pages[i].GetGameObject().SetActive(true);
        if (frame == 42)
        {
            DownloadPlayPage play = (DownloadPlayPage)pages[3];
            DownloadGetPage get = (DownloadGetPage)pages[0];
            DownloadChoicePage choice = (DownloadChoicePage)pages[1];
            DownloadForwardPage forward = (DownloadForwardPage)pages[2];
            Log("retina tablet play " + R(play.playButtonRect) + " picture b " + R(play.pictureBRect) +
                " get already got " + R(get.alreadyGotButtonRect) + " choice printer " + R(choice.printerButtonRect) +
                " badge " + R(choice.badgeRect) + " forward " + R(forward.forwardButtonRect) + " picture " +
                R(forward.pictureRect) + " " + get.pictureTexture.name);
            for (int deviceClass = 0; deviceClass < 3; ++deviceClass)
            {
                SetClass(deviceClass);
                choice.GetGameObject().SendMessageNoValue("Start");
                pages[4].GetGameObject().SendMessageNoValue("Start");
                forward.GetGameObject().SendMessageNoValue("Start");
                DownloadPrintPage p = (DownloadPrintPage)pages[4];
                Log("class " + deviceClass + " choice divider " + R(choice.dividerRect) + " print divider " +
                    R(p.dividerRect) + " forward " + R(forward.forwardButtonRect) + " picture " + R(forward.pictureRect));
            }
        }
    }
}
