using System.Text;
using RarodEngine;

// Drives the play scene's real scripts from the tests: finds the scene's
// components, sends the game's messages and reports what the scripts hold.
public static class GameProbe
{
    static GameObject flick;

    // The debug panel on an object of its own.
    public static void MakeInspector()
    {
        new GameObject("ProbeInspector").AddComponentOfType(typeof(ResourceInspector));
    }

    // The play scene's gravity, downwards.
    const float SceneGravity = 981f;

    static T Find<T>() where T : Object
    {
        return (T)Object.FindFirstObjectOfType(typeof(T));
    }

    public static GameSession Session() { return Find<GameSession>(); }
    public static MessageBroadcaster Bus() { return Find<MessageBroadcaster>(); }
    public static CreatureController Creature() { return Find<CreatureController>(); }

    // Class-wide state survives level loads; every test starts from the defaults.
    // The play level opens on its main menu, which plays its music, under
    // the scene's fade at full cover; the tests start from the scene
    // without either.
    public static void RetireSceneMenu()
    {
        MainMenuScreen menu = (MainMenuScreen)Object.FindFirstObjectOfType(typeof(MainMenuScreen));
        if (menu)
        {
            menu.HideMenu();
            menu.GetGameObject().active = false;
            menu.sound.StopMusic();
        }
        ScreenFader fade = (ScreenFader)Object.FindFirstObjectOfType(typeof(ScreenFader));
        if (fade)
            fade.GetGameObject().active = false;
    }

    public static void ResetStatics()
    {
        GameHud.paused = false;
        ScanModeHud.open = false;
        ScanModeHud.paused = false;
        DeviceTable.phoneStandard = false;
        DeviceTable.phoneRetina35 = false;
        DeviceTable.phone4Inch = false;
        DeviceTable.tabletStandard = false;
        DeviceTable.tabletRetina = false;
        flick = null;
        FlickRecorder.resets = 0;
    }

    public static void Send(string message)
    {
        Bus().Broadcast(message, null);
    }

    // The camera at a horizontal distance from the creature, at a height.
    public static void PlaceCamera(float dx, float height, float dz)
    {
        Vector3 creature = Session().creatureObject.transform.GetPosition();
        Session().cameraTransform.SetPosition(new Vector3(creature.x + dx, creature.y + height, creature.z + dz));
    }

    // A flick object of its own, never thrown: the session only measures.
    static GameObject Flick()
    {
        if (flick == null)
            flick = new GameObject("ProbeFlick");
        return flick;
    }

    // One flick through the bus: launched, then caught or missed; the
    // creature stops watching at once, as it does when it reacts.
    public static void Throw(bool hit, bool comboFirst)
    {
        Bus().Broadcast(GameMessages.FlickLaunched, Flick());
        if (comboFirst)
            Bus().Broadcast(GameMessages.ComboHit, 0);
        Bus().Broadcast(hit ? GameMessages.FlickHit : GameMessages.FlickMissed, null);
        Creature().trackingMode = CreatureController.TrackingNone;
        Creature().trackedObject = null;
    }

    public static string Join(int[] values)
    {
        StringBuilder text = new StringBuilder();
        for (int i = 0; i < values.Length; i++)
        {
            if (i > 0)
                text.Append(',');
            text.Append(values[i]);
        }
        return text.ToString();
    }

    public static string FlickPoints() { return Join(GameSession.GetFlickPoints()); }
    public static string FlickCombos() { return Join(GameSession.GetFlickCombos()); }

    public static string Totals()
    {
        GameSession s = Session();
        return "final " + GameSession.GetFinalScore() + " best " + GameSession.GetBestScore() + " carried " +
               GameSession.GetCarriedBonus() + " streak " + GameSession.GetStreakBonus() + " combos " +
               GameSession.GetComboSum() + " left " + GameSession.GetFlicksLeft() + " over " +
               (GameSession.IsGameOver() ? 1 : 0) + " current " + GameSession.GetCurrentScore() + " index " + s.flickIndex;
    }

    public static int MeasureDistance() { return Session().MeasureDistance(); }
    public static int PointsFor(int distance) { return Session().PointsForDistance(distance); }

