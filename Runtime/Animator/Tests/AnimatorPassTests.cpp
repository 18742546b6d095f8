// The update and write passes on real game objects: written values against
// an independent evaluation of the same records on 1 and 4 workers, which
// Animators take part, culling, root motion and the script messages.
#include <gtest/gtest.h>
#include <memory>
#include "Runtime/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/JobScheduler.h"

using motrix::kPositionXPort;

namespace
{
// Holds the root motion the handler last received. SetUp resets only the counter below, so this
// value means something only after g_HandledCount has gone up within the same test.
RootMotionData g_Handled;
int g_HandledCount = 0;

// Stands in for a Rigidbody: a mesh filter takes the root motion in these tests.
void TakeRootMotion(Object*, int, MessageData& data)
{
    // The message carries the address of the sender's own struct, so a write through this
    // reference is seen by the Animator once the handler returns. The copy is taken before
    // didApply is set and keeps the motion as it was sent.
    RootMotionData& motion = *reinterpret_cast<RootMotionData*>(data.data);
    g_Handled = motion;
    ++g_HandledCount;
    // This answer is what keeps the Animator from moving the Transform itself.
    motion.didApply = true;
}

class AnimatorPassTest : public AnimatorTest
{
  protected:
    void RegisterExtraMessageHandlers() override
    {
        // SetUp calls this after Animator::InitializeClass and before BuildMessageTables, so the
        // handler is part of the tables when the first message is sent.
        RegisterMessageHandler(CLASS_MeshFilter, kAnimatorMoveBuiltin, &TakeRootMotion, kMessageParameterRootMotion);
        g_HandledCount = 0;
    }

    // Node 1 "A" moves along x, node 2 "B" (under A) along y and scales in z.
    Animator* Walker(GameObject* go, std::vector<Transform*>* chain = nullptr)
    {
        // Node 0 is the game object itself, so only nodes 1 and 2 need children. The avatar, clip
        // and controller go into members that each call overwrites. A test can then give a second
        // Animator the same assets through m_Avatar and m_Controller.
        std::vector<Transform*> made = Chain(go->QueryComponent<Transform>(), {"A", "B"});
        if (chain != nullptr)
            *chain = made;
        m_Avatar = AddAvatar(Rig({-1, 0, 1}), {"A", "B"});
        // With t in seconds, A.x is 0.5 + 2t, B.y is -1 + 3t and B's scale z is 1 + t. At t = 0.25
        // that gives 1.0, -0.25 and 1.25. Different start values and slopes make a swapped curve
        // show up.
        m_Lines = {{1, kPositionXPort, 0.5f, 2.0f}, {2, kPositionXPort + 1, -1.0f, 3.0f}, {2, kPositionXPort + 9, 1.0f, 1.0f}};
        m_Clip = MotrixClip("Walk", m_Lines);
        m_Controller = AddController(Layers({1}), {m_Clip});
        return AddAnimator(go, m_Avatar, m_Controller);
    }
    void Frame(double dt)
    {
        // The clock has to move first because the passes take their delta from it. Prepare
        // evaluates the poses and write puts them on the Transforms, so a write without a prepare
        // would have no new pose.
        Step(dt);
        GetAnimatorRegistry()->FrameUpdatePrepare();
        GetAnimatorRegistry()->FrameUpdateWrite();
    }

    int m_Avatar = 0, m_Controller = 0;
    std::vector<Line> m_Lines;
    AnimationClip* m_Clip = nullptr;
};
} // namespace

