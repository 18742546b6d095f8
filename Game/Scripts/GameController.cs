using RarodEngine;

// The play scene's launcher, in front of the AR camera; its transform is the
// aim. Prepares the scene for the device, shows and hides the launcher as the
// marker and the game come and go, turns the recognised gestures into a throw
// of the next pooled projectile and drags the held object in the pull mode.
public class GameController : MonoBehaviour
{
    public MessageBroadcaster broadcaster;
    public SoundManager sounds;
    public ProjectilePool projectilePool;
    public GestureInput gestures;
    public LerpFollower follower;
    public GameObject handObject;
    public GameObject modeObject;
    public GameObject pullGuide;
    public Transform anchorTransform;
    public GameObject heldObject;
    public GameObject variantIndicator;
    public GameObject target;
    public AudioClip[] throwClips;
    public AudioClip launchClip;
    public AudioClip hitClip;
    public AudioSource dragSound;
    public ThrowImpulse impulse;
    public Transform heldTransform;
    public RaycastHit grabHit;
    public float angleDivisor;
    public float speedFactor;
    public int mode;
    public bool targetTracked;
    public bool alternateProjectile;
    public bool readyToThrow;
    public bool gameEnded;
    public bool started;
    public bool paused;
    public bool overlayOpen;
    public bool launcherShown;
    public bool launcherHidden;
    public Vector3 guideAngles;
    public bool guideActive;
    public int zoneRadius;
    public Vector2 zoneCentre;
    public Vector3 heldStart;
    public Vector3 heldBack;
    public Vector3 heldRest;
    public Vector3 anchorRest;
    public bool grabbed;
    public Vector3 lastDragPoint;
    public bool fadingDrag;

    // Mirrors launcherShown for the other scripts.
    public static bool IsLauncherShown;

    // The aim's local rotation before a throw turns it.
    Quaternion previousRotation;
    // The launcher's own place, taken back when the marker is found again.
    Vector3 restLocalPosition;
    Quaternion restLocalRotation;
    bool parked;

    public const float MinForce = 80f;
    public const float MaxForce = 400f;
    public const float HeightReference = 500f;
    public const float DistanceReference = 750f;
    public const float ParkedHeight = 1000f;
    public const float ParkedPitch = -90f;

    const float kLiftDegrees = 15f;
    const float kNearDrop = 15f;
    const float kHoldSpeed = 400f;
    const float kPullLength = 0.25f;
    const float kPullBoost = 1.2f;
    const float kGrabRayLength = 1000f;
    const float kDragStep = 0.25f;
    const float kStretchFadeWait = 0.03f;
    const float kStretchFadeStep = 0.1f;

    const string kLogShown = "Launcher: shown";
    const string kLogHidden = "Launcher: hidden";

    static readonly string[] kModeLabels = { "Swipe", "Hold", "Pull" };
    // The mode button's side by device column: the retina phone's 150
    // pixels at each class's scale.
    static readonly float[] kModeButtonSide = { 75, 150, 150, 150, 300 };

    public GameController()
    {
        angleDivisor = 2.3f;
        speedFactor = 0.8f;
        readyToThrow = true;
    }

    void Start()
    {
        Initialise();
    }

    void Update()
    {
        UpdateFrame();
    }

