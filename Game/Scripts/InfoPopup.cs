using RarodEngine;

// The modal message box with one button, on the object "PopupObject": the
// texts native code asks for after saving a picture, and the game-over
// screen's notice. Its state is class-wide, so it outlives the object's
// deactivation. The button follows raw touches: it closes when the last
// finger leaves the screen while on it; sliding off cancels.
public class InfoPopup : MonoBehaviour
{
    const string CaptionKey = "POPUP_OK";

    public LanguageSelector language;
    public Texture panelTexture;
    public Texture buttonTexture;
    public Texture buttonPressedTexture;
    public Texture currentButtonTexture;
    public Rect panelRect;
    public Rect buttonRect;
    public Rect messageRect;
    public Rect captionRect;
    public Rect screenRect;
    public Rect blockerRect;
    public bool buttonHeld;

    public static bool visible;
    public static GUIStyle captionStyle;
    public static GUIStyle messageStyle;
    public static string message;

    // By column: 3.5-inch phones, 4-inch phones, non-retina tablets, retina
    // tablets (width, height, top; the button's vertical centre).
    static readonly float[,] Panel = { { 439, 382, 286 }, { 439, 382, 336 }, { 527, 459, 280 }, { 1054, 918, 560 } };
    static readonly float[,] Message = { { 363, 177, 330 }, { 363, 177, 380 }, { 435, 213, 330 }, { 870, 426, 660 } };
    static readonly float[,] Button = { { 377, 87, 580 }, { 377, 87, 630 }, { 454, 106, 630 }, { 908, 212, 1260 } };

    // The text and the flag come first, so a native result that arrives
    // before the styles load is still shown once they are.
    public static void Show(string text)
    {
        message = text;
        visible = true;
        ApplyFontSizes();
    }

    static void ApplyFontSizes()
    {
        if (captionStyle != null)
            captionStyle.fontSize = LayoutMetrics.PopupButtonFontSize();
        if (messageStyle != null)
            messageStyle.fontSize = LayoutMetrics.PopupMessageFontSize();
    }

    public void ShowPopupWithMessageKey(string key)
    {
        Show(LanguageSelector.GetText(key));
    }

    public void Hide()
    {
        visible = false;
        SoundManager.PlayClick();
    }

    static Rect Centred(float[,] table, int column, float y)
    {
        float s = PageLayout.SharedPhoneScale();
        float width = s * table[column, 0];
        return new Rect(PageLayout.HalfWidth() - width / 2f, s * y, width, s * table[column, 1]);
    }

    void Start()
    {
        int w = Screen.width, h = Screen.height;
        screenRect = new Rect(0f, 0f, w, h);
        blockerRect = new Rect(-w / 2f, -h / 2f, 2f * w, 2f * h);
        int c = PageLayout.SharedPhoneColumn();
        panelRect = Centred(Panel, c, Panel[c, 2]);
        messageRect = Centred(Message, c, Message[c, 2]);
        buttonRect = Centred(Button, c, Button[c, 2] - Button[c, 1] / 2f);
        captionRect = buttonRect;
        currentButtonTexture = buttonTexture;
    }

    void Update()
    {
        if (!visible)
            return;
        Touch[] touches = Input.GetAllTouches();
        if (touches.Length == 0)
        {
            if (buttonHeld)
            {
                buttonHeld = false;
                Hide();
                currentButtonTexture = buttonTexture;
            }
            return;
        }
        foreach (Touch touch in touches)
        {
            Vector2 point = new Vector2(touch.Position.x, Screen.height - touch.Position.y);
            if (buttonRect.ContainsPoint(point))
            {
                buttonHeld = true;
                currentButtonTexture = buttonPressedTexture;
            }
            else if (buttonHeld)
            {
                buttonHeld = false;
                currentButtonTexture = buttonTexture;
            }
        }
    }

    void OnGUI()
    {
        if (!visible || panelTexture == null || currentButtonTexture == null || captionStyle == null ||
            messageStyle == null)
            return;
        ApplyFontSizes();
        GUI.depth = 1;
        GUI.DrawButton(blockerRect, "", GUI.GetSkin().box);
        GUI.DrawTextureInRect(panelRect, panelTexture);
        GUI.DrawTextureInRect(buttonRect, currentButtonTexture);
        TextFit.DrawLabel(messageRect, message, messageStyle);
        PageLayout.Caption(captionRect, LanguageSelector.GetText(CaptionKey), captionStyle);
        GUI.depth = 0;
    }
}
