// The cull of a real camera over a few hundred recording renderers agrees
// with a brute-force double-precision test of the camera's own geometry:
// perspective and orthographic, a culling mask, planar and spherical layer
// distances (0 culls nothing) and an explicit world-to-camera matrix.
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"

namespace
{
// Doubles keep the rounding of the expected side's own sums far below the 0.01 margin that the
// fixture demands of a box.
struct Vec
{
    double x, y, z;
};
Vec ToVec(const Vector3f& v)
{
    return Vec{v.x, v.y, v.z};
}
double DotD(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// What the camera must see, from its transform (or, for an explicit view,
// its matrix), in double precision; margin is the least distance of any box
// to any boundary, so that boxes on a boundary can be left out of the fixture.
struct Truth
{
    // Filled by FrustumPlanesD from the world-to-clip matrix. Visible reads the first four for
    // both kinds of view, and entries 4 and 5 just for an explicit one, where entry 5 serves as
    // the far plane.
    PlaneD sides[6]; // the projection's planes (near and far replaced below)
    Vec position, forward;
    double nearPlane, farPlane;
    bool explicitView;
    uint32_t mask;
    bool spherical;
    float distances[kLayerCount];

    // margin is only ever lowered, so a caller starts it high (1e9 here) and may pass the same
    // variable to several truths to get the least distance over all of them.
    bool Visible(const AABB& box, int layer, double& margin) const
    {
        const Vec c = ToVec(box.GetCenter()), e = ToVec(box.GetExtent());
        // The extent terms add the box's reach towards the plane's inner side, so m is the value
        // at the corner farthest in, and a box that straddles the plane passes. With a near plane
        // at z = 0.3, a centre at z = 0 and an extent of 1, m = 0 - 0.3 + 1 = 0.7.
        auto test = [&](double a, double b, double cc, double d) {
            const double m = a * c.x + b * c.y + cc * c.z + d + std::fabs(a) * e.x + std::fabs(b) * e.y + std::fabs(cc) * e.z;
            margin = std::min(margin, std::fabs(m));
            return m >= 0;
        };
        // A masked layer makes the result false at once, yet the plane tests below still run and
        // still lower margin.
        bool inside = (mask & (1u << layer)) != 0;
        const int planeCount = explicitView ? 6 : 4;
        // The call to test stands before the &&: with inside first, a box already rejected would
        // skip the later planes and their distances would be lost to margin.
        for (int k = 0; k < planeCount; ++k)
            inside = test(sides[k].a, sides[k].b, sides[k].c, sides[k].d) && inside;
        // A point n ahead of the camera has dot(forward, p) = along + n. For an unturned camera at
        // z = -10, along is -10, and a far plane of 90 keeps points up to z = 80.
        const double along = DotD(forward, position);
        if (!explicitView)
        {
            inside = test(forward.x, forward.y, forward.z, -along - nearPlane) && inside;
            inside = test(-forward.x, -forward.y, -forward.z, along + farPlane) && inside;
        }
        // With 0, the planar branches below just repeat the far plane, which changes nothing. For
        // an explicit view the matrix's far plane is shifted instead: a distance of 30 against a
        // far of 90 takes 60 off its d.
        const double d = distances[layer];
        if (spherical)
        {
            const Vec v{c.x - position.x, c.y - position.y, c.z - position.z};
            // The spherical limit measures the centre alone. At a limit of 25, a centre 24 away
            // stays and one 26 away goes, whatever the extents.
            const double distance = std::sqrt(DotD(v, v));
            if (d != 0)
                margin = std::min(margin, std::fabs(distance - d));
            inside = inside && (d == 0 || distance <= d);
        }
        else if (!explicitView)
            inside = test(-forward.x, -forward.y, -forward.z, along + (d != 0 ? d : farPlane)) && inside;
        else
            inside = test(sides[5].a, sides[5].b, sides[5].c, sides[5].d - farPlane + (d != 0 ? d : farPlane)) && inside;
        return inside;
    }
};

class CameraCullTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        // The caps are a global handed out by reference, so a copy is taken before the null device
        // is made, for TearDown to write back.
        m_SavedCaps = GetGfxDeviceCaps();
        m_Device = new NullGfxDevice();
        SetCurrentGfxDevice(m_Device);
        // Cameras without an aspect of their own take it from this rectangle: 1024 / 768, or 4:3.
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 1024, 768));
    }
    void TearDown() override
    {
        // The base class cleans up while the null device is still current. The current pointer is
        // then cleared before the delete, so that it does not name a dead device.
        RendererSceneTest::TearDown();
        SetCurrentGfxDevice(nullptr);
        delete m_Device;
        GetGfxDeviceCaps() = m_SavedCaps;
    }

    Camera* MakeCamera(const Vector3f& position, const Vector3f& euler)
    {
        GameObject* go = CreateGameObjectWithComponents("Eye", "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Transform* t = go->QueryComponent<Transform>();
        t->SetWorldPosition(position);
        // TruthOf reads the rotation back from the transform, so the expected side follows
        // whatever the transform made of these angles.
        t->SetWorldRotation(EulerToQuaternion(euler));
        return static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
    }

    // Takes a snapshot. Call it after the last setter, since later changes to the camera do not
    // reach the returned Truth.
    static Truth TruthOf(Camera& camera)
    {
        Truth truth{};
        FrustumPlanesD(camera.GetWorldToClipMatrix(), truth.sides);
        Transform* t = camera.GetGameObject().QueryComponent<Transform>();
        truth.position = ToVec(t->GetWorldPosition());
        truth.forward = ToVec(RotateVectorByQuat(t->GetWorldRotation(), Vector3f(0, 0, 1)));
        truth.nearPlane = camera.GetNear();
        truth.farPlane = camera.GetFar();
        truth.explicitView = !camera.IsImplicitWorldToCamera();
        truth.mask = camera.GetCullingMask();
        truth.spherical = camera.GetLayerCullSpherical();
        for (int j = 0; j < kLayerCount; ++j)
            truth.distances[j] = camera.GetLayerCullDistances()[j];
        return truth;
    }

    NullGfxDevice* m_Device = nullptr;
    GfxDeviceCaps m_SavedCaps;
};

