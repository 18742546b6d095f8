// The renderer scene and the cull of one camera over recording renderers:
// a brute-force agreement check, the visibility notices, "OnWillRenderObject"
// and what its receivers may do, node removal with and without deferral, and
// the intermediate renderers and animation listeners.
#include <cmath>
#include "Runtime/Camera/Tests/RendererTestSupport.h"

TEST_F(RendererSceneTest, OneBecameVisibleAFrameAndBecameInvisibleAtTheNextFramesStart)
{
    TestRenderer* renderer = MakeRenderer("Seen", Vector3f(0, 0, -10));
    AddRecorder(renderer->GetGameObject());
    RendererScene& scene = GetRendererScene();
    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    // Each call uses a new cull state, as another camera would, and its own copy of the
    // parameters, so that no cull can affect the next. The result is the number of visible nodes.
    auto cull = [&] {
        CameraCullState state;
        VisibleNodes visible;
        SceneCullingParameters p = params;
        RunSceneCulling(state, p, nullptr, visible);
        return visible.size();
    };
    // This call marks the start of a frame; the culls up to the next one belong to that frame.
    scene.NotifyInvisible();
    EXPECT_EQ(cull(), 1u);
    EXPECT_EQ(cull(), 1u) << "a second camera";
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 1);
    EXPECT_TRUE(renderer->IsVisibleInScene());
    // Seen in every one of these frames, the renderer gets no further message: only a change of
    // state is reported.
    for (int frame = 0; frame < 3; ++frame)
    {
        scene.NotifyInvisible();
        cull();
    }
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 1);
    // This call still looks back on the frame of the last loop pass, in which the renderer was
    // seen. No cull follows, so the next call finds a frame without a sighting and sends the
    // message. The notice thus comes one frame start late.
    scene.NotifyInvisible();
    EXPECT_EQ(Count("Seen.OnBecameInvisible"), 0) << "no cull yet this frame";
    scene.NotifyInvisible();
    EXPECT_EQ(Count("Seen.OnBecameInvisible"), 1);
    EXPECT_FALSE(renderer->IsVisibleInScene());

    cull();
    EXPECT_EQ(Count("Seen.OnBecameVisible"), 2);
    // It was seen by the cull just above, so leaving the scene has to report the change itself;
    // there will be no node left for the next frame start to check.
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
    // Both renderers share one game object and one recorder, so each message is expected once per
    // renderer, twice in all.
    TestRenderer* second = RAROD_NEW(TestRenderer, kMemBaseObject);
    AssignNewInstanceID(second);
    go.AddComponentInternal(second);
    second->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    AddRecorder(go, kSupportsWillRenderObject);
    // The second renderer was woken by hand, so the queue has to be run here to give it a node
    // before the cull.
    Renderer::UpdateAllQueuedRenderers();
    // It has no recorder: it adds a third visible node but no message.
    MakeRenderer("Quiet", Vector3f(1, 0, -10));

    CameraCullState state;
    VisibleNodes visible;
    SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    RunSceneCulling(state, params, nullptr, visible);
    EXPECT_EQ(visible.size(), 3u);
    // Both visibility notices come before the first "OnWillRenderObject"; the two kinds are not
    // mixed renderer by renderer.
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
    // The action runs inside the cull, after the visible list was filled, and moves the object
    // from (0, 0, -10) to a place that is still in view.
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
        // The node is looked up by its renderer, so the test does not depend on the order of the
        // visible list.
        if (node.renderer == moved)
        {
            EXPECT_EQ(node.transformInfo.worldAABB.GetCenter(), Vector3f(2, 0, -20)) << "the move shows in the node";
        }
    }
    // The renderer loses its handle at once, while its node stays in the scene. Taking the node
    // out now could move another one into its slot while the visible list of this cull is still in
    // use.
    EXPECT_EQ(removed->GetSceneHandle(), kInvalidSceneHandle);
    EXPECT_EQ(scene.GetNodeCount(), 2) << "the removal waits for the render";
    EXPECT_EQ(scene.GetPendingRemovals().size(), 1u);

    // A later cull of the frame skips the waiting node.
    remover->action = nullptr;
    // Both actions are cleared, so the next cull neither moves nor disables anything and tests
    // only how the waiting node is treated.
    mover->action = nullptr;
    VisibleNodes again;
    SceneCullingParameters p2 = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
    RunSceneCulling(state, p2, nullptr, again);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].renderer, moved);
    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetNodeCount(), 1);
    // This renderer was added first and holds slot 0. The node removed was the last, in slot 1, so
    // nothing had to move.
    EXPECT_EQ(moved->GetSceneHandle(), 0);

    // A receiver that culls the same camera again is refused; the outer cull goes on.
    mover->action = [&] {
        // The inner cull uses the same cull state as the outer one, and that is how the recursion
        // is recognised. Its list must stay empty.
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
    // The mark has to be cleared after the outer cull, or every later cull with this state would
    // be refused as recursive.
    EXPECT_FALSE(state.culling);
}

