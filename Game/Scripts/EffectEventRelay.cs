using RarodEngine;

// The base of every bonus target: tells the game when it was struck.
public abstract class EffectEventRelay : MonoBehaviour
{
    // Sent with the combo message.
    public int kind;

    public abstract void Dismiss(float delay);

    public virtual void Trigger()
    {
        MessageBroadcaster.BroadcastToAll(GameMessages.ComboHit, kind);
    }

    public void DestroySelf(float delay)
    {
        Object.Destroy(GetGameObject(), delay);
    }

    // A thrown body entering the target's trigger collider strikes it; the
    // creature, whose kinematic body walks about its home, passes through.
    void OnTriggerEnter(Collider other)
    {
        Rigidbody body = other.attachedRigidbody;
        if (body == null || body.GetGameObject().GetComponent(typeof(CreatureController)) != null)
            return;
        Trigger();
    }
}
