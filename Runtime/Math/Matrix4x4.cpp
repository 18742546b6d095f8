/*
 * Builds, combines, inverts and applies column-major 4x4 transforms. The setters overwrite the
 * whole matrix, while Scale, Translate and MultiplyBy multiply on the right, so their effect
 * reaches a point before what the matrix already held. Rotations come from QuaternionToMatrix4x4,
 * which rewrites all 16 elements, so translation and scale have to be written after it. InvertFull
 * eliminates on the full 4x4, whereas InvertAffineMatrix relies on a fixed bottom row and uses
 * cofactors. The batch functions push strided vectors through one matrix.
 */
#include "Runtime/Math/Matrix4x4.h"
#include <cstring>
#include <utility>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Simd/MatrixKernels.h"

// The 16 values are taken in memory order, column by column, so data[12] to data[14] become the
// translation.
Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    FromMatrix3x3(m);
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    SetZero();
    m_Data[0] = m_Data[5] = m_Data[10] = m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::CopyFrom(const Matrix4x4f& other)
{
    // memmove rather than memcpy keeps a self-copy well defined.
    std::memmove(m_Data, other.m_Data, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    m_Data[12] = m_Data[13] = m_Data[14] = 0.0f;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetZero();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslation(const Vector3f& t)
{
    SetIdentity();
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    return *this;
}

// With orthonormal a, b and c this is the inverse of the rotation having them as columns: it takes
// a to +x, b to +y and c to +z.
Matrix4x4f& Matrix4x4f::SetBasisRows(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    const Vector3f* rows[3] = {&a, &b, &c};
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) = rows[r]->x;
        Get(r, 1) = rows[r]->y;
        Get(r, 2) = rows[r]->z;
    }
    return *this;
}

