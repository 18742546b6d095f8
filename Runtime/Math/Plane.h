#pragma once
// Plane a*x + b*y + c*z + d = 0; the side with distance >= 0 is the inside.
#include "Runtime/Math/Vector3.h"

struct Plane
{
    float a, b, c, d;

    Plane() = default; // left uninitialised like the vectors
    constexpr Plane(float inA, float inB, float inC, float inD) : a(inA), b(inB), c(inC), d(inD) {}
    Plane(const Vector3f& normal, float distance) : a(normal.x), b(normal.y), c(normal.z), d(distance) {}

    Vector3f GetNormal() const { return Vector3f(a, b, c); }
    void SetABCD(float inA, float inB, float inC, float inD) { a = inA; b = inB; c = inC; d = inD; }
    void SetNormalAndPosition(const Vector3f& normal, const Vector3f& point)
    {
        a = normal.x;
        b = normal.y;
        c = normal.z;
        d = -Dot(normal, point);
    }
    // Metric only when the normal has unit length.
    float GetDistanceToPoint(const Vector3f& p) const { return a * p.x + b * p.y + c * p.z + d; }
    // Scales to a unit normal so that distances become metric.
    void Normalize()
    {
        const float invLength = 1.0f / Magnitude(GetNormal());
        a *= invLength;
        b *= invLength;
        c *= invLength;
        d *= invLength;
    }
};

// Centre x, y, z and radius.
struct Sphere
{
    Vector3f m_Center;
    float m_Radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
    const Vector3f& GetCenter() const { return m_Center; }
    float GetRadius() const { return m_Radius; }
};
