// The renderer scene and the cull of one camera over recording renderers:
// a brute-force agreement check, the visibility notices, "OnWillRenderObject"
// and what its receivers may do, node removal with and without deferral, and
// the intermediate renderers and animation listeners.
#include <cmath>
#include "Runtime/Camera/Tests/RendererTestSupport.h"

namespace
{
// A view: the camera's world-to-camera and projection, as the camera builds
// its culling parameters from them (near and far rebuilt from the camera's
// axis unless the view is explicit).
struct ViewCase
{
    const char* name;
    Matrix4x4f view;
    Matrix4x4f projection;
    float nearPlane, farPlane;
    bool explicitView;
    uint32_t mask;
    bool spherical;
    float distances[kLayerCount];
};

struct BuiltView
{
    SceneCullingParameters params;
    PlaneD planes[6];
    PlaneD layerPlanes[kLayerCount]; // planar mode
};

BuiltView Build(const ViewCase& c)
{
    BuiltView out;
    const Matrix4x4f worldToClip = c.projection * c.view;
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertFull(c.view, cameraToWorld);
    const Vector3f position = cameraToWorld.GetPosition();
    out.params = ParametersFromMatrix(worldToClip, position);
    FrustumPlanesD(worldToClip, out.planes);
    double b;
    if (c.explicitView)
        b = out.planes[5].d - c.farPlane;
    else
    {
        const Vector3f axis = NormalizeSafe(cameraToWorld.GetAxisZ());
        const double ap = double(axis.x) * position.x + double(axis.y) * position.y + double(axis.z) * position.z;
        out.planes[4] = PlaneD{-axis.x, -axis.y, -axis.z, ap - c.nearPlane};
        out.planes[5] = PlaneD{axis.x, axis.y, axis.z, -ap + c.farPlane};
        b = -ap;
        for (int k = 4; k < 6; ++k)
            out.params.cullingPlanes[k] = Plane(float(out.planes[k].a), float(out.planes[k].b), float(out.planes[k].c),
                                                float(out.planes[k].d));
    }
    out.params.cullingMask = c.mask;
    out.params.isOrthographic = false;
    SetupLayerCulling(out.params, c.distances, c.spherical, c.farPlane, float(b));
    for (int j = 0; j < kLayerCount; ++j)
    {
        const double d = b + (c.distances[j] != 0 ? c.distances[j] : c.farPlane);
        out.layerPlanes[j] = PlaneD{out.planes[5].a, out.planes[5].b, out.planes[5].c, d};
    }
    return out;
}

// The least signed distance of the box to the plane's outer side (negative: wholly outside).
double BoxPlaneMargin(const AABB& box, const PlaneD& p)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    return p.a * c.x + p.b * c.y + p.c * c.z + p.d + std::fabs(p.a) * e.x + std::fabs(p.b) * e.y + std::fabs(p.c) * e.z;
}

bool BruteForceVisible(const AABB& box, int layer, const ViewCase& c, const BuiltView& v, double& closest)
{
    bool inside = (c.mask & (1u << layer)) != 0;
    for (const PlaneD& p : v.planes)
    {
        const double m = BoxPlaneMargin(box, p);
        closest = std::min(closest, std::fabs(m));
        inside = inside && m >= 0;
    }
    if (c.spherical)
    {
        const double d = c.distances[layer];
        const Vector3f& p = v.params.viewPosition;
        const double dx = double(box.GetCenter().x) - p.x, dy = double(box.GetCenter().y) - p.y,
                     dz = double(box.GetCenter().z) - p.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d != 0)
            closest = std::min(closest, std::fabs(std::sqrt(d2) - d));
        inside = inside && (d == 0 || d2 <= d * d);
    }
    else
    {
        const double m = BoxPlaneMargin(box, v.layerPlanes[layer]);
        closest = std::min(closest, std::fabs(m));
        inside = inside && m >= 0;
    }
    return inside;
}