// A xorshift step, so the sequence follows from the seed alone. The state must not be 0, because 0
// maps to 0 for good; a state of 1 becomes 270369.
uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
// Cuts the range into 100000 steps: a remainder of 50000 between -70 and 70 gives 0.
float RandomRange(uint32_t& state, float low, float high)
{
    return low + (high - low) * float(NextRandom(state) % 100000) / 100000.0f;
}
} // namespace

TEST_F(CameraCullTest, TheCullAgreesWithABruteForceTestOfTheCamerasGeometry)
{
    std::vector<Camera*> cameras;
    std::vector<std::string> names;
    // cameras, names and, later, truths run in parallel by index, so a camera has to enter through
    // here.
    auto add = [&](Camera* c, const char* name) {
        c->SetFar(90);
        cameras.push_back(c);
        names.push_back(name);
        return c;
    };
    add(MakeCamera(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), "perspective");
    Camera* masked = add(MakeCamera(Vector3f(2, 1, -5), Vector3f(0, 0.4f, 0)), "mask and planar distances");
    masked->SetCullingMask(~((1u << 2) | (1u << 5)));
    // The zeros left in the array mean that those layers have no limit of their own.
    float planar[32] = {};
    planar[1] = 20;
    planar[3] = 35;
    masked->SetLayerCullDistances(planar);
    Camera* spherical = add(MakeCamera(Vector3f(0, 0, 0), Vector3f(0.1f, -0.3f, 0)), "spherical distances");
    float sphere[32] = {};
    sphere[0] = 25;
    sphere[4] = 40; // layer 6 keeps 0: no limit
    spherical->SetLayerCullDistances(sphere);
    spherical->SetLayerCullSpherical(true);
    Camera* ortho = add(MakeCamera(Vector3f(5, -3, -10), Vector3f(0.3f, 0.8f, 0)), "orthographic");
    ortho->SetOrthographic(true);
    ortho->SetOrthographicSize(30);
    float orthoDistances[32] = {};
    orthoDistances[7] = 15;
    ortho->SetLayerCullDistances(orthoDistances);
    Camera* byHand = add(MakeCamera(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), "explicit world-to-camera");
    Matrix4x4f moved, view;
    moved.SetTRS(Vector3f(-4, 2, -6), EulerToQuaternion(Vector3f(-0.2f, 0.5f, 0.1f)), Vector3f(1, 1, 1));
    Matrix4x4f::InvertFull(moved, view);
    // The inverse of the placement maps world to camera space, and the scale, applied after it,
    // flips z. The camera's transform stays at the origin, so a cull that used the transform
    // instead of the matrix would count other boxes.
    byHand->SetWorldToCameraMatrix(Matrix4x4f().SetScale(Vector3f(1, 1, -1)) * view);
    float byHandDistances[32] = {};
    byHandDistances[2] = 30;
    byHand->SetLayerCullDistances(byHandDistances);

    std::vector<Truth> truths;
    for (Camera* c : cameras)
        truths.push_back(TruthOf(*c));
    // byHand was added last. Were it not explicit, Visible would take near and far from its
    // transform and compare against the wrong view.
    ASSERT_TRUE(truths.back().explicitView);

    // A few hundred renderers of eight layers, none within a hair of a boundary.
    uint32_t seed = 0x1234567u;
    std::vector<TestRenderer*> renderers;
    while (renderers.size() < 300)
    {
        const Vector3f p(RandomRange(seed, -70, 70), RandomRange(seed, -50, 50), RandomRange(seed, -20, 90));
        const AABB box(p, Vector3f(RandomRange(seed, 0.1f, 3), RandomRange(seed, 0.1f, 3), RandomRange(seed, 0.1f, 3)));
        const int layer = int(NextRandom(seed) % 8);
        // One margin is shared by all the truths, so a box too close to a boundary of just one
        // camera is dropped for the rest too.
        double margin = 1e9;
        for (const Truth& t : truths)
            t.Visible(box, layer, margin);
        // Within 0.01 of a boundary the camera's float arithmetic could fall on the other side
        // from the doubles, and the counts would differ without a fault in the cull.
        if (margin < 1e-2)
            continue;
        TestRenderer* r = MakeRenderer("Many", p, false);
        // The local box is centred on the renderer's origin, so the world box has the centre p and
        // the extent that was just tested.
        r->local = AABB(Vector3f(0, 0, 0), box.GetExtent());
        r->GetGameObject().SetLayerIndex(uint32_t(layer));
        renderers.push_back(r);
    }
    // Queued renderers have to be brought up to date before the culls and before their world boxes
    // are read.
    Renderer::UpdateAllQueuedRenderers();

    for (size_t k = 0; k < cameras.size(); ++k)
    {
        int expected = 0;
        for (TestRenderer* r : renderers)
        {
            AABB box;
            r->GetWorldAABB(box);
            // Needed by the signature only; the boxes near a boundary are gone already.
            double margin = 1e9;
            expected += truths[k].Visible(box, r->Layer(), margin);
        }
        cameras[k]->CullForRendering();
        EXPECT_EQ(int(cameras[k]->GetVisibleNodes().size()), expected) << names[k];
        // With 300 renderers, these bounds make sure that the camera both keeps and drops some, so
        // that a cull of all or none cannot pass.
        EXPECT_GT(expected, 10) << names[k];
        EXPECT_LT(expected, 290) << names[k];
    }
}

