using RarodEngine;

// The first of the get-the-marker pages: whether the player already has the
// marker picture (close the set and play) or wants to get it (on to the
// choice page). It declares the styles the five pages share, filled from
// the style catalogue's game group.
public class DownloadGetPage : MonoBehaviour
{
    public static readonly string[] PictureNames = { "download_get" };
    public static readonly string[] TexturePaths = DownloadPageLayout.DevicePaths(PictureNames);

    // The keys of the texts; the small text is the same on the get, choice
    // and print pages.
    public const string TextKey = "PAGE_GET_TEXT";
    public const string SmallTextKey = "PAGE_OR";
    public const string AlreadyGotKey = "PAGE_ALREADY_GOT";
    public const string GetKey = "PAGE_GET";

    // By column (PageLayout.SharedPhoneColumn): x, y, width, height; the buttons'
    // x and y give their centres.
    static readonly float[,] Picture = { { 28, 199, 586, 339 }, { 28, 257, 586, 339 }, { 82, 234, 601, 349 }, { 164, 468, 1202, 698 } };
    // On the 3.5-inch phones it ends a little above the picture.
    static readonly float[,] TextArea = { { 39, 91, 562, 100 }, { 39, 129, 562, 108 }, { 69, 86, 630, 113 }, { 138, 172, 1260, 226 } };
    static readonly float[,] SmallText = { { 298, 299, 73, 51 }, { 298, 357, 73, 51 }, { 357, 333, 78, 59 }, { 714, 666, 156, 118 } };
    static readonly float[,] AlreadyGotButton = { { 448, 627, 127, 127 }, { 448, 708, 127, 127 }, { 552, 673, 127, 127 }, { 1104, 1346, 254, 254 } };
    static readonly float[,] GetButton = { { 448, 766, 127, 127 }, { 448, 848, 127, 127 }, { 552, 827, 127, 127 }, { 1104, 1654, 254, 254 } };
    static readonly float[,] AlreadyGotLabel = { { 65, 580, 317, 91 }, { 65, 659, 317, 91 }, { 151, 622, 317, 91 }, { 302, 1244, 634, 182 } };
    static readonly float[,] GetLabel = { { 65, 720, 317, 91 }, { 65, 799, 317, 91 }, { 151, 777, 317, 91 }, { 302, 1554, 634, 182 } };

    public LanguageSelector language;
    public SoundManager sound;
    public DownloadPagesRoot root;
    public GameObject nextPage;
    public Texture pictureTexture;
    public Rect pictureRect;
    public Rect textRect;
    public Rect smallTextRect;
    public Rect alreadyGotLabelRect;
    public Rect getLabelRect;
    public Rect alreadyGotButtonRect;
    public Rect getButtonRect;
    public bool used;

    public static GUIStyle iconButtonStyle;
    public static GUIStyle choiceButtonStyle;
    public static GUIStyle saveButtonStyle;
    public static GUIStyle pageTextStyle;
    public static GUIStyle buttonLabelStyle;
    public static GUIStyle closeButtonStyle;
    public static GUIStyle smallTextStyle;
    public static GUIStyle playButtonStyle;

    void Start()
    {
        pictureRect = DownloadPageLayout.Pick(Picture);
        textRect = DownloadPageLayout.Pick(TextArea);
        smallTextRect = DownloadPageLayout.Pick(SmallText);
        alreadyGotButtonRect = DownloadPageLayout.PickCentred(AlreadyGotButton);
        getButtonRect = DownloadPageLayout.PickCentred(GetButton);
        alreadyGotLabelRect = DownloadPageLayout.Pick(AlreadyGotLabel);
        getLabelRect = DownloadPageLayout.Pick(GetLabel);
    }

    void OnEnable()
    {
        pictureTexture = DownloadPageLayout.LoadWordedPicture(PictureNames[0]);
        used = false;
    }

    void OnDisable()
    {
        pictureTexture = null;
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
        GUI.DrawTextureInRect(pictureRect, pictureTexture);
        DownloadPageLayout.Text(textRect, TextKey, pageTextStyle);
        DownloadPageLayout.Text(smallTextRect, SmallTextKey, smallTextStyle);
        if (GUI.DrawButton(getButtonRect, "", iconButtonStyle))
            OnGetPressed();
        if (GUI.DrawButton(alreadyGotButtonRect, "", iconButtonStyle))
        {
            OnAlreadyGotPressed();
            return;
        }
        DownloadPageLayout.Text(alreadyGotLabelRect, AlreadyGotKey, buttonLabelStyle);
        DownloadPageLayout.Text(getLabelRect, GetKey, buttonLabelStyle);
    }

    // Play, also when the set was opened from the main menu.
    public void OnAlreadyGotPressed()
    {
        if (!DownloadPageLayout.BeginAction(ref used, sound))
            return;
        AnalyticsManager.CallAnalyticsDownloadScreen_AlreadyGotPressed();
        root.CloseAndPlay();
    }

    public void OnGetPressed()
    {
        if (!DownloadPageLayout.BeginAction(ref used, sound))
            return;
        AnalyticsManager.CallAnalyticsDownloadScreen_GetBtPressed();
        DownloadFlowController.GoToPage(GetGameObject(), nextPage);
    }
}
