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
