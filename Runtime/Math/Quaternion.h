#pragma once
// Quaternion stored as (x, y, z, w): (x, y, z) the vector part, w the scalar part.
#include <cfloat>
#include <cmath>
#include "Runtime/Math/Vector3.h"

struct Matrix3x3f;
struct Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default; // left uninitialised like the vectors
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }

    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    static constexpr Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

// Hamilton product: a * b applies b first.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Quaternionf operator*(const Quaternionf& q, float s) { return Quaternionf(q.x * s, q.y * s, q.z * s, q.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& q) { return q * s; }
inline Quaternionf operator/(const Quaternionf& q, float s) { return Quaternionf(q.x / s, q.y / s, q.z / s, q.w / s); }

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return Sqrt(Dot(q, q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
// Normalize, with the identity for a quaternion too short to normalize or
// not made of numbers; one too long to square is scaled down first.
inline Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length >= kEpsilon && length <= FLT_MAX)
        return q / length;
    const float largest = std::fmax(std::fmax(std::fabs(q.x), std::fabs(q.y)), std::fmax(std::fabs(q.z), std::fabs(q.w)));
    if (!(length > FLT_MAX) || !(largest <= FLT_MAX))
        return Quaternionf::identity();
    const Quaternionf scaled = q / largest;
    return scaled / Magnitude(scaled);
}
// The inverse of a unit quaternion.
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q) / SqrMagnitude(q); }

// v rotated as q * v * q^-1 (q of unit length).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    // Same result as the sandwich product, without building the intermediate quaternions.
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = kEpsilon)
{
    // q and -q are the same rotation.
    Quaternionf d = a - b;
    Quaternionf s = a + b;
    return SqrMagnitude(d) <= epsilon * epsilon || SqrMagnitude(s) <= epsilon * epsilon;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out);
void QuaternionFromRotationMatrix(const Matrix3x3f& m, Quaternionf& out);

// Euler angles are radians, applied z, then x, then y (qY * qX * qZ).
void EulerAnglesToQuaternion(Quaternionf& out, const Vector3f& euler);
inline Quaternionf EulerToQuaternion(const Vector3f& euler)
{
    Quaternionf q;
    EulerAnglesToQuaternion(q, euler);
    return q;
}
// False near the poles (|sin x| >= 0.999), where y absorbs z.
bool QuaternionToEulerAngles(Vector3f& out, const Quaternionf& q);

// Maps local +z onto forward keeping +y towards up; false and out untouched when degenerate.
bool QuaternionLookingAlong(const Vector3f& forward, const Vector3f& up, Quaternionf& out);
void FromToRotationQuaternion(Quaternionf& out, const Vector3f& from, const Vector3f& to);
void SlerpQuaternion(Quaternionf& out, const Quaternionf& a, const Quaternionf& b, float t);
inline Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    Quaternionf q;
    SlerpQuaternion(q, a, b, t);
    return q;
}