    public void Initialise()
    {
        Application.targetFrameRate = 60;
        int width = Screen.width;
        int height = Screen.height;
        zoneRadius = DeviceTable.isPhone ? width / 2 : (int)(0.9f * (width / 2));
        zoneCentre = new Vector2(width / 2, height);
        ApplyAntiAliasing(iPhone.generation);

        Transform held = heldObject.transform;
        Vector3 local = held.GetLocalPosition();
        if (DeviceTable.tabletRetina)
            local = new Vector3(local.x, local.y - 5f, local.z - 6f);
        else if (DeviceTable.tabletStandard)
            local = new Vector3(local.x, local.y - 10f, local.z + 50f);
        else if (DeviceTable.phone4Inch)
            local = new Vector3(local.x, local.y - 25f, local.z + 70f);
        held.SetLocalPosition(local);

        heldStart = local;
        heldBack = new Vector3(local.x, local.y, local.z - 100f);
        impulse = new ThrowImpulse();
        GesturesOff();
        heldTransform = held;
        heldRest = heldTransform.GetLocalPosition();
        anchorRest = anchorTransform.GetLocalPosition();
        guideActive = pullGuide.activeSelf;
        guideAngles = pullGuide.transform.GetLocalEulerAngles();
        restLocalPosition = GetTransform().GetLocalPosition();
        restLocalRotation = GetTransform().GetLocalRotation();

        mode = GestureInput.ModePull;
        ApplyMode(mode);
        BannerSystemManager.CallBannerSystemInitialize();
    }

    // The older devices (generations 3, 7, 8 and 9) keep their configured
    // anti-aliasing; every other one draws with 2 samples.
    public static bool KeepsAntiAliasing(int generation)
    {
        return generation == 8 || generation == 9 || generation == 7 || generation == 3;
    }

    public static void ApplyAntiAliasing(int generation)
    {
        if (!KeepsAntiAliasing(generation))
            QualitySettings.antiAliasing = 2;
    }

    public void UpdateFrame()
    {
        if (handObject.activeSelf &&
            (!handObject.animation.isPlaying || launcherShown || paused || overlayOpen))
            handObject.SetActive(false);

        if (CanShowLauncher() && !overlayOpen && !ScanModeHud.IsOpen())
        {
            if (!launcherShown)
            {
                if (mode == GestureInput.ModePull)
                    ShowGuide(true);
                ShowLauncher();
            }
        }
        else if (!launcherHidden)
        {
            if (mode == GestureInput.ModePull)
                ShowGuide(false);
            HideLauncher();
        }

        if (mode == GestureInput.ModePull && (gameEnded || paused || !started))
            ShowGuide(false);

        Transform aim = GetTransform();
        if (!targetTracked)
        {
            // Out of the view until the marker is found again.
            Vector3 position = aim.GetPosition();
            aim.SetPosition(new Vector3(position.x, ParkedHeight, position.z));
            Vector3 euler = aim.GetLocalEulerAngles();
            aim.SetLocalEulerAngles(new Vector3(ParkedPitch, euler.y, euler.z));
            parked = true;
        }
        else if (parked)
        {
            aim.SetLocalPosition(restLocalPosition);
            aim.SetLocalRotation(restLocalRotation);
            parked = false;
        }
    }

    public bool CanShowLauncher()
    {
        return targetTracked && readyToThrow && !gameEnded && started && !paused;
    }

    public void ShowLauncher()
    {
        Debug.WriteMessage(kLogShown);
        heldObject.SetActiveRecursively(true);
        variantIndicator.SetActiveRecursively(alternateProjectile);
        if (mode == GestureInput.ModeSwipe || mode == GestureInput.ModeHold)
            heldTransform.SetLocalPosition(heldBack);
        else if (mode == GestureInput.ModePull)
            ReleaseHeldObject();
        IsLauncherShown = true;
        launcherShown = true;
        launcherHidden = false;
        if (mode == GestureInput.ModePull)
            ShowGuide(true);
    }

    public void HideLauncher()
    {
        Debug.WriteMessage(kLogHidden);
        heldObject.SetActiveRecursively(false);
        variantIndicator.SetActiveRecursively(false);
        IsLauncherShown = false;
        launcherShown = false;
        launcherHidden = true;
    }

    // The engine is called only when the guide's state changes.
    void ShowGuide(bool shown)
    {
        if (guideActive == shown)
            return;
        pullGuide.SetActive(shown);
        guideActive = shown;
    }

    void GesturesOff()
    {
        gestures.ResetTouch();
        gestures.enabled = false;
    }

