/*
 * Computes corners, unions, distances and transformed boxes for the two box forms. A transformed
 * box is again axis-aligned, so it encloses the turned box and can be larger. The pose and matrix
 * functions move the centre as a point and rebuild the extent from absolute values, while
 * TransformAABBByCorners bounds the eight moved corners.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

void AABB::GetCorners(Vector3f out[8]) const
{
    for (int i = 0; i < 8; ++i)
    {
        out[i].x = m_Center.x + ((i & 1) ? m_Extent.x : -m_Extent.x);
        out[i].y = m_Center.y + ((i & 2) ? m_Extent.y : -m_Extent.y);
        out[i].z = m_Center.z + ((i & 4) ? m_Extent.z : -m_Extent.z);
    }
}

void AABB::ExpandToContainPoint(const Vector3f& p)
{
    // Moving one face changes both centre and extent: centre 0, extent 1 and a point at 3 span -1
    // to 3, so centre 1, extent 2.
    const Vector3f min = Min(GetMin(), p);
    const Vector3f max = Max(GetMax(), p);
    FromMinMax(min, max);
}

void MinMaxAABB::GetCorners(Vector3f out[8]) const
{
    out[0] = Vector3f(m_Min.x, m_Min.y, m_Min.z);
    out[1] = Vector3f(m_Max.x, m_Min.y, m_Min.z);
    out[2] = Vector3f(m_Max.x, m_Max.y, m_Min.z);
    out[3] = Vector3f(m_Min.x, m_Max.y, m_Min.z);
    out[4] = Vector3f(m_Min.x, m_Min.y, m_Max.z);
    out[5] = Vector3f(m_Max.x, m_Min.y, m_Max.z);
    out[6] = Vector3f(m_Max.x, m_Max.y, m_Max.z);
    out[7] = Vector3f(m_Min.x, m_Max.y, m_Max.z);
}

void CombineMinMaxBoxes(MinMaxAABB& out, const MinMaxAABB& a, const MinMaxAABB& b)
{
    // Built apart from out, so out may be a or b.
    MinMaxAABB result;
    if (!a.IsEmpty())
        result = a;
    if (!b.IsEmpty())
    {
        result.m_Min = Min(result.m_Min, Min(b.m_Min, b.m_Max));
        result.m_Max = Max(result.m_Max, Max(b.m_Min, b.m_Max));
    }
    out = result;
}

float SqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    float sqrDistance = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // Only the part beyond the face counts: d = 3 with e = 1 adds 4, and so does d = -3.
        const float d = p[i] - box.m_Center[i];
        const float e = box.m_Extent[i];
        if (d < -e)
            sqrDistance += (d + e) * (d + e);
        else if (d > e)
            sqrDistance += (d - e) * (d - e);
    }
    return sqrDistance;
}

namespace
{
// out.extent[i] = sum over k of |R(i, k) * extent[k]|
Vector3f RotateExtent(const Matrix3x3f& r, const Vector3f& extent)
{
    Vector3f out;
    // Absolute values stop terms from cancelling: a 45-degree turn about z of extent (1, 1, 1)
    // gives 0.707 + 0.707 = 1.414 on x, not 0.
    for (int i = 0; i < 3; ++i)
        out[i] = Abs(r.Get(i, 0) * extent.x) + Abs(r.Get(i, 1) * extent.y) + Abs(r.Get(i, 2) * extent.z);
    return out;
}
} // namespace

void TransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    // Computed before out is written, so out may be box itself.
    const Vector3f extent = RotateExtent(r, box.m_Extent);
    out.m_Center = r.MultiplyVector3(box.m_Center) + position;
    out.m_Extent = extent;
}

void InverseTransformAABBByPose(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    // The conjugate undoes the rotation only for a unit quaternion. Going there and back need not
    // restore the box: 45-degree turns about z take an extent of 1 to 1.414 and then to 2.
    QuaternionToMatrix3x3(Conjugate(rotation), r);
    const Vector3f extent = RotateExtent(r, box.m_Extent);
    out.m_Center = r.MultiplyVector3(box.m_Center - position);
    out.m_Extent = extent;
}

void TransformBoxByMatrix(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f extent;
    for (int i = 0; i < 3; ++i)
        extent[i] = Abs(m.Get(i, 0) * box.m_Extent.x) + Abs(m.Get(i, 1) * box.m_Extent.y) +
                    Abs(m.Get(i, 2) * box.m_Extent.z);
    // The translation enters only here, as it must not change the extent.
    out.m_Center = m.MultiplyPoint3(box.m_Center);
    out.m_Extent = extent;
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    box.GetCorners(corners);
    Vector3f min = Vector3f::infinityVec;
    Vector3f max = -Vector3f::infinityVec;
    for (const Vector3f& corner : corners)
    {
        const Vector3f p = m.MultiplyPoint3(corner);
        min = Min(min, p);
        max = Max(max, p);
    }
    out.FromMinMax(min, max);
}
