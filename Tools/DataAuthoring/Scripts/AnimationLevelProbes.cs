// A script the player's process test puts into a level: it makes clips and
// curves through the engine's classes and prints one line for each check.
using System;
using RarodEngine;

// A behaviour without a script asset of its own.
public class UnlistedCurveTarget : MonoBehaviour
{
}

public class AnimationLevelProbe : MonoBehaviour
{
    static void Say(string text)
    {
        Console.WriteLine("AnimationLevelProbe: " + text);
    }

    static string Key(Keyframe k)
    {
        return "(" + k.time + ", " + k.value + ", " + k.inTangent + ", " + k.outTangent + ")";
    }

    static string Raised(Action action)
    {
        try
        {
            action();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().Name + " '" + e.Message + "'";
        }
    }

    void Start()
    {
        AnimationCurve linear = AnimationCurve.MakeLinear(0, 0, 2, 1);
        Say("linear " + Key(linear[0]) + " " + Key(linear[1]));
        var sorted = new AnimationCurve();
        sorted.keys = new Keyframe[] { new Keyframe(2, 0), new Keyframe(0, 0), new Keyframe(1, 0) };
        Say("sorted " + sorted[0].time + " " + sorted[1].time + " " + sorted[2].time + " add at 1 " + sorted.AddKey(1, 5));
        Say("remove past the end " + Raised(() => sorted.RemoveKey(sorted.length)));
        Say("ease " + AnimationCurve.MakeEaseInOut(0, 0, 1, 1).Evaluate(0.25f));

        var clip = new AnimationClip();
        Say("new clip " + clip.length + " " + clip.frameRate);
        clip.SetCurve("", typeof(Transform), "m_LocalPosition.x", AnimationCurve.MakeLinear(0.5f, 0, 2.0f, 1));
        Say("clip " + clip.startTime + " to " + clip.stopTime + " length " + clip.length);
        clip.wrapMode = WrapMode.PingPong;
        clip.localBounds = new Bounds(new Vector3(1, 2, 3), new Vector3(4, 5, 6));
        Bounds b = clip.localBounds;
        Say("wrap " + clip.wrapMode + " bounds " + b.center.x + " " + b.extents.z + " length " + clip.length);
        clip.SetCurve("", typeof(AnimationClip), "m_Weight", linear);
        clip.SetCurve("", typeof(UnlistedCurveTarget), "speed", linear);
        clip.SetCurve("", typeof(AnimationLevelProbe), "speed", AnimationCurve.MakeLinear(0.25f, 0, 3, 1));
        Say("scripted " + clip.startTime + " to " + clip.stopTime);
        Say("null type " + Raised(() => clip.SetCurve("", null, "m_Weight", linear)));
        Say("script event " + Raised(() => clip.AddEvent(new AnimationEvent())));
        Say("null event " + Raised(() => clip.AddEvent(null)));
        clip.MakeQuaternionsContinuous();
        clip.RemoveAllCurves();
        Say("cleared " + clip.startTime + " to " + clip.stopTime);
        GC.Collect();
        GC.WaitForPendingFinalizers();
        Say("collected");
    }
}

// Prints the animated objects' poses after each frame's animation update:
// the frame's time, then per object the hand's position, the root's turn and
// whether its animation still plays.
public class AnimatedObjectsProbe : MonoBehaviour
{
    static readonly string[] Roots = { "AnimatedLoop", "AnimatedPingPong", "AnimatedOnce" };

    void LateUpdate()
    {
        string line = "AnimatedObjectsProbe: " + Time.time.ToString("R");
        foreach (string name in Roots)
        {
            GameObject root = GameObject.Find(name);
            if (root == null)
            {
                line += " " + name + " missing";
                continue;
            }
            Vector3 hand = root.transform.Find("Hand").GetLocalPosition();
            Quaternion turn = root.transform.GetLocalRotation();
            line += " " + name + " " + hand.x.ToString("R") + " " + hand.y.ToString("R") + " " + turn.y.ToString("R") +
                    " " + turn.w.ToString("R") + " " + root.animation.isPlaying;
        }
        System.Console.WriteLine(line);
    }
}