TEST_F(AnimatorPassTest, WrittenValuesEqualAnIndependentEvaluationOnOneAndFourWorkers)
{
    for (int workers : {1, 4})
    {
        JobScheduler scheduler(workers, JobScheduler::kDefaultGroupCount);
        // The registry keeps a plain pointer to this local scheduler, so the pointer is taken back
        // at the end of the round, before the scheduler goes out of scope.
        AnimatorRegistry::SetJobScheduler(&scheduler);
        GameObject* go = MakeGameObject("Walker");
        go->MakeActive();
        std::vector<Transform*> chain;
        Animator* animator = Walker(go, &chain);
        ASSERT_TRUE(animator->IsReadyToUpdate());

        motrix_test::AnimatorRecords records(AvatarOf(m_Avatar).blob.Get(), ControllerOf(m_Controller).blob.Get());
        std::vector<motrix::ClipBinding> bindings;
        // These go with m_Lines by position. They use the records' numbering, not the port
        // offsets: the third line has port offset 9 but kind 10. A line added to Walker needs an
        // entry here too.
        const int32_t kinds[] = {0, 1, 10};
        for (size_t k = 0; k < m_Lines.size(); ++k)
            bindings.push_back(motrix::ClipBinding{int32_t(m_Lines[k].node), kinds[k]});
        records.Bind(0, 0, m_Clip->GetMuscleClipConstant(), bindings);
        for (int frame = 0; frame < 3; ++frame)
        {
            // Both sides advance by the same step before they are compared. The comparison is
            // exact, so the worker count must not change even the last bit of a result.
            Frame(0.1);
            records.Update(0.1f);
            for (uint32_t node : {1u, 2u})
            {
                const motrix::xform& x = records.Out(node);
                // The chain leaves out the root, so node 1 is chain[0] and node 2 is chain[1].
                const Vector3f p = chain[node - 1]->GetLocalPosition();
                const Vector3f s = chain[node - 1]->GetLocalScale();
                EXPECT_EQ(p.x, x.t.x) << workers << " workers, frame " << frame << ", node " << node;
                EXPECT_EQ(p.y, x.t.y) << workers << " workers, frame " << frame << ", node " << node;
                EXPECT_EQ(s.z, x.s.z) << workers << " workers, frame " << frame << ", node " << node;
            }
        }
        // Two poses that never moved would also be equal. The curve starts at 0.5, so a larger x
        // proves that time went by.
        EXPECT_GT(chain[0]->GetLocalPosition().x, 0.5f) << "the clip moved on";
        EXPECT_FALSE(animator->GetAvatarMemory()->m_FirstEval);
        DestroyObjectChecked(go, true);
        AnimatorRegistry::SetJobScheduler(nullptr);
    }
}

TEST_F(AnimatorPassTest, OnlyReadyAnimatorsRunAndTimeScaleZeroRunsNoPass)
{
    std::vector<Transform*> chain;
    Animator* ready = Walker(m_Root, &chain);
    GameObject* other = MakeGameObject("Unbound");
    other->MakeActive();
    Animator* unbound = AddAnimator(other, 555, 557);
    ASSERT_TRUE(unbound->IsRegistered());
    Frame(0.1);
    EXPECT_NE(chain[0]->GetLocalPosition().x, 0.0f);
    EXPECT_EQ(unbound->GetAvatarInput(), nullptr);
    const Vector3f before = chain[0]->GetLocalPosition();
    const float dt = ready->GetAvatarInput()->m_DeltaTime;
    // A marker that no frame delta can equal. An update pass would overwrite it, so finding it
    // unchanged after Frame(0.0) shows that no pass touched this Animator.
    ready->GetAvatarInput()->m_DeltaTime = -1.0f;
    Frame(0.0);
    EXPECT_EQ(ready->GetAvatarInput()->m_DeltaTime, -1.0f) << "no pass while the time stands still";
    EXPECT_EQ(chain[0]->GetLocalPosition().x, before.x);
    ready->GetAvatarInput()->m_DeltaTime = dt;
}

