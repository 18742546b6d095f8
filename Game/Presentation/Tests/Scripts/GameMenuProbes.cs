using RarodEngine;

// The main menu on the device class of the player's device model, built
// with the real script once the play level is in: the three artwork groups
// (a full-screen background and a foreground band with a looping clip),
// inactive stand-ins for the settings screen and the download pages, a bus
// that reaches this probe and a fade over a red picture; the scene's own
// menu and fade are retired, its GUI layer and AR session switch serve. The input script presses the buttons; whenever a target
// has opened and the fade is over, the probe brings the menu back as that
// target would. Once the menu has left for the game, it lays the menu out
// and picks its artwork for every device class.
public class MenuProbe : PageProbe
{
    MainMenuScreen menu;
    GameObject settings, download;
    ScreenFader fader;
    TrakSessionBehaviour arSession;
    GameObject[] groups;
    bool wasLeaving, wasActive = true, classesDone;
    int visits, shownAt;
    GUIStyle heldDownloadStyle;

    static GameObject ArtworkGroup(string name)
    {
        GameObject group = Inactive(name);
        GameObject back = Inactive(name + " back");
        back.transform.parent = group.transform;
        back.transform.SetLocalPosition(new Vector3(0.5f, 0.5f, 0f));
        back.AddComponentOfType(typeof(GUITexture));
        GameObject front = Inactive(name + " front");
        front.transform.parent = group.transform;
        // The top fifth of the screen, over the background.
        front.transform.SetLocalPosition(new Vector3(0.5f, 0.9f, 1f));
        front.transform.SetLocalScale(new Vector3(1f, 0.2f, 1f));
        front.AddComponentOfType(typeof(GUITexture));
        Animation clips = (Animation)front.AddComponentOfType(typeof(Animation));
        // The clip holds the band where it is.
        AnimationClip sway = new AnimationClip();
        sway.SetCurve("", typeof(Transform), "m_LocalPosition.x", AnimationCurve.MakeLinear(0f, 0.5f, 1f, 0.5f));
        sway.SetCurve("", typeof(Transform), "m_LocalPosition.y", AnimationCurve.MakeLinear(0f, 0.9f, 1f, 0.9f));
        sway.SetCurve("", typeof(Transform), "m_LocalPosition.z", AnimationCurve.MakeLinear(0f, 1f, 1f, 1f));
        sway.wrapMode = WrapMode.Loop;
        // Under its own name the clip is added as it is, not as a copy.
        clips.AddClipNamed(sway, sway.name);
        clips.clip = sway;
        return group;
    }

    protected override void Build()
    {
        Language().SetLanguage(0);
        arSession = (TrakSessionBehaviour)Object.FindFirstObjectOfType(typeof(TrakSessionBehaviour));
        arSession.OpenUpdateGate();
        fader = MakeFader(Solid(1f, 0f, 0f));
        MenuPassClock.Make(this);
        settings = Inactive("Settings");
        settings.AddComponentOfType(typeof(MenuTargetLog));
        download = Inactive("Download");
        download.AddComponentOfType(typeof(MenuTargetLog));
        MessageBroadcaster broadcaster =
            (MessageBroadcaster)new GameObject("MenuBus").AddComponentOfType(typeof(MessageBroadcaster));
        broadcaster.listeners = new GameObject[] { GetGameObject() };
        groups = new GameObject[] { ArtworkGroup("Tablet"), ArtworkGroup("Phone"), ArtworkGroup("Tall") };
        GameObject o = Inactive("Menu");
        menu = (MainMenuScreen)o.AddComponentOfType(typeof(MainMenuScreen));
        menu.fader = (ScreenFadeService)fader.GetGameObject().GetComponent(typeof(ScreenFadeService));
        menu.downloadObject = download;
        menu.settingsObject = settings;
        menu.artTablet = groups[0];
        menu.artPhone = groups[1];
        menu.artTall = groups[2];
        menu.broadcaster = broadcaster;
        menu.sound = Sound();
        // Music off in the preferences while the switch itself stays on, so
        // only the first run starts it.
        PlayerPrefs.SetInt(SoundManager.MusicKey, 0);
        Log("first run " + MainMenuScreen.IsFirstRun() + " key " + DownloadPagesRoot.PagesSeenKey);
        Show();
    }

    static string Picture(GameObject art)
    {
        Texture t = ((GUITexture)art.GetComponent(typeof(GUITexture))).texture;
        return t ? t.name : "none";
    }

    static string Active(GameObject o)
    {
        return o.activeSelf ? "on" : "off";
    }

    string Artwork()
    {
        string text = "";
        foreach (GameObject group in groups)
        {
            GameObject back = group.transform.GetChild(0).GetGameObject();
            GameObject front = group.transform.GetChild(1).GetGameObject();
            text += (text.Length > 0 ? ", " : "") + group.name + " " + Active(group) + " " + Active(back) + " " +
                    Picture(back) + " " + Active(front) + " " + Picture(front);
        }
        return text;
    }

    bool MusicPlaying()
    {
        return Sound().GetGameObject().audio.isPlaying;
    }

