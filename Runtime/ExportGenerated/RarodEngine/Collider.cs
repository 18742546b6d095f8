using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // A collision shape of its game object in the physics scene.
    public class Collider : Component
    {
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The body whose actor holds the shape; null without a shape or body.
        public extern Rigidbody attachedRigidbody { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Raycast(Collider self, ref Ray ray, out RaycastHit hit, float distance);

        public static bool RaycastByRef(Collider self, ref Ray ray, out RaycastHit hit, float distance)
        {
            return INTERNAL_CALL_Internal_Raycast(self, ref ray, out hit, distance);
        }

        // The ray against this collider alone.
        public bool Raycast(Ray ray, out RaycastHit hit, float distance)
        {
            return RaycastByRef(this, ref ray, out hit, distance);
        }
    }

    public class CapsuleCollider : Collider
    {
        public CapsuleCollider()
        {
        }
    }

    // What a ray met: filled by the physics scene.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        int m_FaceID;
        float m_Distance;
        Vector2 m_UV;
        Collider m_Collider;

        public Vector3 GetPoint() { return m_Point; }
        public Vector3 GetNormal() { return m_Normal; }
        public float GetDistance() { return m_Distance; }
        public Collider GetCollider() { return m_Collider; }

        public Rigidbody GetRigidbody()
        {
            return m_Collider != null ? m_Collider.attachedRigidbody : null;
        }
    }

    // One point of a contact, seen from the receiving collider.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        public Vector3 point;
        public Vector3 normal;
        public Collider thisCollider;
        public Collider otherCollider;
    }

    // The parameter of the collision messages: the other side of the contact.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision
    {
        public Vector3 relativeVelocity;
        public Rigidbody rigidbody;
        public Collider collider;
        public ContactPoint[] contacts;

        public GameObject GetGameObject()
        {
            if (rigidbody != null)
                return rigidbody.GetGameObject();
            return collider != null ? collider.GetGameObject() : null;
        }
    }
}
