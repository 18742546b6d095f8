using System;
using System.Text;
using RarodEngine;

// A debug panel: frees memory and lists the loaded objects of five kinds.
public class ResourceInspector : MonoBehaviour
{
    // A list is written to the log in parts, the first ending at this index.
    const int kPartEnd = 500;

    void OnGUI()
    {
        if (GUILayoutControls.LayoutButtonDefault("Unload unused assets"))
            Resources.UnloadUnusedAssets();
        if (GUILayoutControls.LayoutButtonDefault("Collect garbage"))
            GC.Collect();
        if (GUILayoutControls.LayoutButtonDefault("List textures"))
            ListObjects(typeof(Texture));
        if (GUILayoutControls.LayoutButtonDefault("List audio clips"))
            ListObjects(typeof(AudioClip));
        if (GUILayoutControls.LayoutButtonDefault("List meshes"))
            ListObjects(typeof(Mesh));
        if (GUILayoutControls.LayoutButtonDefault("List materials"))
            ListObjects(typeof(Material));
        if (GUILayoutControls.LayoutButtonDefault("List game objects"))
            ListObjects(typeof(GameObject));
    }

    public static void ListObjects(Type kind)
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
