using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Laid out as the engine's Vector4f.
    [StructLayout(LayoutKind.Sequential)]
    public struct Vector4
    {
        public float x, y, z, w;

        public Vector4(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }

        public static Vector4 FromXYZW(float x, float y, float z, float w) { return new Vector4(x, y, z, w); }

        public int HashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }
        public override int GetHashCode() { return HashCode(); }

        public bool EqualsBoxed(object other)
        {
            if (!(other is Vector4))
                return false;
            Vector4 v = (Vector4)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z) && w.Equals(v.w);
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }

        public string ToText() { return TextFormatting.Format(MathTexts.FourComponentFormat, new object[] { x, y, z, w }); }
        public override string ToString() { return ToText(); }
    }
}
