using RarodEngine;

// The engine scene's GUI: a window holding a text field the on-screen
// keyboard types into and a scroll view onto a column of buttons taller
// than the view. The authoring tool sets the rectangles.
public class ShowcaseGui : MonoBehaviour
{
    public Rect windowRect;
    public Rect fieldRect;
    public Rect scrollRect;
    public Rect contentRect;
    public float buttonHeight;
    public string title = "";
    public string text = "";
    Vector2 m_Scroll;

    void Contents(int id)
    {
        text = GUI.DrawTextField(fieldRect, text);
        m_Scroll = GUI.BeginScrollArea(scrollRect, m_Scroll, contentRect);
        int count = buttonHeight > 0 ? (int)(contentRect.height / buttonHeight) : 0;
        for (int i = 0; i < count; ++i)
            GUI.DrawButtonDefault(new Rect(0, i * buttonHeight, contentRect.width, buttonHeight - 4), "Item " + (i + 1));
        GUI.EndScrollArea();
    }

    void OnGUI()
    {
        windowRect = GUI.OpenWindow(1, windowRect, Contents, title);
    }
}
