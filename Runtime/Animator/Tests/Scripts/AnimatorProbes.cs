using System.Reflection;
using RarodEngine;

// Takes charge of the root motion; may destroy another game object (and its
// Animator) at once on the way.
public class AnimatorMoveProbe : MonoBehaviour
{
    public static Object s_Victim;

    public static void SetVictim(Object victim)
    {
        s_Victim = victim;
    }

    void OnAnimatorMove()
    {
        LifeLog.Add("move");
        if (s_Victim != null)
        {
            TestHooks.DestroyNow(s_Victim);
            s_Victim = null;
        }
    }
}

public class AnimatorIKProbe : MonoBehaviour
{
    void OnAnimatorIK(int layer)
    {
        LifeLog.Add("ik " + layer);
    }
}

public static class AnimatorScriptProbe
{
    public static void Hash(string name)
    {
        LifeLog.Add(Animator.StringToHash(name).ToString());
    }

    static T With<T>(params object[] fieldsAndValues)
    {
        object boxed = default(T);
        for (int i = 0; i < fieldsAndValues.Length; i += 2)
            typeof(T).GetField((string)fieldsAndValues[i], BindingFlags.NonPublic | BindingFlags.Instance)
                .SetValue(boxed, fieldsAndValues[i + 1]);
        return (T)boxed;
    }

    public static void Structs()
    {
        AnimatorStateInfo state = With<AnimatorStateInfo>("m_Name", Animator.StringToHash("Base.Idle"),
            "m_NormalizedTime", 0.25f, "m_Length", 2.0f, "m_Tag", Animator.StringToHash("Calm"), "m_Loop", 3);
        LifeLog.Add("state " + state.MatchesName("Base.Idle") + " " + state.MatchesName("Base.Run") + " " +
                    state.MatchesTag("Calm") + " " + state.IsLooping() + " " + state.NormalizedTime + " " + state.Length +
                    " " + (state.NameHash == Animator.StringToHash("Base.Idle")) + " " +
                    (state.TagHash == Animator.StringToHash("Calm")));
        AnimatorStateInfo still = With<AnimatorStateInfo>("m_Loop", 0);
        LifeLog.Add("loop " + still.IsLooping());
        AnimatorTransitionInfo transition = With<AnimatorTransitionInfo>("m_Name", Animator.StringToHash("Idle -> Run"),
            "m_UserName", Animator.StringToHash("Go"), "m_NormalizedTime", 0.5f);
        LifeLog.Add("transition " + transition.MatchesName("Idle -> Run") + " " + transition.MatchesUserName("Go") + " " +
                    transition.MatchesUserName("Stop") + " " + transition.NormalizedTime + " " +
                    (transition.NameHash == Animator.StringToHash("Idle -> Run")) + " " +
                    (transition.UserNameHash == Animator.StringToHash("Go")));
        AnimationInfo info = With<AnimationInfo>("m_ClipInstanceID", -7, "m_Weight", 0.75f);
        LifeLog.Add("info " + info.ReadInteger() + " " + info.ReadFloat());
    }

    public static void SampleNull(GameObject go)
    {
        try
        {
            go.SampleAnimation(null, 0.0f);
            LifeLog.Add("no exception");
        }
        catch (System.NullReferenceException)
        {
            LifeLog.Add("NullReferenceException");
        }
    }

    public static void Sample(GameObject go, AnimationClip clip, float time)
    {
        go.SampleAnimation(clip, time);
    }
}