    public static string GameOverFields()
    {
        GameOverScreen screen = Find<GameOverScreen>();
        if (screen == null)
            return "none";
        return Join(screen.flickPoints) + " final " + screen.finalScore + " best " + screen.bestScore + " carried " +
               screen.carriedBonus + " streak " + screen.streakBonus + " combos " + screen.comboSum;
    }

    public static string Displays()
    {
        GameSession s = Session();
        return "hud " + (s.hudObject.activeSelf ? 1 : 0) + " scan " + (s.scanObject.activeSelf ? 1 : 0) + " over " +
               (s.gameOverObject.activeSelf ? 1 : 0);
    }

    public static string HudFields()
    {
        GameHud hud = Session().hud;
        return Join(hud.throwPoints) + " index " + hud.throwIndex + " last " + hud.lastPoints + " left " + hud.throwsLeft +
               " points " + hud.pointsTotal + " combos " + hud.comboTotal;
    }

    public static void SetDevice(int which)
    {
        DeviceTable.phoneStandard = which == 0;
        DeviceTable.phoneRetina35 = which == 1;
        DeviceTable.phone4Inch = which == 2;
        DeviceTable.tabletStandard = which == 3;
        DeviceTable.tabletRetina = which == 4;
    }

    public static string TooFar(int width, int height)
    {
        Rect r = GameSession.TooFarRect(width, height);
        return (Session().ShowsTooFarHint() ? "shown " : "hidden ") + r.x + "," + r.y + " " + r.width + "x" + r.height;
    }

    // The stage objects the listeners heard, in order: the stage number and
    // whether the object is the one heard before.
    public static string StageLog() { return StageListener.Take(); }


    static GameObject NewListener(string name)
    {
        GameObject go = new GameObject(name);
        go.AddComponentOfType(typeof(StageListener));
        return go;
    }

    // The bus gets a listener of the tests after its own.
    public static void AddStageListener()
    {
        MessageBroadcaster bus = Bus();
        GameObject[] listeners = new GameObject[bus.listeners.Length + 1];
        bus.listeners.CopyTo(listeners, 0);
        listeners[listeners.Length - 1] = NewListener("StageListener");
        bus.listeners = listeners;
        StageListener.Take();
    }

    // A bus whose list holds a destroyed object (gone at the frame's end),
    // an empty slot and a listener.
    public static void MakeGappedBus()
    {
        GameObject gone = NewListener("Gone");
        Object.DestroyNow(gone);
        Bus().listeners = new GameObject[] { gone, null, NewListener("Heard") };
    }

    public static string BroadcastOverGaps()
    {
        MessageBroadcaster bus = Bus();
        StageListener.Take();
        bus.Broadcast(GameMessages.FlickHit, null);
        MessageBroadcaster.BroadcastToAll(GameMessages.FlickMissed, null);
        bus.Broadcast("OnNothingListensToThis", null);
        bus.listeners[2].SendMessage("OnNothingListensToThis", null, SendMessageOptions.RequireReceiver);
        return (bus.listeners[0] == null ? "" : "alive ") + StageListener.Take();
    }

    public static void SetBestScoreOf(string player, int score)
    {
        PlayerPrefs.SetInt(player + GameSession.BestScoreKeySuffix, score);
    }

    public static int BestScoreOf(string player)
    {
        return PlayerPrefs.GetInt(player + GameSession.BestScoreKeySuffix, 0);
    }

    public static string LocalPlayer() { return SocialFacade.GetLocalUser().id; }

    // The creature.

    static readonly string[] kClips = {
        "idle", "idle2", "idle3", "idle4", "walk", "stroke_right_start", "stroke_right", "stroke_left_start",
        "stroke_left", "release_right", "release_left", "alert", "eat", "miss", "tap", "turn_right", "turn_left" };

    public static string CreatureState()
    {
        CreatureController c = Creature();
        StringBuilder text = new StringBuilder();
        text.Append("state ").Append(c.state).Append(" tracking ").Append(c.trackingMode).Append(" spot ").Append(c.spot)
            .Append(c.IsWalking() ? " walking" : " resting").Append(" playing");
        Animation clips = c.animation;
        for (int i = 0; i < kClips.Length; i++)
            if (clips.IsPlaying(kClips[i]))
                text.Append(' ').Append(kClips[i]);
        return text.ToString();
    }