    void GesturesOn()
    {
        gestures.enabled = true;
    }

    // Zones, in screen pixels with the origin at the bottom left.

    static bool InBottomCorner(Vector2 p, int width, int height)
    {
        return (p.x > 0.8f * width && p.y < 0.15f * height) || (p.x < 0.2f * width && p.y < 0.15f * height);
    }

    // A half disc standing on the bottom edge, without the corners where the
    // buttons sit and the photo button above the left one.
    public bool IsInThrowZone(Vector2 p)
    {
        int width = Screen.width;
        int height = Screen.height;
        if (InBottomCorner(p, width, height))
            return false;
        Vector2 gui = new Vector2(p.x, height - p.y);
        if (GameHud.PhotoButtonAt(gui))
            return false;
        return Vector2.DistanceBetween(gui, zoneCentre) <= zoneRadius;
    }

    public bool IsInLowerHalf(Vector2 p)
    {
        int width = Screen.width;
        int height = Screen.height;
        return p.y < height / 2 && !InBottomCorner(p, width, height);
    }

    public bool HitsHeldObject(Vector2 p)
    {
        Ray ray = Camera.main.ScreenPointToRay(new Vector3(p.x, p.y, 0f));
        return heldTransform.collider.Raycast(ray, out grabHit, kGrabRayLength);
    }

    // Receivers.

    public void OnTouchBegan(Vector2 position)
    {
        if (!IsLauncherShown)
            return;
        grabbed = HitsHeldObject(position);
        bool canThrow = mode == GestureInput.ModePull ? IsInLowerHalf(position) && grabbed : IsInThrowZone(position);
        if (canThrow)
            broadcaster.Broadcast(GameMessages.ThrowStarted, null);
    }

    public void OnSwipe(GestureRecord record)
    {
        if (!IsLauncherShown)
            return;
        if (IsInThrowZone(record.startPosition))
            LaunchFlick(record.speed, record.length, record.angle);
        HideLauncher();
    }

    public void OnHoldRelease(GestureRecord record)
    {
        if (!IsLauncherShown)
            return;
        if (IsInThrowZone(record.startPosition))
            LaunchFlick(kHoldSpeed * Mathf.SmallerFloat(record.duration, 1.0f) / 1.0f, 0f, 0f);
        HideLauncher();
    }

    public void OnPullRelease(GestureRecord record)
    {
        if (!IsLauncherShown)
            return;
        if (IsInLowerHalf(record.startPosition) && grabbed)
        {
            float v = kHoldSpeed * Mathf.SmallerFloat(record.length / kPullLength, 1f);
            // Pulled one way, thrown the other.
            LaunchFlick(kPullBoost * v, 0f, -record.angle);
        }
        grabbed = false;
        HideLauncher();
    }

    public void OnGrabCancelled()
    {
        grabbed = false;
        broadcaster.Broadcast(GameMessages.GrabCancelled, null);
    }

    public void OnTargetFound()
    {
        targetTracked = true;
    }

    public void OnTargetLost()
    {
        targetTracked = false;
        grabbed = false;
        if (handObject.activeSelf)
            handObject.SetActive(false);
    }

    public void OnAlternateOn() { alternateProjectile = true; }
    public void OnAlternateOff() { alternateProjectile = false; }

    public void OnFlickResolved()
    {
        readyToThrow = true;
        follower.slowMode = false;
    }

    public void OnReadyAgain()
    {
        OnFlickResolved();
    }

    public void PlayHitSound()
    {
        sounds.PlayEffect(hitClip);
    }

    public void OnStartGame() { Restart(); }
    public void OnRestartGame() { Restart(); }

    public void OnGameOver()
    {
        gameEnded = true;
        GesturesOff();
    }

    public void OnPause()
    {
        paused = true;
        GesturesOff();
    }

    public void OnResume()
    {
        paused = false;
        if (overlayOpen)
            OnOverlayHidden();
        GesturesOn();
    }

