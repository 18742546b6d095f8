using System.Runtime.InteropServices;

namespace RarodEngine
{
    // A screen rectangle: x the left edge, y the top edge; width and height
    // may be negative. Laid out as the engine's Rectf.
    [StructLayout(LayoutKind.Sequential)]
    public struct Rect
    {
        private float m_XMin, m_YMin, m_Width, m_Height;

        public Rect(float x, float y, float width, float height) { m_XMin = x; m_YMin = y; m_Width = width; m_Height = height; }

        public static Rect FromXYWH(float x, float y, float width, float height) { return new Rect(x, y, width, height); }

        public void AssignXYWH(float x, float y, float width, float height)
        {
            m_XMin = x;
            m_YMin = y;
            m_Width = width;
            m_Height = height;
        }

        public static Rect FromMinMax(float left, float top, float right, float bottom)
        {
            return new Rect(left, top, right - left, bottom - top);
        }

        public float x { get { return GetX(); } }
        public float y { get { return GetY(); } }
        public float width { get { return GetWidth(); } }
        public float height { get { return GetHeight(); } }

        public float GetX() { return m_XMin; }
        public void SetX(float value) { m_XMin = value; }
        public float GetY() { return m_YMin; }
        public void SetY(float value) { m_YMin = value; }
        public float GetWidth() { return m_Width; }
        public void SetWidth(float value) { m_Width = value; }
        public float GetHeight() { return m_Height; }
        public void SetHeight(float value) { m_Height = value; }

        public Vector2 GetCenter() { return new Vector2(m_XMin + m_Width / 2f, m_YMin + m_Height / 2f); }

        public float GetLeft() { return m_XMin; }
        public float GetTop() { return m_YMin; }

        // Moves the left edge; the right edge stays where it was.
        public void SetLeftKeepRight(float value)
        {
            float right = m_XMin + m_Width;
            m_XMin = value;
            m_Width = right - value;
        }

        public void SetTopKeepBottom(float value)
        {
            float bottom = m_YMin + m_Height;
            m_YMin = value;
            m_Height = bottom - value;
        }

        public float GetRight() { return m_XMin + m_Width; }
        public float GetBottom() { return m_YMin + m_Height; }
        public void SetRight(float value) { m_Width = value - m_XMin; }
        public void SetBottom(float value) { m_Height = value - m_YMin; }

        public string ToText()
        {
            return TextFormatting.Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})",
                                         new object[] { m_XMin, m_YMin, m_Width, m_Height });
        }
        public override string ToString() { return ToText(); }

        // Left and top edges inside, right and bottom outside; any NaN fails.
        public bool ContainsPoint(Vector2 point) { return Contains(point.x, point.y); }
        public bool ContainsPoint3(Vector3 point) { return Contains(point.x, point.y); }

        bool Contains(float px, float py)
        {
            return px >= m_XMin && px < m_XMin + m_Width && py >= m_YMin && py < m_YMin + m_Height;
        }

        public int HashCode()
        {
            return m_XMin.GetHashCode() ^ (m_Width.GetHashCode() << 2) ^ (m_YMin.GetHashCode() >> 2) ^
                   (m_Height.GetHashCode() >> 1);
        }
        public override int GetHashCode() { return HashCode(); }

        public bool EqualsBoxed(object other)
        {
            if (!(other is Rect))
                return false;
            Rect o = (Rect)other;
            return m_XMin.Equals(o.m_XMin) && m_YMin.Equals(o.m_YMin) && m_Width.Equals(o.m_Width) &&
                   m_Height.Equals(o.m_Height);
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }
    }
}
