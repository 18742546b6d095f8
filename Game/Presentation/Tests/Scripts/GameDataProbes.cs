using RarodEngine;

// Runs in the game's start-up level, stays across the load and, once the
// play level is up, fills and swaps the style groups for every device class
// on the authored skins, then switches the font set.
public class StyleCatalogProbe : MonoBehaviour
{
    bool done;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    static void SetClass(int index)
    {
        PageProbe.SetClass(index);
    }

    static string FontName(GUIStyle style)
    {
        return style.font ? style.font.name : "none";
    }

    void Update()
    {
        if (done || Application.loadedLevel != 1 || !FontLoader.instance)
            return;
        done = true;
        for (int c = 0; c < 5; ++c)
        {
            SetClass(c);
            GuiStyleCatalog.LoadScreenStyles();
            string game = InfoPopup.captionStyle.fontSize + " " + FontName(InfoPopup.captionStyle) + " " +
                          (GameHud.restartStyle != null && DownloadGetPage.playButtonStyle != null &&
                           TimedSequenceScreen.playButtonStyle != null);
            GuiStyleCatalog.ReleaseScreenStyles();
            bool released = GameHud.restartStyle == null && InfoPopup.captionStyle == null &&
                            TimedSequenceScreen.playButtonStyle == null;
            GuiStyleCatalog.LoadMenuStyles();
            Debug.WriteMessage("StyleCatalogProbe: class " + c + " game " + game + " released " + released +
                               " menu " + InfoPopup.captionStyle.fontSize + " " + InfoPopup.messageStyle.name + " " +
                               ResetProgressScreen.messageStyle.name + " from " + FontLoader.skin.name);
            GuiStyleCatalog.ReleaseMenuStyles();
        }
        FontLoader.GetMenuSkin();
        FontLoader.LoadFontSet(1);
        Debug.WriteMessage("StyleCatalogProbe: cyrillic " + FontName(FontLoader.skin.customStyles[0]) + " built-in " +
                           FontName(FontLoader.skin.button));
        FontLoader.LoadFontSet(0);
        Debug.WriteMessage("StyleCatalogProbe: latin " + FontName(FontLoader.skin.customStyles[0]));
    }
}

// Switches a session through the link, then asks again once the link is gone.
public class SessionLinkProbe : MonoBehaviour
{
    int frame;
    TrakSessionBehaviour session;

    void Start()
    {
        SessionLink.PauseArUpdates();
        session = (TrakSessionBehaviour)GetGameObject().AddComponentOfType(typeof(TrakSessionBehaviour));
        SessionLink link = (SessionLink)GetGameObject().AddComponentOfType(typeof(SessionLink));
        link.arSession = session;
        SessionLink.ResumeArUpdates();
        string resumed = session.IsUpdateGateOpen().ToString();
        SessionLink.PauseArUpdates();
        Debug.WriteMessage("SessionLinkProbe: resumed " + resumed + " paused " + !session.IsUpdateGateOpen());
        Object.DestroyNow(link);
    }

    void Update()
    {
        if (++frame != 2)
            return;
        SessionLink.ResumeArUpdates();
        Debug.WriteMessage("SessionLinkProbe: without the link " + session.IsUpdateGateOpen());
    }
}

// A solid picture of one colour, for the probes' drawing.
public static class ProbePictures
{
    public static Texture2D Solid(Color colour)
    {
        Texture2D picture = new Texture2D(2, 2);
        Color[] pixels = new Color[4];
        for (int i = 0; i < 4; i++)
            pixels[i] = colour;
        picture.SetPixels(pixels);
        picture.Apply();
        return picture;
    }

    public static readonly Color Grey = new Color(100f / 255f, 100f / 255f, 100f / 255f, 1f);
}

// A grey backdrop over the whole screen, drawn behind every other GUI pass
// and over everything the cameras drew, so the frames' GUI pixels have a
// known ground. Stays across the start-up scene's load.
public class BackdropProbe : MonoBehaviour
{
    Texture2D grey;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    void Start()
    {
        grey = ProbePictures.Solid(ProbePictures.Grey);
    }