    public void OnPlayPressed()
    {
        if (started)
            OnResume();
        else
            Restart();
    }

    public void OnOverlayShown()
    {
        overlayOpen = true;
        GesturesOff();
    }

    public void OnOverlayHidden()
    {
        overlayOpen = false;
        if (!gameEnded)
            GesturesOn();
    }

    // The launcher's own throw-started broadcast comes back to it.
    public void OnThrowStarted()
    {
    }

    public void Restart()
    {
        GesturesOn();
        readyToThrow = true;
        started = true;
        alternateProjectile = false;
        IsLauncherShown = false;
        gameEnded = false;
        launcherShown = false;
        launcherHidden = true;
        grabbed = false;
        overlayOpen = false;
    }

    // The throw.

    public float HorizontalDistance()
    {
        Vector3 from = GetTransform().GetPosition();
        Vector3 to = target.transform.GetPosition();
        float dx = to.x - from.x;
        float dz = to.z - from.z;
        return Mathf.Sqrt(dx * dx + dz * dz);
    }

    public void LaunchFlick(float speed, float lift, float angle)
    {
        GameObject projectile = projectilePool.Next();
        projectile.transform.SetPosition(heldTransform.GetPosition());
        projectile.transform.SetRotation(heldTransform.GetRotation());
        projectile.rigidbody.isKinematic = false;
        projectile.SendMessage(GameMessages.ProjectileVariant, alternateProjectile, SendMessageOptions.RequireReceiver);

        float pitch = kLiftDegrees * lift;
        if (HorizontalDistance() < GetTransform().GetPosition().y)
            pitch -= kNearDrop;
        AimLauncher(pitch, angle / angleDivisor);
        ApplyThrow(projectile, ComputeThrowForce(speed));

        ShowGuide(false);
        handObject.SetActive(true);
        handObject.animation.PlayDefault();

        GetTransform().SetLocalRotation(previousRotation);
        readyToThrow = false;
        follower.slowMode = true;
        PlayThrowSound();
    }

    public void AimLauncher(float pitch, float yawOffset)
    {
        Transform aim = GetTransform();
        previousRotation = aim.GetLocalRotation();
        Vector3 euler = aim.GetLocalEulerAngles();
        aim.SetLocalEulerAngles(new Vector3(-pitch, euler.y + yawOffset, 0f));
    }

    public float ComputeThrowForce(float speed)
    {
        float force = speed * speedFactor;
        if (force > MaxForce)
            force = MaxForce;
        if (force < MinForce)
            force = MinForce;
        // At or below the marker's plane the height would make the factor
        // infinite or negative: it counts as at least one unit.
        float height = Mathf.LargerFloat(GetTransform().GetPosition().y, 1f);
        force *= Mathf.InterpolateClamped(1.0f, HeightReference / height, 0.4f);
        force *= Mathf.InterpolateClamped(1.0f, HorizontalDistance() / DistanceReference, 0.5f);
        return force;
    }

    public void ApplyThrow(GameObject projectile, float force)
    {
        impulse.Apply(projectile, GetTransform().GetForward() * force, Vector3.UnitY * force * force);
        projectile.SendMessage(GameMessages.ProjectileLaunched, null, SendMessageOptions.RequireReceiver);
        broadcaster.Broadcast(GameMessages.FlickLaunched, projectile);
    }

    void PlayThrowSound()
    {
        // The upper bound is excluded, so the last clip is never drawn.
        int index = Random.RangeInt(0, throwClips.Length - 1);
        dragSound.Stop();
        sounds.PlayEffectExclusive(launchClip);
        sounds.PlayEffect(throwClips[index]);
    }

    // Dragging the held object in the pull mode.

