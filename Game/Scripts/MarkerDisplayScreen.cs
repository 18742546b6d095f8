using RarodEngine;

// A full-screen page that shows the marker picture large on the device's
// own screen, with a header picture and an instruction text. While it shows,
// the idle timer is off so the screen stays lit. Its close button leaves it
// through the page changes and starts play. Its styles come from the style
// catalogue's game group.
public class MarkerDisplayScreen : MonoBehaviour
{
    // The marker on retina tablets and on every other device; the header on
    // phones and on tablets. The background is the get-image screen's.
    public static readonly string[] TexturePaths = {
        "textures/marker/marker_tablet_retina", "textures/marker/marker",
        "textures/marker/header_phone", "textures/marker/header_tablet",
    };
    public const string LabelKey = "MARKER_LABEL";

    // By column (PageLayout.SharedPhoneColumn): width, height, top.
    static readonly float[,] Marker = { { 540, 534, 258 }, { 540, 534, 347 }, { 540, 534, 290 }, { 1078, 1068, 580 } };
    static readonly float[,] Label = { { 448, 123, 812 }, { 448, 123, 945 }, { 568, 148, 848 }, { 1136, 296, 1696 } };
    // x, y, width, height.
    static readonly float[,] Header = { { 61, 24, 542, 242 }, { 61, 81, 542, 242 }, { 112, 33, 556, 252 }, { 224, 66, 1112, 504 } };

    public MessageBroadcaster broadcaster;
    public SoundManager sound;
    public LanguageSelector language;
    public Texture backgroundTexture;
    public Texture markerTexture;
    public Texture headerTexture;
    public Rect closeButtonRect;
    public Rect screenRect;
    public Rect markerRect;
    public Rect headerRect;
    public Rect labelRect;

    public static GUIStyle closeButtonStyle;
    public static GUIStyle labelStyle;

    void Start()
    {
        float closeW = 78f, closeH = 87f;
        if (DeviceTable.tabletRetina)
        {
            closeW = 156f;
            closeH = 174f;
        }
        else if (!DeviceTable.phoneRetina35 && !DeviceTable.phone4Inch && !DeviceTable.tabletStandard)
        {
            // Non-retina 3.5-inch phones and devices of no class.
            closeW = 56f;
            closeH = 50f;
        }
        closeButtonRect = new Rect(Screen.width - closeW, 0f, closeW, closeH);
        markerRect = DownloadPageLayout.CentredAt(Marker, false);
        headerRect = DownloadPageLayout.Pick(Header);
        // The header ends where the marker begins: on the 3.5-inch phones
        // it would hide the marker's top edge.
        headerRect = new Rect(headerRect.x, Mathf.SmallerFloat(headerRect.y, markerRect.y - headerRect.height),
                              headerRect.width, headerRect.height);
        labelRect = DownloadPageLayout.CentredAt(Label, false);
        screenRect = new Rect(0f, 0f, Screen.width, Screen.height);
    }

    void OnEnable()
    {
        LoadTextures();
        if (labelStyle != null)
            labelStyle.fontSize = LayoutMetrics.MarkerLabelFontSize();
        NativeLibs.CallDisableAutoLockScreen();
        AnalyticsManager.CallAnalyticsGameScreen_GetImageShown();
    }

    void OnDisable()
    {
        NativeLibs.CallEnableAutoLockScreen();
        ReleaseTextures();
    }

    void LoadTextures()
    {
        backgroundTexture = PageLayout.LoadTexture(GetImageScreen.TexturePaths[0]);
        markerTexture = PageLayout.LoadTexture(TexturePaths[DeviceTable.tabletRetina ? 0 : 1]);
        headerTexture = PageLayout.LoadTexture(LanguageSelector.LocalizedPath(TexturePaths[DeviceTable.isTablet ? 3 : 2]));
    }

    void ReleaseTextures()
    {
        backgroundTexture = null;
        markerTexture = null;
        headerTexture = null;
        Resources.UnloadUnusedAssets();
    }

    // Each press restarts the fade; the change counts from the first.
    public void OnClosePressed()
    {
        sound.PlayButtonSound();
        DownloadFlowController.LeavePage(GetGameObject());
    }

    void OnPageLeave()
    {
        broadcaster.Broadcast(GameMessages.PlayPressed, null);
        GetGameObject().SetActive(false);
    }

    void OnGUI()
    {
        PageLayout.DrawIfLoaded(screenRect, backgroundTexture);
        PageLayout.DrawIfLoaded(markerRect, markerTexture);
        PageLayout.DrawIfLoaded(headerRect, headerTexture);
        // Without its style the screen has no way out of itself.
        if (closeButtonStyle != null && GUI.DrawButton(closeButtonRect, "", closeButtonStyle))
            OnClosePressed();
        if (labelStyle != null)
            TextFit.DrawLabel(labelRect, LanguageSelector.GetText(LabelKey), labelStyle);
    }
}
