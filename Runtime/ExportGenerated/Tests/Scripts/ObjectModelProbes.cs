using System;
using System.Collections;
using System.Text;
using RarodEngine;
using Object = RarodEngine.Object;

// Script-side checks of the object model, called by the native tests. Each
// returns a text that says what the script saw.
public static class ObjectModelProbe
{
    static string Try(Func<string> step)
    {
        try
        {
            return step();
        }
        catch (Exception e)
        {
            return e.GetType().Name + "(" + e.Message + ")";
        }
    }

    public static string Describe(Object o)
    {
        return o.ToString();
    }

    public static string DeadTwin(GameObject go, int hashBefore)
    {
        var text = new StringBuilder();
        text.Append("name=" + Try(() => go.name));
        text.Append(" text=" + go.ToString());
        text.Append(" null=" + (go == null) + " bool=" + (go ? "true" : "false"));
        text.Append(" destroy=" + Try(() => { Object.DestroyNow(go); return "ok"; }));
        text.Append(" hash=" + (go.GetHashCode() == hashBefore));
        text.Append(" found=" + (Object.FindFirstObjectOfType(typeof(LoneMarker)) == null ? "none" : "some"));
        return text.ToString();
    }

    public static string FindMarker()
    {
        return Object.FindFirstObjectOfType(typeof(LoneMarker)) == null ? "none" : "some";
    }

    public static string Tags()
    {
        return "unused=" + GameObject.FindGameObjectsWithTag("Respawn").Length + " undefined=" +
               Try(() => GameObject.FindGameObjectsWithTag("NoSuchTag").Length.ToString());
    }

    public static string Tag(GameObject go)
    {
        return Try(() => go.tag);
    }

    public static string ComponentArrays(GameObject go)
    {
        Component[] all = go.GetComponentsOfType(typeof(Receiver1));
        Receiver1[] typed = go.GetComponentsTyped<Receiver1>();
        return all.GetType().Name + ":" + all.Length + " " + typed.GetType().Name + ":" + typed.Length;
    }

    public static string WithoutInstance(GameObject go)
    {
        return (go.GetComponent(typeof(MonoBehaviour)) == null) + " " + go.GetComponentsOfType(typeof(MonoBehaviour)).Length + " " +
               (go.GetComponentNamed("MonoBehaviour") == null) + " " + (go.GetComponentInChildren(typeof(Behaviour)) == null);
    }

    public static string Primitives()
    {
        var text = new StringBuilder();
        for (int i = 0; i <= 6; ++i)
        {
            GameObject made = GameObject.CreatePrimitive((PrimitiveType)i);
            text.Append(made == null ? "null" : made.name).Append(i < 6 ? "," : "");
        }
        return text.ToString();
    }

    public static string Shortcuts(GameObject go)
    {
        Transform t = go.transform;
        Component c = t;
        return (t.GetTransform() == t) + " " + (t.GetGameObject() == go) + " " + (c.camera == null) + " " +
               (go.GetComponentTyped<Transform>() == t) + " " + Try(() => go.GetComponentTyped<Receiver1>() == null ? "null" : "some");
    }

    public static string Instantiate(GameObject destroyed)
    {
        return Try(() => Object.InstantiateCopy(null).name) + " " + Try(() => Object.InstantiateCopy(destroyed).name) + " " +
               Try(() => Object.InstantiateAt(null, Vector3.UnitX, Quaternion.MakeIdentity()).name);
    }

    public static string Clone(GameObject source, Vector3 at)
    {
        var clone = (GameObject)Object.InstantiateAt(source, at, Quaternion.MakeIdentity());
        var copy = (GameObject)Object.InstantiateCopy(source);
        return clone.name + "@" + clone.transform.GetPosition().x + " " + copy.name;
    }

    public static string InChildren(GameObject parent)
    {
        Component found = parent.GetComponentInChildren(typeof(Receiver2));
        return (found == null ? "none" : found.GetGameObject().name) + " own=" +
               parent.GetComponentsOfType(typeof(Receiver1)).Length + " children=" +
               parent.GetComponentsInChildrenOfType(typeof(Receiver1)).Length + " inactiveToo=" +
               parent.GetComponentsInChildrenOfTypeInactive(typeof(Receiver1), true).Length;
    }

    public static string Activity(GameObject go)
    {
        go.isStatic = true;
        string before = go.activeSelf + "/" + go.activeInHierarchy + "/" + go.isStatic;
        go.SetActiveRecursively(true);
        go.layer = 40;
        return before + " " + go.activeSelf + "/" + go.activeInHierarchy + " layer=" + go.layer;
    }

