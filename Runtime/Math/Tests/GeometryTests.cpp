/*
 * Checks the box, plane, polygon and frustum routines against results worked out by hand. Boxes
 * come as centre plus extent (AABB) or as min plus max (MinMaxAABB), and the expected values move
 * between the two forms. Many cases sit exactly on a boundary, because the routines differ in
 * whether mere contact counts. Planes are taken as a*x + b*y + c*z + d, with zero or more being
 * inside. The tests share no state, though within a test the output variables are often reused
 * from call to call.
 */
#include <cmath>
#include <vector>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Tests/MathTestUtility.h"

TEST(AABB, CornersInBitOrderAndFaceOrder)
{
    // Centre (1, 2, 3) with extent (1, 2, 3) spans (0, 0, 0) to (2, 4, 6). Bits 0, 1 and 2 of a
    // corner's index select the far x, y and z, so corner 5 (binary 101) is (2, 0, 6).
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 3));
    Vector3f c[8];
    box.GetCorners(c);
    const Vector3f expected[8] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0), Vector3f(2, 4, 0),
                                  Vector3f(0, 0, 6), Vector3f(2, 0, 6), Vector3f(0, 4, 6), Vector3f(2, 4, 6)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], expected[i]) << i;

    // The min/max form walks around each z face instead, which swaps corners 2 with 3 and 6 with
    // 7. Code that indexes corners must know which type filled the array.
    const MinMaxAABB mm(box);
    mm.GetCorners(c);
    const Vector3f faceOrder[8] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 4, 0), Vector3f(0, 4, 0),
                                   Vector3f(0, 0, 6), Vector3f(2, 0, 6), Vector3f(2, 4, 6), Vector3f(0, 4, 6)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], faceOrder[i]) << i;
    EXPECT_EQ(AABB(mm), box);
}

