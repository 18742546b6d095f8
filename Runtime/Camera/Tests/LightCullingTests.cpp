// The scene light registry (membership, main light, camera light culling at
// once and as a job) and the shadow culling context (shadow distance and
// sphere, the regularity test, fade values, shadow range, caster planes).
#include <cmath>
#include <limits>
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Threads/JobScheduler.h"

namespace
{
// The tests share one camera, one shadow context and the registry singleton. A test changes
// lights, camera or quality settings and calls Cull(), which rebuilds the context and culls again,
// so a change takes effect at the next Cull() and not before. Results come back in two places: the
// records in the registry's list and the screen rectangle stored on the light itself.
class LightCullingTest : public LightTest
{
protected:
    // The shadow distance of 50 is kept well below the far plane of 100, so a test can tell
    // "beyond the shadows" from "beyond the view". With shadowProjection at 0 the shadow range is
    // bounded by planes; tests that want the sphere set it to 1 themselves.
    void SetUp() override
    {
        LightTest::SetUp();
        Quality().shadowDistance = 50;
        Quality().shadowProjection = 0;
        m_Camera = MakeCamera("Eye");
        m_Camera->SetFar(100);
    }

    // The camera's list, culled at once.
    const CameraLightList& Cull()
    {
        // Cullings nest: a second begin without an end would open an inner list on top of the
        // first. Ending first keeps one level. On a test's first call nothing has begun yet, and
        // the registry has to accept that end as well.
        SceneLightRegistry& registry = *SceneLightRegistryInstance();
        registry.EndCameraLightCulling();
        // The context holds the shadow distance as a value of its own, so it has to be filled
        // again here. With an old context, a test that changes Quality().shadowDistance between
        // two calls would still cull with the previous distance.
        SetupShadowCullContext(*m_Camera, m_Camera->GetPosition(), m_Context);
        registry.BeginCameraLightCulling(m_Context, false);
        return registry.GetCameraLights();
    }

    // The result points into the list and is null when the light has no record. The next Cull()
    // ends the culling that owns the list, so a record must be looked up again after it.
    const CameraLightRecord* Find(const CameraLightList& list, const Light* light)
    {
        for (const CameraLightRecord& r : list)
            if (r.light == light)
                return &r;
        return nullptr;
    }

    void TearDown() override
    {
        // The registry outlives the fixture, so a culling left open here would still be begun when
        // the next test starts.
        SceneLightRegistryInstance()->EndCameraLightCulling();
        LightTest::TearDown();
    }

