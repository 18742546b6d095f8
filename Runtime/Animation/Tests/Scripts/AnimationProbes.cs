using System.Collections;
using System.Runtime.CompilerServices;
using RarodEngine;

public enum AnimationProbeMode { Idle = 0, Walk = 1, Run = 2 }

// Native hooks the animation tests install: they act on the state whose
// events are being fired and on its clip.
public static class AnimationTestHooks
{
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetStateSpeed(float speed);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetStateTime(float time);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddEventsToPlayingClip(int count);
}

// Receives animation events; every call is logged with its argument.
public class AnimationEventProbe : MonoBehaviour
{
    public static AnimationEvent Held;
    public string label = "A";

    public static void CollectAll()
    {
        System.GC.Collect();
        System.GC.WaitForPendingFinalizers();
    }

    void OnNoArg() { LifeLog.Add(label + ":OnNoArg"); }
    void OnInt(int value) { LifeLog.Add(label + ":OnInt " + value); }
    void OnFloat(float value) { LifeLog.Add(label + ":OnFloat " + value.ToString("0.##")); }
    void OnString(string value) { LifeLog.Add(label + ":OnString " + value); }
    void OnEnum(AnimationProbeMode mode) { LifeLog.Add(label + ":OnEnum " + mode); }
    void OnObject(Object value) { LifeLog.Add(label + ":OnObject " + (value == null ? "null" : value.name)); }
    void OnGameObject(GameObject value) { LifeLog.Add(label + ":OnGameObject " + (value == null ? "null" : value.name)); }
    void OnEvent(AnimationEvent value)
    {
        Held = value;
        LifeLog.Add(label + ":OnEvent " + (value == null ? "null" : "event"));
    }
    void OnTwo(int a, int b) { LifeLog.Add(label + ":OnTwo"); }
    void OnThrow()
    {
        LifeLog.Add(label + ":OnThrow");
        throw new System.InvalidOperationException("thrown by the event");
    }
    IEnumerator OnCoroutine()
    {
        LifeLog.Add(label + ":OnCoroutine begin");
        yield return null;
        LifeLog.Add(label + ":OnCoroutine end");
    }
    void Mark(string value) { LifeLog.Add(label + ":Mark " + value); }
    void Hold(string value)
    {
        LifeLog.Add(label + ":Hold " + value);
        AnimationTestHooks.SetStateSpeed(0);
    }
    void Reverse(string value)
    {
        LifeLog.Add(label + ":Reverse " + value);
        AnimationTestHooks.SetStateSpeed(-1);
    }
    void Jump(float time)
    {
        LifeLog.Add(label + ":Jump");
        AnimationTestHooks.SetStateTime(time);
    }
    void Grow(int count)
    {
        LifeLog.Add(label + ":Grow");
        AnimationTestHooks.AddEventsToPlayingClip(count);
    }
}

// A second receiver with some of the same methods.
public class AnimationEventSecondProbe : MonoBehaviour
{
    void OnNoArg() { LifeLog.Add("B:OnNoArg"); }
    void OnTwo() { LifeLog.Add("B:OnTwo"); }
    void OnThrow() { LifeLog.Add("B:OnThrow"); }
}

// Fields an animation binds to.
public class AnimatedFieldsProbe : MonoBehaviour
{
    public float speed = 1.5f;
    public int count = 3;
    public bool flag;

    public void Report() { LifeLog.Add("speed " + speed.ToString("0.##") + " flag " + flag); }
}

// What the game does with an Animation component, one log entry per check.
public static class AnimationScriptProbe
{
    static string Raised(System.Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (System.Exception e)
        {
            return e.GetType().Name + " '" + e.Message + "'";
        }
    }

    public static void Enumerate(Animation animation)
    {
        System.Collections.IEnumerator e = animation.GetStateEnumerator();
        bool first = e.MoveNext();
        string current = ((AnimationState)e.Current).clip.name;
        LifeLog.Add("enumerate " + first + " " + current + " " + e.MoveNext() + " " + e.MoveNext());
        LifeLog.Add("below " + Raised(() => animation.GetStateAtIndex(-1)));
        LifeLog.Add("past " + Raised(() => animation.GetStateAtIndex(animation.GetStateCount())));
    }

    public static void Bounds(Animation animation)
    {
        Bounds zero = animation.localBounds;
        LifeLog.Add("bounds " + zero.center.x + " " + zero.extents.y + " type " + animation.cullingType);
        animation.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 5, 6));
        Bounds set = animation.localBounds;
        LifeLog.Add("bounds " + set.center.x + " " + set.extents.y + " type " + (int)animation.cullingType +
                    " visible only " + animation.animateOnlyIfVisible);
    }

    public static void HostileSpeeds(Animation animation)
    {
        animation.PlayClip("Walk");
        AnimationState walk = animation.GetStateByName("Walk");
        walk.wrapMode = WrapMode.Loop;
        walk.speed = 0.5f;
        walk.speed = float.NaN;
        walk.speed = float.PositiveInfinity;
        walk.speed = float.NegativeInfinity;
        LifeLog.Add("speeds set");
    }

    public static void GameCalls(Animation animation)
    {
        LifeLog.Add("playing " + animation.isPlaying);
        animation.PlayClip("Walk");
        LifeLog.Add("walk " + animation.IsPlaying("Walk") + " any " + animation.isPlaying);
        AnimationState walk = animation.GetStateByName("Walk");
        walk.speed = 2.0f;
        walk.wrapMode = WrapMode.Loop;
        LifeLog.Add("length " + walk.length + " same " + ReferenceEquals(walk, animation.GetStateByName("Walk")));
        animation.CrossFadeTo("Run");
        AnimationState queued = animation.CrossFadeQueuedDefault("Walk");
        AnimationState played = animation.PlayQueuedDefault("Run");
        LifeLog.Add("queued " + queued.clip.name + " " + played.clip.name + " count " + animation.GetStateCount());
        LifeLog.Add("unknown " + animation.PlayClip("Jump"));
        animation.RemoveClipNamed("Walk");
        LifeLog.Add("removed " + Raised(() => { float unused = walk.length; }) + " found " +
                    (animation.GetStateByName("Walk") != null));
    }
}

// Event methods that change the animation while it advances.
public class AnimationFaultProbe : MonoBehaviour
{
    void RemoveOwnClip()
    {
        LifeLog.Add("remove own clip");
        animation.RemoveClipNamed("Walk");
        LifeLog.Add("found " + (animation.GetStateByName("Walk") != null));
    }

    void AddCurves()
    {
        LifeLog.Add("add curves");
        AnimationClip clip = animation.GetClipOfState("Walk");
        for (int i = 0; i < 40; ++i)
            clip.SetCurve("Nowhere" + i, typeof(Transform), "m_LocalPosition.x", AnimationCurve.MakeLinear(0, 0, 1, 1));
    }
}