TEST(AABB, ExpandToContainPoint)
{
    AABB box(Vector3f(0.1f, 0.2f, 0.3f), Vector3f(1, 1, 1));
    box.ExpandToContainPoint(Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(VectorNear(box.m_Center, Vector3f(0.1f, 0.2f, 0.3f), 1e-6f));
    EXPECT_TRUE(VectorNear(box.m_Extent, Vector3f(1, 1, 1), 1e-6f));

    // Only the sides the point passes may move: the far x goes from 1.1 to 3.1 and the near z from
    // -0.7 to -5, while y = 0 is already in range.
    box.ExpandToContainPoint(Vector3f(3.1f, 0, -5));
    EXPECT_TRUE(VectorNear(box.GetMin(), Vector3f(-0.9f, -0.8f, -5), 1e-6f));
    EXPECT_TRUE(VectorNear(box.GetMax(), Vector3f(3.1f, 1.2f, 1.3f), 1e-6f));
}

TEST(AABB, CombineMinMaxBoxesSkipsEmptyBoxes)
{
    const MinMaxAABB empty;
    EXPECT_TRUE(empty.IsEmpty());
    const MinMaxAABB b(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_FALSE(b.IsEmpty());

    MinMaxAABB out;
    CombineMinMaxBoxes(out, empty, b);
    EXPECT_EQ(out.m_Min, b.m_Min);
    EXPECT_EQ(out.m_Max, b.m_Max);
    CombineMinMaxBoxes(out, b, empty);
    EXPECT_EQ(out.m_Min, b.m_Min);
    EXPECT_EQ(out.m_Max, b.m_Max);
    CombineMinMaxBoxes(out, empty, empty);
    EXPECT_TRUE(out.IsEmpty());

    // Union; an inverted second box still contributes both of its corners.
    const MinMaxAABB inverted(Vector3f(10, -1, 0), Vector3f(-2, 3, 1));
    // The minimum x of -2 comes from the inverted box's max corner and the maximum of 10 from its
    // min corner. Having min above max on an axis therefore does not make a box empty.
    CombineMinMaxBoxes(out, b, inverted);
    EXPECT_EQ(out.m_Min, Vector3f(-2, -1, 0));
    EXPECT_EQ(out.m_Max, Vector3f(10, 5, 6));

    // Half-empty: min at +inf on all axes counts as empty.
    const MinMaxAABB halfEmpty(Vector3f::infinityVec, Vector3f(100, 100, 100));
    EXPECT_TRUE(halfEmpty.IsEmpty());
    // If the half-empty box took part, its 100s would win over b's maximum of (4, 5, 6).
    CombineMinMaxBoxes(out, halfEmpty, b);
    EXPECT_EQ(out.m_Max, b.m_Max);

    EXPECT_EQ(ZeroAABB.m_Center, Vector3f::zero);
    EXPECT_EQ(ZeroAABB.m_Extent, Vector3f::zero);
}

TEST(AABB, SqrDistancePointAABB)
{
    // Each axis adds the square of how far the point lies beyond the extent, or nothing when it is
    // in range. For (2, 4, -5) the excesses are 1, 2 and 2.
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    struct
    {
        Vector3f p;
        float expected;
    } cases[] = {
        {Vector3f(0, 0, 0), 0}, {Vector3f(1, -2, 3), 0}, {Vector3f(3, 0, 0), 4},
        {Vector3f(-2, 0, 0), 1}, {Vector3f(2, 4, -5), 1 + 4 + 4},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SqrDistancePointAABB(c.p, box), c.expected);
}

TEST(AABB, TransformsByPoseAndMatrix)
{
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    // The quarter turn about z takes the centre (1, 0, 0) to (0, 1, 0), and adding the position
    // gives (10, 21, 30). The x and y extents swap.
    const Quaternionf turn = AxisAngle(Vector3f(0, 0, 1), kPI / 2);
    const Vector3f position(10, 20, 30);

    AABB posed;
    TransformAABBByPose(box, position, turn, posed);
    EXPECT_TRUE(VectorNear(posed.m_Center, Vector3f(10, 21, 30)));
    EXPECT_TRUE(VectorNear(posed.m_Extent, Vector3f(2, 1, 3)));

    // The way back recovers the box only because a quarter turn maps axes onto axes. At a slanted
    // angle the posed box is a larger enclosing one, which the inverse cannot shrink again.
    AABB back;
    InverseTransformAABBByPose(posed, position, turn, back);
    EXPECT_TRUE(VectorNear(back.m_Center, box.m_Center));
    EXPECT_TRUE(VectorNear(back.m_Extent, box.m_Extent));

    Matrix4x4f m;
    m.SetTRS(position, turn, Vector3f(1, 1, 2));
    AABB byMatrix, byCorners;
    TransformBoxByMatrix(box, m, byMatrix);
    EXPECT_TRUE(VectorNear(byMatrix.m_Center, Vector3f(10, 21, 30)));
    EXPECT_TRUE(VectorNear(byMatrix.m_Extent, Vector3f(2, 1, 6)));
    TransformAABBByCorners(box, m, byCorners);
    EXPECT_TRUE(VectorNear(byCorners.m_Center, byMatrix.m_Center, 1e-5f));
    EXPECT_TRUE(VectorNear(byCorners.m_Extent, byMatrix.m_Extent, 1e-5f));

    // A 45 degree turn widens the box the same way in both forms.
    m.SetTRS(Vector3f::zero, AxisAngle(Vector3f(0, 1, 0), kPI / 4), Vector3f(1, 1, 1));
    TransformBoxByMatrix(box, m, byMatrix);
    TransformAABBByCorners(box, m, byCorners);
    EXPECT_TRUE(VectorNear(byMatrix.m_Extent, byCorners.m_Extent, 1e-5f));
    // The x and z half sizes both project onto the new x axis: (1 + 3) * cos(45 degrees) = 2.828.
    EXPECT_NEAR(byMatrix.m_Extent.x, 4 * 0.70710677f, 1e-5f);
}

TEST(Intersection, BoxOverlapTreatsTouchingBoxes)
{
    const AABB a(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct
    {
        AABB b;
        bool intersect, overlap;
    } cases[] = {
        {AABB(Vector3f(2, 0, 0), Vector3f(1, 1, 1)), true, false}, // touching on one face
        {AABB(Vector3f(1.5f, 0.5f, -0.5f), Vector3f(1, 1, 1)), true, true},
        {AABB(Vector3f(0, 0, 2.01f), Vector3f(1, 1, 1)), false, false},
        {AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0)), true, false}, // a point on the corner
        {AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), true, true},  // a point inside
    };
    // The inclusive test passes while the centre distance on an axis is at most the sum of the
    // extents; the strict one needs it to be less. The corner point has distance 1 against 1 + 0,
    // so only the first accepts it.
    for (const auto& c : cases)
    {
        EXPECT_EQ(AABBsIntersect(a, c.b), c.intersect);
        EXPECT_EQ(AABBsIntersect(c.b, a), c.intersect);
        EXPECT_EQ(AABBsOverlapStrict(a, c.b), c.overlap);
    }
}