std::vector<ViewCase> ViewCases()
{
    std::vector<ViewCase> cases;
    ViewCase perspective{};
    perspective.name = "perspective";
    perspective.view.SetIdentity();
    perspective.projection.SetPerspective(60, 1.5f, 0.3f, 80);
    perspective.nearPlane = 0.3f;
    perspective.farPlane = 80;
    perspective.mask = 0xFFFFFFFFu;
    cases.push_back(perspective);

    ViewCase masked = perspective;
    masked.name = "mask and planar layer distances";
    masked.mask = ~((1u << 2) | (1u << 5));
    masked.distances[1] = 20;
    masked.distances[3] = 35;
    cases.push_back(masked);

    ViewCase spherical = perspective;
    spherical.name = "spherical layer distances";
    spherical.spherical = true;
    spherical.distances[0] = 25;
    spherical.distances[4] = 40; // layer 6 keeps 0: no limit
    cases.push_back(spherical);

    ViewCase ortho{};
    ortho.name = "orthographic";
    Matrix4x4f turn;
    turn.SetTRS(Vector3f(5, -3, 10), EulerToQuaternion(Vector3f(0.3f, 0.8f, 0)), Vector3f(1, 1, 1));
    Matrix4x4f::InvertFull(turn, ortho.view);
    ortho.view = Matrix4x4f().SetScale(Vector3f(1, 1, -1)) * ortho.view;
    ortho.projection.SetOrtho(-60, 60, -40, 40, 0.3f, 120);
    ortho.nearPlane = 0.3f;
    ortho.farPlane = 120;
    ortho.mask = 0xFFFFFFFFu;
    ortho.distances[7] = 15;
    cases.push_back(ortho);

    ViewCase byHand = perspective;
    byHand.name = "explicit world-to-camera";
    Matrix4x4f moved;
    moved.SetTRS(Vector3f(-4, 2, 6), EulerToQuaternion(Vector3f(-0.2f, -0.5f, 0.1f)), Vector3f(1, 1, 1));
    Matrix4x4f::InvertFull(moved, byHand.view);
    byHand.explicitView = true;
    byHand.distances[2] = 30;
    cases.push_back(byHand);
    return cases;
}

uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float RandomRange(uint32_t& state, float low, float high)
{
    return low + (high - low) * float(NextRandom(state) % 100000) / 100000.0f;
}
} // namespace

TEST_F(RendererSceneTest, TheCullAgreesWithABruteForcePlaneTest)
{
    const std::vector<ViewCase> cases = ViewCases();
    std::vector<BuiltView> views;
    for (const ViewCase& c : cases)
        views.push_back(Build(c));
    // A few hundred renderers of eight layers, none within a hair of a plane.
    uint32_t seed = 0x1234567u;
    std::vector<TestRenderer*> renderers;
    while (renderers.size() < 300)
    {
        const Vector3f p(RandomRange(seed, -70, 70), RandomRange(seed, -50, 50), RandomRange(seed, -90, 20));
        const AABB box(p, Vector3f(RandomRange(seed, 0.1f, 3), RandomRange(seed, 0.1f, 3), RandomRange(seed, 0.1f, 3)));
        const int layer = int(NextRandom(seed) % 8);
        double closest = 1e9;
        for (size_t k = 0; k < cases.size(); ++k)
            BruteForceVisible(box, layer, cases[k], views[k], closest);
        if (closest < 1e-2)
            continue;
        TestRenderer* r = MakeRenderer("Many", p, false);
        r->local = AABB(Vector3f(0, 0, 0), box.GetExtent());
        r->GetGameObject().SetLayerIndex(uint32_t(layer));
        renderers.push_back(r);
    }
    Renderer::UpdateAllQueuedRenderers();
    ASSERT_EQ(GetRendererScene().GetNodeCount(), 300);

    for (size_t k = 0; k < cases.size(); ++k)
    {
        int expected = 0;
        for (TestRenderer* r : renderers)
        {
            AABB box;
            r->GetWorldAABB(box);
            double closest = 1e9;
            expected += BruteForceVisible(box, r->Layer(), cases[k], views[k], closest);
        }
        CameraCullState state;
        VisibleNodes visible;
        RunSceneCulling(state, views[k].params, nullptr, visible);
        EXPECT_EQ(int(visible.size()), expected) << cases[k].name;
        EXPECT_GT(expected, 10) << cases[k].name;
        EXPECT_LT(expected, 290) << cases[k].name;
    }
}