    public static int CreatureStateNumber() { return Creature().state; }
    public static int FlickResets() { return FlickRecorder.resets; }
    public static int HitSoundIndex() { return Creature().hitSoundIndex; }
    public static bool CreatureWalking() { return Creature().IsWalking(); }

    public static void SetCreatureYaw(float yaw)
    {
        Creature().GetTransform().SetRotation(Quaternion.FromEulerDegrees(0f, yaw, 0f));
    }

    public static float CreatureYaw() { return Creature().GetTransform().GetEulerAngles().y; }

    public static void MoveCreature(float x, float z)
    {
        Creature().GetTransform().SetPosition(new Vector3(x, 0f, z));
    }

    public static string CreaturePosition()
    {
        Vector3 p = Creature().GetTransform().GetPosition();
        return p.x.ToString("F1") + "," + p.z.ToString("F1");
    }

    public static float CreatureX() { return Creature().GetTransform().GetPosition().x; }

    public static void SendStage(int stage)
    {
        ScoreRules rules = stage == 1 ? (ScoreRules)new ScoreRulesStage1() :
                           stage == 2 ? (ScoreRules)new ScoreRulesStage2() : new ScoreRulesStage3();
        Bus().Broadcast(GameMessages.Stage, rules);
    }

    public static void FaceTarget() { Creature().OnFaceTarget(); }

    // The ground the flick objects land on.
    public static void MakeGround()
    {
        GameObject ground = GameObject.CreatePrimitive(PrimitiveType.Cube);
        ground.transform.SetLocalScale(new Vector3(10000f, 10f, 10000f));
        ground.transform.SetPosition(new Vector3(0f, -5f, 0f));
    }

    // A ball thrown from a point with a velocity; a kinematic one stays put.
    public static void Launch(float z, float y, float speed, bool kinematic)
    {
        GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
        ball.transform.SetLocalScale(new Vector3(30f, 30f, 30f));
        ball.transform.SetPosition(new Vector3(0f, y, z));
        ball.AddComponentOfType(typeof(FlickRecorder));
        Rigidbody body = (Rigidbody)ball.AddComponentOfType(typeof(Rigidbody));
        body.isKinematic = kinematic;
        // Thrown up enough to come down at its own height at the creature.
        if (!kinematic)
            body.WriteVelocity(new Vector3(0f, SceneGravity * (-z / speed) / 2f, speed));
        flick = ball;
        Bus().Broadcast(GameMessages.FlickLaunched, ball);
    }

    public static void DestroyFlick() { Object.DestroyNow(flick); }

    public static int StrokeEffects()
    {
        Object[] found = Object.FindObjectsOfType(typeof(Transform));
        int count = 0;
        for (int i = 0; i < found.Length; i++)
            if (((Component)found[i]).GetGameObject().name == "StrokeEffect(Clone)")
                count++;
        return count;
    }

    // The sparkle: 0 gone, 1 there and still, 2 playing.
    public static int Sparkle()
    {
        AnimationSpeedSetter setter = Find<AnimationSpeedSetter>();
        if (setter == null)
            return 0;
        return setter.animation.isPlaying ? 2 : 1;
    }

    public static void SetPaused(bool hud, bool scan)
    {
        GameHud.paused = hud;
        ScanModeHud.paused = scan;
    }

    // The tracker's status change for the play scene's marker.
    public static void MarkerStatus(int status)
    {
        TargetVisibilityToggle toggle =
            (TargetVisibilityToggle)Object.FindFirstObjectOfType(typeof(TargetVisibilityToggle));
        toggle.OnTrackableStatusChanged(-1, status);
    }

    public static bool BodyShown()
    {
        Renderer body = (Renderer)Creature().GetTransform().Find("Body").GetComponent(typeof(Renderer));
        return body.enabled;
    }
}

// Counts the resets the creature sends the flick object.
public class FlickRecorder : MonoBehaviour
{
    public static int resets;

    public void ResetProjectile() { resets++; }
}

// A listener the tests put on the bus: records the messages it hears.
public class StageListener : MonoBehaviour
{
    static StringBuilder log = new StringBuilder();
    static ScoreRules last;

