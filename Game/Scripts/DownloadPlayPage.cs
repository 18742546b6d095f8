using RarodEngine;

// The last get-the-marker page of the way by another device: point the
// camera at the other screen, and a play button that closes the set and
// starts play.
public class DownloadPlayPage : MonoBehaviour
{
    public static readonly string[] PictureNames = { "download_play_a", "download_play_b" };
    public static readonly string[] TexturePaths = DownloadPageLayout.DevicePaths(PictureNames);

    public const string TextKey = "PAGE_PLAY_STEPS";
    public const string SubtitleKey = "PAGE_PLAY_TEXT";
    // The id the play event reports for this page.
    public const int ScreenId = 1;

    // By column (PageLayout.SharedPhoneColumn): x, y, width, height.
    static readonly float[,] PictureA = { { 98, 182, 445, 137 }, { 98, 250, 445, 137 }, { 162, 202, 445, 137 }, { 324, 404, 890, 274 } };
    static readonly float[,] PictureB = { { 134, 439, 365, 437 }, { 141, 514, 365, 437 }, { 199, 463, 368, 444 }, { 398, 926, 736, 888 } };
    // The texts between the close button and the first picture and between
    // the pictures, each clear of both.
    static readonly float[,] TextArea = { { 39, 90, 562, 86 }, { 39, 90, 562, 152 }, { 69, 90, 630, 104 }, { 138, 180, 1260, 208 } };
    static readonly float[,] Subtitle = { { 39, 327, 562, 104 }, { 39, 395, 562, 111 }, { 69, 347, 630, 108 }, { 138, 694, 1260, 216 } };

    public LanguageSelector language;
    public SoundManager sound;
    public DownloadPagesRoot root;
    public Texture pictureATexture;
    public Texture pictureBTexture;
    public Rect pictureARect;
    public Rect pictureBRect;
    public Rect textRect;
    public Rect subtitleRect;
    public Rect playButtonRect;

    void Start()
    {
        pictureARect = DownloadPageLayout.Pick(PictureA);
        pictureBRect = DownloadPageLayout.Pick(PictureB);
        textRect = DownloadPageLayout.Pick(TextArea);
        subtitleRect = DownloadPageLayout.Pick(Subtitle);
        playButtonRect = DownloadPageLayout.PlayButtonRect();
    }

    void OnEnable()
    {
        pictureATexture = DownloadPageLayout.LoadWordedPicture(PictureNames[0]);
        pictureBTexture = DownloadPageLayout.LoadWordedPicture(PictureNames[1]);
        DownloadGetPage.pageTextStyle.fontSize = LayoutMetrics.PlayPageTextFontSize();
    }

    void OnDisable()
    {
        pictureATexture = null;
        pictureBTexture = null;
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
        GUI.DrawTextureInRect(pictureARect, pictureATexture);
        GUI.DrawTextureInRect(pictureBRect, pictureBTexture);
        DownloadPageLayout.Text(textRect, TextKey, DownloadGetPage.pageTextStyle);
        DownloadPageLayout.Text(subtitleRect, SubtitleKey, DownloadGetPage.pageTextStyle);
        if (GUI.DrawButton(playButtonRect, "", DownloadGetPage.playButtonStyle))
            OnPlayPressed();
    }

    public void OnPlayPressed()
    {
        DownloadPageLayout.Play(sound, root, ScreenId);
    }
}
