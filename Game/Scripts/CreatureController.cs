using RarodEngine;

// The creature on the marker: plays its clips by name and runs a small state
// machine over them (idle and fidgets, wander steps, turning, alert, eating
// and missing, taps and stroking), telling the game what happened on the bus.
public class CreatureController : MonoBehaviour
{
    public MessageBroadcaster broadcaster;
    public SoundManager sound;
    public Transform facingTarget;
    public Object strokeEffectPrefab;
    public AudioClip[] hitSounds;
    public AudioClip alertSound;
    public AudioClip reactionSound;
    public AudioClip missSound;
    public AudioClip eatSound;
    public GameObject trackedObject;
    public RaycastHit touchHit;
    public Transform ownTransform;
    public float alertDistance;
    public int trackingMode;
    public int state;
    public int spot;
    public Touch activeTouch;
    public float holdTime;
    public bool tapPending;
    public float lastDistance;
    public int hitSoundIndex;
    public float lastFidgetTime;
    public float lastStrokeEffectTime;
    public Vector3 glideFrom;
    public Vector3 glideTo;
    public float glideProgress;
    public float lastWanderTime;
    public bool wanderEnabled;
    // Where the glide put the creature last frame.
    Vector3 glideShown;

    // Clip names; the scene's Animation holds a clip under each.
    public const string WalkClip = "walk";
    public const string IdleClip = "idle";
    public const string StrokePrefix = "stroke_";
    public const string StrokeStartSuffix = "_start";
    public const string RightSide = "right";
    public const string LeftSide = "left";
    public const string ReleaseRightClip = "release_right";
    public const string ReleaseLeftClip = "release_left";
    public const string AlertClip = "alert";
    public const string EatClip = "eat";
    public const string MissClip = "miss";
    public const string TapClip = "tap";
    public const string TurnRightClip = "turn_right";
    public const string TurnLeftClip = "turn_left";

    public const int TrackingNone = 0;
    public const int TrackingWatching = 1;
    public const int TrackingAlerted = 2;

    public const int StateIdle = 0;
    public const int StateAlert = 1;
    public const int StateReacting = 2;
    public const int StateTurning = 3;
    public const int StateStroked = 4;
    public const int StateStrokeEnded = 5;
    public const int StateTapped = 6;

    const float kHoldForStroke = 0.15f;
    const float kStrokeMovePixels = 10f;
    const float kStrokeEffectInterval = 0.8f;
    const float kFidgetInterval = 5f;
    const float kWanderInterval = 2f;
    const float kWanderStep = 150f;
    const float kStepDelay = 0.15f;
    const float kTurnDelay = 0.6f;
    const float kTurnThreshold = 5f;
    const float kTurnSpeed = 6f;
    const float kTouchRayLength = 5000f;

    const string kLogWatching = "Creature: watching the flick object";
    const string kLogAlert = "Creature: alert";
    const string kLogMissed = "Creature: the flick object stopped short";
    const string kLogEat = "Creature: caught the flick object";
    const string kLogStopWatching = "Creature: stopped watching";
    const string kLogIdle = "Creature: idle";

    public CreatureController()
    {
        alertDistance = 800f;
    }

    void Start()
    {
        ownTransform = GetTransform();
        // A creature placed facing away turns to the player at once; one
        // facing it already stays idle.
        PrepareTurn();
        if (!animation.IsPlaying(TurnRightClip) && !animation.IsPlaying(TurnLeftClip))
            state = StateIdle;
        spot = 0;
        glideFrom = ownTransform.GetPosition();
        glideTo = glideFrom;
        glideProgress = 0f;
    }

    void Update()
    {
        if (GameHud.IsPaused() || ScanModeHud.IsPaused())
            return;
        TouchStep();
        TrackingStep();
        IdleStep();
    }

    void LateUpdate()
    {
        TurnStep();
        GlideStep();
    }

    void OnCollisionEnter(Collision collision)
    {
        if (trackedObject != null && collision.GetGameObject() == trackedObject)
            EatReaction();
    }

    // Messages.

