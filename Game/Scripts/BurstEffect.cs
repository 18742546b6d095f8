using RarodEngine;

// The bonus target's own behaviour: its entrance, slow spin, burst of
// particles when struck and its dismissal.
public class BurstEffect : EffectEventRelay
{
    public const string EntranceClip = "entrance";
    public const string BurstClip = "burst";
    public const string DismissClip = "dismiss";
    // Radians a second, about the spin part's local z axis.
    public const float SpinRate = -0.1f;

    public Transform groundedTransform;
    public Transform spinTransform;
    public ParticleEmitter emitter;

    void Start()
    {
        kind = 1;
        GetGameObject().animation.PlayClip(EntranceClip);
        Vector3 p = groundedTransform.GetPosition();
        groundedTransform.SetPosition(new Vector3(p.x, 0f, p.z));
    }

    void Update()
    {
        spinTransform.RotateAroundLocalAxis(Vector3.UnitZ, SpinRate * Time.deltaTime);
    }

    public override void Trigger()
    {
        GetGameObject().animation.PlayClip(BurstClip);
        emitter.emit = true;
        StartCoroutineFromIterator(new StopEmitRoutine(this, emitter.maxEnergy));
        base.Trigger();
    }

    public override void Dismiss(float delay)
    {
        GetGameObject().animation.CrossFadeQueuedDefault(DismissClip);
        DestroySelf(delay);
    }

    // Emission stops once the longest-lived particle of the burst would end.
    public sealed class StopEmitRoutine : DelayedRoutine
    {
        readonly BurstEffect outer;

        public StopEmitRoutine(BurstEffect outer, float seconds) : base(seconds)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            outer.emitter.emit = false;
        }
    }
}
