using System.Text;
using RarodEngine;

// Drives the play scene's effect scripts from the tests and reports them.
public static class EffectProbe
{
    static T Find<T>() where T : Object
    {
        return (T)Object.FindFirstObjectOfType(typeof(T));
    }

    public static BonusTargetSpawner Spawner() { return Find<BonusTargetSpawner>(); }

    static string V(Vector3 v)
    {
        return v.x.ToString("R") + " " + v.y.ToString("R") + " " + v.z.ToString("R");
    }

    public static void Broadcast(string message, object argument)
    {
        Find<MessageBroadcaster>().Broadcast(message, argument);
    }

    public static void Stage(int stage)
    {
        ScoreRules rules = new ScoreRules();
        rules.SetStage(stage);
        Broadcast(GameMessages.Stage, rules);
    }

    // The target on show: none, or its place, its yaw and its world x and z angles.
    public static string Target()
    {
        BonusTargetSpawner s = Spawner();
        if (s.current == null)
            return "none";
        Transform t = s.current.transform;
        Vector3 e = t.GetEulerAngles();
        return V(t.GetPosition()) + " yaw " + e.y.ToString("R") + " tilt " + e.x.ToString("R") + " " + e.z.ToString("R");
    }

    public static string AimAndOrigin()
    {
        BonusTargetSpawner s = Spawner();
        return V(s.origin.GetPosition()) + " " + V(s.aim.GetPosition());
    }

    public static int Targets() { return Object.FindObjectsOfType(typeof(BurstEffect)).Length; }
}
