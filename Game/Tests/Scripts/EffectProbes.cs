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

    static bool IsClone(BurstEffect target) { return target.GetGameObject().name.EndsWith("(Clone)"); }

    // The targets in the scene, not the prefab.
    public static int Targets()
    {
        int count = 0;
        foreach (Object found in Object.FindObjectsOfType(typeof(BurstEffect)))
            if (IsClone((BurstEffect)found))
                count++;
        return count;
    }

    public static void SetGameOver(bool over) { Find<GameSession>().gameOver = over; }

    static BurstEffect CurrentBurst()
    {
        return Spawner().current.GetComponent(typeof(BurstEffect)) as BurstEffect;
    }

    public static int EmitterID() { return CurrentBurst().emitter.GetInstanceID(); }

    // The spin part's angle about its local z axis, in radians.
    public static float SpinAngle()
    {
        Quaternion q = CurrentBurst().spinTransform.GetLocalRotation();
        return (float)(2.0 * System.Math.Atan2(q.z, q.w));
    }

    public static float GroundedHeight() { return CurrentBurst().groundedTransform.GetPosition().y; }

    // The clips of every target there is, each "name:clips playing".
    public static string TargetClips()
    {
        StringBuilder text = new StringBuilder();
        foreach (Object found in Object.FindObjectsOfType(typeof(BurstEffect)))
        {
            BurstEffect target = (BurstEffect)found;
            if (!IsClone(target))
                continue;
            Animation clips = target.GetGameObject().animation;
            text.Append(target == CurrentBurst() ? "current:" : "old:");
            foreach (string clip in new string[] { BurstEffect.EntranceClip, BurstEffect.BurstClip, BurstEffect.DismissClip })
                if (clips.IsPlaying(clip))
                    text.Append(' ').Append(clip);
            text.Append(';');
        }
        return text.ToString();
    }

    // A ball from in front of the target straight through it.
    public static void ShootThroughTarget(float speed)
    {
        Vector3 target = Spawner().current.transform.GetPosition();
        GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        ball.transform.SetLocalScale(new Vector3(30f, 30f, 30f));
        ball.transform.SetPosition(target + new Vector3(0f, 0f, -150f));
        Rigidbody body = (Rigidbody)ball.AddComponentOfType(typeof(Rigidbody));
        body.WriteVelocity(new Vector3(0f, 0f, speed));
    }

    public static int Combo() { return Find<GameSession>().combo; }

    // The device classes of a generation, as detected from scratch.
    public static void Device(int generation)
    {
        DeviceTable.isTablet = DeviceTable.isPhone = false;
        DeviceTable.tabletStandard = DeviceTable.tabletRetina = DeviceTable.isIPad4 = false;
        DeviceTable.phoneStandard = DeviceTable.phoneRetina35 = DeviceTable.phone4Inch = false;
        DeviceTable.oldRetinaPhone = DeviceTable.isIPod4 = DeviceTable.isIPadMini = false;
        DeviceTable.Detect(generation, 8);
    }

    // The effect's place after PlayAt for each of the five indices, and the
    // particle system's instance ID.
    public static string ShapePlaces()
    {
        ParticleShapePresets presets = Find<ParticleShapePresets>();
        presets.BuildPositions();
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < ParticleShapePresets.PlaceCount; i++)
        {
            presets.PlayAt(i);
            text.Append(V(presets.effect.transform.GetLocalPosition())).Append(';');
        }
        return text.ToString();
    }

    public static int ShapeSystemID() { return Find<ParticleShapePresets>().effect.particleSystem.GetInstanceID(); }
    public static void ClearShape() { Find<ParticleShapePresets>().Clear(); }

    // A pool of three new objects, started, and the names Next hands out.
    public static string PoolOrder(int draws)
    {
        GameObject holder = new GameObject("ProbePool");
        ProjectilePool pool = (ProjectilePool)holder.AddComponentOfType(typeof(ProjectilePool));
        pool.objects = new GameObject[] { new GameObject("p0"), new GameObject("p1"), new GameObject("p2") };
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < draws; i++)
            text.Append(pool.Next().name).Append(' ');
        return text.ToString();
    }

    static GameObject followed;

    public static void MakeFollower(float x)
    {
        followed = new GameObject("ProbeFollower");
        followed.transform.SetPosition(new Vector3(x, 0f, 0f));
        followed.AddComponentOfType(typeof(LerpFollower));
    }

    public static void MoveFollower(float x) { followed.transform.SetPosition(new Vector3(x, 0f, 0f)); }
    public static float FollowerX() { return followed.transform.GetPosition().x; }

    static EffectBrowser browser;

    public static string MakeBrowser()
    {
        browser = (EffectBrowser)new GameObject("ProbeBrowser").AddComponentOfType(typeof(EffectBrowser));
        return "";
    }

    public static string BrowserLists()
    {
        StringBuilder text = new StringBuilder();
        text.Append(browser.oneShotPrefabs.Length).Append(' ');
        foreach (EffectBrowser.Entry entry in browser.loopEntriesA)
            text.Append(entry.name).Append(entry.instance.activeSelf ? "+" : "-").Append(entry.systems.Length).Append(' ');
        text.Append('|');
        foreach (EffectBrowser.Entry entry in browser.loopEntriesB)
            text.Append(' ').Append(entry.name).Append(entry.instance.activeSelf ? "+" : "-");
        text.Append(" category ").Append(browser.category);
        return text.ToString();
    }

    public static void BrowserPress(int category) { browser.ChooseCategory(category); }
    // The clone a press on the first one-shot button makes, by name.
    public static string OneShotClone()
    {
        GameObject clone = GameObject.Find(browser.oneShotPrefabs[0].name + "(Clone)");
        return clone != null ? clone.name : "none";
    }

    public static void BrowserLoop(int index, bool on) { browser.ApplyLoopToggle(browser.loopEntriesA, index, on); }

    static GameObject locked;

    public static void MakeLocked()
    {
        locked = new GameObject("ProbeLocked");
        locked.AddComponentOfType(typeof(RollOnlyLock));
        locked.transform.SetLocalEulerAngles(new Vector3(30f, 40f, 50f));
    }

    public static string LockedAngles() { return V(locked.transform.GetLocalEulerAngles()); }

    // A parent with a child that removes itself after the delay, letting
    // its child go first when asked.
    static GameObject delayedParent, delayedChild;

    public static void MakeDelayed(float delay, bool detach)
    {
        GameObject parent = delayedParent = new GameObject("ProbeDelayed");
        GameObject child = delayedChild = new GameObject("ProbeDelayedChild");
        child.transform.parent = parent.transform;
        DelayedDestroyComponent d = (DelayedDestroyComponent)parent.AddComponentOfType(typeof(DelayedDestroyComponent));
        d.delay = delay;
        d.detachChildren = detach;
    }

    public static string Delayed()
    {
        return (delayedParent != null ? "parent" : "-") + " " + (delayedChild != null ? "child" : "-");
    }
}
