using System.Runtime.InteropServices;

namespace RarodEngine
{
    // An axis-aligned box: its centre and half its size on each axis. Laid
    // out as the engine's AABB.
    [StructLayout(LayoutKind.Sequential)]
    public struct Bounds
    {
        private Vector3 m_Center;
        private Vector3 m_Extents;

        public Bounds(Vector3 center, Vector3 extents) { m_Center = center; m_Extents = extents; }

        public Vector3 center { get { return GetCenter(); } }
        public Vector3 extents { get { return GetExtents(); } }

        public Vector3 GetCenter() { return m_Center; }
        public Vector3 GetSize() { return m_Extents * 2f; }
        public Vector3 GetExtents() { return m_Extents; }

        public int HashCode() { return m_Center.HashCode() ^ (m_Extents.HashCode() << 2); }
        public override int GetHashCode() { return HashCode(); }

        public bool EqualsBoxed(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds o = (Bounds)other;
            return m_Center.EqualsBoxed(o.m_Center) && m_Extents.EqualsBoxed(o.m_Extents);
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }

        public string ToText() { return TextFormatting.Format("Center: {0}, Extents: {1}", new object[] { m_Center, m_Extents }); }
        public override string ToString() { return ToText(); }
    }
}
