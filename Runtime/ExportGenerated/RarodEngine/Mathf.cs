using System;

namespace RarodEngine
{
    // Single-precision helpers; the class library's functions work in double
    // precision and their results are rounded back to single.
    public static class Mathf
    {
        public static float Acos(float f) { return (float)Math.Acos((double)f); }

        public static float Sqrt(float f) { return (float)Math.Sqrt((double)f); }

        // NaN and -0 fail the test and come back unchanged.
        public static float AbsFloat(float f)
        {
            if (f < 0f)
                return -f;
            return f;
        }

        public static float SmallerFloat(float a, float b) { return a < b ? a : b; }
        public static int SmallerInt(int a, int b) { return a < b ? a : b; }
        public static float LargerFloat(float a, float b) { return a > b ? a : b; }
        public static int LargerInt(int a, int b) { return a > b ? a : b; }

        // Halfway values go to the even neighbour.
        public static float RoundFloat(float f) { return (float)Math.Round((double)f); }
        public static int RoundToInteger(float f) { return (int)Math.Round((double)f); }

        // The lower bound is tested first; a NaN value passes through.
        public static float ClampFloat(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }

        public static float ClampUnit(float value)
        {
            if (value < 0f)
                return 0f;
            if (value > 1f)
                return 1f;
            return value;
        }

        public static float InterpolateClamped(float a, float b, float t) { return a + (b - a) * ClampUnit(t); }
    }
}
