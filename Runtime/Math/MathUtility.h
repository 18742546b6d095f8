#pragma once
// Scalar helpers and constants shared by the math value types.
#include <cmath>

// Guards normalisations here, in the geometry tests, in Transform and in many callers.
inline constexpr float kEpsilon = 0.00001f;
inline constexpr float kPI = 3.14159265358979323846f;
inline constexpr float k2PI = 6.2831855f;

inline float Abs(float v) { return std::fabs(v); }
inline float Sqrt(float v) { return std::sqrt(v); }

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
inline float Lerp(float from, float to, float t) { return from + (to - from) * t; }

inline float Deg2Rad(float deg) { return deg / 360.0f * 2.0f * kPI; }
inline float Rad2Deg(float rad) { return rad / 2.0f / kPI * 360.0f; }

inline bool CompareApproximately(float a, float b, float epsilon = kEpsilon) { return std::fabs(a - b) <= epsilon; }

inline float FloatMin(float a, float b) { return a < b ? a : b; }
inline float FloatMax(float a, float b) { return a > b ? a : b; }
