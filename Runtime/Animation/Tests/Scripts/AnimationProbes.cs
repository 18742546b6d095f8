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