    public void OnFlickLaunched(GameObject flickObject)
    {
        trackingMode = TrackingWatching;
        trackedObject = flickObject;
        // Where it stands, on the ground plane in whole units: home is 0 0.
        Vector3 place = ownTransform.GetPosition();
        Debug.WriteMessage(kLogWatching + " standing at " + Mathf.RoundToInteger(place.x) + " " + Mathf.RoundToInteger(place.z));
    }

    public void OnFaceTarget()
    {
        if (wanderEnabled && !animation.IsPlaying(WalkClip))
        {
            StartCoroutineFromIterator(new TurnRoutine(this, kTurnDelay));
            ReturnToIdle();
            WanderStep();
        }
        else
        {
            PrepareTurn();
        }
    }

    public void OnReturnToIdle()
    {
        ReturnToIdle();
    }

    public void OnGameReset()
    {
        hitSoundIndex = 0;
        if (trackedObject != null)
            trackedObject.SendMessageNoValue(GameMessages.ProjectileReset);
        StopWatching();
        ReturnToIdle();
    }

    public void OnStage(ScoreRules rules)
    {
        wanderEnabled = rules.GetStage() > 1;
    }

    // The bus names of the final-flick and game-over messages.
    public void OnFinalFlick()
    {
        OnFaceTarget();
    }

    public void OnGameOver()
    {
        OnGameReset();
    }

    public bool IsWalking()
    {
        return glideProgress > 0f && glideProgress < 1f;
    }

    // Touches on the body: a short one is a tap, a held one strokes.

    void TouchStep()
    {
        bool bodyTouched = false;
        if (Input.touchCount > 0)
        {
            Touch[] touches = Input.GetAllTouches();
            Camera view = Camera.main;
            Collider body = collider;
            for (int i = 0; i < touches.Length; i++)
            {
                Vector2 position = touches[i].Position;
                Ray ray = view.ScreenPointToRay(new Vector3(position.x, position.y, 0f));
                if (body.Raycast(ray, out touchHit, kTouchRayLength))
                {
                    activeTouch = touches[i];
                    bodyTouched = true;
                    break;
                }
            }
        }

        if (bodyTouched)
        {
            if (state == StateIdle)
            {
                holdTime += Time.deltaTime;
                if (holdTime >= kHoldForStroke)
                {
                    tapPending = false;
                    Vector3 local = ownTransform.InverseTransformPoint(touchHit.GetPoint());
                    BeginStroke(local.x > 0f ? RightSide : LeftSide);
                }
                else
                {
                    tapPending = true;
                }
            }
            if (state == StateStroked && activeTouch.DeltaPosition.Length() > kStrokeMovePixels &&
                Time.time - lastStrokeEffectTime >= kStrokeEffectInterval)
                SpawnStrokeEffect();
        }
        else
        {
            if (tapPending)
                TapReaction();
            if (state == StateStroked)
                EndStroke();
            holdTime = 0f;
        }
    }

    void BeginStroke(string side)
    {
        state = StateStroked;
        animation.GetStateByName(StrokePrefix + side).wrapMode = WrapMode.Loop;
        animation.PlayClip(StrokePrefix + side + StrokeStartSuffix);
        animation.PlayQueuedDefault(StrokePrefix + side);
    }

    bool StrokePlaying(string side)
    {
        Animation clips = animation;
        return clips.IsPlaying(StrokePrefix + side + StrokeStartSuffix) || clips.IsPlaying(StrokePrefix + side);
    }

    void EndStroke()
    {
        if (StrokePlaying(RightSide))
            animation.CrossFadeTo(ReleaseRightClip);
        if (StrokePlaying(LeftSide))
            animation.CrossFadeTo(ReleaseLeftClip);
        state = StateStrokeEnded;
    }

    void SpawnStrokeEffect()
    {
        lastStrokeEffectTime = Time.time;
        Vector3 position = ownTransform.GetPosition();
        Vector3 forward = ownTransform.GetForward();
        Vector3 at = new Vector3(position.x - 100f * forward.x, 100f, position.z - 100f * forward.z);
        Vector3 euler = ownTransform.GetEulerAngles();
        Quaternion turned = Quaternion.FromEulerDegrees(euler.x, euler.y + 180f, euler.z);
        Object.InstantiateAt(strokeEffectPrefab, at, turned);
    }

