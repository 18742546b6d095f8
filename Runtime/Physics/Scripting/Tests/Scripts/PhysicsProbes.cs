using RarodEngine;

// What the game's throw does to a body, driven from the tests.
public static class PhysicsProbe
{
    public static void Throw(Rigidbody body, float forward, float spin)
    {
        body.AddForce(new Vector3(0, 0, forward), ForceMode.Impulse);
        body.AddRelativeTorque(new Vector3(spin, 0, 0), ForceMode.Impulse);
    }

    public static float ForwardSpeed(Rigidbody body)
    {
        return body.velocity.z;
    }

    public static void Stop(Rigidbody body)
    {
        body.WriteVelocity(new Vector3(0, 0, 0));
        body.isKinematic = true;
    }

    public static void SeparateLayers(int a, int b)
    {
        Physics.IgnoreLayerPair(a, b);
    }
}

// What the game's aiming and hit handling read from rays and collisions.
public static class CollisionProbe
{
    // hit (1 or 0), point, normal, distance.
    public static float[] Ray(Vector3 origin, Vector3 direction, float distance, int mask)
    {
        RaycastHit hit;
        bool found = Physics.RaycastAlong(new Ray(origin, direction), out hit, distance, mask);
        Vector3 p = hit.GetPoint(), n = hit.GetNormal();
        return new float[] { found ? 1 : 0, p.x, p.y, p.z, n.x, n.y, n.z, hit.GetDistance() };
    }

    public static Collider RayCollider(Vector3 origin, Vector3 direction, float distance, int mask)
    {
        RaycastHit hit;
        Vector3 o = origin, d = direction;
        Physics.RaycastByRef(ref o, ref d, out hit, distance, mask);
        return hit.GetCollider();
    }

    class HitHolder
    {
        public RaycastHit hit;
    }

    // The hit in a field of a heap object, its collider met for the first
    // time (its managed object is made during the call): point x, y, z and
    // the collider, after a collection.
    public static object[] RayIntoField(Vector3 origin, Vector3 direction)
    {
        HitHolder holder = new HitHolder();
        bool found = Physics.RaycastByRef(ref origin, ref direction, out holder.hit, 1000, -1);
        System.GC.Collect();
        Vector3 p = holder.hit.GetPoint();
        return new object[] { found, p.x, p.y, p.z, holder.hit.GetCollider() };
    }

    public static Rigidbody RayBody(Vector3 origin, Vector3 direction)
    {
        RaycastHit hit;
        Physics.RaycastFrom(origin, direction, out hit, 1000, -1);
        return hit.GetRigidbody();
    }

    public static bool ColliderRay(Collider collider, Vector3 origin, Vector3 direction, float distance)
    {
        RaycastHit hit;
        bool found = collider.Raycast(new Ray(origin, direction), out hit, distance);
        return found && hit.GetCollider() == collider;
    }

    public static void Enable(Collider collider, bool enabled)
    {
        collider.enabled = enabled;
    }

    // relative velocity, contact count, then per contact its normal.
    public static float[] Numbers(Collision collision)
    {
        float[] numbers = new float[4 + 3 * collision.contacts.Length];
        numbers[0] = collision.relativeVelocity.x;
        numbers[1] = collision.relativeVelocity.y;
        numbers[2] = collision.relativeVelocity.z;
        numbers[3] = collision.contacts.Length;
        for (int i = 0; i < collision.contacts.Length; ++i)
        {
            numbers[4 + 3 * i] = collision.contacts[i].normal.x;
            numbers[5 + 3 * i] = collision.contacts[i].normal.y;
            numbers[6 + 3 * i] = collision.contacts[i].normal.z;
        }
        return numbers;
    }

    public static GameObject Other(Collision collision)
    {
        return collision.GetGameObject();
    }

    public static Collider ThisCollider(Collision collision, int i)
    {
        return collision.contacts[i].thisCollider;
    }
}

// What the watchers saw, in order: "name.Message:other" entries; a collision
// entry other than an exit goes on with its relative velocity's y, its
// contact count, the first contact's normal y and its own collider's name.
public static class WatchLog
{
    static System.Text.StringBuilder s_Log = new System.Text.StringBuilder();

    public static void Add(string entry)
    {
        if (s_Log.Length > 0)
            s_Log.Append(',');
        s_Log.Append(entry);
    }

    public static string Take()
    {
        string text = s_Log.ToString();
        s_Log.Length = 0;
        return text;
    }

    public static string Number(float value)
    {
        return value.ToString("R", System.Globalization.CultureInfo.InvariantCulture);
    }

    public static void Collision(Component self, string message, Collision collision)
    {
        GameObject other = collision.GetGameObject();
        string entry = self.name + "." + message + ":" + (other != null ? other.name : "null");
        if (message != "OnCollisionExit")
            entry += ":" + Number(collision.relativeVelocity.y) + ":" + collision.contacts.Length + ":" +
                     (collision.contacts.Length > 0 ? Number(collision.contacts[0].normal.y) : "-") + ":" +
                     (collision.contacts.Length > 0 && collision.contacts[0].thisCollider != null
                          ? collision.contacts[0].thisCollider.name : "null");
        Add(entry);
    }
}

// Handles every collision message.
public class CollisionWatcher : MonoBehaviour
{
    void OnCollisionEnter(Collision collision) { WatchLog.Collision(this, "OnCollisionEnter", collision); }
    void OnCollisionStay(Collision collision) { WatchLog.Collision(this, "OnCollisionStay", collision); }
    void OnCollisionExit(Collision collision) { WatchLog.Collision(this, "OnCollisionExit", collision); }
}

// Hears only the start and the end of a touch.
public class TouchWatcher : MonoBehaviour
{
    void OnCollisionEnter(Collision collision) { WatchLog.Collision(this, "OnCollisionEnter", collision); }
    void OnCollisionExit(Collision collision) { WatchLog.Collision(this, "OnCollisionExit", collision); }
}

public class TriggerWatcher : MonoBehaviour
{
    void OnTriggerEnter(Collider other) { WatchLog.Add(name + ".OnTriggerEnter:" + other.name); }
    void OnTriggerStay(Collider other) { WatchLog.Add(name + ".OnTriggerStay:" + other.name); }
    void OnTriggerExit(Collider other) { WatchLog.Add(name + ".OnTriggerExit:" + other.name); }
}