TEST_F(RendererSceneTest, OneBecameVisibleAFrameAndBecameInvisibleAtTheNextFramesStart)
{
    TestRenderer* renderer = MakeRenderer("Seen", Vector3f(0, 0, -10));
    AddRecorder(renderer->GetGameObject());
    RendererScene& scene = GetRendererScene();
    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    auto cull = [&] {
        CameraCullState state;
        VisibleNodes visible;
        SceneCullingParameters p = params;
        RunSceneCulling(state, p, nullptr, visible);
        return visible.size();
    };
    scene.NotifyInvisible();
    EXPECT_EQ(cull(), 1u);
    EXPECT_EQ(cull(), 1u) << "a second camera";
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 1);
    EXPECT_TRUE(renderer->IsVisibleInScene());
    for (int frame = 0; frame < 3; ++frame)
    {
        scene.NotifyInvisible();
        cull();
    }
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 1);
    scene.NotifyInvisible();
    EXPECT_EQ(Count("Seen.OnBecameInvisible"), 0) << "no cull yet this frame";
    scene.NotifyInvisible();
    EXPECT_EQ(Count("Seen.OnBecameInvisible"), 1);
    EXPECT_FALSE(renderer->IsVisibleInScene());

    cull();
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 2);
    renderer->SetEnabled(false);
    EXPECT_EQ(Count("Seen.OnBecameInvisible"), 2) << "at once when disabled";
    renderer->SetEnabled(true);
    Renderer::UpdateAllQueuedRenderers();
    scene.NotifyInvisible();
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 2) << "nothing until a camera sees it";
    cull();
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 3);
}

TEST_F(RendererSceneTest, WillRenderObjectFollowsBecameVisibleOncePerRenderer)
{
    TestRenderer* first = MakeRenderer("Pair", Vector3f(0, 0, -10));
    GameObject& go = first->GetGameObject();
    TestRenderer* second = RAROD_NEW(TestRenderer, kMemBaseObject);
    AssignNewInstanceID(second);
    go.AddComponentInternal(second);
    second->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    AddRecorder(go, kSupportsWillRenderObject);
    Renderer::UpdateAllQueuedRenderers();
    MakeRenderer("Quiet", Vector3f(1, 0, -10));

    CameraCullState state;
    VisibleNodes visible;
    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    RunSceneCulling(state, params, nullptr, visible);
    EXPECT_EQ(visible.size(), 3u);
    EXPECT_EQ(RecordedMessages(), (std::vector<std::string>{"Pair.OnBecameVisible", "Pair.OnBecameVisible",
                                                            "Pair.OnWillRenderObject", "Pair.OnWillRenderObject"}));
    for (const VisibleNode& node : visible)
        EXPECT_FLOAT_EQ(node.lodFade, 0.999f);
}

TEST_F(RendererSceneTest, WhatAWillRenderReceiverDoesShowsOrWaits)
{
    TestRenderer* moved = MakeRenderer("Moved", Vector3f(0, 0, -10));
    MessageRecorder* mover = AddRecorder(moved->GetGameObject(), kSupportsWillRenderObject);
    mover->onMessage = "OnWillRenderObject";
    mover->action = [moved] { moved->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(2, 0, -20)); };
    TestRenderer* removed = MakeRenderer("Removed", Vector3f(0, 1, -10));
    MessageRecorder* remover = AddRecorder(removed->GetGameObject(), kSupportsWillRenderObject);
    remover->onMessage = "OnWillRenderObject";
    remover->action = [removed] { removed->SetEnabled(false); };
    RendererScene& scene = GetRendererScene();

    CameraCullState state;
    VisibleNodes visible;
    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    RunSceneCulling(state, params, nullptr, visible);
    ASSERT_EQ(visible.size(), 2u);
    for (const VisibleNode& node : visible)
    {
        if (node.renderer == moved)
            EXPECT_EQ(node.transformInfo.worldAABB.GetCenter(), Vector3f(2, 0, -20)) << "the move shows in the node";
    }
    EXPECT_EQ(removed->GetSceneHandle(), kInvalidSceneHandle);
    EXPECT_EQ(scene.GetNodeCount(), 2) << "the removal waits for the render";
    EXPECT_EQ(scene.GetPendingRemovals().size(), 1u);

    // A later cull of the frame skips the waiting node.
    remover->action = nullptr;
    mover->action = nullptr;
    VisibleNodes again;
    SceneCullingParameters p2 = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    RunSceneCulling(state, p2, nullptr, again);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].renderer, moved);
    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(moved->GetSceneHandle(), 0);

    // A receiver that culls the same camera again is refused; the outer cull goes on.
    mover->action = [&] {
        VisibleNodes inner;
        SceneCullingParameters p3 = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
        RunSceneCulling(state, p3, nullptr, inner);
        EXPECT_TRUE(inner.empty());
    };
    LogCapture log;
    VisibleNodes outer;
    SceneCullingParameters p4 = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    RunSceneCulling(state, p4, nullptr, outer);
    EXPECT_EQ(log.Count("Recursive culling with the same camera is not possible"), 1);
    EXPECT_EQ(outer.size(), 1u);
    EXPECT_FALSE(state.culling);
}

