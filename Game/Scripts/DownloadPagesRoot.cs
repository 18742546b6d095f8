using RarodEngine;

// The owner of the five get-the-marker pages: it draws their common
// background and the close button behind them, shows the first page when it
// opens, and closes the set with the screen fade, then returns to the main
// menu or starts play.
public class DownloadPagesRoot : MonoBehaviour
{
    // The background, with no device folder.
    public static readonly string[] TexturePaths = { "textures/download/background" };

    // Stored with the empty string when the set first opens; the main menu
    // opens the set at the first play while it is absent.
    public const string PagesSeenKey = "DownloadPagesSeen";

    public GameObject menuScreen;
    public MessageBroadcaster broadcaster;
    public SoundManager sound;
    public GameObject page2;
    public GameObject page3;
    public GameObject page5;
    public GameObject page4;
    public GameObject firstPage;
    public Texture backgroundTexture;
    public Rect screenRect;
    public Rect closeButtonRect;
    public bool closing;
    public float switchCount;
    public float switchDelay;
    public bool visible;

    public static bool returnToMenu;
    public static bool pagesClosed;
    public static bool closeRequested;

    public DownloadPagesRoot()
    {
        switchDelay = 20f;
        visible = true;
    }

    public static bool IsCloseRequested()
    {
        return closeRequested;
    }

    public static bool IsClosed()
    {
        return pagesClosed;
    }

    void Start()
    {
        float s = PageLayout.SharedPhoneScale();
        float w = DeviceTable.tabletRetina ? 156f : 78f * s, h = DeviceTable.tabletRetina ? 174f : 87f * s;
        closeButtonRect = new Rect(Screen.width - w, 0f, w, h);
        screenRect = new Rect(0f, 0f, Screen.width, Screen.height);
    }

    void OnEnable()
    {
        pagesClosed = false;
        closeRequested = false;
        closing = false;
        SessionLink.PauseArUpdates();
        backgroundTexture = ResourceTextureHolder.LoadTexture(TexturePaths[0]);
        if (!PlayerPrefs.HasKey(PagesSeenKey))
            PlayerPrefs.SetString(PagesSeenKey, "");
        visible = true;
        DownloadGetPage.pageTextStyle.fontSize = LayoutMetrics.PageTextLargeFontSize();
        DownloadGetPage.buttonLabelStyle.fontSize = LayoutMetrics.PageTextFontSize();
        DownloadGetPage.choiceButtonStyle.fontSize = LayoutMetrics.ChoiceButtonFontSize();
        DownloadGetPage.saveButtonStyle.fontSize = LayoutMetrics.PageTextFontSize();
        DownloadGetPage.smallTextStyle.fontSize = LayoutMetrics.SmallTextFontSize();
        firstPage.SetActive(true);
    }

    void OnDisable()
    {
        backgroundTexture = null;
        Resources.UnloadUnusedAssets();
    }

    public void BeginClose()
    {
        closeRequested = true;
        ScreenFadeService.StartFade();
        closing = true;
    }

    // The pages' play and already-got actions: play, wherever the set was
    // opened from.
    public void CloseAndPlay()
    {
        returnToMenu = false;
        BeginClose();
    }

    void OnGUI()
    {
        GUI.depth = 2;
        if (!visible)
            return;
        if (closing)
        {
            switchCount += 1f;
            if (switchCount >= switchDelay)
            {
                switchCount = 0f;
                closing = false;
                visible = false;
                FinishClose();
            }
        }
        if (!visible)
            return;
        GUI.DrawTextureInRect(screenRect, backgroundTexture);
        if (GUI.DrawButton(closeButtonRect, "", DownloadGetPage.closeButtonStyle) && !closing)
        {
            sound.PlayButtonSound();
            BeginClose();
            AnalyticsManager.CallAnalyticsDownloadScreen_ClosePressed(ShownPageId());
        }
    }

    // The id of the first active page, 1 when none is.
    public int ShownPageId()
    {
        GameObject[] pages = { firstPage, page2, page3, page4, page5 };
        for (int i = 0; i < pages.Length; ++i)
            if (pages[i] != null && pages[i].activeSelf)
                return i + 1;
        return 1;
    }

    public void FinishClose()
    {
        pagesClosed = true;
        DownloadGetPage.pageTextStyle.fontSize = LayoutMetrics.PageTextFontSize();
        GameObject[] pages = { page2, page3, page5, page4, firstPage };
        // A page change still under way would switch a page on after the
        // set has closed.
        DownloadFlowController.DropChangeFrom(pages);
        foreach (GameObject page in pages)
            if (page != null)
                page.SetActive(false);
        GetGameObject().SetActive(false);
        if (returnToMenu)
        {
            returnToMenu = false;
            GuiStyleCatalog.ReleaseScreenStyles();
            GuiStyleCatalog.LoadMenuStyles();
            menuScreen.SetActive(true);
        }
        else
        {
            sound.StopMusic();
            broadcaster.Broadcast(GameMessages.PlayPressed, null);
        }
    }
}
