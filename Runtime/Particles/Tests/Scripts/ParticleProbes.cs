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

    public static int TreeSize(ParticleSystem system)
    {
        return ParticleSystem.CollectSystems(system).Length;
    }
}

// Counts the collision messages its game object receives.
public class ParticleCollisionCounter : MonoBehaviour
{
    public static int received;
    public static string lastOther = "";
    public static bool destroyOnHit;

    void OnParticleCollision(GameObject other)
    {
        received++;
        lastOther = other.name;
        if (destroyOnHit)
            TestHooks.DestroyNow(other);
    }
}