    Camera* m_Camera = nullptr;
    // Keeps what the last Cull() filled in, which lets the job test cull again from exactly the
    // same input.
    ShadowCullContext m_Context;
};

// Serves as the expected depth and extent of a directional light, and as the start value when a
// minimum or maximum is gathered.
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST_F(LightCullingTest, FaintMaskedAndBakedLightsGetNoRecord)
{
    struct Case
    {
        float intensity;
        uint32_t mask;
        int type;
        bool bakedOnly;
        // The first two rows pin the intensity limit from both sides: 0.009 is dropped and 0.01 is
        // kept. The next three each spoil one property of a light that would otherwise be listed,
        // and the last shows that a directional light passes with the same settings.
        bool listed;
    } cases[] = {{0.009f, ~0u, Light::kPoint, false, false}, {0.01f, ~0u, Light::kPoint, false, true},
                 {1, 0, Light::kPoint, false, false},         {1, ~0u, Light::kArea, false, false},
                 {1, ~0u, Light::kPoint, true, false},        {1, ~0u, Light::kDirectional, false, true}};
    for (const Case& c : cases)
    {
        Light* light = MakeLight("Lamp", c.type, Vector3f(0, 0, 10));
        light->SetIntensity(c.intensity);
        light->SetCullingMask(c.mask);
        if (c.bakedOnly)
        {
            light->SetActuallyLightmapped(true);
            light->SetLightmapping(Light::kLightmappingBakedOnly);
        }
        const CameraLightList& list = Cull();
        EXPECT_EQ(list.size(), c.listed ? 1u : 0u) << c.intensity << " " << c.mask << " " << c.type;
        // The check counts the whole list, so a lamp left alive would be counted again in the next
        // case.
        DestroyObjectChecked(&light->GetGameObject(), true);
    }
}

TEST_F(LightCullingTest, PointAndDirectionalRecords)
{
    Light* ahead = MakeLight("Ahead", Light::kPoint, Vector3f(0, 0, 10));
    ahead->SetRange(5);
    Light* behind = MakeLight("Behind", Light::kPoint, Vector3f(0, 0, -20));
    behind->SetRange(5);
    // A rectangle that culling would not produce here. Finding zeros later proves that culling
    // wrote to a light it judged invisible, rather than leaving the old value.
    behind->SetScreenRect(Rectf(1, 1, 1, 1));
    Light* sun = MakeLight("Sun", Light::kDirectional);

    const CameraLightList& list = Cull();
    // The checks below index the list by position, so a wrong size has to stop the test here.
    // Records follow the order in which the lights were made.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].light, ahead) << "list order";
    const CameraLightRecord& a = list[0];
    EXPECT_EQ(a.visible, 1);
    EXPECT_NEAR(a.viewDepth, 10, 1e-5f);
    EXPECT_EQ(a.bounds.GetCenter(), Vector3f(0, 0, 10));
    // A point light's bounds are a cube whose half-size is the range: 5 around z 10 reaches from
    // depth 5 to 15.
    EXPECT_EQ(a.bounds.GetExtent(), Vector3f(5, 5, 5));
    EXPECT_EQ(a.inShadowRange, 1);

    const CameraLightRecord& b = list[1];
    // The light spans z -25 to -15, wholly behind the camera. It keeps its record all the same and
    // is marked invisible, so callers must test the flag and not rely on the light being absent.
    EXPECT_EQ(b.visible, 0);
    EXPECT_EQ(behind->GetScreenRect(), Rectf(0, 0, 0, 0));

    const CameraLightRecord& s = list[2];
    EXPECT_EQ(s.visible, 1);
    EXPECT_EQ(s.inShadowRange, 1);
    // A directional light has no place in the view. Minus infinity compares as nearer than any
    // finite depth, and the infinite extent makes its bounds cover everything.
    EXPECT_EQ(s.viewDepth, -kInf);
    EXPECT_EQ(s.bounds.GetExtent().x, kInf);
    EXPECT_EQ(sun->GetScreenRect(), Rectf(0, 0, 1, 1));

    // Near depth 10 - 5: out of shadow range at 4, in at 6.
    Quality().shadowDistance = 4;
    // Falling out of shadow range clears a flag but does not remove the record, which is why the
    // result of Find() can be used here without a null check.
    EXPECT_EQ(Find(Cull(), ahead)->inShadowRange, 0);
    Quality().shadowDistance = 6;
    EXPECT_EQ(Find(Cull(), ahead)->inShadowRange, 1);
    // No shadows at all: nothing is in shadow range, not even the sun.
    Quality().shadowDistance = 0;
    EXPECT_EQ(Find(Cull(), ahead)->inShadowRange, 0);
}

TEST_F(LightCullingTest, SpotCornersBoundsAndLightmappedSpots)
{
    // Pointing along world +z from 10 units behind the far corners' plane.
    Light* spot = MakeLight("Spot", Light::kSpot, Vector3f(0, 0, 5));
    spot->SetRange(10);
    // Half of 90 degrees is 45, whose tangent is 1, so at range 10 the square base reaches 10 to
    // each side. With the tip at z 5 the base lies at z 15.
    spot->SetSpotAngle(90);
    Vector3f corners[5];
    CalculateSpotLightCorners(*spot, spot->GetWorldPosition(), corners);
    // Entry 0 is the tip. The other four go round the base starting at (-x, -y), so neighbouring
    // entries share an edge.
    const Vector3f expected[5] = {Vector3f(0, 0, 5), Vector3f(-10, -10, 15), Vector3f(10, -10, 15),
                                  Vector3f(10, 10, 15), Vector3f(-10, 10, 15)};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(corners[i][k], expected[i][k], 1e-4f) << i << " " << k;
    const CameraLightRecord* r = Find(Cull(), spot);
    ASSERT_NE(r, nullptr);
    // The box encloses all five corners, tip included: z 5 to 15 gives centre 10 and extent 5.
    EXPECT_NEAR(r->bounds.GetCenter().z, 10, 1e-4f);
    EXPECT_NEAR(r->bounds.GetExtent().x, 10, 1e-4f);
    EXPECT_NEAR(r->bounds.GetExtent().z, 5, 1e-4f);
    EXPECT_EQ(r->visible, 1);

    // An automatic, baked spot beyond the shadow distance is all in the lightmaps.
    Light* far = MakeLight("Far", Light::kSpot, Vector3f(0, 0, 40));
    far->SetRange(5);
    far->SetActuallyLightmapped(true);
    far->SetLightmapping(Light::kLightmappingAuto);
    // The spot starts at depth 40, past a shadow distance of 20 but well inside the far plane of
    // 100. It is therefore hidden because of its lightmapping, not because it is out of view; at
    // 50 it comes back.
    Quality().shadowDistance = 20;
    r = Find(Cull(), far);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->inShadowRange, 0);
    EXPECT_EQ(r->visible, 0);
    Quality().shadowDistance = 50;
    EXPECT_EQ(Find(Cull(), far)->visible, 1);
}

