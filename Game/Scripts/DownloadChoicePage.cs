using RarodEngine;

// The second get-the-marker page: get the picture by way of another device
// or by printing it. Both ways are pictured, with a divider and a badge
// between them.
public class DownloadChoicePage : MonoBehaviour
{
    // The first two pictures; the badge and the divider, which the print
    // page shows too.
    public static readonly string[] PictureNames = { "download_choice_device", "download_choice_printer",
                                                     "download_badge", "download_divider" };
    public static readonly string[] TexturePaths = DownloadPageLayout.DevicePaths(PictureNames);

    public const string TitleKey = "PAGE_CHOICE_DEVICE";
    public const string SubtitleKey = "PAGE_CHOICE_PRINTER";
    // The caption of both buttons: the text of the info popup's button.
    public const string ButtonCaptionKey = "POPUP_OK";

    // By column (PageLayout.SharedPhoneColumn): x, y, width, height.
    // On the tablets clear of the first picture.
    static readonly float[,] Title = { { 39, 66, 562, 134 }, { 39, 129, 562, 157 }, { 69, 74, 630, 105 }, { 138, 148, 1260, 210 } };
    static readonly float[,] Subtitle = { { 39, 596, 562, 95 }, { 39, 719, 562, 108 }, { 69, 623, 630, 113 }, { 138, 1246, 1260, 226 } };
    static readonly float[,] SmallText = { { 285, 513, 73, 51 }, { 285, 623, 73, 51 }, { 347, 561, 74, 52 }, { 694, 1122, 148, 104 } };
    static readonly float[,] PictureA = { { 120, 191, 398, 217 }, { 120, 253, 398, 217 }, { 114, 187, 538, 292 }, { 228, 374, 1076, 584 } };
    static readonly float[,] PictureB = { { 105, 705, 437, 256 }, { 105, 881, 437, 256 }, { 138, 722, 490, 302 }, { 276, 1444, 980, 604 } };
    // Width, height, top; x mid. The print page shares them.
    public static readonly float[,] Divider = { { 704, 10, 547 }, { 704, 10, 654 }, { 705, 10, 594 }, { 1410, 20, 1188 } };
    public static readonly float[,] Badge = { { 109, 92, 506 }, { 109, 92, 613 }, { 108, 92, 553 }, { 216, 183, 1106.5f } };
    // Width, height, the centre's y; x centred.
    static readonly float[,] DeviceButton = { { 155, 91, 436 }, { 155, 91, 524 }, { 155, 91, 493 }, { 310, 183, 986 } };
    static readonly float[,] PrinterButton = { { 155, 91, 897 }, { 155, 91, 1074 }, { 155, 91, 961 }, { 310, 183, 1922 } };

    public LanguageSelector language;
    public SoundManager sound;
    public GameObject devicePage;
    public GameObject printerPage;
    public Texture pictureATexture;
    public Texture pictureBTexture;
    public Texture badgeTexture;
    public Texture dividerTexture;
    public bool used;
    public Rect titleRect;
    public Rect subtitleRect;
    public Rect smallTextRect;
    public Rect badgeRect;
    public Rect dividerRect;
    public Rect pictureARect;
    public Rect pictureBRect;
    public Rect deviceButtonRect;
    public Rect printerButtonRect;

    void Start()
    {
        titleRect = DownloadPageLayout.Pick(Title);
        subtitleRect = DownloadPageLayout.Pick(Subtitle);
        smallTextRect = DownloadPageLayout.Pick(SmallText);
        badgeRect = DownloadPageLayout.MidAt(Badge);
        dividerRect = DownloadPageLayout.MidAt(Divider);
        pictureARect = DownloadPageLayout.Pick(PictureA);
        pictureBRect = DownloadPageLayout.Pick(PictureB);
        deviceButtonRect = DownloadPageLayout.CentredAt(DeviceButton, true);
        printerButtonRect = DownloadPageLayout.CentredAt(PrinterButton, true);
    }

    void OnEnable()
    {
        pictureATexture = DownloadPageLayout.LoadWordedPicture(PictureNames[0]);
        pictureBTexture = DownloadPageLayout.LoadWordedPicture(PictureNames[1]);
        badgeTexture = DownloadPageLayout.LoadPicture(PictureNames[2]);
        dividerTexture = DownloadPageLayout.LoadPicture(PictureNames[3]);
        used = false;
    }

    void OnDisable()
    {
        pictureATexture = null;
        pictureBTexture = null;
        badgeTexture = null;
        dividerTexture = null;
        Resources.UnloadUnusedAssets();
    }

    void OnPageLeave()
    {
        GetGameObject().SetActive(false);
    }

    void OnGUI()
    {
        if (DownloadPagesRoot.IsClosed())
            return;
        GUI.DrawTextureInRect(pictureARect, pictureATexture);
        GUI.DrawTextureInRect(pictureBRect, pictureBTexture);
        GUI.DrawTextureInRect(dividerRect, dividerTexture);
        GUI.DrawTextureInRect(badgeRect, badgeTexture);
        if (GUI.DrawButton(deviceButtonRect, "", DownloadGetPage.choiceButtonStyle))
            OnDevicePressed();
        if (GUI.DrawButton(printerButtonRect, "", DownloadGetPage.choiceButtonStyle))
            OnPrinterPressed();
        PageLayout.Caption(deviceButtonRect, LanguageSelector.GetText(ButtonCaptionKey),
                           DownloadGetPage.choiceButtonStyle);
        PageLayout.Caption(printerButtonRect, LanguageSelector.GetText(ButtonCaptionKey),
                           DownloadGetPage.choiceButtonStyle);
        DownloadPageLayout.Text(titleRect, TitleKey, DownloadGetPage.pageTextStyle);
        DownloadPageLayout.Text(subtitleRect, SubtitleKey, DownloadGetPage.pageTextStyle);
        DownloadPageLayout.Text(smallTextRect, DownloadGetPage.SmallTextKey, DownloadGetPage.smallTextStyle);
    }

    public void OnDevicePressed()
    {
        if (!DownloadPageLayout.BeginAction(ref used, sound))
            return;
        AnalyticsManager.CallAnalyticsDownloadScreen_DeviceBtPressed();
        DownloadFlowController.GoToPage(GetGameObject(), devicePage);
    }

    public void OnPrinterPressed()
    {
        if (!DownloadPageLayout.BeginAction(ref used, sound))
            return;
        AnalyticsManager.CallAnalyticsDownloadScreen_PrinterBtPressed();
        DownloadFlowController.GoToPage(GetGameObject(), printerPage);
    }
}
