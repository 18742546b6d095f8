// Scripts the player-host tests run: each writes what it received to a log
// that the test takes.
using System;
using RarodEngine;

public static class HostLog
{
    static string s_Text = "";

    // Also written at once to the error stream, which outlives a process
    // that ends inside a frame.
    public static void Add(string entry)
    {
        s_Text += entry + ";";
        Console.Error.WriteLine("[host] " + entry);
        Console.Error.Flush();
    }

    public static string Take()
    {
        string text = s_Text;
        s_Text = "";
        return text;
    }
}

public class PauseProbe : MonoBehaviour
{
    void OnApplicationPause(bool paused)
    {
        HostLog.Add("pause " + (paused ? "true" : "false"));
    }

    void OnLevelWasLoaded(int level)
    {
        HostLog.Add("level " + level);
    }
}

// Says when it wakes, starts and runs its first frame.
public class LifeProbe : MonoBehaviour
{
    bool m_Updated;

    void Awake()
    {
        HostLog.Add("awake");
    }

    void Start()
    {
        HostLog.Add("start");
    }

    void Update()
    {
        if (!m_Updated)
            HostLog.Add("update");
        m_Updated = true;
    }
}

public class QuitCanceller : MonoBehaviour
{
    void OnApplicationQuit()
    {
        HostLog.Add("quit");
        Application.CancelQuit();
    }
}

public class QuitListener : MonoBehaviour
{
    void OnApplicationQuit()
    {
        HostLog.Add("quit");
    }
}

public class QuitRequester : MonoBehaviour
{
    void Update()
    {
        HostLog.Add("update");
        Application.Quit();
    }
}

// The managed display list as the engine last made it.
public static class DisplayProbe
{
    public static string Describe()
    {
        Display main = Display.GetMain();
        return "main " + main.GetSystemResolutionWidth() + "x" + main.GetSystemResolutionHeight() + " rendering " +
               main.GetRenderingWidth() + "x" + main.GetRenderingHeight();
    }
}

// Hears the album's answers, as the game's popup does.
public class PopupProbe : MonoBehaviour
{
    void ShowPopupWithMessageKey(string key)
    {
        HostLog.Add("popup " + key);
    }
}

// Every script call that takes a float, given numbers no game should give:
// each call's outcome goes to the table; the player then plays on, and
// Check says whether every transform and body is still finite.
public class NumberSweep : MonoBehaviour
{
    static readonly float[] s_Values = { float.NaN, float.PositiveInfinity, float.NegativeInfinity, 3e38f, -3e38f };
    static readonly string[] s_Names = { "NaN", "+inf", "-inf", "+3e38", "-3e38" };
    static string s_Table = "";
    static int s_Resumed;
    static int s_Later;

    delegate void Call(GameObject target, float v);

    static void Row(string call, Call body)
    {
        string row = call + ":";
        for (int i = 0; i < s_Values.Length; i++)
        {
            GameObject target = Target("Sweep " + call + " " + s_Names[i]);
            try
            {
                body(target, s_Values[i]);
                row += " ok";
            }
            catch (Exception e)
            {
                row += " " + e.GetType().Name;
            }
        }
        s_Table += row + "\n";
    }

    // A moving, sounding, animated, emitting object of its own for each call and number.
    static GameObject Target(string name)
    {
        GameObject target = new GameObject(name);
        target.AddComponent("Rigidbody");
        target.AddComponent("AudioSource");
        target.AddComponent("ParticleSystem");
        target.AddComponent("Animation");
        return target;
    }

