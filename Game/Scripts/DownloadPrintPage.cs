using RarodEngine;

// The last get-the-marker page of the printer way: save the marker picture
// into the photo album (as often as wished; the native side shows the popup
// when each write ends), and a play button that closes the set and starts
// play.
public class DownloadPrintPage : MonoBehaviour
{
    // Its own two pictures; the badge and the divider are the choice page's.
    public static readonly string[] PictureNames = { "download_print_a", "download_print_b" };
    public static readonly string[] TexturePaths = DownloadPageLayout.DevicePaths(PictureNames);

    public const string TextKey = "PAGE_PRINT_TEXT";
    public const string SubtitleKey = "PAGE_PRINT_SUBTITLE";
    // The get-image screen's caption of its own save button.
    public const string SaveCaptionKey = "IMAGE_SAVE";
    public const int ScreenId = 2;

    // By column (PageLayout.SharedPhoneColumn): x, y, width, height.
    // On the 3.5-inch phones below the close button.
    static readonly float[,] TextArea = { { 39, 90, 562, 110 }, { 39, 129, 562, 157 }, { 69, 74, 630, 159 }, { 138, 148, 1260, 318 } };
    // On the tablets below the badge, above the save picture.
    static readonly float[,] Subtitle = { { 39, 596, 562, 95 }, { 39, 719, 562, 108 }, { 69, 655, 630, 76 }, { 138, 1310, 1260, 152 } };
    static readonly float[,] SmallText = { { 285, 513, 73, 51 }, { 285, 623, 73, 51 }, { 347, 561, 74, 52 }, { 694, 1122, 148, 104 } };
    static readonly float[,] PictureA = { { 60, 209, 518, 181 }, { 65, 297, 518, 181 }, { 85, 225, 616, 210 }, { 170, 450, 1232, 420 } };
    static readonly float[,] PictureB = { { 65, 702, 511, 155 }, { 79, 842, 511, 155 }, { 138, 736, 511, 155 }, { 276, 1472, 1022, 310 } };
    // Width, height, the centre's y; x centred.
    static readonly float[,] SaveButton = { { 454, 106, 436 }, { 454, 106, 524 }, { 454, 106, 493 }, { 908, 212, 986 } };

    public LanguageSelector language;
    public SoundManager sound;
    public DownloadPagesRoot root;
    public Texture pictureATexture;
    public Texture pictureBTexture;
    public Texture badgeTexture;
    public Texture dividerTexture;
    public Rect textRect;
    public Rect subtitleRect;
    public Rect smallTextRect;
    public Rect badgeRect;
    public Rect dividerRect;
    public Rect pictureARect;
    public Rect pictureBRect;
    public Rect saveButtonRect;
    public Rect playButtonRect;

    void Start()
    {
        textRect = DownloadPageLayout.Pick(TextArea);
        subtitleRect = DownloadPageLayout.Pick(Subtitle);
        smallTextRect = DownloadPageLayout.Pick(SmallText);
        badgeRect = DownloadPageLayout.MidAt(DownloadChoicePage.Badge);
        dividerRect = DownloadPageLayout.MidAt(DownloadChoicePage.Divider);
        pictureARect = DownloadPageLayout.Pick(PictureA);
        pictureBRect = DownloadPageLayout.Pick(PictureB);
        saveButtonRect = DownloadPageLayout.CentredAt(SaveButton, true);
        playButtonRect = DownloadPageLayout.PlayButtonRect();
    }

    void OnEnable()
    {
        pictureATexture = DownloadPageLayout.LoadWordedPicture(PictureNames[0]);
        pictureBTexture = DownloadPageLayout.LoadWordedPicture(PictureNames[1]);
        badgeTexture = DownloadPageLayout.LoadPicture(DownloadChoicePage.PictureNames[2]);
        dividerTexture = DownloadPageLayout.LoadPicture(DownloadChoicePage.PictureNames[3]);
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
        if (GUI.DrawButton(saveButtonRect, "", DownloadGetPage.saveButtonStyle))
            OnSavePressed();
        if (GUI.DrawButton(playButtonRect, "", DownloadGetPage.playButtonStyle))
            OnPlayPressed();
        PageLayout.Caption(saveButtonRect, LanguageSelector.GetText(SaveCaptionKey), DownloadGetPage.saveButtonStyle);
        DownloadPageLayout.Text(textRect, TextKey, DownloadGetPage.pageTextStyle);
        DownloadPageLayout.Text(subtitleRect, SubtitleKey, DownloadGetPage.pageTextStyle);
        DownloadPageLayout.Text(smallTextRect, DownloadGetPage.SmallTextKey, DownloadGetPage.smallTextStyle);
    }

    // The page stays; the album write's end shows the popup.
    public void OnSavePressed()
    {
        if (!DownloadPageLayout.BeginAction(sound))
            return;
        AnalyticsManager.CallAnalyticsDownloadScreen_DldOpenPrintPressed();
        NativeLibs.CallSaveImageTargetInGallery();
    }

    public void OnPlayPressed()
    {
        DownloadPageLayout.Play(sound, root, ScreenId);
    }
}