TEST_F(LightCullingTest, ScreenRectangleIsTheVolumeProjected)
{
    // The position is off both axes, by different amounts and with different signs, so a swapped
    // axis or a flipped y would show in the rectangle.
    Light* point = MakeLight("Point", Light::kPoint, Vector3f(0.5f, -0.25f, 10));
    point->SetRange(1);
    const CameraLightRecord* r = Find(Cull(), point);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->visible, 1);
    // Each corner of the light's cube through the camera's matrix, by hand.
    const Matrix4x4f& m = m_Camera->GetWorldToClipMatrix();
    float minX = kInf, minY = kInf, maxX = -kInf, maxY = -kInf;
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the signs: i = 5 is binary 101, which gives +x, -y, +z and the
        // corner (1.5, -1.25, 11).
        const float p[4] = {0.5f + ((i & 1) ? 1.0f : -1.0f), -0.25f + ((i & 2) ? 1.0f : -1.0f),
                            10 + ((i & 4) ? 1.0f : -1.0f), 1};
        float clip[4];
        // The matrix is stored by columns, so a row's elements are 4 apart and the translation
        // sits at indices 12 to 15.
        for (int row = 0; row < 4; ++row)
            clip[row] = m[row] * p[0] + m[row + 4] * p[1] + m[row + 8] * p[2] + m[row + 12] * p[3];
        // The division by w has to come before the comparison: corners at z 9 spread further out
        // on screen than the same x and y at z 11.
        minX = std::min(minX, clip[0] / clip[3]);
        maxX = std::max(maxX, clip[0] / clip[3]);
        minY = std::min(minY, clip[1] / clip[3]);
        maxY = std::max(maxY, clip[1] / clip[3]);
    }
    const Rectf rect = point->GetScreenRect();
    // Clip coordinates run from -1 to 1 and the rectangle from 0 to 1. Positions are shifted and
    // halved, sizes just halved.
    EXPECT_NEAR(rect.x, (minX + 1) / 2, 1e-5f);
    EXPECT_NEAR(rect.y, (minY + 1) / 2, 1e-5f);
    EXPECT_NEAR(rect.width, (maxX - minX) / 2, 1e-5f);
    EXPECT_NEAR(rect.height, (maxY - minY) / 2, 1e-5f);

    // A light around the camera covers the whole view (clamped to it).
    point->GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 0, 0));
    // The cube now reaches from z -3 to 3. Its rear corners lie behind the eye, where dividing by
    // w no longer gives a usable position, so projecting corners as above would not yield this
    // rectangle.
    point->SetRange(3);
    Cull();
    EXPECT_NEAR(point->GetScreenRect().width, 1, 1e-6f);
    EXPECT_NEAR(point->GetScreenRect().x, 0, 1e-6f);
}