TEST_F(RendererSceneTest, RemovalsSwapTheLastNodeIn)
{
    std::vector<TestRenderer*> renderers;
    for (int i = 0; i < 10; ++i)
        renderers.push_back(MakeRenderer("Node", Vector3f(float(i), 0, -10)));
    RendererScene& scene = GetRendererScene();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(renderers[size_t(i)]->GetSceneHandle(), i);
    renderers[3]->SetEnabled(false);
    EXPECT_EQ(scene.GetNodeCount(), 9);
    EXPECT_EQ(renderers[9]->GetSceneHandle(), 3);
    EXPECT_EQ(scene.GetNode(3).renderer, renderers[9]);
    EXPECT_EQ(scene.GetBounds(3).GetCenter().x, 9.0f);
    renderers[8]->SetEnabled(false);
    EXPECT_EQ(scene.GetNodeCount(), 8) << "the last node goes without a move";
    EXPECT_EQ(renderers[7]->GetSceneHandle(), 7);

    for (SceneHandle bad : {-1, 8})
    {
        LogCapture log;
        EXPECT_EQ(scene.RemoveRenderer(bad), nullptr);
        EXPECT_EQ(log.Count("Invalid SceneHandle"), 1) << bad;
    }
    EXPECT_EQ(scene.GetNodeCount(), 8);

    scene.SetDeferRemovals(true);
    TestRenderer* late = MakeRenderer("Late", Vector3f(0, 0, -5));
    EXPECT_EQ(late->GetSceneHandle(), kInvalidSceneHandle) << "additions are refused while removals wait";
    scene.SetDeferRemovals(false);
    Renderer::UpdateAllQueuedRenderers();
    EXPECT_EQ(late->GetSceneHandle(), kInvalidSceneHandle) << "it stays out until queued again";
    late->SetQueuedForUpdate(true);
    Renderer::UpdateAllQueuedRenderers();
    EXPECT_EQ(late->GetSceneHandle(), 8);
}

TEST_F(RendererSceneTest, AWaitingRemovalIsNeverTouchedAndFollowsItsNode)
{
    TestRenderer* a = MakeRenderer("A", Vector3f(0, 0, -10));
    TestRenderer* b = MakeRenderer("B", Vector3f(1, 0, -10));
    TestRenderer* c = MakeRenderer("C", Vector3f(2, 0, -10));
    AddRecorder(c->GetGameObject());
    RendererScene& scene = GetRendererScene();
    CameraCullState state;
    VisibleNodes visible;
    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    scene.NotifyInvisible();
    RunSceneCulling(state, params, nullptr, visible);
    EXPECT_EQ(Count("C.OnBecameVisible"), 1);

    // Removed while removals wait: it becomes invisible once, at once.
    scene.SetDeferRemovals(true);
    c->SetEnabled(false);
    EXPECT_EQ(Count("C.OnBecameInvisible"), 1);
    scene.MarkNodeDirty(2);
    scene.UpdateDirtyBounds();
    scene.NotifyInvisible();
    scene.NotifyInvisible();
    scene.SetDeferRemovals(false);
    EXPECT_EQ(Count("C.OnBecameInvisible"), 1) << "the waiting node is skipped";
    EXPECT_EQ(c->transformUpdates, 1) << "its bounds are not read";

    // A direct removal moves the waiting node: the entry follows it and the
    // removed renderer gets no handle again.
    a->SetEnabled(false);
    EXPECT_EQ(c->GetSceneHandle(), kInvalidSceneHandle);
    ASSERT_EQ(scene.GetPendingRemovals().size(), 1u);
    EXPECT_EQ(scene.GetPendingRemovals()[0], 0);
    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(b->GetSceneHandle(), 0);
    EXPECT_EQ(scene.GetNode(0).renderer, b);
}