    void OnGUI()
    {
        GUI.depth = 1000;
        GUI.DrawTextureInRect(new Rect(0f, 0f, Screen.width, Screen.height), grey);
    }
}

// The same label twice in the skin's font, white: plain at PlainRect and
// outlined in black at OutlinedRect, whose style carries red backgrounds
// that must neither show nor be lost.
public class OutlinedLabelProbe : MonoBehaviour
{
    public static readonly Rect PlainRect = new Rect(20f, 330f, 120f, 100f);
    public static readonly Rect OutlinedRect = new Rect(180f, 330f, 120f, 100f);

    GUIStyle plain;
    GUIStyle outlined;
    Texture2D red;
    bool reported;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    void OnGUI()
    {
        if (Event.GetCurrent().type != EventType.RepaintPass)
            return;
        Color white = new Color(1f, 1f, 1f, 1f);
        if (plain == null)
        {
            red = ProbePictures.Solid(new Color(1f, 0f, 0f, 1f));
            plain = new GUIStyle(GUI.GetSkin().label);
            plain.fontSize = 64;
            plain.normal.background = null;
            plain.active.background = null;
            plain.normal.textColor = white;
            outlined = new GUIStyle(plain);
            outlined.normal.background = red;
            outlined.active.background = red;
            outlined.normal.textColor = new Color(0f, 1f, 0f, 1f);
        }
        StyledLabelDrawer.DrawOutlinedLabel(OutlinedRect, "H", outlined, new Color(0f, 0f, 0f, 1f), white);
        // In the room the outlined drawer fits its text to: its outline and
        // a margin of 0.04 of the width off each side.
        float side = 2f + 0.04f * PlainRect.width;
        GUI.DrawLabel(new Rect(PlainRect.x + side, PlainRect.y + 2f, PlainRect.width - 2f * side, PlainRect.height - 4f),
                      "H", plain);
        if (reported)
            return;
        reported = true;
        Color text = outlined.normal.textColor;
        System.Console.WriteLine("OutlinedLabelProbe: backgrounds " + (outlined.normal.background == red) + " " +
                                 (outlined.active.background == red) + " text " + text.r + " " + text.g + " " + text.b);
    }
}

// In the play level: starts a game with the marker in view and keeps the
// camera 1,400 units from the creature, looking away from it, so the
// too-far hint shows; reports the launcher's mode as it changes, with the
// tick it was first seen on.
public class PlayLevelGuiProbe : MonoBehaviour
{
    int tick;
    bool started;
    int mode = -1;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    void Update()
    {
        ++tick;
        if (Application.loadedLevel != 1)
            return;
        GameSession session = (GameSession)Object.FindFirstObjectOfType(typeof(GameSession));
        if (!session)
            return;
        if (!started)
        {
            started = true;
            // As the menu's play button would, before the game starts.
            PageProbe.RetireSceneMenu();
            MessageBroadcaster bus = (MessageBroadcaster)Object.FindFirstObjectOfType(typeof(MessageBroadcaster));
            bus.Broadcast("OnStartGame", null);
            bus.Broadcast(GameMessages.TargetFound, null);
        }
        Vector3 creature = session.creatureObject.transform.GetPosition();
        Transform view = session.cameraTransform;
        view.SetPosition(new Vector3(creature.x, creature.y + 400f, creature.z - 1400f));
        view.LookAtPoint(new Vector3(creature.x, creature.y + 400f, creature.z - 3000f));
        GameController controller = (GameController)Object.FindFirstObjectOfType(typeof(GameController));
        if (controller && controller.mode != mode)
        {
            mode = controller.mode;
            System.Console.WriteLine("PlayLevelGuiProbe: mode " + mode + " at tick " + tick);
        }
    }

    void LateUpdate()
    {
        GameSession session = (GameSession)Object.FindFirstObjectOfType(typeof(GameSession));
        if (session && tick % 10 == 0)
            System.Console.WriteLine("PlayLevelGuiProbe: hint " + session.ShowsTooFarHint());
    }
}

