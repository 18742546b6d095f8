using RarodEngine;

// What the game's effects do to particle systems, driven from the tests.
public static class ParticleProbe
{
    public static void PlayTree(ParticleSystem system)
    {
        system.PlayWithChildren();
    }

    public static void ClearTree(ParticleSystem system)
    {
        system.ClearWithChildren();
    }

    public static void Speed(ParticleSystem system, float speed)
    {
        system.playbackSpeed = speed;
    }

    public static void Play(ParticleSystem system)
    {
        system.PlayTree(false);
    }

    public static int TreeSize(ParticleSystem system)
    {
        return ParticleSystem.CollectSystems(system).Length;
    }
}

// Counts the collision messages its game object receives.
public class ParticleCollisionCounter : MonoBehaviour
{
    static int received;
    static string lastOther = "";
    static bool destroyOnHit;

    public static void Reset(bool destroy)
    {
        received = 0;
        lastOther = "";
        destroyOnHit = destroy;
    }

    public static int Received()
    {
        return received;
    }

    public static string LastOther()
    {
        return lastOther;
    }

    void OnParticleCollision(GameObject other)
    {
        received++;
        lastOther = other.name;
        if (destroyOnHit)
            TestHooks.DestroyNow(other);
    }
}