namespace
{
class TestIntermediate : public IntermediateRenderer
{
public:
    TestIntermediate(int layer, const Vector3f& at)
        : IntermediateRenderer(kRendererMesh, layer, Matrix4x4f().SetTranslation(at),
                               AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)))
    {
        ++s_Live;
    }
    ~TestIntermediate() override { --s_Live; }
    void Render(int, const ChannelBindings&) override {}
    static inline int s_Live = 0;
};

bool CollectRenderer(void* userData, const SceneNode& node, const AABB&)
{
    static_cast<std::vector<BaseRenderer*>*>(userData)->push_back(node.renderer);
    return true;
}
} // namespace

TEST_F(RendererSceneTest, IntermediateRenderersAreCulledAndClearedFromTheirPool)
{
    RendererScene& scene = GetRendererScene();
    IntermediateRenderers camera;
    TestIntermediate* seen = new TestIntermediate(0, Vector3f(0, 0, -10));
    TestIntermediate* behind = new TestIntermediate(0, Vector3f(0, 0, 10));
    TestIntermediate* masked = new TestIntermediate(3, Vector3f(0, 0, -10));
    scene.GetIntermediateRenderers().push_back(seen);
    scene.GetIntermediateRenderers().push_back(behind);
    camera.push_back(masked);
    TestIntermediate* own = new TestIntermediate(0, Vector3f(1, 0, -10));
    camera.push_back(own);
    EXPECT_EQ(TestIntermediate::s_Live, 4);

    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    params.cullingMask = ~(1u << 3);
    std::vector<BaseRenderer*> culled;
    scene.CullScene(params, &CollectRenderer, &culled, &camera);
    EXPECT_EQ(culled, (std::vector<BaseRenderer*>{seen, own}));

    // A mesh going away leaves its intermediate users drawing nothing.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    own->SetMesh(mesh);
    DestroyObjectNow(mesh);
    EXPECT_EQ(own->GetMesh(), nullptr);

    RendererScene::ClearIntermediateRenderers(camera, 1);
    EXPECT_EQ(camera.size(), 1u);
    EXPECT_EQ(TestIntermediate::s_Live, 3);
    scene.EndOfFrameCleanup();
    EXPECT_TRUE(scene.GetIntermediateRenderers().empty());
    RendererScene::ClearIntermediateRenderers(camera, 0);
    EXPECT_EQ(TestIntermediate::s_Live, 0);
}

namespace
{
class TestAnimation : public AnimationCullingListener
{
public:
    void GetWorldCullingBounds(AABB& out) override { out = bounds; }
    void SetRendererVisible(bool visible) override { calls.push_back(visible); }
    int GetCullingLayer() override { return layer; }
    AABB bounds = AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1));
    int layer = 0;
    std::vector<bool> calls;
};
} // namespace

TEST_F(RendererSceneTest, AnimationsHearOnceAFrameWhetherTheyAreSeen)
{
    RendererScene& scene = GetRendererScene();
    TestAnimation seen, hidden;
    hidden.bounds = AABB(Vector3f(0, 0, 50), Vector3f(1, 1, 1));
    scene.AddAnimationCullingListener(seen);
    scene.AddAnimationCullingListener(hidden);
    std::vector<BaseRenderer*> culled;
    for (int camera = 0; camera < 2; ++camera)
    {
        SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
        scene.CullScene(params, &CollectRenderer, &culled, nullptr);
    }
    EXPECT_EQ(seen.calls, (std::vector<bool>{true}));
    EXPECT_TRUE(hidden.calls.empty());
    scene.NotifyInvisible();
    EXPECT_EQ(seen.calls, (std::vector<bool>{true}));
    EXPECT_EQ(hidden.calls, (std::vector<bool>{false}));
    scene.NotifyInvisible();
    EXPECT_EQ(seen.calls, (std::vector<bool>{true, false}));
    seen.GetCullingNode().RemoveFromList();
    hidden.GetCullingNode().RemoveFromList();
}