    static AnimationClip Clip(float v)
    {
        AnimationClip clip = new AnimationClip();
        AnimationCurve curve = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1));
        curve.AddKey(v, v);
        curve.AddKey(0.5f, v);
        clip.SetCurve("", typeof(Transform), "localPosition.x", curve);
        clip.SetCurve("", typeof(Transform), "localPosition.y", new AnimationCurve(new Keyframe(v, 0), new Keyframe(1, v)));
        return clip;
    }

    static AudioClip AnyClip()
    {
        RarodEngine.Object[] clips = FindObjectsOfType(typeof(AudioClip));
        return clips.Length > 0 ? (AudioClip)clips[0] : null;
    }

    public static string Run()
    {
        s_Table = "";
        GameObject host = new GameObject("Sweep host");
        NumberSweep sweep = (NumberSweep)host.AddComponentOfType(typeof(NumberSweep));
        Vector3 one = new Vector3(1, 1, 1);
        Row("Transform.position", (t, v) => t.transform.SetPosition(new Vector3(v, v, v)));
        Row("Transform.localPosition", (t, v) => t.transform.SetLocalPosition(new Vector3(v, 0, -v)));
        Row("Transform.localEulerAngles", (t, v) => t.transform.SetLocalEulerAngles(new Vector3(v, v, 0)));
        Row("Transform.rotation", (t, v) => t.transform.SetRotation(new Quaternion(v, 0, 0, 1)));
        Row("Transform.localRotation", (t, v) => t.transform.SetLocalRotation(new Quaternion(0, v, 0, v)));
        Row("Transform.localScale", (t, v) => t.transform.SetLocalScale(new Vector3(v, 1, v)));
        Row("Transform.RotateAround", (t, v) => t.transform.RotateAroundAxis(new Vector3(0, v, 0), v));
        Row("Transform.LookAt", (t, v) => t.transform.LookAtPoint(new Vector3(v, v, v)));
        Row("Transform.Translate", (t, v) => t.transform.Translate(new Vector3(v, v, v)));
        Row("Object.Instantiate", (t, v) => InstantiateAt(t, new Vector3(v, v, v), new Quaternion(v, v, v, v)));
        Row("Rigidbody.velocity", (t, v) => ((Rigidbody)t.GetComponent(typeof(Rigidbody))).velocity = new Vector3(v, v, v));
        Row("Rigidbody.AddForce", (t, v) => ((Rigidbody)t.GetComponent(typeof(Rigidbody))).AddForce(new Vector3(v, 0, v)));
        Row("Rigidbody.AddRelativeTorque",
            (t, v) => ((Rigidbody)t.GetComponent(typeof(Rigidbody))).AddRelativeTorque(new Vector3(v, v, 0), ForceMode.Impulse));
        Row("Physics.Raycast", (t, v) => {
            RaycastHit hit;
            Physics.RaycastFrom(new Vector3(v, 0, 0), new Vector3(0, v, 1), out hit, v, -1);
        });
        Row("AudioSource.volume", (t, v) => { AudioSource s = (AudioSource)t.GetComponent(typeof(AudioSource)); s.volume = v; });
        Row("AudioSource.time", (t, v) => ((AudioSource)t.GetComponent(typeof(AudioSource))).time = v);
        Row("AudioSource.PlayOneShot", (t, v) => {
            t.transform.SetPosition(new Vector3(v, v, v));
            ((AudioSource)t.GetComponent(typeof(AudioSource))).PlayOneShot(AnyClip(), v);
        });
        Row("ParticleSystem.playbackSpeed",
            (t, v) => ((ParticleSystem)t.GetComponent(typeof(ParticleSystem))).playbackSpeed = v);
        Row("AnimationClip.SetCurve", (t, v) => {
            Animation a = (Animation)t.GetComponent(typeof(Animation));
            a.AddClipNamed(Clip(v), "Sweep");
            a.AddClip(a.GetClipOfState("Sweep"), "Cut", 0, 20, true);
            a.PlayClip("Cut");
        });
        Row("Animation.CrossFade", (t, v) => {
            Animation a = (Animation)t.GetComponent(typeof(Animation));
            a.AddClipNamed(Clip(0.25f), "Sweep");
            a.CrossFade("Sweep", v, PlayMode.StopSameLayer);
        });
        Row("Animation.Blend", (t, v) => {
            Animation a = (Animation)t.GetComponent(typeof(Animation));
            a.AddClipNamed(Clip(0.25f), "Sweep");
            a.Blend("Sweep", v, v);
        });
        Row("AnimationState.speed", (t, v) => {
            Animation a = (Animation)t.GetComponent(typeof(Animation));
            a.AddClipNamed(Clip(0.25f), "Sweep");
            a.PlayClip("Sweep");
            a.GetStateByName("Sweep").speed = v;
        });
        Row("GameObject.SampleAnimation", (t, v) => t.SampleAnimation(Clip(0.25f), v));
        Row("AnimationCurve.Evaluate", (t, v) => new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1)).Evaluate(v));
        Row("AnimationCurve.SmoothTangents", (t, v) => {
            AnimationCurve c = new AnimationCurve(new Keyframe(0, 0), new Keyframe(1, 1), new Keyframe(2, 0));
            c.SmoothTangents(1, v);
        });
        Row("Quaternion.AngleAxis", (t, v) => t.transform.SetRotation(Quaternion.AngleAxis(v, new Vector3(v, 1, 0))));
        Row("Quaternion.Slerp", (t, v) => t.transform.SetRotation(Quaternion.Slerp(Quaternion.MakeIdentity(), new Quaternion(0, 1, 0, 0), v)));
        Row("Matrix4x4.TRS", (t, v) => Matrix4x4.FromTranslationRotationScale(new Vector3(v, 0, 0), Quaternion.MakeIdentity(), one));
        Row("MonoBehaviour.Invoke", (t, v) => sweep.Invoke("Later", v));
        Row("Object.Destroy", (t, v) => Destroy(t, v));
        Row("WaitForSeconds", (t, v) => sweep.StartCoroutineFromIterator(sweep.Wait(v)));
        // A call at once still comes after the refused ones.
        sweep.Invoke("Later", 0);
        return s_Table;
    }

    void Later() { s_Later++; }

    System.Collections.IEnumerator Wait(float v)
    {
        yield return new WaitForSeconds(v);
        s_Resumed++;
    }

    static bool Finite(float v) { return !float.IsNaN(v) && !float.IsInfinity(v); }
    static bool Finite(Vector3 v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
    static bool Finite(Quaternion q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }

    public static string Check()
    {
        int transforms = 0, bad = 0;
        string first = "";
        foreach (RarodEngine.Object o in FindObjectsOfType(typeof(Transform)))
        {
            Transform t = (Transform)o;
            transforms++;
            if (!Finite(t.GetPosition()) || !Finite(t.GetRotation()) || !Finite(t.GetLocalScale()) || !Finite(t.GetLossyScale()))
            {
                if (bad++ < 8)
                    first += " " + t.name;
            }
        }
        foreach (RarodEngine.Object o in FindObjectsOfType(typeof(Rigidbody)))
            if (!Finite(((Rigidbody)o).velocity) && bad++ == 0)
                first = " first body " + o.name;
        return transforms + " transforms, " + bad + " not finite" + first + "; invoked " + s_Later + ", resumed " + s_Resumed;
    }
}
