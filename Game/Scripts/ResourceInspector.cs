using System.Text;
using RarodEngine;

// A debug panel: frees memory and lists the loaded objects.
public class ResourceInspector : MonoBehaviour
{
    // A list is written to the log in parts, the first ending at this index.
    const int kPartEnd = 500;

    bool reported;

    // The panel's seven buttons stand in the automatic layout, which the
    // managed GUI does not offer yet; the list operation works without it.
    void OnGUI()
    {
        if (reported)
            return;
        reported = true;
        Debug.WriteError("ResourceInspector: not yet: the debug panel needs the GUI's automatic layout");
    }

    public static void ListObjects(System.Type kind)
    {
        Object[] objects = Resources.FindObjectsOfTypeAll(kind);
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < objects.Length; ++i)
        {
            string name = objects[i].name;
            if (string.IsNullOrEmpty(name))
                continue;
            text.Append(i).Append(": ").Append(name).Append('\n');
            if (i == kPartEnd)
            {
                Debug.WriteMessage(text.ToString());
                text = new StringBuilder();
            }
        }
        Debug.WriteMessage(text.ToString());
    }
}