    public static string Take()
    {
        string text = log.ToString();
        log.Length = 0;
        last = null;
        return text;
    }

    public void OnStage(ScoreRules rules)
    {
        log.Append(rules.GetStage()).Append(rules == last ? "=" : "+").Append(' ');
        last = rules;
    }

    public void OnFinalFlick() { log.Append("final "); }
    public void OnGameOver() { log.Append("over "); }
    public void OnFlickHit() { log.Append("hit "); }
    public void OnFlickMissed() { log.Append("miss "); }
    public void OnFlickResolved() { log.Append("resolved "); }
}

// The launcher, its gestures and the pooled projectiles.
public static class LauncherProbe
{
    static T Find<T>() where T : Object
    {
        return (T)Object.FindFirstObjectOfType(typeof(T));
    }

    public static GameController Launcher() { return Find<GameController>(); }
    public static GestureInput Gestures() { return Find<GestureInput>(); }

    static FlickProjectile Projectile(int index)
    {
        return (FlickProjectile)Launcher().projectilePool.objects[index].GetComponent(typeof(FlickProjectile));
    }

    public static void ResetStatics()
    {
        GameController.IsLauncherShown = false;
        DeviceTable.isPhone = false;
        DeviceTable.oldRetinaPhone = false;
        GestureRecorder.Take();
    }

    // The gestures alone: switched on, in a mode, heard by a recorder.
    public static void ListenToGestures(int mode)
    {
        GestureInput gestures = Gestures();
        gestures.enabled = true;
        gestures.SetMode(mode);
        GameObject launcher = gestures.GetGameObject();
        if (launcher.GetComponent(typeof(GestureRecorder)) == null)
            launcher.AddComponentOfType(typeof(GestureRecorder));
        GestureRecorder.Take();
    }

    public static string Heard() { return GestureRecorder.Take(); }
    // The mouse step as a platform other than the device runs it, in the frame.
    public static void OnTheDesk()
    {
        GameObject launcher = Gestures().GetGameObject();
        if (launcher.GetComponent(typeof(DeskMouse)) == null)
            launcher.AddComponentOfType(typeof(DeskMouse));
    }

    // A game under way with the marker in view, in a mode.
    public static void Play(int mode)
    {
        GameProbe.Bus().Broadcast("OnStartGame", null);
        GameProbe.Bus().Broadcast(GameMessages.TargetFound, null);
        GameController launcher = Launcher();
        while (launcher.mode != mode)
            launcher.PressModeButton();
    }

    public static int Mode() { return Launcher().mode; }
    public static int GestureMode() { return Gestures().mode; }
    public static void PressModeButton() { Launcher().PressModeButton(); }
    public static bool ModeObjectShown() { return Launcher().modeObject.activeSelf; }
    public static bool Shown() { return GameController.IsLauncherShown; }
    public static bool GesturesOn() { return Gestures().enabled; }
    public static bool IndicatorShown() { return Launcher().variantIndicator.activeSelf; }
    public static int NextIndex() { return Launcher().projectilePool.nextIndex; }
    public static bool InThrowZone(float x, float y) { return Launcher().IsInThrowZone(new Vector2(x, y)); }
    public static bool InLowerHalf(float x, float y) { return Launcher().IsInLowerHalf(new Vector2(x, y)); }
    public static float Force(float speed) { return Launcher().ComputeThrowForce(speed); }
    public static void ApplyAntiAliasing(int generation) { GameController.ApplyAntiAliasing(generation); }

    public static string Aim()
    {
        Transform t = Launcher().GetTransform();
        Vector3 p = t.GetPosition();
        Vector3 e = t.GetLocalEulerAngles();
        return p.y.ToString("F1") + " " + e.x.ToString("F1");
    }

    // The camera at a horizontal distance and a height from the creature,
    // looking at its feet.
    public static void PlaceCamera(float distance, float height)
    {
        Transform view = GameProbe.Session().cameraTransform;
        Vector3 creature = GameProbe.Session().creatureObject.transform.GetPosition();
        view.SetPosition(new Vector3(creature.x, creature.y + height, creature.z - distance));
        view.LookAtPoint(creature);
    }

    // Projectiles.