    void TapReaction()
    {
        state = StateTapped;
        animation.PlayClip(TapClip);
        tapPending = false;
    }

    // The flick object in flight.

    void TrackingStep()
    {
        float distance = 0f;
        if (trackedObject != null)
            distance = Vector3.DistanceBetween(ownTransform.GetPosition(), trackedObject.transform.GetPosition());

        if (trackingMode == TrackingNone)
            return;
        if (trackingMode == TrackingWatching && distance <= alertDistance)
            EnterAlert();

        // Every frame steps the physics at the authored rates, so an unchanged
        // distance means the object has come to rest (or is gone).
        if (Mathf.AbsFloat(lastDistance - distance) == 0f)
        {
            Debug.WriteMessage(kLogMissed);
            MissReaction();
            StopWatching();
            broadcaster.Broadcast(GameMessages.FlickMissed, null);
        }
        else
        {
            lastDistance = distance;
        }
    }

    void EnterAlert()
    {
        Debug.WriteMessage(kLogAlert);
        trackingMode = TrackingAlerted;
        ownTransform.LookAtTarget(facingTarget);
        ClearTilt();
        state = StateAlert;
        animation.CrossFadeTo(AlertClip);
        sound.PlayEffect(alertSound);
    }

    void EatReaction()
    {
        Debug.WriteMessage(kLogEat);
        trackedObject.SendMessageNoValue(GameMessages.ProjectileReset);
        state = StateReacting;
        sound.PlayEffect(reactionSound);
        sound.PlayEffect(eatSound);
        animation.CrossFadeTo(EatClip);
        sound.PlayEffect(hitSounds[hitSoundIndex]);
        hitSoundIndex += 1;
        if (hitSoundIndex >= hitSounds.Length)
            hitSoundIndex = 0;
        StopWatching();
        broadcaster.Broadcast(GameMessages.FlickHit, null);
    }

    void MissReaction()
    {
        state = StateReacting;
        sound.PlayEffect(reactionSound);
        sound.PlayEffect(missSound);
        animation.CrossFadeTo(MissClip);
    }

    void StopWatching()
    {
        Debug.WriteMessage(kLogStopWatching);
        trackingMode = TrackingNone;
        trackedObject = null;
    }

    // Idle, fidgets and wander steps.

    // A new game's first stage does not wander: a creature that the last
    // game's wander left at a spot walks home once its step there is done,
    // so that every game's first throws leave with it home.
    void IdleStep()
    {
        if (state == StateIdle)
        {
            if (Time.time - lastFidgetTime >= kFidgetInterval && !wanderEnabled)
                Fidget();
            if (wanderEnabled && Time.time - lastWanderTime >= kWanderInterval)
                WanderStep();
            else if (!wanderEnabled && spot != 0 && !animation.IsPlaying(WalkClip))
                WanderStep();
        }
        if (!animation.isPlaying)
            ReturnToIdle();
    }

    void Fidget()
    {
        lastFidgetTime = Time.time;
        int variant = Random.RangeInt(2, 5);
        animation.CrossFadeTo(IdleClip + variant);
        animation.PlayQueuedDefault(IdleClip);
    }

    // While a flick object is still watched the flick is not resolved: the
    // launcher would hand out the next one, which takes the watch over, and
    // the one in flight would never be scored.
    void ReturnToIdle()
    {
        Debug.WriteMessage(kLogIdle);
        lastFidgetTime = Time.time;
        animation.CrossFadeTo(IdleClip);
        state = StateIdle;
        if (trackingMode == TrackingNone)
            broadcaster.Broadcast(GameMessages.FlickResolved, null);
    }

    // Spot 1 +x, 2 -x, 3 -z, 4 +z around home; every step from a spot goes home.
    static Vector3 SpotDirection(int which)
    {
        switch (which)
        {
            case 1: return Vector3.UnitX;
            case 2: return Vector3.NegativeUnitX;
            case 3: return Vector3.NegativeUnitZ;
            default: return Vector3.UnitZ;
        }
    }