// A full-screen blue picture drawn through the GUI at the opacity of its own
// GUI texture (0.5, the element's default colour).
public class FullScreenTextureProbe : MonoBehaviour
{
    void Start()
    {
        GameObject holder = new GameObject("FullScreen");
        holder.AddComponentOfType(typeof(GUITexture));
        GuiTextureRenderer renderer = (GuiTextureRenderer)holder.AddComponentOfType(typeof(GuiTextureRenderer));
        renderer.texture = ProbePictures.Solid(new Color(0f, 0f, 1f, 1f));
    }
}

// For every device class, the pictures of its buttons and pages that stand
// for something: each skin's button backgrounds and the class's menu
// artwork, splash, get-the-marker pictures and marker display pictures. Lists
// the ones of a single flat colour, or missing.
public class PictureProbe : MonoBehaviour
{
    bool done;

    static readonly string[] MenuButtons = {
        "MenuPlay", "MenuSettings", "MenuDownload", "SettingsBack", "SettingsMusicOn", "SettingsMusicOff",
        "SettingsSoundOn", "SettingsSoundOff", "SettingsLeaderboards", "SettingsAchievements", "LegalBack", "ResetBack",
    };
    static readonly string[] GameButtons = {
        "GameOverInterstitialClose", "GameOverRefresh", "GameOverLeaderboard", "GameOverAchievements", "GameOverHome",
        "HudRestart", "HudPause", "HudResume", "HudHelp", "HudSoundOn", "HudSoundOff", "HudHome", "HudPhoto",
        "GetImagePlayButton", "MarkerClose", "ScanPause", "ScanResume", "ScanHelp", "ScanSoundOn", "ScanSoundOff",
        "ScanHome", "PageIconButton", "PageClose", "PagePlayButton", "SequencePlay",
    };
    static readonly string[] DownloadPictures = {
        "download_get", "download_choice_device", "download_choice_printer", "download_badge", "download_forward",
        "download_play_a", "download_play_b", "download_print_a", "download_print_b",
    };

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    static bool Flat(Texture picture)
    {
        Texture2D t = picture as Texture2D;
        if (t == null)
            return true;
        Color32[] pixels = t.GetPixels32();
        for (int i = 1; i < pixels.Length; ++i)
            if (pixels[i].r != pixels[0].r || pixels[i].g != pixels[0].g || pixels[i].b != pixels[0].b ||
                pixels[i].a != pixels[0].a)
                return false;
        return true;
    }

    static string Check(GUISkin skin, string[] names, ref int count)
    {
        string flat = "";
        foreach (string name in names)
        {
            ++count;
            if (Flat(skin.GetStyleByName(name).normal.background))
                flat += " " + name;
        }
        return flat;
    }

    static string CheckPaths(string[] paths, ref int count)
    {
        string flat = "";
        foreach (string path in paths)
        {
            ++count;
            if (Flat(PageLayout.LoadTexture(path)))
                flat += " " + path;
        }
        return flat;
    }

    void Update()
    {
        if (done || Application.loadedLevel != 1 || !FontLoader.instance)
            return;
        done = true;
        for (int c = 0; c < 5; ++c)
        {
            PageProbe.SetClass(c);
            int count = 0;
            string flat = Check(FontLoader.GetMenuSkin(), MenuButtons, ref count) +
                          Check(FontLoader.GetGameSkin(), GameButtons, ref count);
            // The menu's pair: 4-inch phones, tablets, other phones.
            int pair = DeviceTable.phone4Inch ? 1 : DeviceTable.isTablet ? 2 : 0;
            string[] splash = DeviceTable.phone4Inch ? StartupLoader.Phone4InchSplashPaths
                              : DeviceTable.isTablet ? StartupLoader.TabletSplashPaths : StartupLoader.PhoneSplashPaths;
            string prefix = ResourceTextureHolder.DevicePathPrefix();
            string[] download = new string[DownloadPictures.Length];
            for (int i = 0; i < download.Length; ++i)
                download[i] = DownloadPictures[i] == "download_badge" ? prefix + DownloadPictures[i]
                              : LanguageSelector.LocalizedPath(prefix + DownloadPictures[i]);
            flat += CheckPaths(new string[] {
                MainMenuScreen.ArtworkPaths[2 * pair], MainMenuScreen.ArtworkPaths[2 * pair + 1],
                splash[1], splash[2],
                MarkerDisplayScreen.TexturePaths[DeviceTable.tabletRetina ? 0 : 1],
                LanguageSelector.LocalizedPath(MarkerDisplayScreen.TexturePaths[DeviceTable.isTablet ? 3 : 2]),
                GetImageScreen.TexturePaths[1],
            }, ref count) + CheckPaths(download, ref count);
            Debug.WriteMessage("PictureProbe: class " + c + " checked " + count + " flat" + (flat == "" ? " none" : flat));
        }
    }
}