    public void DragHeldObject(Vector3 point)
    {
        if (!grabbed)
            return;
        heldTransform.SetPosition(point);
        Vector3 local = GetTransform().InverseTransformPoint(point);
        float moved = Vector3.DistanceBetween(local, lastDragPoint);
        if (!dragSound.isPlaying && moved > kDragStep)
        {
            dragSound.volume = 1f;
            fadingDrag = false;
            if (SoundManager.EffectsOn())
                dragSound.Play();
        }
        if (dragSound.isPlaying && moved < kDragStep)
        {
            fadingDrag = true;
            StartCoroutineFromIterator(new StretchFadeRoutine(this));
        }
        lastDragPoint = local;
    }

    public void ReleaseHeldObject()
    {
        dragSound.Stop();
        heldTransform.SetLocalPosition(mode == GestureInput.ModePull ? anchorRest : heldRest);
    }

    // Modes and the mode button.

    public void ApplyMode(int value)
    {
        if (paused || gameEnded)
            return;
        modeObject.SetActive(value == GestureInput.ModePull);
        ShowGuide(value == GestureInput.ModePull);
        if (launcherShown)
            HideLauncher();
        if (CanShowLauncher())
            ShowLauncher();
    }

    public static string ModeLabel(int value)
    {
        return value >= 0 && value < kModeLabels.Length ? kModeLabels[value] : "";
    }

    // What a press of the mode button does: 2, 0, 1, 2, ...
    public void PressModeButton()
    {
        mode = mode == GestureInput.ModePull ? GestureInput.ModeSwipe : mode + 1;
        gestures.SetMode(mode);
        ApplyMode(mode);
    }

    void OnGUI()
    {
        if (ModeButtonInPlay())
            DrawModeButton();
    }

    // The mode button belongs to the launcher: it shows while the launcher
    // is in play (the game on, the marker in view, no pause, overlay or scan
    // display) and stays out of the photos.
    public bool ModeButtonInPlay()
    {
        return started && targetTracked && !gameEnded && !paused && !overlayOpen && !ScanModeHud.IsOpen() &&
               !GameHud.photoInProgress && !PhotoCapture.IsBusy();
    }

    GUIStyle modeStyle;

    // A square at the left edge, naming the current mode in a caption a
    // fifth of its side high.
    public void DrawModeButton()
    {
        Rect box = ModeButtonRect();
        if (modeStyle == null)
            modeStyle = new GUIStyle(GUI.skin.button);
        modeStyle.fontSize = Mathf.RoundToInteger(0.2f * box.height);
        bool pressed = GUI.DrawButton(box, "", modeStyle);
        // Outlined as the game's captions are: it reads on the button's grey.
        StyledLabelDrawer.DrawOutlinedLabel(box, ModeLabel(mode), modeStyle, new Color(0f, 0f, 0f, 1f), Color.PureWhite);
        if (pressed)
            PressModeButton();
    }

    // At the top of the band between the score panel's left plate and the
    // photo button, a tenth of its side from each, and made smaller where
    // the band is short: clear of the creature, which walks about the middle
    // of the screen.
    public static Rect ModeButtonRect()
    {
        float side = PageLayout.Pick(kModeButtonSide);
        float gap = 0.1f * side;
        float top = ScorePanel.LeftPlateBottom() + gap;
        float bottom = GameHud.PhotoTop() - gap;
        side = Mathf.SmallerFloat(side, Mathf.LargerFloat(0f, bottom - top));
        return new Rect(0f, top, side, side);
    }

    // Fades the stretch sound out in steps of 0.1 every 0.03 s while the
    // held object rests; at silence the source is paused at full volume.
    public sealed class StretchFadeRoutine : DelayedRoutine
    {
        readonly GameController outer;

        public StretchFadeRoutine(GameController outer) : base(kStretchFadeWait)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            if (!outer.fadingDrag)
                return;
            AudioSource source = outer.dragSound;
            source.volume = source.volume - kStretchFadeStep;
            if (source.volume <= 0f)
            {
                source.volume = 1f;
                source.Pause();
            }
            else
            {
                outer.StartCoroutineFromIterator(new StretchFadeRoutine(outer));
            }
        }
    }
}