TEST_F(RendererSceneTest, RemovalsSwapTheLastNodeIn)
{
    std::vector<TestRenderer*> renderers;
    for (int i = 0; i < 10; ++i)
        renderers.push_back(MakeRenderer("Node", Vector3f(float(i), 0, -10)));
    RendererScene& scene = GetRendererScene();
    // Handles are slots in the node array, given out in order of creation. The checks below build
    // on this.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(renderers[size_t(i)]->GetSceneHandle(), i);
    // Slot 3 of ten is freed and the last node, 9, moves into it. Its handle, node and bounds must
    // all move together, or the renderer would point at another one's data.
    renderers[3]->SetEnabled(false);
    EXPECT_EQ(scene.GetNodeCount(), 9);
    EXPECT_EQ(renderers[9]->GetSceneHandle(), 3);
    EXPECT_EQ(scene.GetNode(3).renderer, renderers[9]);
    EXPECT_EQ(scene.GetBounds(3).GetCenter().x, 9.0f);
    // With nine nodes left this renderer sits in slot 8, the last, so the array only gets shorter
    // and slot 7 keeps its renderer.
    renderers[8]->SetEnabled(false);
    EXPECT_EQ(scene.GetNodeCount(), 8) << "the last node goes without a move";
    EXPECT_EQ(renderers[7]->GetSceneHandle(), 7);

    // The valid handles are now 0 to 7, so these two lie just outside on either side.
    for (SceneHandle bad : {-1, 8})
    {
        LogCapture log;
        EXPECT_EQ(scene.RemoveRenderer(bad), nullptr);
        EXPECT_EQ(log.Count("Invalid SceneHandle"), 1) << bad;
    }
    EXPECT_EQ(scene.GetNodeCount(), 8);

    scene.SetDeferRemovals(true);
    // Making the renderer also runs the queue. The refused addition uses up its place there, so a
    // later run does not try again by itself.
    TestRenderer* late = MakeRenderer("Late", Vector3f(0, 0, -5));
    EXPECT_EQ(late->GetSceneHandle(), kInvalidSceneHandle) << "additions are refused while removals wait";
    scene.SetDeferRemovals(false);
    Renderer::UpdateAllQueuedRenderers();
    EXPECT_EQ(late->GetSceneHandle(), kInvalidSceneHandle) << "it stays out until queued again";
    late->SetQueuedForUpdate(true);
    Renderer::UpdateAllQueuedRenderers();
    // Eight nodes fill slots 0 to 7, so the new one is appended at 8.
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
    // Slot 2 is C's, the third renderer made. It is marked dirty by hand to check that a waiting
    // node is passed over when bounds are updated.
    scene.MarkNodeDirty(2);
    scene.UpdateDirtyBounds();
    scene.NotifyInvisible();
    // Two frame starts without a cull would send a second "OnBecameInvisible" if the waiting node
    // were still checked.
    scene.NotifyInvisible();
    // Turning deferral off does not apply what is waiting: the entry is still there further down,
    // until ApplyPendingRemovals is called.
    scene.SetDeferRemovals(false);
    EXPECT_EQ(Count("C.OnBecameInvisible"), 1) << "the waiting node is skipped";
    EXPECT_EQ(c->transformUpdates, 1) << "its bounds are not read";

    // A direct removal moves the waiting node: the entry follows it and the
    // removed renderer gets no handle again.
    a->SetEnabled(false);
    EXPECT_EQ(c->GetSceneHandle(), kInvalidSceneHandle);
    ASSERT_EQ(scene.GetPendingRemovals().size(), 1u);
    EXPECT_EQ(scene.GetPendingRemovals()[0], 0);
    // Removing slot 0 brings B in from slot 1, so only B is left, with handle 0.
    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(b->GetSceneHandle(), 0);
    EXPECT_EQ(scene.GetNode(0).renderer, b);
}

