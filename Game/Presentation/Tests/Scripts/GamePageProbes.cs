using RarodEngine;

// The pages outside play, built on the game's data once its play level is
// in: each probe makes its page with the real scripts and the authored
// skins, and logs what the tests read ("<probe>: ..." lines). Every probe
// counts GUI passes in its own OnGUI.
public abstract class PageProbe : MonoBehaviour
{
    protected bool ready;
    protected int passes;
    protected int frame;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    // Frames count from the one that builds the page.
    void Update()
    {
        if (!ready)
        {
            if (Application.loadedLevel != 1 || !FontLoader.instance)
                return;
            ready = true;
            RetireSceneMenu();
            Build();
            return;
        }
        frame += 1;
        Step();
    }

    // The play level opens on its main menu (with its music) under the
    // scene's fade; the probes build what they test on its own, with a fade
    // of their own.
    public static void RetireSceneMenu()
    {
        MainMenuScreen menu = (MainMenuScreen)Object.FindFirstObjectOfType(typeof(MainMenuScreen));
        if (menu)
        {
            menu.HideMenu();
            menu.GetGameObject().active = false;
            menu.sound.StopMusic();
        }
        ScreenFader fade = (ScreenFader)Object.FindFirstObjectOfType(typeof(ScreenFader));
        if (fade)
            fade.GetGameObject().active = false;
    }

    void OnGUI()
    {
        if (ready)
        {
            passes += 1;
            Pass();
        }
    }

    protected abstract void Build();
    protected virtual void Step() {}
    protected virtual void Pass() {}

    protected void Log(string text)
    {
        Debug.WriteMessage(GetType().Name + ": " + text);
    }

    protected static Texture2D Solid(float r, float g, float b)
    {
        Texture2D picture = new Texture2D(4, 4);
        Color[] pixels = new Color[16];
        for (int i = 0; i < pixels.Length; ++i)
            pixels[i] = new Color(r, g, b, 1f);
        picture.SetPixels(pixels);
        picture.Apply();
        return picture;
    }

    // -1 is a device of no class.
    public static void SetClass(int index)
    {
        DeviceTable.isPhone = index >= 0 && index < 3;
        DeviceTable.isTablet = index >= 3;
        DeviceTable.phoneStandard = index == 0;
        DeviceTable.phoneRetina35 = index == 1;
        DeviceTable.phone4Inch = index == 2;
        DeviceTable.tabletStandard = index == 3;
        DeviceTable.tabletRetina = index == 4;
    }

    // The scene's fade: a full-screen picture behind the fade service.
    protected static ScreenFader MakeFader(Texture picture)
    {
        GameObject fade = new GameObject("Fade");
        ScreenFader fader = (ScreenFader)fade.AddComponentOfType(typeof(ScreenFader));
        fader.fadeTexture = picture;
        ScreenFadeService service = (ScreenFadeService)fade.AddComponentOfType(typeof(ScreenFadeService));
        service.fader = fader;
        return fader;
    }

    // The device class, the language, a style group and the scene's fade.
    protected static void Prepare(int deviceClass, int language, bool menuStyles)
    {
        SetClass(deviceClass);
        Language().SetLanguage(language);
        if (menuStyles)
            GuiStyleCatalog.LoadMenuStyles();
        else
            GuiStyleCatalog.LoadScreenStyles();
        MakeFader(Solid(0f, 0f, 0f));
    }

    protected static SoundManager Sound()
    {
        return (SoundManager)Object.FindFirstObjectOfType(typeof(SoundManager));
    }

    protected static LanguageSelector Language()
    {
        return (LanguageSelector)Object.FindFirstObjectOfType(typeof(LanguageSelector));
    }

    protected static GameObject Inactive(string name)
    {
        GameObject target = new GameObject(name);
        target.active = false;
        return target;
    }

    protected static string R(Rect r)
    {
        return r.x + " " + r.y + " " + r.width + " " + r.height;
    }
}

// The fade from rest, pass by pass, over a red cover; and a frame overlay of
// five pictures.
public class FaderProbe : PageProbe
{
    ScreenFader fader;
    FrameSequenceOverlay overlay;
    bool wasRising, wasFading, overlayShown;
    float loggedAt = -1f;

