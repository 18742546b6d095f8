/*
 * Defines a two-float value type with inline componentwise arithmetic, lengths, interpolation and
 * normalisation, and a Transfer template that passes its fields to a serialiser. Indexing and
 * GetPtr treat the members as an array starting at x, so x and y must stay adjacent and in this
 * order. Lengths are built on Dot, and both normalising functions divide by Magnitude but differ
 * in how they handle a very short vector.
 */
#pragma once
// Two-component float vector.
#include "Runtime/Math/MathUtility.h"

struct Vector2f
{
    float x, y;

    Vector2f() = default; // left uninitialised: bulk arrays of vectors are filled by their owners
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // i must be 0 or 1; it is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY) { x = inX; y = inY; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    // Compares exactly, without a tolerance: 0 equals -0, and a vector holding NaN does not equal
    // itself.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    static const char* GetTypeString() { return "Vector2f"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return Sqrt(Dot(v, v)); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
// t is not clamped: 0 gives a, and 2 gives a point as far beyond b as b is from a.
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return a + (b - a) * t; }
inline Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(FloatMin(a.x, b.x), FloatMin(a.y, b.y)); }
inline Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(FloatMax(a.x, b.x), FloatMax(a.y, b.y)); }
// Needs a non-zero length, since a zero vector gives 0 / 0, which is NaN.
inline Vector2f Normalize(const Vector2f& v) { return v / Magnitude(v); }
// Returns the zero vector when v is shorter than the epsilon.
inline Vector2f NormalizeSafe(const Vector2f& v, const Vector2f& fallback = Vector2f(0.0f, 0.0f))
{
    float len = Magnitude(v);
    // A length of exactly kEpsilon, or NaN, also fails this test and returns the fallback
    // unchanged.
    return len > kEpsilon ? v / len : fallback;
}
