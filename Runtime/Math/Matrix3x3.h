#pragma once
// 3x3 float matrix, column-major: the element in row r, column c is at index c * 3 + r.
#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;

struct Matrix3x3f
{
    float m_Data[9];

    Matrix3x3f() = default; // left uninitialised; call SetIdentity or fill it
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
    {
        // Arguments are given row by row.
        Get(0, 0) = m00; Get(0, 1) = m01; Get(0, 2) = m02;
        Get(1, 0) = m10; Get(1, 1) = m11; Get(1, 2) = m12;
        Get(2, 0) = m20; Get(2, 1) = m21; Get(2, 2) = m22;
    }
    explicit Matrix3x3f(const Matrix4x4f& m) { FromMatrix4x4(m); }

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(Get(0, c), Get(1, c), Get(2, c)); }
    void SetColumn(int c, const Vector3f& v) { Get(0, c) = v.x; Get(1, c) = v.y; Get(2, c) = v.z; }

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetScale(const Vector3f& s);
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    // this = this * other; other must not be this.
    Matrix3x3f& MultiplyBy(const Matrix3x3f& other);
    // In place; false when singular, and the matrix then becomes all zeros.
    bool Invert();
    // Invert, then transpose (the normal matrix); same result flag.
    bool InvertTranspose();
    Matrix3x3f& Transpose();
    float GetDeterminant() const;
    // Rotation taking the unit vector from onto the unit vector to.
    Matrix3x3f& SetRotationBetween(const Vector3f& from, const Vector3f& to);

    static Matrix3x3f Identity()
    {
        Matrix3x3f m;
        m.SetIdentity();
        return m;
    }
};

inline Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f r = a;
    r.MultiplyBy(b);
    return r;
}

// Look rotation: local +z onto forward, +y towards up. False with the identity when forward or up is
// degenerate; false with out unchanged when the basis is not orthonormal to 1e-6.
bool MatrixLookingAlong(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// Euler angles (radians, YXZ) of a rotation matrix, each made positive; false at the poles.
bool MatrixToEulerAngles(const Matrix3x3f& m, Vector3f& out);