namespace
{
// The constructor and destructor keep a count of living objects, which lets the test see that
// clearing a pool really destroys its renderers. Render does nothing, because the test only culls.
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

// The user data must be the address of a vector of BaseRenderer pointers, since the cast back is
// unchecked.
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
    // The camera looks down minus Z, so z = -10 is in view and z = 10 is behind it. The masked one
    // stands in the same place as the seen one and differs only by its layer.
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
    // Clears bit 3 alone, so layer 3 is left out and layer 0 stays in.
    params.cullingMask = ~(1u << 3);
    std::vector<BaseRenderer*> culled;
    scene.CullScene(params, &CollectRenderer, &culled, &camera);
    // The scene's own intermediate renderers come before those of the camera, and each pool keeps
    // its order.
    EXPECT_EQ(culled, (std::vector<BaseRenderer*>{seen, own}));

    // A mesh going away leaves its intermediate users drawing nothing.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    own->SetMesh(mesh);
    DestroyObjectNow(mesh);
    EXPECT_EQ(own->GetMesh(), nullptr);

    // The second argument is the index from which the pool is cleared. Of the camera's two entries
    // the first stays and the second is destroyed, which takes the count from 4 to 3.
    RendererScene::ClearIntermediateRenderers(camera, 1);
    EXPECT_EQ(camera.size(), 1u);
    EXPECT_EQ(TestIntermediate::s_Live, 3);
    // The end of the frame destroys the two in the scene's pool but leaves the camera's, so the
    // last clear from index 0 is needed to reach zero.
    scene.EndOfFrameCleanup();
    EXPECT_TRUE(scene.GetIntermediateRenderers().empty());
    RendererScene::ClearIntermediateRenderers(camera, 0);
    EXPECT_EQ(TestIntermediate::s_Live, 0);
}

namespace
{
// Records each answer in order, so a test can check both what was reported and how often. By
// default its box lies in front of the camera.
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
    // At z = 50 the box is behind the camera, so no cull in this test finds it.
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
    // Being seen is reported during the cull, once however many cameras see it. Not being seen is
    // only known when all cameras of the frame are done, so it has to wait for the next frame
    // start.
    EXPECT_TRUE(hidden.calls.empty());
    scene.NotifyInvisible();
    EXPECT_EQ(seen.calls, (std::vector<bool>{true}));
    EXPECT_EQ(hidden.calls, (std::vector<bool>{false}));
    // No cull ran since the last frame start, so the listener that was seen before is now told
    // false.
    scene.NotifyInvisible();
    EXPECT_EQ(seen.calls, (std::vector<bool>{true, false}));
    // Both listeners are locals, so they are taken off the scene's list before they go out of
    // scope.
    seen.GetCullingNode().RemoveFromList();
    hidden.GetCullingNode().RemoveFromList();
}