TEST(Intersection, BoxAgainstSphere)
{
    // Unlike in AABBsIntersect, contact does not count. The face at x = 1 is 2 away from the
    // centre at x = 3, so radius 2 fails and 2.001 passes.
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_FALSE(TestBoxAgainstSphere(box, Sphere(Vector3f(3, 0, 0), 2.0f))); // touching
    EXPECT_TRUE(TestBoxAgainstSphere(box, Sphere(Vector3f(3, 0, 0), 2.001f)));
    EXPECT_TRUE(TestBoxAgainstSphere(box, Sphere(Vector3f(0.5f, 0, 0), 1e-6f))); // centre inside
    // The nearest edge is sqrt(2) = 1.414 away, just over the radius, although x and y are each
    // only 1 outside the box.
    EXPECT_FALSE(TestBoxAgainstSphere(box, Sphere(Vector3f(2, 2, 0), 1.4f)));   // past the edge
}

TEST(Intersection, BoxAndSphereAgainstPlanes)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    // Unit cube frustum |x|,|y|,|z| <= 4, normals inward.
    const Plane cube[6] = {Plane(1, 0, 0, 4), Plane(-1, 0, 0, 4), Plane(0, 1, 0, 4),
                           Plane(0, -1, 0, 4), Plane(0, 0, 1, 4), Plane(0, 0, -1, 4)};
    EXPECT_TRUE(TestBoxAgainstFrustum(box, cube));
    // A box is out when even its most inward corner lies behind one plane. In the next case the
    // plane -x + 4 gives -1 at the centre x = 5, the extent adds 1, and the resulting 0 still
    // passes.
    EXPECT_TRUE(TestBoxAgainstFrustum(AABB(Vector3f(4.5f, 0, 0), Vector3f(1, 1, 1)), cube)); // straddles
    EXPECT_TRUE(TestBoxAgainstFrustum(AABB(Vector3f(5, 0, 0), Vector3f(1, 1, 1)), cube));    // far corner on plane
    EXPECT_FALSE(TestBoxAgainstFrustum(AABB(Vector3f(0, -5.01f, 0), Vector3f(1, 1, 1)), cube));
    EXPECT_TRUE(TestBoxAgainstPlanes(AABB(Vector3f(0, -50, 0), Vector3f(1, 1, 1)), cube, 0));

    // A tilted plane: the extent is projected through |a|, |b|, |c|.
    const Plane tilted(-1, -1, 0, -4); // inside where x + y <= -4
    // The plane gives 1 + 1 - 4 = -2 at the centre and the projected extent is 1 + 1 + 0 = 2, so
    // the sum of 0 passes. With x at -0.9 it is -2.1 + 2 = -0.1.
    EXPECT_TRUE(TestBoxAgainstPlanes(AABB(Vector3f(-1, -1, 0), Vector3f(1, 1, 1)), &tilted, 1));
    EXPECT_FALSE(TestBoxAgainstPlanes(AABB(Vector3f(-0.9f, -1, 0), Vector3f(1, 1, 1)), &tilted, 1));

    EXPECT_TRUE(TestSphereAgainstFrustum(Vector3f(0, 0, 0), 1, cube));
    // The plane z + 4 gives -2 at the centre, equal to minus the radius. Contact counts here,
    // unlike in TestBoxAgainstSphere.
    EXPECT_TRUE(TestSphereAgainstFrustum(Vector3f(0, 0, -6), 2, cube)); // touches
    EXPECT_FALSE(TestSphereAgainstFrustum(Vector3f(0, 0, -6.01f), 2, cube));
    EXPECT_TRUE(TestSphereAgainstPlanes(Vector3f(0, 0, -60), 2, cube, 0));
}

TEST(Intersection, MaskedPlaneTests)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    const Plane rejects(1, 0, 0, -10);
    const Plane accepts(1, 0, 0, 10);
    const Plane planes[3] = {accepts, rejects, accepts};
    EXPECT_TRUE(TestBoxAgainstPlanesMasked(box, planes, 0b101)); // plane 1 is skipped
    EXPECT_FALSE(TestBoxAgainstPlanesMasked(box, planes, 0b010));
    EXPECT_FALSE(TestBoxAgainstPlanesMasked(box, planes, 0b111));
    EXPECT_TRUE(TestBoxAgainstPlanesMasked(box, planes, 0));

    // The top bit ends the walk after plane 31.
    std::vector<Plane> many(32, accepts);
    EXPECT_TRUE(TestBoxAgainstPlanesMasked(box, many.data(), 0x80000001u));
    // Bit i of the mask enables plane i, so bit 31 alone must still reach this plane. The array
    // holds just the 32 planes a full mask can select; walking further would read past its end.
    many[31] = rejects;
    EXPECT_FALSE(TestBoxAgainstPlanesMasked(box, many.data(), 0x80000000u));
    EXPECT_FALSE(TestBoxAgainstPlanesMasked(box, many.data(), 0xffffffffu));
}

