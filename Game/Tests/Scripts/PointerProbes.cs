using System.Text;
using RarodEngine;

// Hears the pointer messages of its object and writes them into one log.
public class PointerLog : MonoBehaviour
{
    static StringBuilder log = new StringBuilder();

    void Note(string message)
    {
        log.Append(GetGameObject().name).Append('.').Append(message).Append(' ');
    }

    void OnPointEnter() { Note("Enter"); }
    void OnPointOver() { Note("Over"); }
    void OnPointExit() { Note("Exit"); }
    void OnPointDown() { Note("Down"); }
    void OnPointDrag() { Note("Drag"); }
    void OnPointUp() { Note("Up"); }
    void OnPointUpAsButton() { Note("UpAsButton"); }

    public static string Take()
    {
        string text = log.ToString().TrimEnd();
        log = new StringBuilder();
        return text;
    }
}

public static class PointerProbe
{
    public static void Listen(GameObject go) { go.AddComponentOfType(typeof(PointerLog)); }

    // The play scene's own camera would hit-test too.
    public static void HideSceneCamera()
    {
        GameObject.FindWithTag("MainCamera").SetActive(false);
    }
}
