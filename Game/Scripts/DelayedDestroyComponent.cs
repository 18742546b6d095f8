using RarodEngine;

// Removes its object a while after it starts, its children first let go
// when asked.
public class DelayedDestroyComponent : MonoBehaviour
{
    public const string DestroyOperation = "DestroyAfterDelay";

    public float delay = 1.0f;
    public bool detachChildren;

    void Start()
    {
        Invoke(DestroyOperation, delay);
    }

    void DestroyAfterDelay()
    {
        if (detachChildren)
            GetTransform().DetachChildren();
        Object.DestroyObjectNow(GetGameObject());
    }
}
