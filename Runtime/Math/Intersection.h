#pragma once
// Overlap and containment tests of boxes, spheres and plane sets, polygon clipping and frustum helpers.
// The plane tests are conservative: only volumes wholly on the negative side of some plane are rejected.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

struct Matrix4x4f;

// Touching boxes intersect.
bool AABBsIntersect(const AABB& a, const AABB& b);
// Touching boxes do not overlap.
bool AABBsOverlapStrict(const AABB& a, const AABB& b);
// A sphere that only touches the box is outside.
bool TestBoxAgainstSphere(const AABB& box, const Sphere& sphere);

bool TestBoxAgainstPlanes(const AABB& box, const Plane* planes, int count);
// Six planes: left, right, bottom, top, near, far.
bool TestBoxAgainstFrustum(const AABB& box, const Plane planes[6]);
// Tests plane k only when bit k of the mask is set; mask 0 passes everything.
bool TestBoxAgainstPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);
bool TestSphereAgainstPlanes(const Vector3f& center, float radius, const Plane* planes, int count);
bool TestSphereAgainstFrustum(const Vector3f& center, float radius, const Plane planes[6]);

// The segment's end points count; false when the segment is parallel to the plane or does not reach it.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& out);

// One clipping step keeping the inside (distance >= 0). A convex input of n points gives at most n + 1
// output points; every hit is also appended to newPoints (newPointCount counts on from its value).
// Returns whether anything remains. Counts are 8-bit: a result that would pass 255 points is refused.
bool ClipPolygonByPlane(unsigned int count, const Vector3f* points, const Plane& plane, uint8_t& outCount,
                        Vector3f* outPoints, uint8_t& newPointCount, Vector3f* newPoints);

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// The clip-space cube's corners in world space: the near face around its edge, then the far face
// in the same order. A corner whose w is within 1e-7 of 0 becomes the origin.
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f out[8]);

// The sphere through four points; coplanar points give a non-finite result.
void ComputeCircumsphere(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