TEST_F(LightCullingTest, MainLightPicksTheBrightestDirectionalLight)
{
    SceneLightRegistry& registry = *SceneLightRegistryInstance();
    Light* first = MakeLight("First", Light::kDirectional);
    Light* second = MakeLight("Second", Light::kDirectional);
    // No culling is needed for this: the registry follows the lights' setters, and the main light
    // can be asked for right after a change.
    EXPECT_EQ(registry.GetMainLight(), first) << "equal scores keep the first";
    EXPECT_NEAR(registry.GetMainLightScore(), 1.0f, 1e-6f);

    second->SetIntensity(1.5f);
    EXPECT_EQ(registry.GetMainLight(), second);
    // Here the main light itself gets dimmer. Comparing just the changed light with the current
    // one would keep it, so the others have to be looked at again.
    second->SetIntensity(0.5f);
    EXPECT_EQ(registry.GetMainLight(), first) << "the rescan finds the brighter one";

    // Shadows weigh sixteen times: an unshadowed light must be brighter than that.
    second->GetShadowSettingsForEdit().m_Type = ShadowSettings::kHardShadows;
    second->SetIntensity(1);
    EXPECT_EQ(registry.GetMainLight(), second);
    EXPECT_NEAR(registry.GetMainLightScore(), 16.0f, 1e-5f);
    // The shadowed light scores 1 x 16 = 16. The unshadowed one loses at 15.9 and wins at 16.5.
    first->SetIntensity(15.9f);
    EXPECT_EQ(registry.GetMainLight(), second);
    first->SetIntensity(16.5f);
    EXPECT_EQ(registry.GetMainLight(), first);

    // Not-important, baked-only and point lights never become main; removing
    // the main light rescans.
    first->SetRenderMode(Light::kRenderNotImportant);
    // At 20 this light would beat the score of 16, so losing shows that its render mode rules it
    // out whatever its brightness.
    first->SetIntensity(20);
    EXPECT_EQ(registry.GetMainLight(), second);
    MakeLight("Point", Light::kPoint)->SetIntensity(100);
    EXPECT_EQ(registry.GetMainLight(), second);
    // This was the last candidate: one directional light is not important and the other remaining
    // light is a point light, so the answer is null and callers must expect that.
    second->SetEnabled(false);
    EXPECT_EQ(registry.GetMainLight(), nullptr);
}