    void WanderStep()
    {
        Vector3 offset;
        if (spot == 0)
        {
            int next = Random.RangeInt(1, 5);
            offset = SpotDirection(next) * kWanderStep;
            spot = next;
        }
        else
        {
            offset = SpotDirection(spot) * -kWanderStep;
            spot = 0;
        }
        StartCoroutineFromIterator(new StepRoutine(this, offset));
        animation.CrossFadeTo(WalkClip);
        animation.CrossFadeQueuedDefault(IdleClip);
        state = StateIdle;
        lastWanderTime = Time.time;
    }

    // Every jump of the position becomes a walk over the walk clip's length
    // less the step's delay at either end. A jump while a glide is under way
    // (a step begun before the last one's glide is over) moves where that
    // glide ends: the glide would put the creature back on its way and the
    // step would be lost, and the creature's home with it.
    void GlideStep()
    {
        Vector3 position = ownTransform.GetPosition();
        if (glideProgress > 0f)
        {
            if (Vector3.SquaredLengthOf(position - glideShown) >= 1e-10f)
                glideTo = glideTo + (position - glideShown);
        }
        else if (Vector3.SquaredLengthOf(position - glideFrom) >= 1e-10f)
        {
            glideTo = position;
        }
        // A glide under way ends even when a jump has brought its end back
        // to its start.
        if (glideProgress > 0f || Vector3.SquaredLengthOf(glideTo - glideFrom) != 0f)
        {
            float walkLength = animation.GetStateByName(WalkClip).length;
            glideProgress = Mathf.SmallerFloat(glideProgress + Time.deltaTime / (walkLength - kStepDelay - kStepDelay), 1f);
            glideShown = Vector3.InterpolateClamped(glideFrom, glideTo, glideProgress);
            ownTransform.SetPosition(glideShown);
            if (glideProgress == 1f)
            {
                glideProgress = 0f;
                glideFrom = glideTo;
            }
        }
    }

    // Turning to face the target.

    void PrepareTurn()
    {
        float before = ownTransform.GetEulerAngles().y;
        ownTransform.LookAtTarget(facingTarget);
        float after = ownTransform.GetEulerAngles().y;
        float change = after - before;
        if (change > kTurnThreshold)
            animation.PlayClip(TurnRightClip);
        else if (change < -kTurnThreshold)
            animation.PlayClip(TurnLeftClip);
        Vector3 local = ownTransform.GetLocalEulerAngles();
        ownTransform.SetLocalEulerAngles(new Vector3(local.x, before, local.z));
        ClearTilt();
        state = StateTurning;
    }

    void TurnStep()
    {
        if (state != StateTurning)
            return;
        Quaternion wanted = Quaternion.LookRotationUp(facingTarget.GetPosition() - ownTransform.GetPosition());
        ownTransform.SetRotation(Quaternion.Slerp(ownTransform.GetRotation(), wanted, Time.deltaTime * kTurnSpeed));
        ClearTilt();
    }

    void ClearTilt()
    {
        Vector3 local = ownTransform.GetLocalEulerAngles();
        ownTransform.SetLocalEulerAngles(new Vector3(0f, local.y, 0f));
    }

    // Waits, then moves the creature by the offset at once; the glide step
    // turns the jump into a walk.
    public sealed class StepRoutine : DelayedRoutine
    {
        readonly CreatureController outer;
        readonly Vector3 offset;

        public StepRoutine(CreatureController outer, Vector3 offset) : base(kStepDelay)
        {
            this.outer = outer;
            this.offset = offset;
        }

        protected override void Run()
        {
            Transform body = outer.GetTransform();
            body.SetPosition(body.GetPosition() + offset);
        }
    }

    // Waits, then prepares a turn towards the facing target.
    public sealed class TurnRoutine : DelayedRoutine
    {
        readonly CreatureController outer;

        public TurnRoutine(CreatureController outer, float delay) : base(delay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.PrepareTurn();
        }
    }
}
