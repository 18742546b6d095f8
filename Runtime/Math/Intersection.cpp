/*
 * Answers yes-or-no overlap questions between boxes, spheres and plane sets, clips polygons
 * against a plane, and solves for frustum corners and circumspheres. The plane-set tests stop at
 * the first plane that has the volume wholly outside, and the frustum forms simply pass on six
 * planes. Clipping walks the polygon's edges and calls the segment-plane intersection for each
 * edge that changes side. Nothing is kept between calls, so results travel only through return
 * values and output arguments.
 */
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/LogAssert.h"

bool AABBsIntersect(const AABB& a, const AABB& b)
{
    // Boxes are apart once one axis separates them. With centres 3 apart and extents 1 and 2, 3 <=
    // 3 passes here but fails the strict form below. Negating the comparison makes a NaN
    // coordinate count as no overlap.
    for (int i = 0; i < 3; ++i)
        if (!(Abs(a.m_Center[i] - b.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool AABBsOverlapStrict(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(Abs(a.m_Center[i] - b.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool TestBoxAgainstSphere(const AABB& box, const Sphere& sphere)
{
    // Comparing squares spares a square root, but a negative radius then acts like its positive
    // value.
    return SqrDistancePointAABB(sphere.m_Center, box) < sphere.m_Radius * sphere.m_Radius;
}

namespace
{
// True when some part of the box lies on the inside of the plane.
inline bool BoxReachesInside(const AABB& box, const Plane& p)
{
    const float distance = p.a * box.m_Center.x + p.b * box.m_Center.y + p.c * box.m_Center.z + p.d;
    // The farthest the box reaches along the plane normal from its centre. For the plane x >= 0, a
    // box with centre x -1 and extent 2 gives -1 + 2 = 1 and is kept; centre x -3 gives -1 and is
    // rejected. Both terms scale with the normal, so its length does not matter.
    const float radius = Abs(p.a) * box.m_Extent.x + Abs(p.b) * box.m_Extent.y + Abs(p.c) * box.m_Extent.z;
    // Written as a negation so that a NaN sum keeps the box rather than culling it.
    return !(distance + radius < 0.0f);
}
} // namespace

bool TestBoxAgainstPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (!BoxReachesInside(box, planes[i]))
            return false;
    return true;
}

bool TestBoxAgainstFrustum(const AABB& box, const Plane planes[6])
{
    return TestBoxAgainstPlanes(box, planes, 6);
}

bool TestBoxAgainstPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // A 64-bit walker so that a mask with bit 31 set still ends after plane 31.
    int k = 0;
    // Mask 5 visits planes 0 to 2 and tests 0 and 2, so the array must reach the highest set bit.
    for (uint64_t bit = 1; bit <= mask; bit <<= 1, ++k)
        if ((mask & bit) && !BoxReachesInside(box, planes[k]))
            return false;
    return true;
}

bool TestSphereAgainstPlanes(const Vector3f& center, float radius, const Plane* planes, int count)
{
    // The radius is added unscaled, so the planes must measure distance in the same units as the
    // radius.
    for (int i = 0; i < count; ++i)
        if (planes[i].GetDistanceToPoint(center) + radius < 0.0f)
            return false;
    return true;
}

bool TestSphereAgainstFrustum(const Vector3f& center, float radius, const Plane planes[6])
{
    return TestSphereAgainstPlanes(center, radius, planes, 6);
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& out)
{
    const Vector3f normal = plane.GetNormal();
    const Vector3f dir = p1 - p0;
    const float den = Dot(normal, dir);
    // dir is not normalised, so a very short segment is refused here as well as a parallel one.
    // out stays untouched on failure.
    if (Abs(den) < 1e-6f)
        return false;
    // With normal (0, 1, 0), d = -2 and y running from 0 to 8, den is 8 and t is 2 / 8 = 0.25,
    // which puts the hit at y = 2.
    const float t = (-Dot(normal, p0) - plane.d) / den;
    if (t < 0.0f || t > 1.0f)
        return false;
    out = p0 + dir * t;
    return true;
}

bool ClipPolygonByPlane(unsigned int count, const Vector3f* points, const Plane& plane, uint8_t& outCount,
                        Vector3f* outPoints, uint8_t& newPointCount, Vector3f* newPoints)
{
    outCount = 0;
    if (count <= 2)
        return false;

    // Each point's side is computed once as the walk reaches it; no flag array is needed.
    auto isOutside = [&plane](const Vector3f& p) { return plane.GetDistanceToPoint(p) < 0.0f; };

    unsigned int written = 0;
    unsigned int added = newPointCount;
    // Kept for the closing edge, which returns to point 0.
    const bool firstOutside = isOutside(points[0]);
    bool iOutside = firstOutside;
    for (unsigned int i = 0; i < count; ++i)
    {
        const unsigned int j = (i + 1) % count;
        const bool jOutside = j == 0 ? firstOutside : isOutside(points[j]);
        // Refuse before an 8-bit count would wrap.
        const unsigned int hits = iOutside != jOutside ? 1 : 0;
        // A refusal leaves newPointCount as it was, though entries past it may already have been
        // overwritten.
        if (written + hits + (jOutside ? 0 : 1) > 255 || added + hits > 255)
        {
            ErrorString("ClipPolygonByPlane: the clipped polygon would have more than 255 points");
            outCount = 0;
            return false;
        }
        if (iOutside != jOutside)
        {
            Vector3f hit;
            if (IntersectSegmentPlane(points[i], points[j], plane, hit))
            {
                outPoints[written++] = hit;
                newPoints[added++] = hit;
            }
        }
        // Each edge emits its hit first and then its inside end point, which preserves the
        // winding. For a triangle with only point 2 outside, the output is p1, hit, hit, p0.
        // outPoints must not share storage with points, because point 0 is read again at the end.
        if (!jOutside)
            outPoints[written++] = points[j];
        iOutside = jOutside;
    }

    outCount = (uint8_t)written;
    newPointCount = (uint8_t)added;
    return written != 0;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f out[8])
{
    // Depth runs from -1 at the near plane to 1 at the far plane, so the matrix must come from a
    // projection with that range.
    static const float kClipCorners[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i)
    {
        const Vector4f v =
            clipToWorld.MultiplyVector4(Vector4f(kClipCorners[i][0], kClipCorners[i][1], kClipCorners[i][2], 1.0f));
        if (Abs(v.w) > 1e-7f)
        {
            const float invW = 1.0f / v.w;
            out[i] = Vector3f(v.x * invW, v.y * invW, v.z * invW);
        }
        else
        {
            out[i] = Vector3f::zero;
        }
    }
}

void ComputeCircumsphere(const Vector3f points[4], Vector3f& outCenter, float& outRadius)
{
    // Every point satisfies |p|^2 = 2 (centre . p) + k, with k = radius^2 - |centre|^2. That is
    // linear in the centre and k, so Cramer's rule solves it: dx, dy and dz are a with one column
    // replaced by the squared lengths.
    Matrix4x4f a, dx, dy, dz, c;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& p = points[i];
        const float s = SqrMagnitude(p);
        a.SetRow(i, Vector4f(p.x, p.y, p.z, 1.0f));
        dx.SetRow(i, Vector4f(s, p.y, p.z, 1.0f));
        dy.SetRow(i, Vector4f(p.x, s, p.z, 1.0f));
        dz.SetRow(i, Vector4f(p.x, p.y, s, 1.0f));
        c.SetRow(i, Vector4f(s, p.x, p.y, p.z));
    }
    const float detA = (float)a.GetDeterminant();
    const float detX = (float)dx.GetDeterminant();
    const float detY = (float)dy.GetDeterminant();
    const float detZ = (float)dz.GetDeterminant();
    const float detC = (float)c.GetDeterminant();

    outCenter = Vector3f((float)(detX * 0.5 / detA), (float)(detY * 0.5 / detA), (float)(detZ * 0.5 / detA));
    // c holds the squared lengths in its first column instead of its last, which flips the
    // determinant's sign; hence the minus. The origin and the points 2 along each axis give detA =
    // -8 and detC = 0, so the centre is (1, 1, 1) and the radius sqrt(3).
    outRadius = Sqrt(SqrMagnitude(outCenter) - detC / detA);
}