TEST_F(LightCullingTest, TheJobGivesTheSameListAsTheDirectRun)
{
    // The scheduler is shared by the process. The test starts it if none is running and stops it
    // at the end just in that case.
    const bool started = GetJobSchedulerInstance() == nullptr;
    if (started)
        StartJobScheduler();
    for (int i = 0; i < 20; ++i)
    {
        // This makes 7 spots and 13 point lights at depths from -4 to 15 with ranges 1 to 3, so
        // the list mixes lights behind the camera with lights in view.
        Light* light = MakeLight("Lamp", i % 3 == 0 ? Light::kSpot : Light::kPoint,
                                 Vector3f(float(i % 5) - 2, float(i % 4) - 1, float(i) - 4));
        light->SetRange(1.0f + float(i % 3));
    }
    // Records are copied by value, because the registry's list goes away when this culling ends.
    std::vector<CameraLightRecord> direct;
    std::vector<Rectf> directRects;
    for (const CameraLightRecord& r : Cull())
    {
        direct.push_back(r);
        directRects.push_back(r.light->GetScreenRect());
        // Overwriting the rectangle makes the later comparison depend on the job having written it
        // again.
        r.light->SetScreenRect(Rectf(9, 9, 9, 9));
    }
    SceneLightRegistry& registry = *SceneLightRegistryInstance();
    registry.EndCameraLightCulling();
    registry.BeginCameraLightCulling(m_Context, true);
    EXPECT_TRUE(registry.IsCullingAsJob());
    // The list may be read after this wait and not before, as the job is still filling it until
    // then.
    registry.WaitForCameraLightCulling();
    const CameraLightList& job = registry.GetCameraLights();
    ASSERT_EQ(job.size(), direct.size());
    for (size_t i = 0; i < job.size(); ++i)
    {
        EXPECT_EQ(job[i].light, direct[i].light);
        EXPECT_EQ(job[i].visible, direct[i].visible) << i;
        EXPECT_EQ(job[i].inShadowRange, direct[i].inShadowRange) << i;
        // The comparison is exact, without a tolerance: both ways of running must do the same
        // arithmetic in the same list order.
        EXPECT_EQ(job[i].viewDepth, direct[i].viewDepth) << i;
        EXPECT_EQ(job[i].bounds, direct[i].bounds) << i;
        EXPECT_EQ(job[i].light->GetScreenRect(), directRects[i]) << i;
    }

    // Ending a render that never waited waits for the job before freeing its
    // list: every light's rectangle is written by then.
    for (const CameraLightRecord& r : direct)
        r.light->SetScreenRect(Rectf(9, 9, 9, 9));
    registry.EndCameraLightCulling();
    registry.BeginCameraLightCulling(m_Context, true);
    registry.EndCameraLightCulling();
    EXPECT_FALSE(registry.IsCullingBegun());
    EXPECT_FALSE(registry.AreResultsReady());
    EXPECT_TRUE(registry.GetCameraLights().empty());
    for (size_t i = 0; i < direct.size(); ++i)
        EXPECT_EQ(direct[i].light->GetScreenRect(), directRects[i]) << i;

    // A render begun inside another's while its job runs: the job finishes
    // first and the inner render gets a list of its own. When it ends, the
    // outer render has its list and its lights' rectangles back, less a
    // light destroyed meanwhile.
    registry.BeginCameraLightCulling(m_Context, true);
    registry.BeginCameraLightCulling(m_Context, false);
    EXPECT_TRUE(registry.AreResultsReady());
    EXPECT_EQ(registry.GetCameraLights().size(), direct.size());
    // The inner culling has just written correct rectangles, so they are spoiled here to prove
    // that ending it restores the outer render's own.
    for (const CameraLightRecord& r : direct)
        r.light->SetScreenRect(Rectf(9, 9, 9, 9));
    // Taking the last light keeps the indices of the others, so outer[i] still matches direct[i].
    // The copied record now holds a dangling pointer, and the loop below stops one short of it.
    DestroyObjectChecked(&direct.back().light->GetGameObject(), true);
    // This closes the inner culling. The outer one stays begun until the second end further down.
    registry.EndCameraLightCulling();
    EXPECT_TRUE(registry.IsCullingBegun());
    EXPECT_TRUE(registry.AreResultsReady());
    const CameraLightList& outer = registry.GetCameraLights();
    ASSERT_EQ(outer.size(), direct.size() - 1);
    for (size_t i = 0; i < outer.size(); ++i)
    {
        EXPECT_EQ(outer[i].light, direct[i].light) << i;
        EXPECT_EQ(outer[i].light->GetScreenRect(), directRects[i]) << i;
    }
    registry.EndCameraLightCulling();
    EXPECT_FALSE(registry.IsCullingBegun());
    if (started)
        StopJobScheduler();
}

