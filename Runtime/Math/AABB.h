#pragma once
// Axis-aligned boxes in two forms: centre/extent (the serialized one) and min/max.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Quaternion.h"

struct Matrix4x4f;
struct MinMaxAABB;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent; // half the size along each axis; never negative for a valid box

    AABB() = default; // left uninitialised like the vectors
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    explicit AABB(const MinMaxAABB& box);

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f& GetCenter() { return m_Center; }
    Vector3f& GetExtent() { return m_Extent; }
    void SetCenterAndExtent(const Vector3f& center, const Vector3f& extent)
    {
        m_Center = center;
        m_Extent = extent;
    }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void FromMinMax(const Vector3f& min, const Vector3f& max)
    {
        m_Center = (min + max) * 0.5f;
        m_Extent = (max - min) * 0.5f;
    }

    // Corner i has +extent on x for bit 0 of i, on y for bit 1, on z for bit 2.
    void GetCorners(Vector3f out[8]) const;
    void ExpandToContainPoint(const Vector3f& p);

    bool operator==(const AABB& b) const { return m_Center == b.m_Center && m_Extent == b.m_Extent; }
    bool operator!=(const AABB& b) const { return !(*this == b); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};

// Centre and extent both zero: the local bounds of animations that keep no box of their own.
inline constexpr AABB ZeroAABB(Vector3f::zero, Vector3f::zero);

struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    // Starts empty, ready to take points.
    constexpr MinMaxAABB() : m_Min(Vector3f::infinityVec), m_Max(-Vector3f::infinityVec) {}
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    // Empty when min is +inf on all three axes or max is -inf on all three.
    bool IsEmpty() const { return m_Min == Vector3f::infinityVec || m_Max == -Vector3f::infinityVec; }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    const Vector3f& GetMin() const { return m_Min; }
    const Vector3f& GetMax() const { return m_Max; }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }

    // Each face in order around its edge: the min-z face, then the max-z face.
    void GetCorners(Vector3f out[8]) const;
};

inline AABB::AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

// Union that skips empty boxes; empty only when both are.
void CombineMinMaxBoxes(MinMaxAABB& out, const MinMaxAABB& a, const MinMaxAABB& b);

// 0 inside or on the surface.
float SqrDistancePointAABB(const Vector3f& p, const AABB& box);

void TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// The box around the transformed box, from the matrix's absolute values.
void TransformBoxByMatrix(const AABB& box, const Matrix4x4f& m, AABB& out);
// The box around the eight transformed corners; also right for projective matrices.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
