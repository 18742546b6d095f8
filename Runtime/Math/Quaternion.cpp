/*
 * Converts between quaternions, matrices and Euler angles, and interpolates rotations. Matrices
 * are the common ground: Euler extraction, look rotations and from-to rotations are worked out on
 * a Matrix3x3f, then read back where a quaternion is wanted. Inputs are expected to be unit
 * quaternions or pure rotations, as the formulas do not remove scale.
 */
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out.m_Data[0] = 1.0f - 2.0f * (y * y + z * z);
    out.m_Data[1] = 2.0f * (x * y + z * w);
    out.m_Data[2] = 2.0f * (x * z - y * w);
    out.m_Data[3] = 2.0f * (x * y - z * w);
    out.m_Data[4] = 1.0f - 2.0f * (x * x + z * z);
    out.m_Data[5] = 2.0f * (y * z + x * w);
    out.m_Data[6] = 2.0f * (x * z + y * w);
    out.m_Data[7] = 2.0f * (y * z - x * w);
    out.m_Data[8] = 1.0f - 2.0f * (x * x + y * y);
}

void QuaternionToMatrix4x4(const Quaternionf& q, Matrix4x4f& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(q, r);
    out.FromMatrix3x3(r);
}

void QuaternionFromRotationMatrix(const Matrix3x3f& m, Quaternionf& out)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation, trace + 1 equals 4w², so s is 2w and 0.5 / s is 1 / (4w). A quarter turn
        // about z has trace 1, giving w = z = 0.707.
        float s = Sqrt(trace + 1.0f);
        out.w = s * 0.5f;
        s = 0.5f / s;
        out.x = s * (m.Get(2, 1) - m.Get(1, 2));
        out.y = s * (m.Get(0, 2) - m.Get(2, 0));
        out.z = s * (m.Get(1, 0) - m.Get(0, 1));
    }
    else
    {
        // Here w may be near zero, so the largest diagonal element picks the component to divide
        // by. A half turn about y has diagonal (-1, 1, -1): i = 1, the root is 2, y = 1 and w = 0.
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        const int j = kNext[i];
        const int k = kNext[j];
        float s = Sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        out[i] = s * 0.5f;
        s = 0.5f / s;
        out.w = s * (m.Get(k, j) - m.Get(j, k));
        out[j] = s * (m.Get(i, j) + m.Get(j, i));
        out[k] = s * (m.Get(i, k) + m.Get(k, i));
    }
    // Removes the length error left by rounding or a slightly skewed matrix.
    out = out / Magnitude(out);
}

void EulerAnglesToQuaternion(Quaternionf& out, const Vector3f& euler)
{
    const float hx = euler.x * 0.5f, hy = euler.y * 0.5f, hz = euler.z * 0.5f;
    const Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    const Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    const Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));
    // Applied to a vector, z turns first, then x, then y.
    out = (qy * qx) * qz;
}

bool QuaternionToEulerAngles(Vector3f& out, const Quaternionf& q)
{
    out = Vector3f::zero;
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return MatrixToEulerAngles(m, out);
}

bool QuaternionLookingAlong(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    Matrix3x3f m;
    // On failure out keeps its old value.
    if (!MatrixLookingAlong(forward, up, m))
        return false;
    QuaternionFromRotationMatrix(m, out);
    return true;
}

void FromToRotationQuaternion(Quaternionf& out, const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    // Vectors too short to have a usable direction give no rotation, which also avoids the
    // division below.
    if (fromLength < kEpsilon || toLength < kEpsilon)
    {
        out = Quaternionf::identity();
        return;
    }
    Matrix3x3f m;
    m.SetRotationBetween(from / fromLength, to / toLength);
    QuaternionFromRotationMatrix(m, out);
}

// Negating b changes the quaternion but not the rotation, so at t = 1 the result may be -bIn.
void SlerpQuaternion(Quaternionf& out, const Quaternionf& a, const Quaternionf& bIn, float t)
{
    Quaternionf b = bIn;
    float d = Dot(a, b);
    if (d < 0.0f)
    {
        // Shortest arc.
        b = -b;
        d = -d;
    }
    // 0.95 is an angle of about 18 degrees between the quaternions. The limit also keeps a dot
    // product rounded above 1 away from acos.
    if (d < 0.95f)
    {
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        const float wa = std::sin((1.0f - t) * theta);
        const float wb = std::sin(t * theta);
        out = Quaternionf((a.x * wa + b.x * wb) / sinTheta, (a.y * wa + b.y * wb) / sinTheta,
                          (a.z * wa + b.z * wb) / sinTheta, (a.w * wa + b.w * wb) / sinTheta);
    }
    else
    {
        // Nearly equal: the normalised linear blend avoids dividing by a tiny sine.
        Quaternionf blend = a + (b - a) * t;
        out = blend / Magnitude(blend);
    }
}
