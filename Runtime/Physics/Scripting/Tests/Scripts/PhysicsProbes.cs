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
