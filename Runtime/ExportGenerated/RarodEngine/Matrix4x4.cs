using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // Laid out as the engine's Matrix4x4f, column by column: element (row r,
    // column c) is flat index r + 4c.
    [StructLayout(LayoutKind.Sequential)]
    public struct Matrix4x4
    {
        const string kIndexMessage = "Invalid matrix index!";

        public float m00, m10, m20, m30;
        public float m01, m11, m21, m31;
        public float m02, m12, m22, m32;
        public float m03, m13, m23, m33;

        public float GetElementRowColumn(int row, int column) { return GetElement(row + column * 4); }

        public float GetElement(int index)
        {
            switch (index)
            {
                case 0: return m00;
                case 1: return m10;
                case 2: return m20;
                case 3: return m30;
                case 4: return m01;
                case 5: return m11;
                case 6: return m21;
                case 7: return m31;
                case 8: return m02;
                case 9: return m12;
                case 10: return m22;
                case 11: return m32;
                case 12: return m03;
                case 13: return m13;
                case 14: return m23;
                case 15: return m33;
                default: throw new IndexOutOfRangeException(kIndexMessage);
            }
        }

        public void SetElement(int index, float value)
        {
            switch (index)
            {
                case 0: m00 = value; break;
                case 1: m10 = value; break;
                case 2: m20 = value; break;
                case 3: m30 = value; break;
                case 4: m01 = value; break;
                case 5: m11 = value; break;
                case 6: m21 = value; break;
                case 7: m31 = value; break;
                case 8: m02 = value; break;
                case 9: m12 = value; break;
                case 10: m22 = value; break;
                case 11: m32 = value; break;
                case 12: m03 = value; break;
                case 13: m13 = value; break;
                case 14: m23 = value; break;
                case 15: m33 = value; break;
                default: throw new IndexOutOfRangeException(kIndexMessage);
            }
        }

        public float this[int index] { get { return GetElement(index); } set { SetElement(index, value); } }
        public float this[int row, int column] { get { return GetElementRowColumn(row, column); } }

        public int HashCode()
        {
            return ColumnAt(0).HashCode() ^ (ColumnAt(1).HashCode() << 2) ^ (ColumnAt(2).HashCode() >> 2) ^
                   (ColumnAt(3).HashCode() >> 1);
        }
        public override int GetHashCode() { return HashCode(); }

        // Column by column, stopping at the first difference.
        public bool EqualsBoxed(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            return ColumnAt(0).EqualsBoxed(m.ColumnAt(0)) && ColumnAt(1).EqualsBoxed(m.ColumnAt(1)) &&
                   ColumnAt(2).EqualsBoxed(m.ColumnAt(2)) && ColumnAt(3).EqualsBoxed(m.ColumnAt(3));
        }
        public override bool Equals(object other) { return EqualsBoxed(other); }

        public Vector4 ColumnAt(int column)
        {
            return new Vector4(GetElementRowColumn(0, column), GetElementRowColumn(1, column),
                               GetElementRowColumn(2, column), GetElementRowColumn(3, column));
        }

        public static Matrix4x4 MakeZero() { return new Matrix4x4(); }

        public static Matrix4x4 MakeIdentity()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1f;
            m.m11 = 1f;
            m.m22 = 1f;
            m.m33 = 1f;
            return m;
        }

        // Scales, then rotates, then translates.
        public static Matrix4x4 FromTranslationRotationScale(Vector3 position, Quaternion rotation, Vector3 scale)
        {
            Matrix4x4 result;
            INTERNAL_CALL_TRS(out result, ref position, ref rotation, ref scale);
            return result;
        }

        // Row by row.
        public string ToText()
        {
            return TextFormatting.Format("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n" +
                                         "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                                         new object[] { m00, m01, m02, m03, m10, m11, m12, m13,
                                                        m20, m21, m22, m23, m30, m31, m32, m33 });
        }
        public override string ToString() { return ToText(); }

        public static Matrix4x4 Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 result = new Matrix4x4();
            for (int r = 0; r < 4; ++r)
            {
                for (int c = 0; c < 4; ++c)
                {
                    result.SetElement(r + c * 4, lhs.GetElementRowColumn(r, 0) * rhs.GetElementRowColumn(0, c) +
                                                 lhs.GetElementRowColumn(r, 1) * rhs.GetElementRowColumn(1, c) +
                                                 lhs.GetElementRowColumn(r, 2) * rhs.GetElementRowColumn(2, c) +
                                                 lhs.GetElementRowColumn(r, 3) * rhs.GetElementRowColumn(3, c));
                }
            }
            return result;
        }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs) { return Multiply(lhs, rhs); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TRS(out Matrix4x4 value, ref Vector3 position, ref Quaternion rotation, ref Vector3 scale);
    }
}
