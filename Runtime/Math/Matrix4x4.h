#pragma once
// 4x4 float matrix, column-major: the element in row r, column c is at index c * 4 + r.
// Column vectors, matrices act on the left; translation is column 3 (indices 12, 13, 14).
#include <cstddef>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Math/Quaternion.h"

struct Matrix3x3f;

struct Matrix4x4f
{
    float m_Data[16];

    Matrix4x4f() = default; // left uninitialised; call SetIdentity or fill it
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector4f GetColumn(int c) const { return Vector4f(Get(0, c), Get(1, c), Get(2, c), Get(3, c)); }
    Vector4f GetRow(int r) const { return Vector4f(Get(r, 0), Get(r, 1), Get(r, 2), Get(r, 3)); }
    void SetColumn(int c, const Vector4f& v) { Get(0, c) = v.x; Get(1, c) = v.y; Get(2, c) = v.z; Get(3, c) = v.w; }
    void SetRow(int r, const Vector4f& v) { Get(r, 0) = v.x; Get(r, 1) = v.y; Get(r, 2) = v.z; Get(r, 3) = v.w; }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }

    // Rows 0-2 of M * (p, 1).
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // Rows 0-2 of M * (d, 0).
    Vector3f MultiplyVector3(const Vector3f& d) const
    {
        return Vector3f(m_Data[0] * d.x + m_Data[4] * d.y + m_Data[8] * d.z,
                        m_Data[1] * d.x + m_Data[5] * d.y + m_Data[9] * d.z,
                        m_Data[2] * d.x + m_Data[6] * d.y + m_Data[10] * d.z);
    }
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& CopyFrom(const Matrix4x4f& other);
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& SetTranslation(const Vector3f& t);
    // A rotation whose rows 0, 1 and 2 are a, b and c.
    Matrix4x4f& SetBasisRows(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    // Columns 0-2 are the axes, column 3 the position; last row (0, 0, 0, 1).
    Matrix4x4f& SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    // T * R
    Matrix4x4f& SetTranslationRotation(const Vector3f& t, const Quaternionf& q);
    // T * R * S
    Matrix4x4f& SetTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s);
    // R^-1 * T^-1
    Matrix4x4f& SetTranslationRotationInverse(const Vector3f& t, const Quaternionf& q);
    // this = this * S
    Matrix4x4f& Scale(const Vector3f& s);
    // this = this * T
    Matrix4x4f& Translate(const Vector3f& t);
    // this = this * other
    Matrix4x4f& MultiplyBy(const Matrix4x4f& other);
    Matrix4x4f& Transpose();
    // Computed in double precision throughout.
    double GetDeterminant() const;

    // General inverse; false when singular, and out then becomes all zeros. out may be m.
    static bool InvertFull(const Matrix4x4f& m, Matrix4x4f& out);
    static bool NearlyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);

    // fovY in degrees; the view looks down -z, clip z runs from -w (near) to +w (far).
    Matrix4x4f& SetPerspective(float fovY, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // Streams row by row ("e00", "e01", ... "e33") while memory is column-major.
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(Get(row, column), kNames[row * 4 + column]);
    }

    static Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }
};

inline Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r = a;
    r.MultiplyBy(b);
    return r;
}

// out = a * b on rows 0-2 (both taken as affine); out's bottom row is (0, 0, 0, 1). out must differ from a and b.
void MultiplyAffineMatrices(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Inverse of an affine matrix (bottom row taken as (0, 0, 0, 1)); false and all zeros when singular.
// out must differ from m.
bool InvertAffineMatrix(const Matrix4x4f& m, Matrix4x4f& out);

enum TransformScaleType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};
// 0 no scale, 1 uniform scale (outScale = that scale), 2 non-uniform; outScale is 1 unless uniform.
int ClassifyMatrixScale(const Matrix4x4f& m, float& outScale, float tolerance);

// Strided batch transforms; a count of 0 or less leaves the output untouched.
// Input and output may be the same memory when the strides are equal.
void TransformPointsAffine(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                           int count);
void TransformNormalsByMatrix(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride,
                              int count);
void TransformDirectionsByMatrix(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
