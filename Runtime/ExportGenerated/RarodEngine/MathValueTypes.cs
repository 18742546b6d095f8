using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Texts that more than one value type uses, so that they stay one text.
    internal static class MathTexts
    {
        // The text form of Vector4 and Quaternion.
        internal const string FourComponentFormat = "({0:F1}, {1:F1}, {2:F1}, {3:F1})";
        // The index error of the Vector3 and Color indexers.
        internal const string ComponentIndexMessage = "Invalid component index!";
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        private int m_Mask;
        public int value { get { return m_Mask; } set { m_Mask = value; } }
    }
}
