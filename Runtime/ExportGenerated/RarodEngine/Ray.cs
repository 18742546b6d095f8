using System.Runtime.InteropServices;

namespace RarodEngine
{
    // A half line; the direction is made a unit vector when the ray is made
    // (a direction too short to have one becomes zero).
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        private Vector3 m_Origin;
        private Vector3 m_Direction;

        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = direction.ToUnit();
        }

        public static Ray FromOriginDirection(Vector3 origin, Vector3 direction) { return new Ray(origin, direction); }

        public Vector3 GetOrigin() { return m_Origin; }
        public Vector3 GetDirection() { return m_Direction; }

        public string ToText() { return TextFormatting.Format("Origin: {0}, Dir: {1}", new object[] { m_Origin, m_Direction }); }
        public override string ToString() { return ToText(); }
    }
}