    protected override void Build()
    {
        fader = MakeFader(Solid(1f, 0f, 0f));
        GameObject o = new GameObject("Overlay");
        o.active = false;
        overlay = (FrameSequenceOverlay)o.AddComponentOfType(typeof(FrameSequenceOverlay));
        overlay.frames = new Texture[] { Solid(0f, 0f, 1f), Solid(0f, 1f, 0f), Solid(0f, 1f, 1f), Solid(1f, 1f, 0f), Solid(1f, 0f, 1f) };
    }

    protected override void Step()
    {
        if (frame == 10)
        {
            fader.BeginFade();
            wasRising = wasFading = true;
            Log("begin at pass " + passes);
        }
        if (frame == 60)
        {
            overlay.GetGameObject().active = true;
            overlayShown = true;
        }
    }

    protected override void Pass()
    {
        if (!fader.initialised)
            return;
        if (wasFading)
            Log("pass " + passes + " alpha " + fader.fadeColor.a.ToString("F4"));
        if (wasRising && !fader.rising)
            Log("turned at pass " + passes);
        if (wasFading && !fader.fading)
            Log("ended at pass " + passes);
        wasRising = fader.rising;
        wasFading = fader.fading;
        // The overlay once a frame, after the frame's updates.
        if (overlayShown && Time.time != loggedAt)
        {
            loggedAt = Time.time;
            if (overlay.GetGameObject().activeSelf)
                Log("overlay " + overlay.frameIndex + " holding " + overlay.holding + " elapsed " +
                    overlay.elapsed.ToString("F5") + " start " + overlay.startTime.ToString("F5") + " at " +
                    Time.time.ToString("F5"));
            else
            {
                overlayShown = false;
                Log("hidden at " + Time.time.ToString("F5"));
            }
        }
    }
}

// The popup on the object "PopupObject": a native result before the styles
// are loaded, then its layout on two phones and its button under touches.
public class PopupProbe : PageProbe
{
    InfoPopup popup;
    bool lastVisible;

    protected override void Build()
    {
        InfoPopup.captionStyle = null;
        InfoPopup.messageStyle = null;
        SetClass(1);
        Language().SetLanguage(0);
        // The play scene's popup, in pictures of the probe's colours.
        popup = (InfoPopup)Object.FindFirstObjectOfType(typeof(InfoPopup));
        GameObject o = popup.GetGameObject();
        Log("on " + o.name);
        popup.panelTexture = Solid(0f, 0f, 1f);
        popup.buttonTexture = Solid(0f, 1f, 0f);
        popup.buttonPressedTexture = Solid(1f, 1f, 0f);
        o.SendMessageNoValue("Start");
        // As the native side calls it, before any style group is loaded.
        o.SendMessageWithValue("ShowPopupWithMessageKey", "DOWNLOAD_DIALOG");
        Log("shown " + InfoPopup.visible + " text " + InfoPopup.message);
        Log("3.5-inch panel " + popup.panelRect.y + " button " + (popup.buttonRect.y + popup.buttonRect.height / 2f));
    }

    protected override void Step()
    {
        if (frame == 3)
        {
            SetClass(2);
            popup.GetGameObject().SendMessageNoValue("Start");
            Log("4-inch panel " + popup.panelRect.y + " button " + (popup.buttonRect.y + popup.buttonRect.height / 2f));
        }
        if (frame == 6)
        {
            GuiStyleCatalog.LoadMenuStyles();
            Log("styles loaded, caption size " + InfoPopup.captionStyle.fontSize);
        }
        if (InfoPopup.visible != lastVisible)
        {
            lastVisible = InfoPopup.visible;
            Log("visible " + lastVisible + " at frame " + frame);
        }
    }
}

// The settings page on a non-retina phone: the language cycle, the music
// switch, about and back with the shared background, Game Center.
public class SettingsProbe : PageProbe
{
    protected SettingsScreen settings;
    protected GameObject menu, legal, reset;
    int lastLanguage = -1;
    bool lastMusic = true;
    bool wasActive = true;
    protected int returns;