TEST_F(AnimatorPassTest, CullingByRenderers)
{
    // Mode 1 without a renderer: evaluated, never written.
    GameObject* hidden = MakeGameObject("Hidden");
    hidden->MakeActive();
    std::vector<Transform*> chain = Chain(hidden->QueryComponent<Transform>(), {"A", "B"});
    // Called for the assets it leaves in m_Avatar and m_Controller, which both culled Animators
    // below share. Their children therefore need the same names, A and B.
    Walker(m_Root);
    Animator* culled = AddAnimator(hidden, m_Avatar, m_Controller, Animator::kCullingBasedOnRenderers);
    EXPECT_FALSE(culled->IsVisible());
    Frame(0.1);
    // Index 1 is node A. The pose is in the output although the Transform still has its initial
    // zero, which separates evaluating from writing.
    EXPECT_NE(culled->GetAvatarOutput()->m_SkeletonPoseOutput->m_X[1].t.x, 0.0f) << "evaluated";
    EXPECT_EQ(chain[0]->GetLocalPosition().x, 0.0f) << "not written";

    // A renderer under it coming into view writes the pose at once.
    GameObject* seen = MakeGameObject("Seen");
    seen->MakeActive();
    std::vector<Transform*> seenChain = Chain(seen->QueryComponent<Transform>(), {"A", "B"});
    // The renderer sits on B, two levels below the Animator, so the list has to be gathered from
    // the whole hierarchy and not just from the Animator's own game object.
    Renderer* renderer =
        static_cast<Renderer*>(AddComponentByName(*seenChain[1]->GetGameObjectPtr(), "MeshRenderer", nullptr));
    Animator* watcher = AddAnimator(seen, m_Avatar, m_Controller, Animator::kCullingBasedOnRenderers);
    ASSERT_EQ(watcher->GetCullingRenderers().size(), 1u);
    EXPECT_FALSE(watcher->IsVisible());
    Frame(0.1);
    EXPECT_EQ(seenChain[0]->GetLocalPosition().x, 0.0f);
    // No frame runs between this call and the checks, so the pose that appears is the one the last
    // update pass left in the output.
    renderer->BecameVisible();
    EXPECT_TRUE(watcher->IsVisible());
    EXPECT_EQ(seenChain[0]->GetLocalPosition().x, watcher->GetAvatarOutput()->m_SkeletonPoseOutput->m_X[1].t.x);
    EXPECT_NE(seenChain[0]->GetLocalPosition().x, 0.0f) << "written on becoming visible";
    renderer->BecameInvisible();
    EXPECT_FALSE(watcher->IsVisible());

    // A renderer added to the Animator's own game object rebuilds the list.
    AddComponentByName(*seen, "MeshRenderer", nullptr);
    EXPECT_EQ(watcher->GetCullingRenderers().size(), 2u);
    // One being destroyed leaves the list.
    DestroyObjectChecked(renderer, true);
    EXPECT_EQ(watcher->GetCullingRenderers().size(), 1u);
}

TEST_F(AnimatorPassTest, ARootMotionScriptReplacesTheBuiltinMotion)
{
    Animator* animator = Walker(m_Root);
    ASSERT_TRUE(animator->IsReadyToUpdate());
    Frame(0.1); // the first evaluation puts the root on the avatar's default pose
    // Without a script the Animator puts its Transform on its root.
    animator->GetAvatarMemory()->m_AvatarX.t = motrix::float4(7.0f, 0.0f, 0.0f, 0.0f);
    // The clip drives only nodes 1 and 2, so nothing else moves the root and the 7 set between the
    // passes arrives unchanged.
    Frame(0.1);
    EXPECT_FLOAT_EQ(m_RootTransform->GetWorldPosition().x, 7.0f);

    // Added only now, so that the same Animator is seen first without a script and then with one.
    MonoBehaviour* script = AddScript(m_Root, Script("AnimatorMoveProbe"));
    script->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Empties the log, so the "move" below can come only from the next frame.
    TakeLog();
    animator->GetAvatarMemory()->m_AvatarX.t = motrix::float4(9.0f, 0.0f, 0.0f, 0.0f);
    Frame(0.1);
    EXPECT_EQ(TakeLog(), "move");
    EXPECT_FLOAT_EQ(m_RootTransform->GetWorldPosition().x, 7.0f) << "the script took charge";
    // The 9 set above is gone. The script did not move the Transform, which still stands at 7, and
    // the Animator takes its root from there.
    EXPECT_FLOAT_EQ(animator->GetAvatarMemory()->m_AvatarX.t.x, 7.0f) << "the root is read back from the Transform";
}

TEST_F(AnimatorPassTest, AComponentThatAppliesTheRootMotionLeavesTheTransform)
{
    Animator* animator = Walker(m_Root);
    Frame(0.1);
    // Nothing on the game object handles the message yet, so the count rises only once the mesh
    // filter is there.
    EXPECT_EQ(g_HandledCount, 0);
    AddComponentByName(*m_Root, "MeshFilter", nullptr);
    animator->GetAvatarMemory()->m_AvatarX.t = motrix::float4(9.0f, 0.0f, 0.0f, 0.0f);
    // A quaternion of length 2. Dividing by the length gives w = 2 / 2 = 1, the value expected in
    // the message.
    animator->GetAvatarMemory()->m_AvatarX.q = motrix::float4(0.0f, 0.0f, 0.0f, 2.0f);
    Frame(0.1);
    EXPECT_EQ(g_HandledCount, 1);
    EXPECT_EQ(m_RootTransform->GetWorldPosition().x, 0.0f) << "handled: the Transform stays";
    EXPECT_EQ(g_Handled.targetRotation.w, 1.0f) << "the root rotation normalised";
    EXPECT_EQ(g_Handled.gravityWeight, animator->GetAvatarOutput()->m_GravityWeight);
    animator->SetApplyRootMotion(false);
    Frame(0.1);
    EXPECT_EQ(g_HandledCount, 1) << "no builtin motion without root motion";
}