    public static string Find(string path)
    {
        GameObject found = GameObject.Find(path);
        return found == null ? "null" : found.name;
    }

    public static string Children(Transform parent)
    {
        var text = new StringBuilder();
        IEnumerator walk = parent.GetEnumerator();
        while (walk.MoveNext())
            text.Append(((Transform)walk.Current).GetGameObject().name).Append(' ');
        text.Append(walk.MoveNext()).Append(' ').Append(walk.MoveNext());
        walk.Reset();
        text.Append(' ').Append(walk.MoveNext());
        text.Append(' ').Append(Try(() => parent.GetChild(parent.childCount).name));
        text.Append(' ').Append(Try(() => parent.GetChild(-1).name));
        return text.ToString();
    }

    // A Space value that is neither World nor Self.
    public static void MoveAndTurnInSpace2(Transform t, Vector3 translation, Vector3 euler)
    {
        t.TranslateRelative(translation, (Space)2);
        t.RotateEulerRelative(euler, (Space)2);
    }

    public static void MoveAndTurnInWorld(Transform t, Vector3 translation, Vector3 euler)
    {
        t.TranslateRelative(translation, Space.World);
        t.RotateEulerRelative(euler, Space.World);
    }

    public static void MoveAndTurnInSelf(Transform t, Vector3 translation, Vector3 euler)
    {
        t.TranslateRelative(translation, Space.Self);
        t.RotateEulerRelative(euler, Space.Self);
    }

    public static void SetParent(Transform child, Transform parent)
    {
        child.parent = parent;
    }

    public static void SetLocalPose(Transform t, Vector3 position, Quaternion rotation, Vector3 scale)
    {
        t.SetLocalPosition(position);
        t.SetLocalRotation(rotation);
        t.SetLocalScale(scale);
    }

    public static void SetWorldPose(Transform t, Vector3 position, Quaternion rotation)
    {
        t.SetPosition(position);
        t.SetRotation(rotation);
    }

    public static void Detach(Transform t)
    {
        t.DetachChildren();
    }

    // Every call that takes a type or a type name, given none.
    public static string NullTypes(GameObject go)
    {
        Component c = go.GetComponent(typeof(Transform));
        Func<string>[] calls = {
            () => { Object.FindObjectsOfType((Type)null); return "found"; },
            () => { c.GetComponent((Type)null); return "got"; },
            () => { go.GetComponent((Type)null); return "got"; },
            () => { go.GetComponentNamed((string)null); return "got"; },
            () => { go.GetComponentsOfType((Type)null); return "got"; },
            () => { go.AddComponent((string)null); return "added"; },
            () => { go.AddComponentOfType((Type)null); return "added"; },
        };
        var text = new StringBuilder();
        foreach (Func<string> call in calls)
            text.Append(Try(call)).Append(' ');
        return text.ToString();
    }

    public static string Resources(string path, Type type)
    {
        return Try(() => { Object found = RarodEngine.Resources.Load(path, type); return found == null ? "null" : found.name; });
    }

    public static string ResourceFolder(string path, Type type)
    {
        return Try(() =>
        {
            var text = new StringBuilder();
            Object[] all = RarodEngine.Resources.LoadAll(path, type);
            text.Append(all.GetType().Name);
            foreach (Object o in all)
                text.Append(' ').Append(o.name);
            return text.ToString();
        });
    }

    public static string TextOf(TextAsset asset)
    {
        return Try(() => asset.text);
    }

    public static string Requests()
    {
        for (int i = 0; i < 3; ++i)
        {
            new AssetBundleRequest();
            new AsyncOperation();
        }
        string bundle = Try(() => new AssetBundleCreateRequest().assetBundle == null ? "null" : "some");
        string checks = Try(() => { new AssetBundleCreateRequest().DisableCompatibilityChecks(); return "ok"; });
        GC.Collect();
        GC.WaitForPendingFinalizers();
        return bundle + " " + checks + " alive";
    }

    public static AsyncOperation UnloadUnused()
    {
        return RarodEngine.Resources.UnloadUnusedAssets();
    }

    public static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }
}

public class LoneMarker : MonoBehaviour
{
}

public class DetachOnDisable : MonoBehaviour
{
    void OnDisable()
    {
        GetTransform().parent.DetachChildren();
    }
}