TEST(Intersection, SegmentPlaneAndTriangleArea)
{
    const Plane p(0, 0, 1, -2); // z = 2
    Vector3f hit(9, 9, 9);
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 4, 4), p, hit));
    EXPECT_TRUE(VectorNear(hit, Vector3f(0, 2, 2)));
    EXPECT_TRUE(IntersectSegmentPlane(Vector3f(1, 1, 2), Vector3f(1, 1, 5), p, hit)); // end point counts
    EXPECT_TRUE(VectorNear(hit, Vector3f(1, 1, 2)));
    // A call that finds no crossing must leave the output alone, which this marker value shows
    // after both misses.
    hit = Vector3f(9, 9, 9);
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(0, 0, 1.9f), p, hit)); // short of it
    EXPECT_FALSE(IntersectSegmentPlane(Vector3f(0, 0, 0), Vector3f(5, 0, 0), p, hit));    // parallel
    EXPECT_EQ(hit, Vector3f(9, 9, 9));

    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 3, 0)), 3.0f);
    EXPECT_FLOAT_EQ(TriangleArea(Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)), 0.0f);
}

TEST(Intersection, ClipPolygonByPlane)
{
    const Plane keepAboveZero(0, 1, 0, 0); // inside where y >= 0
    const Vector3f p0(0, 1, 0), p1(1, 2, 0), p2(-1, 3, 0);
    Vector3f out[8], added[8];
    uint8_t outCount = 99, addedCount = 0;

    // The clipper takes the edge from point i to point i + 1 and emits its end, so an uncut
    // polygon comes out rotated by one. The winding is kept, but the first vertex is not.
    const Vector3f inside[3] = {p0, p1, p2};
    EXPECT_TRUE(ClipPolygonByPlane(3, inside, keepAboveZero, outCount, out, addedCount, added));
    ASSERT_EQ(outCount, 3);
    EXPECT_EQ(out[0], p1);
    EXPECT_EQ(out[1], p2);
    EXPECT_EQ(out[2], p0);
    EXPECT_EQ(addedCount, 0);

    const Vector3f outside[3] = {-p0, -p1, -p2};
    EXPECT_FALSE(ClipPolygonByPlane(3, outside, keepAboveZero, outCount, out, addedCount, added));
    EXPECT_EQ(outCount, 0);

    // Cut: (0, -1) outside, (2, 1) and (-2, 1) inside; hits at (1, 0) and (-1, 0).
    const Vector3f cut[3] = {Vector3f(0, -1, 0), Vector3f(2, 1, 0), Vector3f(-2, 1, 0)};
    addedCount = 2; // counts on from the caller's value
    // The first edge gives the hit (1, 0) and then its end (2, 1), the second gives (-2, 1), and
    // the last gives only the hit (-1, 0) because its end is outside. The hits also go to added[2]
    // and added[3], since addedCount starts at 2.
    EXPECT_TRUE(ClipPolygonByPlane(3, cut, keepAboveZero, outCount, out, addedCount, added));
    ASSERT_EQ(outCount, 4);
    EXPECT_TRUE(VectorNear(out[0], Vector3f(1, 0, 0)));
    EXPECT_EQ(out[1], cut[1]);
    EXPECT_EQ(out[2], cut[2]);
    EXPECT_TRUE(VectorNear(out[3], Vector3f(-1, 0, 0)));
    ASSERT_EQ(addedCount, 4);
    EXPECT_TRUE(VectorNear(added[2], Vector3f(1, 0, 0)));
    EXPECT_TRUE(VectorNear(added[3], Vector3f(-1, 0, 0)));

    outCount = 7;
    EXPECT_FALSE(ClipPolygonByPlane(2, inside, keepAboveZero, outCount, out, addedCount, added));
    EXPECT_EQ(outCount, 0);
}