TEST_F(LightCullingTest, ContextShadowDistanceAndSphere)
{
    m_Camera->SetFar(30);
    // The shadow distance is the smaller of the quality setting and the far plane: 30, not 50.
    EXPECT_EQ(GetCameraShadowDistance(*m_Camera), 30.0f);
    Quality().shadowProjection = 1;
    SetupShadowCullContext(*m_Camera, m_Camera->GetPosition(), m_Context);
    EXPECT_EQ(m_Context.shadowDistance, 30.0f);
    EXPECT_TRUE(m_Context.useShadowSphere);
    // With a field of view of 60 the factor is 0.4 x 2/3 = 0.2667. Times the distance 30 it puts
    // the sphere's centre at depth 8; the radius is the rest, 30 - 8 = 22, whose square is 484.
    EXPECT_NEAR(ShadowSphereOffsetFactor(*m_Camera), 0.4f * (1 - 60.0f / 180), 1e-6f);
    EXPECT_NEAR(m_Context.shadowSphereCenter.z, 8, 1e-4f);
    EXPECT_NEAR(m_Context.shadowSphereRadius, 22, 1e-4f);
    EXPECT_NEAR(m_Context.shadowSphereSquaredRadius, 484, 1e-2f);
    EXPECT_NEAR(m_Context.viewDirection.z, 1, 1e-6f);
    // Index 5 is the far plane in both sets. They coincide here because the shadow distance equals
    // the far distance.
    EXPECT_NEAR(m_Context.shadowPlanes[5].GetDistanceToPoint(Vector3f(0, 0, 30)), 0, 1e-4f);
    EXPECT_NEAR(m_Context.cameraPlanes[5].GetDistanceToPoint(Vector3f(0, 0, 30)), 0, 1e-4f);
    EXPECT_NEAR(m_Context.shadowDistanceOverFar, 1, 1e-6f);
    // With the sphere the range test asks the sphere.
    EXPECT_TRUE(IsInShadowRange(m_Context, AABB(Vector3f(0, 0, 8), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IsInShadowRange(m_Context, AABB(Vector3f(0, 0, 40), Vector3f(1, 1, 1))));
    // The sphere ends at depth 30 and this box begins at 29.5, so it counts although its centre
    // lies outside. The box at 40 begins at 39 and does not.
    EXPECT_TRUE(IsInShadowRange(m_Context, AABB(Vector3f(0, 0, 30.5f), Vector3f(1, 1, 1))));

    // Without the stable projection: the far plane at the shadow distance.
    Quality().shadowProjection = 0;
    m_Camera->SetFar(100);
    SetupShadowCullContext(*m_Camera, m_Camera->GetPosition(), m_Context);
    EXPECT_FALSE(m_Context.useShadowSphere);
    EXPECT_EQ(m_Context.shadowDistance, 50.0f);
    EXPECT_TRUE(IsInShadowRange(m_Context, AABB(Vector3f(0, 0, 45), Vector3f(1, 1, 1))));
    EXPECT_FALSE(IsInShadowRange(m_Context, AABB(Vector3f(0, 0, 55), Vector3f(1, 1, 1))));
    // Shortening the shadow planes to 50 must leave the camera's own far plane at 100.
    EXPECT_NEAR(m_Context.cameraPlanes[5].GetDistanceToPoint(Vector3f(0, 0, 100)), 0, 1e-3f);

    struct Fov
    {
        // The factor falls linearly from 0.4 at 0 degrees to 0 at 180. The angles 190 and -10 show
        // that it stays within those ends.
        float fov, factor;
    } fovs[] = {{190, 0}, {180, 0}, {90, 0.2f}, {0, 0.4f}, {-10, 0.4f}};
    for (const Fov& f : fovs)
    {
        m_Camera->SetFov(f.fov);
        EXPECT_NEAR(ShadowSphereOffsetFactor(*m_Camera), f.factor, 1e-6f) << f.fov;
    }
}

TEST_F(LightCullingTest, ObliqueProjectionsCullWithTheRegularOne)
{
    SetupShadowCullContext(*m_Camera, m_Camera->GetPosition(), m_Context);
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(m_Context.cullingWorldToClip, m_Camera->GetWorldToClipMatrix(), 1e-7f));

    Matrix4x4f oblique = m_Camera->GetProjectionMatrix();
    oblique.Get(0, 2) = 0.5f; // off-centre
    oblique.Get(2, 0) = 0.3f; // oblique near plane
    m_Camera->SetProjectionMatrix(oblique);
    SetupShadowCullContext(*m_Camera, m_Camera->GetPosition(), m_Context);
    // The expected matrix is built from the camera's near and far distances alone, so neither of
    // the two edited elements can reach it.
    const Matrix4x4f regular =
        m_Camera->ProjectionMatrixWithNearFar(m_Camera->GetNear(), m_Camera->GetFar()) *
        m_Camera->GetWorldToCameraMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m_Context.cullingWorldToClip[i], regular[i], 1e-5f) << i;
    // The context carries both: culling uses the regular matrix, while worldToClip keeps the
    // custom projection.
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(m_Context.worldToClip, m_Camera->GetWorldToClipMatrix(), 1e-7f));
    const Matrix4x4f product = m_Context.cullingWorldToClip * m_Context.cullingClipToWorld;
    // Indices 0, 5, 10 and 15 form the diagonal, so this checks that the two matrices are
    // inverses.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << i;
}