TEST_F(AnimatorPassTest, AScriptDestroyingAnotherAnimatorEndsThePassClean)
{
    Animator* first = Walker(m_Root);
    GameObject* other = MakeGameObject("Other");
    other->MakeActive();
    Chain(other->QueryComponent<Transform>(), {"A", "B"});
    Animator* second = AddAnimator(other, m_Avatar, m_Controller);
    // Both must be ready, or the second would not take part in the pass it is destroyed in and the
    // test would prove nothing.
    ASSERT_TRUE(first->IsReadyToUpdate() && second->IsReadyToUpdate());
    MonoBehaviour* script = AddScript(m_Root, Script("AnimatorMoveProbe"));
    script->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ScriptingInvocation set = ScriptingInvocation::ByName("", "AnimatorMoveProbe", "SetVictim");
    ASSERT_NE(set.method, nullptr);
    // The script is handed the game object, not the Animator, so the Animator goes as part of its
    // owner.
    set.arguments.PushObject(ManagedWrapperOf(other));
    set.Call();
    TakeLog();
    // Taken beforehand because the pointer dangles after the frame. Only a lookup by ID can then
    // tell that the object is gone.
    const int secondID = second->GetInstanceID();
    // The second Animator goes between the update jobs and its own root
    // motion step, and before the write pass.
    Frame(0.1);
    EXPECT_EQ(TakeLog(), "move");
    EXPECT_EQ(FindObjectByInstanceID(secondID), nullptr);
    EXPECT_EQ(GetAnimatorRegistry()->GetFrameList().size(), 1u);
    // A further frame shows that the first Animator goes on running from the shortened list.
    Frame(0.1);
    EXPECT_EQ(TakeLog(), "move");
}

TEST_F(AnimatorPassTest, AHumanoidGetsOnAnimatorIKForEachIKLayer)
{
    motrix_test::HumanAvatar human;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < human.h.skeleton.m_Count; ++i)
    {
        // MotrixClip names its curves by NodeID, so the human skeleton has to use the same IDs for
        // the clip to find its nodes.
        human.h.ids[i] = StandInAvatar::NodeID(i);
        if (i > 0)
        {
            names.push_back("Bone" + std::to_string(i));
            // The bones all hang directly under the root, whatever their parents in the skeleton,
            // to match the bare names given to the avatar.
            Child(m_RootTransform, names.back().c_str());
        }
    }
    const int avatar = AddAvatar(human.Get(), names);
    motrix::ControllerDesc layers = Layers({1, 1, 1});
    // Only the middle of three layers asks for IK. The log must read "ik 1" alone; a call for
    // layer 0 or 2 would add to it.
    layers.layers[1].ikPass = true;
    AnimationClip* clip = MotrixClip("Walk", {{1, kPositionXPort, 0.5f, 2.0f}}, AnimationClip::kHumanoid);
    const int controller = AddController(layers, {clip, clip, clip});
    Animator* animator = AddAnimator(m_Root, avatar, controller);
    ASSERT_TRUE(animator->IsReadyToUpdate());
    MonoBehaviour* script = AddScript(m_Root, Script("AnimatorIKProbe"));
    script->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    TakeLog();
    Frame(0.1);
    EXPECT_EQ(TakeLog(), "ik 1");
    Frame(0.1);
    EXPECT_EQ(TakeLog(), "ik 1") << "once per write pass";

    // A generic Animator gets no IK call.
    GameObject* other = MakeGameObject("Generic");
    other->MakeActive();
    Walker(other);
    MonoBehaviour* quiet = AddScript(other, Script("AnimatorIKProbe"));
    quiet->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // With the humanoid gone, an IK entry in the log could come only from the generic Animator.
    // The member is cleared so that it does not point at a destroyed object.
    DestroyObjectChecked(m_Root, true);
    m_Root = nullptr;
    TakeLog();
    Frame(0.1);
    EXPECT_EQ(TakeLog(), "");
}