// Once the play level is up: the pictures with words as the language
// selector leaves them at start, then in each language it is set to. The
// scene's picture sets show the language's picture; the pictures the
// screens load by path are the language's copies, and those of the
// languages of other scripts are not the English ones.
public class LanguagePicturesProbe : MonoBehaviour
{
    static readonly string[] Codes = { "en", "ru", "zh", "nl", "fr", "de", "it", "ja", "ko", "pt", "es" };
    int frames;

    void Awake()
    {
        Application.DontDestroyOnLoad(GetGameObject());
    }

    static string[] WordedPaths()
    {
        System.Collections.ArrayList paths = new System.Collections.ArrayList();
        foreach (string path in TimedSequenceScreen.TexturePaths)
            paths.Add(path);
        paths.Add(MarkerDisplayScreen.TexturePaths[2]);
        paths.Add(MarkerDisplayScreen.TexturePaths[3]);
        paths.Add(GameOverScreen.FallbackBannerPath);
        paths.Add(GameSession.TooFarTexturePath);
        foreach (string path in MainMenuScreen.ButtonPicturePaths)
            paths.Add(path);
        foreach (string name in new string[] { "download_get", "download_choice_device", "download_choice_printer",
                                               "download_forward", "download_play_a", "download_play_b",
                                               "download_print_a", "download_print_b" })
            foreach (string prefix in DownloadPageLayout.Prefixes)
                paths.Add(prefix + name);
        return (string[])paths.ToArray(typeof(string));
    }

    static bool SamePixels(Texture a, Texture b)
    {
        Color32[] p = ((Texture2D)a).GetPixels32(), q = ((Texture2D)b).GetPixels32();
        if (p.Length != q.Length)
            return false;
        for (int i = 0; i < p.Length; ++i)
            if (p[i].r != q[i].r || p[i].g != q[i].g || p[i].b != q[i].b)
                return false;
        return true;
    }

    static void Report(string when)
    {
        int language = LanguageSelector.GetLanguage();
        string code = "_" + Codes[language];
        int sets = 0, shown = 0;
        foreach (Object o in Resources.FindObjectsOfTypeAll(typeof(LocalizedTexture)))
        {
            LocalizedTexture set = (LocalizedTexture)o;
            GUITexture picture = (GUITexture)set.GetComponent(typeof(GUITexture));
            ++sets;
            if (set.textures.Length == Codes.Length && Object.SameObject(picture.texture, set.textures[language]) &&
                picture.texture.name.EndsWith(code))
                ++shown;
        }
        string[] paths = WordedPaths();
        int loaded = 0, own = 0;
        foreach (string path in paths)
        {
            Texture picture = PageLayout.LoadTexture(LanguageSelector.LocalizedPath(path));
            if (Object.SameObject(picture, null) || !picture.name.EndsWith(code))
                continue;
            ++loaded;
            Texture english = PageLayout.LoadTexture(path + "_en");
            bool otherScript = language == 1 || language == 2 || language == 7 || language == 8;
            if (!otherScript || !SamePixels(picture, english))
                ++own;
        }
        Debug.WriteMessage("LanguagePicturesProbe: " + when + " " + Codes[language] + " sets " + shown + " of " + sets +
                           " paths " + loaded + " own " + own + " of " + paths.Length);
    }

    void Update()
    {
        if (Application.loadedLevel != 1)
            return;
        ++frames;
        if (frames == 3)
            Report("start");
        if (frames != 4)
            return;
        LanguageSelector selector = (LanguageSelector)Object.FindFirstObjectOfType(typeof(LanguageSelector));
        for (int language = 0; language < Codes.Length; ++language)
        {
            selector.SetLanguage((language + 1) % Codes.Length);
            Report("set");
        }
    }
}
