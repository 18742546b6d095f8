using RarodEngine;

// Draws a texture over the whole screen through the GUI, at the opacity of
// its own GUI texture (which a fade animates).
public class GuiTextureRenderer : MonoBehaviour
{
    const int kDepth = 200;

    public Texture texture;
    public Color drawColor;
    public Rect screenRect;
    public bool depthSet;

    void Start()
    {
        screenRect = new Rect(0f, 0f, Screen.width, Screen.height);
    }

    void OnGUI()
    {
        if (!depthSet)
        {
            depthSet = true;
            GUI.depth = kDepth;
            drawColor = GUI.GetColor();
        }
        drawColor.a = ((GUITexture)GetComponent(typeof(GUITexture))).GetColor().a;
        GUI.SetColor(drawColor);
        GUI.DrawTextureInRect(screenRect, texture);
    }
}