    protected virtual int DeviceClass() { return 0; }

    protected override void Build()
    {
        // A device of no class has no skin of its own: the first class's.
        SetClass(0);
        GuiStyleCatalog.LoadMenuStyles();
        SetClass(DeviceClass());
        MakeFader(Solid(0f, 0f, 0f));
        menu = Inactive("Menu");
        legal = Inactive("Legal");
        reset = Inactive("Reset");
        GameObject page = Inactive("Settings");
        settings = (SettingsScreen)page.AddComponentOfType(typeof(SettingsScreen));
        settings.backTarget = menu;
        settings.aboutTarget = legal;
        settings.resetTarget = reset;
        settings.sound = Sound();
        settings.language = Language();
        Language().SetLanguage(0);
        page.active = true;
        lastLanguage = 0;
        Log("language 0 flag " + (settings.languageFlag ? settings.languageFlag.name : "none") + " size " +
            SettingsScreen.captionButtonStyle.fontSize + " background " + (SettingsScreen.backgroundTexture ? "yes" : "no"));
    }

    protected override void Step()
    {
        if (LanguageSelector.GetLanguage() != lastLanguage)
        {
            lastLanguage = LanguageSelector.GetLanguage();
            Log("language " + lastLanguage + " flag " + (settings.languageFlag ? settings.languageFlag.name : "none") +
                " size " + SettingsScreen.captionButtonStyle.fontSize + " stored " + PlayerPrefs.GetInt("Language", -1));
        }
        if (settings.musicOn != lastMusic)
        {
            lastMusic = settings.musicOn;
            Log("music " + lastMusic + " playing " + SoundManager.MusicOn() + " stored " + PlayerPrefs.GetInt("MusicOn", -1));
        }
        bool active = settings.GetGameObject().activeSelf;
        if (active != wasActive)
        {
            wasActive = active;
            Log("settings " + active + " at pass " + passes + " menu " + menu.activeSelf + " legal " + legal.activeSelf +
                " background " + (SettingsScreen.backgroundTexture ? "yes" : "no"));
            // Back on the page from the legal page (as its back button does)
            // and once from the menu.
            if (!active && returns < 2 && (legal.activeSelf || menu.activeSelf))
            {
                returns += 1;
                legal.active = false;
                menu.active = false;
                settings.GetGameObject().active = true;
            }
        }
    }
}

// A device of no class: the first column, with its own music switch.
public class UnnamedSettingsProbe : SettingsProbe
{
    protected override int DeviceClass() { return -1; }

    // The page lays itself out in its first GUI pass, which may come after
    // the probe's in that pass: the second pass reads the layout.
    protected override void Pass()
    {
        if (passes == 2)
            Log("music " + R(settings.musicButtonRect) + " sound " + R(settings.soundButtonRect) + " wide " +
                settings.wideButtonWidth + " " + settings.wideButtonHeight + " back " + R(settings.backButtonRect));
    }
}

// The reset page on a non-retina phone, with a stored key to lose. After
// each change back to the settings page the page comes back for the next
// case; after the first erasure the key is stored again, after the second
// the run ends with the erased preferences.
public class ResetProbe : PageProbe
{
    ResetProgressScreen page;
    GameObject settingsPage;
    bool lastArmed, lastFlash, pageActive = true, hadKey = true;
    int erasures;

    protected override void Build()
    {
        Prepare(0, 0, true);
        SettingsScreen.backgroundTexture = Solid(0.5f, 0.5f, 0.5f);
        // The pressed look differs from the normal one, so the flashes show.
        ResetProgressScreen.answerButtonStyle.GetActiveState().SetBackground(Solid(1f, 1f, 0f));
        settingsPage = Inactive("Settings");
        GameObject o = Inactive("Reset");
        page = (ResetProgressScreen)o.AddComponentOfType(typeof(ResetProgressScreen));
        page.backTarget = settingsPage;
        page.sound = Sound();
        o.active = true;
        PlayerPrefs.SetInt("ProbeKey", 7);
        Log("ready");
    }

