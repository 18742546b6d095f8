// A script the player's process test puts into a level: it drives the object
// model through the engine's classes and prints one line for each check.
using System;
using System.Collections;
using RarodEngine;
using Object = RarodEngine.Object;

public class ObjectModelLevelProbe : MonoBehaviour
{
    GameObject m_Doomed;

    static void Say(string text)
    {
        Console.WriteLine("ObjectModelLevelProbe: " + text);
    }

    void Start()
    {
        var root = new GameObject("probe root");
        var child = new GameObject("probe child");
        child.transform.parent = root.transform;
        root.transform.SetPosition(new Vector3(1f, 2f, 3f));
        child.transform.SetLocalPosition(new Vector3(0f, 0f, 1f));
        Vector3 p = child.transform.GetPosition();
        Say("child at " + p.x + "," + p.y + "," + p.z + " root " + child.transform.root.GetGameObject().name);
        Say("found " + GameObject.Find("probe root/probe child").name + " children " + root.transform.childCount);

        root.transform.DetachChildren();
        Say("detached " + (child.transform.parent == null) + " kept " + child.transform.GetPosition().z);

        var copy = (GameObject)Object.InstantiateCopy(root);
        Say("copy " + copy.name + " own " + (GetGameObject() == GetComponentTyped<ObjectModelLevelProbe>().GetGameObject()));

        m_Doomed = new GameObject("doomed");
        Object.DestroyNow(m_Doomed);
        for (int i = 0; i < 4; ++i)
            new AssetBundleRequest();
        // A collection from a level script returns, and the requests' finalizers run.
        GC.Collect();
        GC.WaitForPendingFinalizers();
        Say("collected");
        StartCoroutineFromIterator(Later());
    }

    IEnumerator Later()
    {
        yield return null;
        yield return null;
        Say("doomed gone " + (m_Doomed == null) + " name " + Describe(m_Doomed));
    }

    static string Describe(Object o)
    {
        try
        {
            return o.name;
        }
        catch (NullReferenceException)
        {
            return "raises";
        }
    }
}