TEST(Intersection, ClipPolygonRefusesMoreThan255Points)
{
    // A convex 255-gon kept whole fits; cut so that it gains a point, it would need 256.
    // Vertex 0 is the left tip at (cx - 1, 0).
    auto polygon = [](int n, float cx)
    {
        std::vector<Vector3f> points;
        for (int i = 0; i < n; ++i)
        {
            const float a = kPI + 2 * kPI * i / n;
            points.push_back(Vector3f(cx + std::cos(a), std::sin(a), 0));
        }
        return points;
    };
    std::vector<Vector3f> out(300), added(300);
    uint8_t outCount = 0, addedCount = 0;
    const Plane keepRight(1, 0, 0, 0);
    std::vector<Vector3f> whole = polygon(255, 2.0f);
    EXPECT_TRUE(ClipPolygonByPlane(255, whole.data(), keepRight, outCount, out.data(), addedCount, added.data()));
    EXPECT_EQ(outCount, 255);

    // Cut near its left tip: one vertex goes, two hits come.
    std::vector<Vector3f> tipCut = polygon(255, 0.0f);
    // Vertex 0 is at x = -1 and its neighbours at about -0.9997, so a limit of -0.9999 removes
    // that vertex alone. The 254 kept points and two hits make 256, one more than a uint8_t can
    // count.
    const Plane keepNearlyAll(1, 0, 0, 0.9999f);
    addedCount = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok =
        ClipPolygonByPlane(255, tipCut.data(), keepNearlyAll, outCount, out.data(), addedCount, added.data());
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(outCount, 0);
    EXPECT_NE(printed.find("more than 255 points"), std::string::npos) << printed;
}

TEST(Intersection, FrustumCorners)
{
    Vector3f corners[8];
    GetFrustumCorners(Matrix4x4f::Identity(), corners);
    const Vector3f cube[8] = {Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
                              Vector3f(-1, -1, 1),  Vector3f(1, -1, 1),  Vector3f(1, 1, 1),  Vector3f(-1, 1, 1)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], cube[i]) << i;

    // A perspective camera: the near face at z = -near, half height near * tan(fov / 2).
    Matrix4x4f projection, clipToView;
    projection.SetPerspective(90.0f, 2.0f, 1.0f, 10.0f);
    ASSERT_TRUE(Matrix4x4f::InvertFull(projection, clipToView));
    GetFrustumCorners(clipToView, corners);
    // At the near distance of 1 the half height is tan(45 degrees) = 1, and the aspect of 2 makes
    // the half width 2. The far face is ten times that, so corner 6 is (20, 10, -10).
    EXPECT_TRUE(VectorNear(corners[0], Vector3f(-2, -1, -1), 1e-4f));
    EXPECT_TRUE(VectorNear(corners[2], Vector3f(2, 1, -1), 1e-4f));
    EXPECT_TRUE(VectorNear(corners[6], Vector3f(20, 10, -10), 1e-3f));

    // w = x + z: corners with x = -z have w = 0 and become the origin.
    Matrix4x4f flat = Matrix4x4f::Identity();
    // The matrix is column-major, so entries 3, 11 and 15 set w to x + z + 0. Corner 0 has w = -2,
    // and (-1, -1, -1) / -2 is (0.5, 0.5, 0.5); corner 6 reaches the same point with w = 2.
    flat.m_Data[15] = 0.0f;
    flat.m_Data[3] = 1.0f;
    flat.m_Data[11] = 1.0f;
    GetFrustumCorners(flat, corners);
    for (int i : {1, 2, 4, 7})
        EXPECT_EQ(corners[i], Vector3f::zero) << i;
    EXPECT_TRUE(VectorNear(corners[0], Vector3f(0.5f, 0.5f, 0.5f)));
    EXPECT_TRUE(VectorNear(corners[6], Vector3f(0.5f, 0.5f, 0.5f)));
}

TEST(Intersection, Circumsphere)
{
    const Vector3f center(1, 2, 3);
    const float radius = 2.0f;
    const Vector3f points[4] = {center + Vector3f(2, 0, 0), center + Vector3f(0, -2, 0), center + Vector3f(0, 0, 2),
                                center + Normalize(Vector3f(-1, 1, -1)) * 2.0f};
    Vector3f c;
    float r;
    ComputeCircumsphere(points, c, r);
    EXPECT_TRUE(VectorNear(c, center, 1e-4f));
    EXPECT_NEAR(r, radius, 1e-4f);

    // Four points in one plane fix no single sphere. This shows only as a non-finite centre or
    // radius, so a caller has to check both.
    const Vector3f coplanar[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    ComputeCircumsphere(coplanar, c, r);
    EXPECT_FALSE(IsFinite(c) && std::isfinite(r));
}