// The four column writes cover all 16 elements, so no reset is needed first.
Matrix4x4f& Matrix4x4f::SetAxesAndPosition(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, Vector4f(x.x, x.y, x.z, 0));
    SetColumn(1, Vector4f(y.x, y.y, y.z, 0));
    SetColumn(2, Vector4f(z.x, z.y, z.z, 0));
    SetColumn(3, Vector4f(p.x, p.y, p.z, 1));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslationRotation(const Vector3f& t, const Quaternionf& q)
{
    QuaternionToMatrix4x4(q, *this);
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    QuaternionToMatrix4x4(q, *this);
    for (int r = 0; r < 3; ++r)
    {
        // Scaling whole columns gives R * S, so the scale acts along the local axes before the
        // rotation. With s = (2, 1, 1) only the x axis column doubles.
        m_Data[r] *= s.x;
        m_Data[4 + r] *= s.y;
        m_Data[8 + r] *= s.z;
    }
    m_Data[12] = t.x;
    m_Data[13] = t.y;
    m_Data[14] = t.z;
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslationRotationInverse(const Vector3f& t, const Quaternionf& q)
{
    // The conjugate is the inverse only for a unit quaternion. Translating on the right then puts
    // R^-1 * -t in column 3, so a point equal to t maps to the origin.
    QuaternionToMatrix4x4(Conjugate(q), *this);
    return Translate(-t);
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // All four rows are scaled, so the result is also right for a projective bottom row; column 3
    // stays as it is because S leaves it alone.
    for (int r = 0; r < 4; ++r)
    {
        m_Data[r] *= s.x;
        m_Data[4 + r] *= s.y;
        m_Data[8 + r] *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Only column 3 changes under M * T: it gains M * (t, 0). A matrix that scales x by 2 moves
    // its translation by 6 for t.x = 3.
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * t.x + m_Data[4 + r] * t.y + m_Data[8 + r] * t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::MultiplyBy(const Matrix4x4f& other)
{
    // The kernel reads both inputs before writing, so the output may alias them.
    MultiplyMatrices4x4(this, &other, this);
    return *this;
}

// The result is written while a and b are still being read, which is why out has to be separate
// storage.
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
        out.Get(3, c) = 0.0f;
    }
    // Both bottom rows are (0, 0, 0, 1): a's translation carries over unscaled.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) += a.Get(r, 3);
    out.m_Data[15] = 1.0f;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Visiting only c > r swaps each pair once; a full sweep would swap every pair back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

double Matrix4x4f::GetDeterminant() const
{
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);

    // Expansion along row 0 with 2x2 minors of rows 2 and 3.
    const double s0 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    // s0 to s5 take the column pairs (2,3), (1,3), (1,2), (0,3), (0,2) and (0,1), and are shared
    // by the four cofactors below.
    const double s1 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const double s2 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const double s3 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const double s4 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const double s5 = m[2][0] * m[3][1] - m[2][1] * m[3][0];

    // Each c value is the 3x3 minor left when row 0 and the column of the same number are removed;
    // the signs alternate in the final sum.
    const double c0 = m[1][1] * s0 - m[1][2] * s1 + m[1][3] * s2;
    const double c1 = m[1][0] * s0 - m[1][2] * s3 + m[1][3] * s4;
    const double c2 = m[1][0] * s1 - m[1][1] * s3 + m[1][3] * s5;
    const double c3 = m[1][0] * s2 - m[1][1] * s4 + m[1][2] * s5;

    return m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3;
}

bool Matrix4x4f::InvertFull(const Matrix4x4f& m, Matrix4x4f& out)
{
    // Gauss-Jordan with partial pivoting on [M | I]; rows of the work array are rows of M.
    float work[4][8];
    // Row swaps exchange these pointers, not the floats, so later code must go through row[] and
    // not work[].
    float* row[4];
    for (int r = 0; r < 4; ++r)
    {
        row[r] = work[r];
        for (int c = 0; c < 4; ++c)
        {
            work[r][c] = m.Get(r, c);
            work[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }

    for (int col = 0; col < 3; ++col)
    {
        // Bubble the largest entry up from the bottom; ties keep the upper row.
        for (int r = 3; r > col; --r)
            if (Abs(row[r][col]) > Abs(row[r - 1][col]))
                std::swap(row[r], row[r - 1]);
        const float pivot = row[col][col];
        // Only an exact zero counts as singular here. As the pivot is the largest entry left in
        // its column, zero means the whole rest of the column is zero.
        if (pivot == 0.0f)
        {
            out.SetZero();
            return false;
        }
        for (int r = col + 1; r < 4; ++r)
        {
            const float factor = row[r][col] / pivot;
            // Starting at col + 1 leaves old values below the pivot; back substitution reads only
            // the diagonal and what lies above it.
            for (int c = col + 1; c < 4; ++c)
                row[r][c] -= factor * row[col][c];
            for (int c = 4; c < 8; ++c)
            {
                const float s = row[col][c];
                if (s != 0.0f)
                    row[r][c] -= factor * s;
            }
        }
    }
    // The last column has no rows left to choose from, so its pivot is checked apart from the
    // loop.
    if (row[3][3] == 0.0f)
    {
        out.SetZero();
        return false;
    }

    // Runs from the bottom up because each row subtracts multiples of the rows below it, which
    // must already be divided by their pivots. Only the right half is updated; it ends as the
    // inverse.
    for (int r = 3; r >= 0; --r)
    {
        for (int k = 3; k > r; --k)
        {
            const float f = row[r][k];
            for (int c = 4; c < 8; ++c)
                row[r][c] -= f * row[k][c];
        }
        const float pivot = row[r][r];
        for (int c = 4; c < 8; ++c)
            row[r][c] /= pivot;
    }

    // out is first written here on success, after m has been read in full, which is what lets out
    // be m.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.Get(r, c) = row[r][4 + c];
    return true;
}

bool InvertAffineMatrix(const Matrix4x4f& m, Matrix4x4f& out)
{
    const float m00 = m.Get(0, 0), m01 = m.Get(0, 1), m02 = m.Get(0, 2);
    const float m10 = m.Get(1, 0), m11 = m.Get(1, 1), m12 = m.Get(1, 2);
    const float m20 = m.Get(2, 0), m21 = m.Get(2, 1), m22 = m.Get(2, 2);

    // Positive and negative products are summed apart to lose less precision.
    float pos = 0.0f, neg = 0.0f;
    const float products[6] = {m00 * m11 * m22,  m10 * m21 * m02,  m20 * m01 * m12,
                               -m20 * m11 * m02, -m10 * m01 * m22, -m00 * m21 * m12};
    for (float t : products)
    {
        if (t >= 0.0f)
            pos += t;
        else
            neg += t;
    }
    const float det = pos + neg;
    const float det2 = det * det;
    // The limit is on the squared determinant, so |det| below about 3.2e-13 is singular. A uniform
    // scale of 1e-4 has det 1e-12 and still inverts; 5e-5 gives 1.25e-13 and is refused.
    if ((double)det2 < 1e-25)
    {
        out.SetZero();
        return false;
    }

    const float inv = 1.0f / det;
    out.Get(0, 0) = (m11 * m22 - m21 * m12) * inv;
    out.Get(0, 1) = -(m01 * m22 - m21 * m02) * inv;
    out.Get(0, 2) = (m01 * m12 - m11 * m02) * inv;
    out.Get(1, 0) = -(m10 * m22 - m20 * m12) * inv;
    out.Get(1, 1) = (m00 * m22 - m20 * m02) * inv;
    out.Get(1, 2) = -(m00 * m12 - m10 * m02) * inv;
    out.Get(2, 0) = (m10 * m21 - m20 * m11) * inv;
    out.Get(2, 1) = -(m00 * m21 - m20 * m01) * inv;
    out.Get(2, 2) = (m00 * m11 - m10 * m01) * inv;

    const Vector3f t(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    // The inverse translation is -(A^-1 * t), so it needs the finished 3x3 part of out.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(out.Get(r, 0) * t.x + out.Get(r, 1) * t.y + out.Get(r, 2) * t.z);
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

bool Matrix4x4f::NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // The negated comparison makes a NaN element count as different. The bound is strict, so a
    // tolerance of 0 rejects even identical matrices.
    for (int i = 0; i < 16; ++i)
        if (!(Abs(a.m_Data[i] - b.m_Data[i]) < tolerance))
            return false;
    return true;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovY, float aspect, float zNear, float zFar)
{
    // Half the angle in radians: 60 degrees gives pi / 6 and a cotangent of about 1.732.
    const float halfAngle = fovY * 0.5f / 360.0f * 2.0f * kPI;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Has to follow SetPerspectiveCotan, which writes the same element without the aspect. With
    // aspect 2 the 1.732 becomes 0.866.
    m_Data[0] = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    // Negative when zFar > zNear. For planes 1 and 3 the elements are -2 and -3: z = -1 gives clip
    // z -1 with w 1, and z = -3 gives 3 with w 3. Equal planes would divide by zero.
    const float depth = zNear - zFar;
    m_Data[0] = cotangent;
    m_Data[5] = cotangent;
    m_Data[10] = (zNear + zFar) / depth;
    m_Data[14] = 2.0f * zNear * zFar / depth;
    m_Data[11] = -1.0f;
    m_Data[15] = 0.0f;
    return *this;
}

// Maps each range linearly onto -1 to 1: left 0 and right 10 give a factor of 0.2 and an offset of
// -1, so x = 10 lands on 1. Each pair of bounds must differ.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    m_Data[0] = 2.0f / (right - left);
    m_Data[5] = 2.0f / (top - bottom);
    m_Data[10] = -2.0f / (zFar - zNear);
    m_Data[12] = -(right + left) / (right - left);
    m_Data[13] = -(top + bottom) / (top - bottom);
    m_Data[14] = -(zFar + zNear) / (zFar - zNear);
    m_Data[15] = 1.0f;
    return *this;
}

// Judges by the lengths of the three axis columns alone, so a mirrored axis reads like an
// unmirrored one.
int ClassifyMatrixScale(const Matrix4x4f& m, float& outScale, float tolerance)
{
    outScale = 1.0f;
    const float l0 = Magnitude(m.GetAxisX());
    const float l1 = Magnitude(m.GetAxisY());
    const float l2 = Magnitude(m.GetAxisZ());
    const float minLength = FloatMin(l0, FloatMin(l1, l2));
    const float maxLength = FloatMax(l0, FloatMax(l1, l2));

    if ((double)minLength >= 1.0 - (double)tolerance && (double)maxLength <= 1.0 + (double)tolerance)
        return kNoScaleTransform;
    // Leaves before the ratio below divides by zero.
    if (minLength == 0.0f)
        return kNonUniformScaleTransform;
    // With tolerance 0.01, lengths 2, 2 and 2.01 have the ratio 1.005 and count as uniform, with
    // the smallest length, 2, reported.
    if ((double)(maxLength / minLength) < 1.0 + (double)tolerance)
    {
        outScale = minLength;
        return kUniformScaleTransform;
    }
    return kNonUniformScaleTransform;
}

void TransformPointsAffine(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                           int count)
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f p;
        // Copying through a local allows unaligned elements and finishes reading one before its
        // output is written, so in-place use works.
        std::memcpy(&p, src, sizeof(p));
        p = m.MultiplyPoint3(p);
        std::memcpy(dst, &p, sizeof(p));
    }
}

void TransformNormalsByMatrix(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                              int count)
{
    const unsigned char* src = static_cast<const unsigned char*>(in);
    unsigned char* dst = static_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        std::memcpy(&v, src, sizeof(v));
        // Translation is ignored and the result is not renormalised.
        v = m.MultiplyVector3(v);
        std::memcpy(dst, &v, sizeof(v));
    }
}

void TransformDirectionsByMatrix(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformNormalsByMatrix(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}
