/*
 * Fills, multiplies, inverts and transposes 3x3 matrices, and converts between directions,
 * rotations and Euler angles. The member operations work in place, and those that cannot fail
 * return the matrix itself so calls can be chained. Inversion is routed through the 4x4 matrix,
 * and the inverse transpose builds on that. The free functions return false for degenerate input,
 * but may still have written a fallback result.
 */
#include "Runtime/Math/Matrix3x3.h"
#include <utility>
#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[4] = m_Data[8] = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[4] = s.y;
    m_Data[8] = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    // Only the upper-left block is taken; the fourth row and column are dropped.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::MultiplyBy(const Matrix3x3f& other)
{
    // Collected separately because the elements of this matrix, and of other when it is the same
    // object, are still being read.
    Matrix3x3f result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.Get(r, c) = Get(r, 0) * other.Get(0, c) + Get(r, 1) * other.Get(1, c) + Get(r, 2) * other.Get(2, c);
    *this = result;
    return *this;
}

bool Matrix3x3f::Invert()
{
    // Shares the general inverse so both sizes agree on what counts as singular.
    Matrix4x4f m(*this);
    const bool ok = Matrix4x4f::InvertFull(m, m);
    // Copied back whether or not the inversion succeeded, so callers must check the result before
    // using the matrix.
    FromMatrix4x4(m);
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    // Suits normals under uneven scale: a scale of (2, 1, 1) becomes (0.5, 1, 1), while a pure
    // rotation comes back unchanged.
    const bool ok = Invert();
    Transpose();
    return ok;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1)) -
           Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(1, 2) * Get(2, 0)) +
           Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0));
}

Matrix3x3f& Matrix3x3f::SetRotationBetween(const Vector3f& from, const Vector3f& to)
{
    // Built row-major in R, stored column-major at the end.
    float R[3][3];
    // Taken as the cosine of the angle between the two, so both vectors must have unit length.
    const float e = Dot(from, to);
    const Vector3f v = Cross(from, to);

    // Within about 0.08 degrees the cross product nearly vanishes, and the general branch would
    // divide by almost zero.
    if ((double)e > 0.999999)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                R[r][c] = r == c ? 1.0f : 0.0f;
    }
    else if ((double)e < -0.999999)
    {
        // Opposite directions: a half turn about an axis perpendicular to from.
        Vector3f u(0.0f, from.z, -from.y); // from x (1, 0, 0)
        // from lies almost along x, so its cross product with x is too short to normalise.
        if (u.y * u.y + u.z * u.z < 1e-6f)
            u = Vector3f(-from.z, 0.0f, from.x); // from x (0, 1, 0)
        u = u / Magnitude(u);
        const Vector3f w = Cross(u, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                R[r][c] = w[r] * w[c] - from[r] * from[c] - u[r] * u[c];
    }
    else
    {
        // Equals 1 / (1 + e) for unit vectors. Turning x onto y gives e = 0, v = (0, 0, 1) and h =
        // 1, so R[1][0] = 1 and R[0][1] = -1.
        const float h = (1.0f - e) / Dot(v, v);
        const float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
        R[0][0] = e + hvx * v.x;
        R[0][1] = hvxy - v.z;
        R[0][2] = hvxz + v.y;
        R[1][0] = hvxy + v.z;
        R[1][1] = e + h * v.y * v.y;
        R[1][2] = hvyz - v.x;
        R[2][0] = hvxz - v.y;
        R[2][1] = hvyz + v.x;
        R[2][2] = e + hvz * v.z;
    }

    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = R[r][c];
    return *this;
}

bool MatrixLookingAlong(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    const float length = Magnitude(forward);
    if (length < kEpsilon)
    {
        out.SetIdentity();
        return false;
    }
    const Vector3f z = forward / length;
    Vector3f x = Cross(up, z);
    const float xLength = Magnitude(x);
    // up is parallel to forward or close to zero, so it cannot fix the roll.
    if (xLength < kEpsilon)
    {
        out.SetIdentity();
        return false;
    }
    x = x / xLength;
    // Already unit length and perpendicular to both; up itself is only a hint, while forward is
    // kept exactly.
    const Vector3f y = Cross(z, x);
    if (Abs(Dot(y, y) - 1.0f) < 1e-6f)
    {
        out.SetColumn(0, x);
        out.SetColumn(1, y);
        out.SetColumn(2, z);
        return true;
    }
    // Unlike the earlier failures, this one leaves out unwritten.
    return false;
}

namespace
{
// Results lie in [-0.0001, 2pi - 0.0001]: tiny negative angles stay as they are.
float MakeAnglePositive(float angle)
{
    if (angle < -0.0001f)
        return angle + 6.2831855f;
    if (angle > 6.2830853f)
        return angle - 6.2831855f;
    return angle;
}
} // namespace

bool MatrixToEulerAngles(const Matrix3x3f& m, Vector3f& out)
{
    const float m12 = m.Get(1, 2);
    // The matrix is read as a z turn, then x, then y, without scale, so m12 is -sin x. The atan2
    // pairs share the factor cos x, which cancels while it is clearly above zero; the limit is
    // about 87.4 degrees of pitch.
    if (m12 < 0.999f && m12 > -0.999f)
    {
        out.x = MakeAnglePositive(std::asin(-m12));
        out.y = MakeAnglePositive(std::atan2(m.Get(0, 2), m.Get(2, 2)));
        out.z = MakeAnglePositive(std::atan2(m.Get(1, 0), m.Get(1, 1)));
        return true;
    }
    if (m12 <= -0.999f)
    {
        // Looking straight down: y absorbs z.
        out.x = kPI * 0.5f;
        // Here y and z turn about the same axis and only their difference can be recovered.
        out.y = MakeAnglePositive(std::atan2(m.Get(0, 1), m.Get(0, 0)));
        out.z = 0.0f;
        return false;
    }
    // Straight up; -pi/2 made positive.
    out.x = 4.712389f;
    // Facing up, it is the sum of y and z that survives, and the sine term changes sign.
    out.y = MakeAnglePositive(std::atan2(-m.Get(0, 1), m.Get(0, 0)));
    out.z = 0.0f;
    return false;
}
