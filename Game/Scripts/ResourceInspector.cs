using System.Text;
using RarodEngine;

// A debug panel: frees memory and lists the loaded objects.
public class ResourceInspector : MonoBehaviour
{
    // A list is written to the log in parts, the first ending at this index.
    const int kPartEnd = 500;

    // The kinds the list buttons show, in button order.
    public static readonly System.Type[] ListedKinds =
        { typeof(Texture), typeof(Mesh), typeof(Material), typeof(AudioClip), typeof(GameObject) };

    void OnGUI()
    {
        if (GUILayoutControls.LayoutButtonDefault("Unload unused assets", null))
            Resources.UnloadUnusedAssets();
        if (GUILayoutControls.LayoutButtonDefault("Collect garbage", null))
            System.GC.Collect();
        foreach (System.Type kind in ListedKinds)
            if (GUILayoutControls.LayoutButtonDefault("List " + kind.Name, null))
                ListObjects(kind);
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
