using RarodEngine;

// Hands out the projectiles of a fixed pool in turn.
public class ProjectilePool : MonoBehaviour
{
    public GameObject[] objects;
    public int nextIndex;

    // A jump to the world origin and straight back refreshes each body's
    // pose in the physics scene before its first throw.
    void Start()
    {
        for (int i = 0; i < objects.Length; i++)
        {
            Transform t = objects[i].transform;
            Vector3 position = t.GetPosition();
            t.SetPosition(Vector3.AllZeros);
            t.SetPosition(position);
        }
    }

    // An empty pool is the caller's error: the index raises.
    public GameObject Next()
    {
        GameObject next = objects[nextIndex];
        nextIndex = (nextIndex + 1) % objects.Length;
        return next;
    }
}