    static string Styles()
    {
        return "menu styles " + (MainMenuScreen.playStyle != null ? "yes" : "no") + " game styles " +
               (GameHud.homeStyle != null ? "yes" : "no");
    }

    void Show()
    {
        visits += 1;
        shownAt = frame;
        menu.GetGameObject().active = true;
        wasActive = true;
        Log("shown " + visits + " at frame " + frame + " music " + MusicPlaying() + " clip " + menu.artFront.animation.isPlaying +
            " artwork " + Artwork());
    }

    protected override void Step()
    {
        if (visits == 2 && frame == shownAt + 15)
        {
            // Share has no button: pressed as an operation.
            menu.OnSharePressed();
            Log("share pressed");
        }
        if (visits == 2 && frame == shownAt + 20)
        {
            heldDownloadStyle = MainMenuScreen.downloadStyle;
            MainMenuScreen.downloadStyle = null;
            Log("download style dropped");
        }
        if (visits == 2 && frame == shownAt + 25)
        {
            MainMenuScreen.downloadStyle = heldDownloadStyle;
            Log("download style back");
        }
        if (fader.fading || menu.GetGameObject().activeSelf)
            return;
        // The target is up and the fade is over: back to the menu.
        if (download.activeSelf)
        {
            download.active = false;
            GuiStyleCatalog.ReleaseScreenStyles();
            GuiStyleCatalog.LoadMenuStyles();
            Show();
        }
        else if (settings.activeSelf)
        {
            settings.active = false;
            PlayerPrefs.SetInt(SoundManager.MusicKey, 1);
            Show();
        }
        else if (!classesDone)
        {
            classesDone = true;
            LayOutEveryClass();
        }
    }

    // -1 is a device of no class. The layout first: picking the artwork
    // detects the model's class on top of the one set here.
    void LayOutEveryClass()
    {
        for (int k = -1; k < 5; ++k)
        {
            SetClass(k);
            menu.Start();
            Log("class " + k + " play " + R(menu.playRect) + " settings " + R(menu.settingsRect) + " download " +
                R(menu.downloadRect));
        }
        for (int k = -1; k < 5; ++k)
        {
            SetClass(k);
            menu.PickArtwork();
            menu.LoadArtwork();
            Log("class " + k + " group " + menu.artBack.transform.parent.GetGameObject().name + " back " +
                Picture(menu.artBack) + " front " + Picture(menu.artFront));
            menu.UnloadArtwork();
        }
    }

    void OnPlayPressed()
    {
        Log("play message at pass " + MenuPassClock.passes);
    }

    // Called before each of the menu's passes: a press it sees was made in
    // the pass before.
    public void BeforeMenuPass()
    {
        if (menu == null)
            return;
        if (menu.leaving && !wasLeaving)
        {
            Log("press at pass " + (MenuPassClock.passes - 1) + " music " + MusicPlaying() + " fading " + fader.fading +
                " rising " + fader.rising + " ar " + arSession.IsUpdateGateOpen());
            if (visits == 2)
            {
                // While leaving it does nothing.
                menu.OnSharePressed();
                Log("share pressed while leaving");
            }
        }
        wasLeaving = menu.leaving;
    }

    protected override void Pass()
    {
        bool active = menu.GetGameObject().activeSelf;
        if (active != wasActive)
        {
            wasActive = active;
            Log("menu " + (active ? "on" : "off") + " at pass " + MenuPassClock.passes + " settings " + Active(settings) +
                " download " + Active(download) + " return " + DownloadPagesRoot.returnToMenu + " first run " +
                MainMenuScreen.IsFirstRun() + " " + Styles() + " artwork " + Artwork());
        }
    }
}

// Counts the GUI passes, each before the menu's own: layout passes go in
// the order the behaviours came, event passes from the lowest depth up and
// repaints from the highest depth down. One clock, made before the menu and
// at depth 0 (no higher than the menu's), counts the layout and event
// passes; one at depth 2 (above the menu's) counts the repaints.
public class MenuPassClock : MonoBehaviour
{
    public static int passes;
    static MenuProbe probe;
    bool repaints;

    // Made before the menu's object is first enabled.
    public static void Make(MenuProbe owner)
    {
        probe = owner;
        GameObject o = new GameObject("MenuPassClock");
        ((MenuPassClock)o.AddComponentOfType(typeof(MenuPassClock))).repaints = false;
        ((MenuPassClock)o.AddComponentOfType(typeof(MenuPassClock))).repaints = true;
    }

    void OnGUI()
    {
        GUI.depth = repaints ? 2 : 0;
        if ((Event.GetCurrent().rawType == EventType.RepaintPass) != repaints)
            return;
        passes += 1;
        probe.BeforeMenuPass();
    }
}

// On a stand-in for a menu target: the pass in which the menu opened it.
public class MenuTargetLog : MonoBehaviour
{
    void OnEnable()
    {
        Debug.WriteMessage("MenuProbe: " + GetGameObject().name + " opened at pass " + MenuPassClock.passes);
    }
}