    public static void LaunchInPlace(int index)
    {
        Projectile(index).OnLaunched();
    }

    public static string ProjectileState(int index)
    {
        FlickProjectile p = Projectile(index);
        Material body = p.body.renderer.material;
        return "flying " + (p.flying ? 1 : 0) + " landed " + (p.landed ? 1 : 0) + " alpha " + p.alpha.ToString("F2") +
               " shadow " + (p.shadow.renderer.enabled ? 1 : 0) + " faded " + (body.shader == p.fadeShader ? 1 : 0) +
               " colour " + body.color.a.ToString("F2") + " home " + (p.GetTransform().GetPosition() == p.startPosition ? 1 : 0);
    }

    // Dropped onto the ground from a height.
    public static void Drop(int index, float height)
    {
        FlickProjectile p = Projectile(index);
        p.rigidbody.isKinematic = false;
        p.GetTransform().SetPosition(new Vector3(0f, height, -400f));
        p.rigidbody.velocity = new Vector3(0f, 0f, 0f);
    }

    public static void SetVariant(int index, bool on) { Projectile(index).SetVariant(on); }
    public static void ResetProjectile(int index) { Projectile(index).ResetProjectile(); }
    public static bool DecorationShown(int index) { return Projectile(index).decoration.activeSelf; }

    public static string Normalize(int index, float x, float y, float z)
    {
        FlickProjectile p = Projectile(index);
        p.rigidbody.isKinematic = false;
        p.launchVelocity = new Vector3(x, y, z);
        p.NormalizeVelocity();
        Vector3 v = p.launchVelocity;
        Vector3 body = p.rigidbody.velocity;
        return v.x.ToString("F1") + "," + v.y.ToString("F1") + "," + v.z.ToString("F1") + " " + body.x.ToString("F1") +
               "," + body.y.ToString("F1") + "," + body.z.ToString("F1");
    }
}

// Runs the gestures' mouse step for a desk platform every frame.
public class DeskMouse : MonoBehaviour
{
    void Update()
    {
        ((GestureInput)GetComponent(typeof(GestureInput))).MouseStep(0);
    }
}

// Records the gestures the launcher's object hears.
public class GestureRecorder : MonoBehaviour
{
    static StringBuilder log = new StringBuilder();

    public static string Take()
    {
        string text = log.ToString();
        log.Length = 0;
        return text;
    }

    static void Record(string kind, GestureRecord r)
    {
        log.Append(kind).Append(' ').Append(r.speed).Append(' ').Append(r.angle.ToString("F2")).Append(' ')
           .Append(r.length.ToString("F4")).Append(' ').Append(r.startPosition.x.ToString("F0")).Append(',')
           .Append(r.startPosition.y.ToString("F0")).Append(' ').Append(r.duration.ToString("F3")).Append(';');
    }

    public void OnTouchBegan(Vector2 at) { log.Append("began ").Append(at.x.ToString("F0")).Append(',').Append(at.y.ToString("F0")).Append(';'); }
    public void OnSwipe(GestureRecord r) { Record("swipe", r); }
    public void OnHoldRelease(GestureRecord r) { Record("hold", r); }
    public void OnPullRelease(GestureRecord r) { Record("pull", r); }
    public void OnGrabCancelled() { log.Append("cancelled;"); }
}

// Photo capture on an object of its own, naming photos by a fixed moment.
public static class PhotoProbe
{
    public static void TakePhoto()
    {
        new GameObject("PhotoTaker").AddComponentOfType(typeof(PhotoCapture));
        PhotoCapture.clock = () => new System.DateTime(2013, 3, 3, 9, 5, 7);
        PhotoCapture.TakePhoto();
    }

    public static bool Busy() { return PhotoCapture.IsBusy(); }
}

// The play scene's sound manager and the source its music plays on.
public static class MusicProbe
{
    static SoundManager Sound() { return (SoundManager)Object.FindFirstObjectOfType(typeof(SoundManager)); }

    public static int SourceID() { return Sound().audio.GetInstanceID(); }
    public static void StartMusic() { Sound().StartMusic(); }
    public static void StopMusic() { Sound().StopMusic(); }
    public static bool Playing() { return Sound().audio.isPlaying; }
}
