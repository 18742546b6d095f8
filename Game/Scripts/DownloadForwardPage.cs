using RarodEngine;

// The get-the-marker page of the way by another device: what to do there,
// and one button on to the play page.
public class DownloadForwardPage : MonoBehaviour
{
    public static readonly string[] PictureNames = { "download_forward" };
    public static readonly string[] TexturePaths = DownloadPageLayout.DevicePaths(PictureNames);

    public const string TextKey = "PAGE_FORWARD_TEXT";

    // By column (PageLayout.SharedPhoneColumn): x, y, width, height.
    static readonly float[,] TextArea = { { 39, 91, 562, 211 }, { 39, 129, 562, 206 }, { 26, 86, 714, 220 }, { 52, 172, 1428, 440 } };
    // Width and height in the bottom left corner.
    static readonly float[,] Picture = { { 634, 407 }, { 634, 407 }, { 697, 447 }, { 1394, 894 } };
    // Width, height, the centre's y; x centred.
    static readonly float[,] ForwardButton = { { 132, 132, 372 }, { 132, 132, 430 }, { 132, 132, 395 }, { 264, 264, 790 } };

    public LanguageSelector language;
    public SoundManager sound;
    public GameObject nextPage;
    public Texture pictureTexture;
    public Rect textRect;
    public Rect pictureRect;
    public Rect forwardButtonRect;

    void Start()
    {
        textRect = DownloadPageLayout.Pick(TextArea);
        int c = PageLayout.SharedPhoneColumn();
        float s = PageLayout.SharedPhoneScale();
        float w = s * Picture[c, 0], h = s * Picture[c, 1];
        // The retina 3.5-inch phones before the iPhone 4S.
        if (DeviceTable.oldRetinaPhone)
        {
            w = 620f;
            h = 398f;
        }
        pictureRect = new Rect(0f, Screen.height - h, w, h);
        forwardButtonRect = DownloadPageLayout.CentredAt(ForwardButton, true);
    }

    void OnEnable()
    {
        pictureTexture = DownloadPageLayout.LoadWordedPicture(PictureNames[0]);
        DownloadGetPage.pageTextStyle.fontSize = LayoutMetrics.PageTextLargeFontSize();
    }

    void OnDisable()
    {
        pictureTexture = null;
        Resources.UnloadUnusedAssets();
        DownloadPageLayout.RestorePageTextSize();
    }

    void OnPageLeave()
    {
        GetGameObject().SetActive(false);
    }

    void OnGUI()
    {
        if (DownloadPagesRoot.IsClosed())
            return;
        GUI.DrawTextureInRect(pictureRect, pictureTexture);
        if (GUI.DrawButton(forwardButtonRect, "", DownloadGetPage.iconButtonStyle) && !DownloadPagesRoot.IsCloseRequested())
            OnForwardPressed();
        DownloadPageLayout.Text(textRect, TextKey, DownloadGetPage.pageTextStyle);
    }

    public void OnForwardPressed()
    {
        sound.PlayButtonSound();
        AnalyticsManager.CallAnalyticsDownloadScreen_ForwardPressed();
        DownloadFlowController.GoToPage(GetGameObject(), nextPage);
    }
}
