using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // How a force or torque acts: the physics kit's own numbering.
    public enum ForceMode
    {
        Force = 0,
        Impulse = 1,
        VelocityChange = 2,
        SmoothImpulse = 3,
        SmoothVelocityChange = 4,
        Acceleration = 5
    }

    // A body of the physics scene; forces and torques act at the next step.
    public class Rigidbody : Component
    {
        public Vector3 velocity
        {
            get { return ReadVelocity(); }
            set { WriteVelocity(value); }
        }

        public Vector3 ReadVelocity()
        {
            Vector3 value = new Vector3();
            INTERNAL_get_velocity(out value);
            return value;
        }

        public void WriteVelocity(Vector3 value)
        {
            INTERNAL_set_velocity(ref value);
        }

        public extern bool isKinematic { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void AddForce(Vector3 force, ForceMode mode)
        {
            INTERNAL_CALL_AddForce(this, ref force, mode);
        }

        public void AddForce(Vector3 force)
        {
            AddForce(force, ForceMode.Force);
        }

        public void AddRelativeTorque(Vector3 torque, ForceMode mode)
        {
            INTERNAL_CALL_AddRelativeTorque(this, ref torque, mode);
        }

        public void AddRelativeTorque(Vector3 torque)
        {
            AddRelativeTorque(torque, ForceMode.Force);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 force, ForceMode mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddRelativeTorque(Rigidbody self, ref Vector3 torque, ForceMode mode);
    }
}
