using RarodEngine;

// Hands out the projectiles of a fixed pool in turn.
public class ProjectilePool : MonoBehaviour
{
    public GameObject[] objects;
    public int nextIndex;

    void Start()
    {
        // A jump to the world origin and straight back.
        for (int i = 0; i < objects.Length; i++)
        {
            Transform t = objects[i].transform;
            Vector3 position = t.GetPosition();
            t.SetPosition(new Vector3(0f, 0f, 0f));
            t.SetPosition(position);
        }
    }

    // The pool must not be empty.
    public GameObject Next()
    {
        GameObject next = objects[nextIndex];
        nextIndex += 1;
        if (nextIndex >= objects.Length)
            nextIndex = 0;
        return next;
    }
}
