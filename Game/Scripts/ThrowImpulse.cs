using RarodEngine;

// Puts a throw on a projectile's rigid body: the force and the spin, both as
// impulses.
public class ThrowImpulse
{
    public void Apply(GameObject projectile, Vector3 force, Vector3 torque)
    {
        Rigidbody body = projectile.rigidbody;
        body.AddForce(force, ForceMode.Impulse);
        body.AddRelativeTorque(torque, ForceMode.Impulse);
    }
}
