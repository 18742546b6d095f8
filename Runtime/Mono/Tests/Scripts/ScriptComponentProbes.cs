using System;
using System.Collections;
using System.Runtime.CompilerServices;
using RarodEngine;

// What the probes did, in order, for the native tests to read.
public static class LifeLog
{
    static System.Text.StringBuilder s_Log = new System.Text.StringBuilder();

    public static void Add(string entry)
    {
        if (s_Log.Length > 0)
            s_Log.Append(',');
        s_Log.Append(entry);
    }

    public static string Take()
    {
        string text = s_Log.ToString();
        s_Log.Length = 0;
        return text;
    }
}

// Engine operations that only the tests provide.
public static class TestHooks
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void DestroyNow(RarodEngine.Object target);

    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void InvokeWithRate(MonoBehaviour behaviour, string name, float delay, float rate);
}

public class LifeA : MonoBehaviour
{
    void Awake() { LifeLog.Add("A:Awake"); }
    void OnEnable() { LifeLog.Add("A:OnEnable"); }
    void Start() { LifeLog.Add("A:Start"); }
    void Update() { LifeLog.Add("A:Update"); }
    void LateUpdate() { LifeLog.Add("A:LateUpdate"); }
    void OnDisable() { LifeLog.Add("A:OnDisable"); }
    void OnDestroy() { LifeLog.Add("A:OnDestroy"); }
}

public class LifeB : MonoBehaviour
{
    void Update() { LifeLog.Add("B:Update"); }
}

public class ThrowingAwake : MonoBehaviour
{
    void Awake() { throw new InvalidOperationException("Awake failed on purpose"); }
    void OnEnable() { LifeLog.Add("T:OnEnable"); }
    void Update() { LifeLog.Add("T:Update"); }
    void OnDisable() { LifeLog.Add("T:OnDisable"); }
    void OnDestroy() { LifeLog.Add("T:OnDestroy"); }
}

public class DestroyInOnDestroy : MonoBehaviour
{
    void OnDestroy()
    {
        LifeLog.Add("D:OnDestroy");
        TestHooks.DestroyNow(GetGameObject());
    }
}

public class CallByName : MonoBehaviour
{
    void TakeFloat(float value) { LifeLog.Add("float:" + value.ToString("R", System.Globalization.CultureInfo.InvariantCulture)); }
    void Pick(string value) { LifeLog.Add("Pick(string):" + value); }
    void Pick(int value) { LifeLog.Add("Pick(int):" + value); }
    void TakeTwo(int a, int b) { LifeLog.Add("two"); }
}

public class CoroutineStart : MonoBehaviour
{
    IEnumerator Start()
    {
        LifeLog.Add("start0");
        yield return null;
        LifeLog.Add("start1");
    }
}

public class CoroutineProbe : MonoBehaviour
{
    Coroutine m_Shared;

    void Update() { LifeLog.Add("Update"); }

    IEnumerator NullYield()
    {
        LifeLog.Add("n0");
        yield return null;
        LifeLog.Add("n1");
    }

    IEnumerator Seconds()
    {
        LifeLog.Add("s0");
        yield return new WaitForSeconds(2.0f);
        LifeLog.Add("s1");
    }

    IEnumerator Quick()
    {
        LifeLog.Add("q");
        yield break;
    }

    IEnumerator Short()
    {
        yield return null;
    }

    IEnumerator WaitOnFinished()
    {
        Coroutine inner = StartCoroutineFromIterator(Short());
        yield return new WaitForSeconds(5.0f);
        LifeLog.Add("w0");
        yield return inner;
        LifeLog.Add("w1");
    }

    IEnumerator Long()
    {
        yield return new WaitForSeconds(3.0f);
        LifeLog.Add("long");
    }

    IEnumerator Waiter(string name)
    {
        yield return m_Shared;
        LifeLog.Add(name);
    }

    public void StartWaiters()
    {
        m_Shared = StartCoroutineFromIterator(Long());
        StartCoroutineFromIterator(Waiter("waiter1"));
        StartCoroutineFromIterator(Waiter("waiter2"));
    }

    public void StartQuick()
    {
        LifeLog.Add(StartCoroutineFromIterator(Quick()) == null ? "quick:null" : "quick:coroutine");
    }
}