TEST_F(LightCullingTest, ShadowFadeValues)
{
    // fov 30: f = 0.4 x 5/6 = 1/3, so R = 30 x 2/3 = 20 with D = 30.
    Quality().shadowProjection = 1;
    Quality().shadowDistance = 30;
    m_Camera->SetFov(30);
    float data[4], centre[4];
    EXPECT_TRUE(CalculateShadowFadeParams(*m_Camera, 0.75f, data, centre));
    EXPECT_NEAR(data[0], 0.25f, 1e-6f);
    EXPECT_NEAR(data[1], 100.0f / 30, 1e-5f);
    // The fade is 6 wide, a fifth of the distance 30, and ends at the sphere's radius of 20.
    // Distance x 1/6 - 14/6 is 0 at 14 and 1 at 20.
    EXPECT_NEAR(data[2], 1.0f / 6, 1e-6f);
    EXPECT_NEAR(data[3], -14.0f / 6, 1e-4f);
    EXPECT_NEAR(centre[2], 10, 1e-4f);
    EXPECT_EQ(centre[3], 1.0f);

    Quality().shadowDistance = 0;
    EXPECT_TRUE(CalculateShadowFadeParams(*m_Camera, 0.75f, data, centre));
    EXPECT_EQ(data[1], kInf);
    // A slope of 0 with an offset of 1 gives the value 1 at every distance, so a shadow distance
    // of 0 does not bring an infinite term into the ramp.
    EXPECT_EQ(data[2], 0.0f);
    EXPECT_EQ(data[3], 1.0f);
    Quality().shadowProjection = 0;
    Quality().shadowDistance = 30;
    // Without the sphere the result is false and the fourth centre value is 0. The ramp then ends
    // at the shadow distance itself, running from 24 to 30.
    EXPECT_FALSE(CalculateShadowFadeParams(*m_Camera, 0.75f, data, centre));
    EXPECT_EQ(centre[3], 0.0f);
    EXPECT_NEAR(data[3], -(30 - 6) / 6.0f, 1e-4f);
}