TEST_F(CameraCullTest, PreCullComesFirstAndAnInactiveCameraCullsOnlyWhenForced)
{
    Camera* camera = MakeCamera(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    AddRecorder(camera->GetGameObject());
    TestRenderer* r = MakeRenderer("Ahead", Vector3f(0, 0, 10));
    AddRecorder(r->GetGameObject(), kSupportsWillRenderObject);
    camera->CullForRendering();
    EXPECT_EQ(RecordedMessages(),
              (std::vector<std::string>{"Eye.OnPreCull", "Ahead.OnBecameVisible", "Ahead.OnWillRenderObject"}));
    EXPECT_EQ(camera->GetVisibleNodes().size(), 1u);

    camera->SetEnabled(false);
    // A disabled camera's cull also empties the list that the earlier cull left, rather than
    // keeping stale nodes.
    camera->CullForRendering();
    EXPECT_TRUE(camera->GetVisibleNodes().empty());
    camera->CullUsingCamera(*camera, true, false);
    EXPECT_EQ(camera->GetVisibleNodes().size(), 1u) << "forced";
    camera->SetEnabled(true);
    // With no layer visible the pre-cull message is still sent, while the renderer that was
    // visible before gets no message.
    camera->SetCullingMask(0);
    RecordedMessages().clear();
    camera->CullForRendering();
    EXPECT_TRUE(camera->GetVisibleNodes().empty());
    EXPECT_EQ(RecordedMessages(), (std::vector<std::string>{"Eye.OnPreCull"}));
}

TEST_F(CameraCullTest, RemovalsMadeInACullLandAfterEachPass)
{
    // A screen camera: the removal a receiver makes waits for the render.
    Camera* camera = MakeCamera(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    TestRenderer* r = MakeRenderer("Leaving", Vector3f(0, 0, 10));
    MessageRecorder* recorder = AddRecorder(r->GetGameObject(), kSupportsWillRenderObject);
    recorder->onMessage = "OnWillRenderObject";
    // The receiver disables its own renderer in the middle of the cull. Were the node removed
    // there and then, the scene's nodes would change under the loop that is sending the messages.
    recorder->action = [r] { r->SetEnabled(false); };
    RendererScene& scene = GetRendererScene();
    CameraManagerInstance().RenderScreenCameras();
    EXPECT_EQ(Count("Leaving.OnWillRenderObject"), 1);
    EXPECT_EQ(scene.GetNodeCount(), 0) << "applied after the camera rendered";
    // The visible list still holds the entry from the cull, although its scene node is gone.
    EXPECT_TRUE(camera->GetVisibleNodes().size() == 1u);

    // Only off-screen cameras: the off-screen pass applies them too.
    TestRenderer* waiting = MakeRenderer("Waiting", Vector3f(0, 0, 10));
    // Switching the deferral on just around the disable leaves one removal pending outside a
    // render. No camera has a target texture here, so the pass must apply it even with nothing to
    // draw.
    scene.SetDeferRemovals(true);
    waiting->SetEnabled(false);
    scene.SetDeferRemovals(false);
    ASSERT_EQ(scene.GetPendingRemovals().size(), 1u);
    CameraManagerInstance().RenderTextureCameras();
    EXPECT_TRUE(scene.GetPendingRemovals().empty());
    EXPECT_EQ(scene.GetNodeCount(), 0);
}