public class BadSignatures : MonoBehaviour
{
    IEnumerator Update() { yield break; }
    void Start(int value) { }
    void LateUpdate(int value) { }
    void OnApplicationQuit(int value) { }
    void OnTriggerEnter(int a, int b) { }
    void OnApplicationPause(string value) { }
}

public class GoodSignatures : MonoBehaviour
{
    void Start() { }
    void Update() { }
    void OnRenderImage(Texture source, Texture destination) { }
    void OnApplicationPause(bool paused) { LifeLog.Add("pause:" + paused); }
    void OnTriggerEnter(object other) { }
    void OnTransformChanged() { }
}

public class WrongRenderImage : MonoBehaviour
{
    void OnRenderImage(int source, int destination) { }
}

public class BaseProbe : MonoBehaviour
{
    void Update() { LifeLog.Add("base"); }
}

public class DerivedProbe : BaseProbe
{
    void Update() { LifeLog.Add("derived"); }
}

// Overloads, a static method and a method the derived classes hide, for the
// method tables by name.
public class OverloadBase : MonoBehaviour
{
    void Ping(int times) { }
    void Ping() { }
    static void Shout() { }
    void Hidden() { }
}

public class OverloadDerived : OverloadBase
{
    void Hidden(string why) { }
}

public class OverloadSibling : OverloadBase
{
    void Own() { }
}

public class Receiver1 : MonoBehaviour
{
    void Ping()
    {
        LifeLog.Add("r1");
        TestHooks.DestroyNow(GetGameObject());
    }
}

public class Receiver2 : MonoBehaviour
{
    void Ping() { LifeLog.Add("r2"); }
}

public class InvokeProbe : MonoBehaviour
{
    void Later() { LifeLog.Add("later"); }

    public void InvokeNow() { Invoke("Later", 0.0f); }

    public void BadRate() { TestHooks.InvokeWithRate(this, "Later", 0.0f, 0.000001f); }

    public void NullName() { Invoke(null, 0.0f); }

    // Delays no clock reaches: each call is refused and later calls still run.
    public void InvokeNotFinite()
    {
        float zero = 0.0f;
        Invoke("Later", zero / zero);
        Invoke("Later", 1.0f / zero);
        Destroy(this, zero / zero);
        StartCoroutineNamed("WaitNotFinite");
    }

    IEnumerator WaitNotFinite()
    {
        float zero = 0.0f;
        yield return new WaitForSeconds(zero / zero);
        LifeLog.Add("resumed");
    }
}

// A few value fields and a reference, saved to a file and read back.
public class SavedFields : MonoBehaviour
{
    public int count;
    public bool flag;
    public float ratio;
    public string label;
    public TextAsset note;
}

// Tag look-ups as scripts make them; an undefined tag comes back as its message.
public static class TagProbe
{
    public static string FindTagged(string tag)
    {
        try
        {
            GameObject found = GameObject.FindGameObjectWithTag(tag);
            return found == null ? "none" : found.name;
        }
        catch (RarodException e) { return e.Message; }
    }

    public static string CountTagged(string tag)
    {
        try { return GameObject.FindGameObjectsWithTag(tag).Length.ToString(); }
        catch (RarodException e) { return e.Message; }
    }

    public static string Compare(GameObject target, string tag)
    {
        try { return target.CompareTag(tag) ? "yes" : "no"; }
        catch (RarodException e) { return e.Message; }
    }
}

public class SavedSettings : ScriptableObject
{
    void Reset() { LifeLog.Add("settings:Reset"); }
}

public class OrphanSettings : ScriptableObject
{
}

public static class ScriptableMaker
{
    public static ScriptableObject Make() { return new SavedSettings(); }
    public static ScriptableObject MakeOrphan() { return new OrphanSettings(); }
}

public class Shouter : MonoBehaviour
{
    void Shout(string word) { LifeLog.Add(GetGameObject().name + ":" + word); }
}

public class ParameterStart : MonoBehaviour
{
    void Start(int value) { LifeLog.Add("P:Start"); }
    void Update() { LifeLog.Add("P:Update"); }
}

public class GUIProbe : MonoBehaviour
{
    void Start() { LifeLog.Add("G:Start"); }
    void OnGUI() { LifeLog.Add("G:OnGUI"); }
}

public class GUIThrower : MonoBehaviour
{
    void OnGUI() { throw new InvalidOperationException("OnGUI failed on purpose"); }
}