TEST_F(LightCullingTest, ShadowCasterPlanes)
{
    SetupShadowCullContext(*m_Camera, m_Camera->GetPosition(), m_Context);
    Plane planes[10];
    // Each call sets the count afresh instead of adding to it, as the drop from 5 to 0 below
    // shows, so one array serves all the calls.
    int count = 0;
    // No plane is skipped. The indices are those of the six frustum planes, with the far plane at
    // 5.
    const bool none[6] = {};
    // A point light inside the frustum: all six planes, no silhouette.
    CalculateShadowCasterCullPlanes(m_Context.shadowPlanes, m_Context.cullingClipToWorld, m_Context.cameraPosition, 1,
                                    m_Context.shadowDistanceOverFar, false, Vector3f(0, 0, 10), planes, count, none);
    EXPECT_EQ(count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(planes[i].d, m_Context.shadowPlanes[i].d);

    // Behind the camera: the near plane moves through the light, the far
    // plane stays, and the silhouette planes contain the light.
    const Vector3f behind(0, 0, -10);
    CalculateShadowCasterCullPlanes(m_Context.shadowPlanes, m_Context.cullingClipToWorld, m_Context.cameraPosition, 1,
                                    m_Context.shadowDistanceOverFar, false, behind, planes, count, none);
    EXPECT_GT(count, 2);
    EXPECT_LE(count, 10);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_NEAR(Magnitude(planes[i].GetNormal()), 1, 1e-4f) << i;
        // Everything the camera sees lies inside every plane.
        EXPECT_GE(planes[i].GetDistanceToPoint(Vector3f(0, 0, 20)), -1e-3f) << i;
        // The light lies on or inside every plane (it casts into the view).
        EXPECT_GE(planes[i].GetDistanceToPoint(behind), -1e-3f) << i;
    }

    // A directional light shining straight ahead: only the far plane faces
    // it, and the four silhouettes around the far cap bound the casters.
    CalculateShadowCasterCullPlanes(m_Context.shadowPlanes, m_Context.cullingClipToWorld, m_Context.cameraPosition, 1,
                                    m_Context.shadowDistanceOverFar, true, Vector3f(0, 0, 1), planes, count, none);
    EXPECT_EQ(count, 1 + 4);
    const bool skipFar[6] = {false, false, false, false, false, true};
    CalculateShadowCasterCullPlanes(m_Context.shadowPlanes, m_Context.cullingClipToWorld, m_Context.cameraPosition, 1,
                                    m_Context.shadowDistanceOverFar, true, Vector3f(0, 0, 1), planes, count,
                                    skipFar);
    EXPECT_EQ(count, 0) << "the far cap skipped takes its silhouettes along";

    // A light on an edge's line spans no plane there.
    // The left-bottom edge runs from clip (-1, -1, -1) to (-1, -1, 1).
    auto corner = [&](float z) {
        // The inverse matrix gives homogeneous coordinates, so the result must be divided by w to
        // be a world position.
        const Vector4f v = m_Context.cullingClipToWorld.MultiplyVector4(Vector4f(-1, -1, z, 1));
        return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
    };
    const Vector3f nearCorner = corner(-1), farCorner = corner(1);
    Plane out;
    // The light sits on the edge's line, one edge length in front of its near end. Three points on
    // one line fix no plane, so the call has to report false; the directional case below does the
    // same with rays parallel to the edge.
    EXPECT_FALSE(MakeSilhouettePlane(0, 2, 5, m_Context.shadowPlanes, m_Context.cullingClipToWorld,
                                     m_Context.cameraPosition, 1, 1, false, nearCorner * 2 - farCorner, out));
    EXPECT_FALSE(MakeSilhouettePlane(0, 2, 5, m_Context.shadowPlanes, m_Context.cullingClipToWorld,
                                     m_Context.cameraPosition, 1, 1, true, farCorner - nearCorner, out));
    EXPECT_TRUE(MakeSilhouettePlane(0, 2, 5, m_Context.shadowPlanes, m_Context.cullingClipToWorld,
                                    m_Context.cameraPosition, 1, 1, false, Vector3f(0, 0, -10), out));
    EXPECT_GT(out.GetDistanceToPoint(Vector3f(1, 1, 20)), 0.0f) << "faces the frustum";
}

TEST(ProjectClippedPolygonsBounds, ClipsProjectsAndClampsXY)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 2)); // w stays 1
    const Plane keepPositiveZ(0, 0, 1, 0);
    // The quad slopes: y rises from -0.25 at z -1 to 0.25 at z 1. Cutting at z 0 leaves y from 0
    // to 0.25, which the scale doubles to 0.5. The x range doubles to -2..2 and is clamped to
    // -1..1.
    const Vector3f quad[4] = {Vector3f(-1, -0.25f, -1), Vector3f(1, -0.25f, -1), Vector3f(1, 0.25f, 1),
                              Vector3f(-1, 0.25f, 1)};
    MinMaxAABB box;
    ProjectClippedPolygonsBounds(quad, 4, 1, keepPositiveZ, scale, box);
    EXPECT_EQ(box.m_Min.x, -1.0f);
    EXPECT_EQ(box.m_Max.x, 1.0f);
    EXPECT_NEAR(box.m_Min.y, 0, 1e-6f) << "the clipped half only";
    EXPECT_NEAR(box.m_Max.y, 0.5f, 1e-6f);
    EXPECT_NEAR(box.m_Max.z, 2, 1e-6f) << "z is not clamped";

    MinMaxAABB empty;
    const Vector3f behind[4] = {Vector3f(0, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 1, -1), Vector3f(0, 1, -1)};
    ProjectClippedPolygonsBounds(behind, 4, 1, keepPositiveZ, scale, empty);
    // Nothing survives the clip, and the box stays inverted, with its minimum above its maximum.
    // Callers have to test for that before using it as a range.
    EXPECT_GT(empty.m_Min.x, empty.m_Max.x);
}
