using System;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Laid out as the engine's ColorRGBAf: red, green, blue, alpha, nominally
    // 0..1 but never clamped.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r, g, b, a;

        public Color(float r, float g, float b, float a) { this.r = r; this.g = g; this.b = b; this.a = a; }
        public Color(float r, float g, float b) { this.r = r; this.g = g; this.b = b; a = 1f; }

        public static Color FromRGBA(float r, float g, float b, float a) { return new Color(r, g, b, a); }
        public static Color FromRGB(float r, float g, float b) { return new Color(r, g, b); }

        public string ToText() { return TextFormatting.Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", new object[] { r, g, b, a }); }
        public override string ToString() { return ToText(); }

        public int HashCode() { return ToVector4().HashCode(); }
        public override int GetHashCode() { return HashCode(); }

        public bool EqualsBoxed(object other)
        {
            if (!(other is Color))
                return false;
            Color c = (Color)other;
            return r.Equals(c.r) && g.Equals(c.g) && b.Equals(c.b) && a.Equals(c.a);
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }

        public static Color PureRed { get { return new Color(1f, 0f, 0f, 1f); } }
        public static Color PureWhite { get { return new Color(1f, 1f, 1f, 1f); } }
        public static Color PureBlack { get { return new Color(0f, 0f, 0f, 1f); } }
        public static Color Transparent { get { return new Color(0f, 0f, 0f, 0f); } }

        public float GetComponentAt(int index)
        {
            switch (index)
            {
                case 0: return r;
                case 1: return g;
                case 2: return b;
                case 3: return a;
                default: throw new IndexOutOfRangeException(MathTexts.ComponentIndexMessage);
            }
        }

        public void SetComponentAt(int index, float value)
        {
            switch (index)
            {
                case 0: r = value; break;
                case 1: g = value; break;
                case 2: b = value; break;
                case 3: a = value; break;
                default: throw new IndexOutOfRangeException(MathTexts.ComponentIndexMessage);
            }
        }

        public float this[int index] { get { return GetComponentAt(index); } set { SetComponentAt(index, value); } }

        public Vector4 ToVector4() { return new Vector4(r, g, b, a); }

        public static implicit operator Vector4(Color c) { return c.ToVector4(); }
    }

    // Laid out as the engine's ColorRGBA32: one byte per channel, red first.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r, g, b, a;

        public Color32(byte r, byte g, byte b, byte a) { this.r = r; this.g = g; this.b = b; this.a = a; }

        public static Color32 FromBytes(byte r, byte g, byte b, byte a) { return new Color32(r, g, b, a); }

        public string ToText() { return TextFormatting.Format("RGBA({0}, {1}, {2}, {3})", new object[] { r, g, b, a }); }
        public override string ToString() { return ToText(); }

        // Truncated, not rounded: 0.999 gives 254.
        public static Color32 FromColor(Color c)
        {
            return new Color32(ChannelToByte(c.r), ChannelToByte(c.g), ChannelToByte(c.b), ChannelToByte(c.a));
        }

        public static Color ToColor(Color32 c) { return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f); }

        static byte ChannelToByte(float channel) { return unchecked((byte)(uint)(Mathf.ClampUnit(channel) * 255f)); }

        public static implicit operator Color32(Color c) { return FromColor(c); }
        public static implicit operator Color(Color32 c) { return ToColor(c); }
    }
}