    protected override void Step()
    {
        // The look of each armed frame with its hold time.
        if (page.initialised && (page.armed || lastFlash))
        {
            bool flash = ResetProgressScreen.answerButtonStyle.GetActiveState().GetBackground() ==
                         ResetProgressScreen.answerButtonStyle.GetNormalState().GetBackground();
            lastFlash = flash;
            Log((flash ? "normal" : "pressed") + " look at hold " + page.holdTime.ToString("F5") + " armed " + page.armed);
        }
    }

    // Passes follow the frame's updates, so they see an arming that the
    // next frame's lift uses at once.
    protected override void Pass()
    {
        if (page.armed != lastArmed)
        {
            lastArmed = page.armed;
            Log("armed " + lastArmed + " at hold " + page.holdTime.ToString("F3"));
        }
        bool hasKey = PlayerPrefs.HasKey("ProbeKey");
        if (hadKey && !hasKey)
        {
            erasures += 1;
            Log("erased at pass " + passes);
        }
        hadKey = hasKey;
        bool active = page.GetGameObject().activeSelf;
        if (active != pageActive)
        {
            pageActive = active;
            Log("page " + active + " settings " + settingsPage.activeSelf + " at pass " + passes + " key " + hasKey);
            if (!active && (hasKey || erasures == 1))
            {
                // Back on the page for the next case.
                if (!hasKey)
                    PlayerPrefs.SetInt("ProbeKey", 7);
                hadKey = true;
                settingsPage.active = false;
                page.GetGameObject().active = true;
                pageActive = true;
            }
        }
    }
}

// The get-image page on a retina tablet: its play button, two play taps
// during the fade, and the next screen.
public class GetImageProbe : PageProbe
{
    GetImageScreen page;
    GameObject next;
    bool pageActive = true;
    int played;
    bool changing, popupSeen;

    protected override void Build()
    {
        Prepare(4, 0, false);
        next = Inactive("Next");
        GameObject bus = new GameObject("Bus");
        MessageBroadcaster broadcaster = (MessageBroadcaster)bus.AddComponentOfType(typeof(MessageBroadcaster));
        broadcaster.listeners = new GameObject[] { GetGameObject() };
        GameObject o = Inactive("GetImage");
        page = (GetImageScreen)o.AddComponentOfType(typeof(GetImageScreen));
        page.nextScreen = next;
        page.broadcaster = broadcaster;
        page.sound = Sound();
        o.active = true;
    }

    void OnPlayPressed()
    {
        played += 1;
        Log("play message at pass " + passes);
    }

    protected override void Pass()
    {
        if (passes == 1)
            Log("play button " + R(page.playButtonRect) + " background " + (page.backgroundTexture ? "yes" : "no"));
        if (page.switching && !changing)
            Log("change began at pass " + passes);
        changing = page.switching;
    }

    protected override void Step()
    {
        if (InfoPopup.visible && !popupSeen)
        {
            popupSeen = true;
            Log("popup " + InfoPopup.message);
        }
        bool active = page.GetGameObject().activeSelf;
        if (active != pageActive)
        {
            pageActive = active;
            Log("page " + active + " next " + next.activeSelf + " at pass " + passes + " plays " + played);
            if (!active && played > 0)
            {
                page.GetGameObject().active = true;
                pageActive = true;
            }
        }

    }
}

// The timed sequence with six plain children in each arrangement.
public class SequenceProbe : PageProbe
{
    TimedSequenceScreen page;
    GameObject[] children = new GameObject[6];

    GameObject Arrangement(string name, bool keep)
    {
        GameObject layout = Inactive(name);
        for (int i = 0; i < 6; ++i)
        {
            GameObject child = new GameObject(name + " " + i);
            child.transform.parent = layout.transform;
            if (i == 1 || i == 4 || i == 5)
                child.AddComponentOfType(typeof(GUITexture));
            if (i != 0)
                child.AddComponentOfType(typeof(Animation));
            child.active = false;
            if (keep)
                children[i] = child;
        }
        return layout;
    }

    protected virtual float BlinkStart() { return 0f; }

