// Rectangles to pixels, the planes of a projection, projection between world
// and screen against values worked out by hand, and the matrix scopes.
#include <cmath>
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

TEST(CameraUtil, RoundRectToPixelsRoundsPositionsHalfUpAndTruncatesSizes)
{
    struct Case
    {
        Rectf in;
        RectInt out;
    };
    const Case cases[] = {
        {Rectf(10.5f, -0.5f, 99.4f, 99.6f), {11, 0, 99, 100}},
        {Rectf(-1.6f, 0, 1, 1), {-2, 0, 1, 1}},
        {Rectf(-0.5f, -1.5f, 0.4f, 0.5f), {0, -1, 0, 1}},
        {Rectf(2.49f, 7.0f, 10.0f, 0.0f), {2, 7, 10, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundRectToPixels(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.width << " " << c.in.height;
}

TEST(CameraUtil, OrthoPlanesOfARectFaceAlongTheViewAxis)
{
    Plane planes[kPlaneFrustumCount];
    ExtractProjectionPlanes(MakeOrthoMatrixForRect(Rectf(0, 0, 320, 240)), planes);
    const float expected[kPlaneFrustumCount][4] = {
        {1, 0, 0, 0}, {-1, 0, 0, 320}, {0, 1, 0, 0}, {0, -1, 0, 240}, {0, 0, -1, 1}, {0, 0, 1, 100}};
    for (int i = 0; i < kPlaneFrustumCount; ++i)
    {
        EXPECT_NEAR(planes[i].a, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(planes[i].b, expected[i][1], 1e-5f) << i;
        EXPECT_NEAR(planes[i].c, expected[i][2], 1e-5f) << i;
        EXPECT_NEAR(planes[i].d, expected[i][3], 1e-3f) << i;
    }
}

TEST(CameraUtil, PerspectivePlanesHaveUnitNormalsAtTheFieldOfView)
{
    Matrix4x4f m;
    m.SetPerspective(90, 1, 1, 10);
    Plane planes[kPlaneFrustumCount];
    ExtractProjectionPlanes(m, planes);
    const float s = std::sqrt(0.5f);
    // A 90 degree frustum: the side planes lean at 45 degrees, through the eye.
    EXPECT_NEAR(planes[kPlaneFrustumLeft].a, s, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumLeft].c, -s, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumLeft].d, 0, 1e-5f);
    EXPECT_NEAR(planes[kPlaneFrustumNear].d, -1, 1e-4f);
    EXPECT_NEAR(planes[kPlaneFrustumFar].d, 10, 1e-3f);
}

TEST(CameraUtil, ProjectAndUnprojectAgainstAHandMadeCamera)
{
    // A camera at (0, 0, -10) looking along +z (camera space looks along -z),
    // 90 degrees, square viewport of 200 pixels at (50, 20).
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslation(Vector3f(0, 0, -10));
    cameraToWorld.Get(2, 2) = -1; // camera -z is world +z
    Matrix4x4f worldToCamera;
    Matrix4x4f::InvertFull(cameraToWorld, worldToCamera);
    Matrix4x4f projection;
    projection.SetPerspective(90, 1, 1, 100);
    const Matrix4x4f worldToClip = projection * worldToCamera;
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(worldToClip, clipToWorld);
    const RectInt viewport{50, 20, 200, 200};

    // (5, 5, 0) is 10 ahead and 5 off-axis both ways: half way to the edges.
    Vector3f screen;
    ASSERT_TRUE(CameraProject(Vector3f(5, 5, 0), cameraToWorld, worldToClip, viewport, screen));
    EXPECT_NEAR(screen.x, 50 + 150, 1e-3f);
    EXPECT_NEAR(screen.y, 20 + 150, 1e-3f);
    EXPECT_NEAR(screen.z, 10, 1e-4f);

    Vector3f world;
    ASSERT_TRUE(CameraUnProject(Vector3f(200, 170, 10), cameraToWorld, clipToWorld, viewport, world));
    EXPECT_NEAR(world.x, 5, 1e-3f);
    EXPECT_NEAR(world.y, 5, 1e-3f);
    EXPECT_NEAR(world.z, 0, 1e-3f);
    // Any distance lands on the same ray at exactly that depth.
    ASSERT_TRUE(CameraUnProject(Vector3f(200, 170, 4), cameraToWorld, clipToWorld, viewport, world));
    EXPECT_NEAR(world.x, 2, 1e-3f);
    EXPECT_NEAR(world.z, -6, 1e-3f);

    // In the camera's own plane w is 0.
    EXPECT_FALSE(CameraProject(Vector3f(3, 0, -10), cameraToWorld, worldToClip, viewport, screen));
    EXPECT_EQ(screen.x, 0.0f);
}

TEST(CameraUtil, BehindAnOrthographicCameraStillProjectsWithANegativeDistance)
{
    Matrix4x4f cameraToWorld = Matrix4x4f::Identity(); // at the origin looking along -z
    Matrix4x4f projection;
    projection.SetOrtho(-10, 10, -10, 10, 0.1f, 50);
    const RectInt viewport{0, 0, 100, 100};
    Vector3f screen;
    ASSERT_TRUE(CameraProject(Vector3f(5, 0, 3), cameraToWorld, projection, viewport, screen));
    EXPECT_NEAR(screen.x, 75, 1e-3f);
    EXPECT_NEAR(screen.z, -3, 1e-5f);
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertFull(projection, clipToWorld);
    Vector3f world;
    ASSERT_TRUE(CameraUnProject(Vector3f(75, 50, 20), cameraToWorld, clipToWorld, viewport, world));
    EXPECT_NEAR(world.x, 5, 1e-3f);
    EXPECT_NEAR(world.z, -20, 1e-3f);
}

TEST_F(CameraTest, ViewportsPassUnchangedAndTheMatrixScopeRestoresAndSetsClipPlanes)
{
    const RectInt r{3, 4, 50, 60};
    EXPECT_EQ(AdjustViewportForGL(*m_Device, r), r);
    Matrix4x4f ortho = MakeOrthoMatrixForRect(Rectf(0, 0, 10, 10));
    const Matrix4x4f before = ortho;
    ApplyHalfPixelOffset(*m_Device, false, ortho);
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(ortho, before, 1e-6f));

    Matrix4x4f view;
    view.SetTranslation(Vector3f(1, 2, 3));
    m_Device->LoadViewMatrix(view);
    m_Device->LoadProjectionMatrix(MakeOrthoMatrixForRect(Rectf(0, 0, 320, 240)));
    {
        GfxMatrixScope scope;
        LoadFullScreenOrthoMatrix();
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(m_Device->ViewMatrix(), Matrix4x4f::Identity(), 1e-6f));
    }
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(m_Device->ViewMatrix(), view, 1e-6f));
    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("rarod_CameraWorldClipPlanes4", index));
    // The near plane of the ortho rect, moved by the view's z of 3.
    const Vector4f nearPlane = m_Device->GetBuiltinParams().Vector(index);
    EXPECT_NEAR(nearPlane.z, -1, 1e-5f);
    EXPECT_NEAR(nearPlane.w, 1 - 3, 1e-4f);
}