    protected override void Build()
    {
        Prepare(4, 0, false);
        GameObject o = Inactive("Sequence");
        page = (TimedSequenceScreen)o.AddComponentOfType(typeof(TimedSequenceScreen));
        page.tabletLayout = Arrangement("Tablet", true);
        page.phoneLayout = Arrangement("Phone", false);
        page.tallPhoneLayout = Arrangement("Tall", false);
        page.sound = Sound();
        page.blinkStart = BlinkStart();
        o.active = true;
        Texture picture = ((GUITexture)children[1].GetComponent(typeof(GUITexture))).texture;
        Log("next button " + R(page.nextButtonRect) + " picture " + (picture ? picture.name : "none"));
    }

    protected override void Step()
    {
        string shown = "";
        for (int i = 0; i < 6; ++i)
            if (children[i].activeSelf)
                shown += i;
        Log("shown " + shown + " at " + page.elapsed.ToString("F5"));
    }

    protected override void Pass()
    {
        Log("highlight " + page.Blinking() + " at " + page.elapsed.ToString("F5"));
    }
}

public class LateBlinkSequenceProbe : SequenceProbe
{
    protected override float BlinkStart() { return 0.5f; }
}

// The legal page on a retina 3.5-inch phone in French.
public class LegalProbe : PageProbe
{
    LegalScreen page;
    GameObject settingsPage;
    bool changing, pageActive = true;

    protected override void Build()
    {
        Prepare(1, 4, true);
        settingsPage = Inactive("Settings");
        GameObject o = Inactive("Legal");
        page = (LegalScreen)o.AddComponentOfType(typeof(LegalScreen));
        page.backTarget = settingsPage;
        page.sound = Sound();
        o.active = true;
        Log("caption size " + LegalScreen.captionButtonStyle.fontSize + " of " + LayoutMetrics.ButtonCaptionFontSize());
    }

    protected override void Pass()
    {
        if (passes == 1)
            Log("title " + page.titleRect.y + " body " + page.bodyRect.y);
        if (page.switching && !changing)
            Log("change began at pass " + passes);
        changing = page.switching;
        bool active = page.GetGameObject().activeSelf;
        if (active != pageActive)
        {
            pageActive = active;
            Log("legal " + active + " settings " + settingsPage.activeSelf + " at pass " + passes);
        }
    }
}

// The settings page's looks on a non-retina phone: the music switch in
// pictures of its own, the captions over grey buttons, and a page change
// under a red fade that ends on the legal page.
public class SettingsLookProbe : SettingsProbe
{
    bool changing;
    int pressPass;

    protected override void Build()
    {
        base.Build();
        returns = 2;
        SettingsScreen.musicOnStyle.normal.background = Solid(0f, 1f, 0f);
        SettingsScreen.musicOffStyle.normal.background = Solid(1f, 0f, 1f);
        Texture2D grey = Solid(0.4f, 0.4f, 0.4f);
        SettingsScreen.captionButtonStyle.normal.background = grey;
        SettingsScreen.captionButtonStyle.active.background = grey;
        SettingsScreen.captionButtonStyle.hover.background = grey;
        ScreenFadeService.instance.fader.fadeTexture = Solid(1f, 0f, 0f);
        // The cover lifts before the taps.
        ScreenFadeService.StartFade();
    }

    protected override void Pass()
    {
        ScreenFader fader = ScreenFadeService.instance.fader;
        if (settings.switching && !changing)
            pressPass = passes;
        changing = settings.switching;
        if (pressPass > 0 && !settings.GetGameObject().activeSelf && legal.activeSelf)
        {
            Log("changed " + (passes - pressPass) + " passes after the press at alpha " + fader.fadeColor.a.ToString("F2"));
            pressPass = 0;
        }
    }
}

// The settings page without its sound switch's style: only the background.
public class NoSoundStyleSettingsProbe : SettingsProbe
{
    protected override void Build()
    {
        base.Build();
        SettingsScreen.soundOnStyle = null;
        // The fade runs out, so the cover no longer hides the page.
        ScreenFadeService.StartFade();
    }
}
