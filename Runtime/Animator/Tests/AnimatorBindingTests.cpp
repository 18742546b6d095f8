// Binding an Animator's avatar and controller to real game objects, its
// registration, the modification messages, and its file form.
#include <gtest/gtest.h>
#include "Runtime/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"

using motrix::kPositionXPort;

// The rig has a root and three named nodes, but only two names exist in the hierarchy. The missing
// one gets no entry, so the bound list has three elements: the root, "A" and "B".
TEST_F(AnimatorTest, NodesBindToTheFirstTransformOfTheirNameDepthFirstAndMissingOnesAreLogged)
{
    // Root children: "P" (with its own child "A") then "A": P/A is found first.
    Transform* p = Child(m_RootTransform, "P");
    Transform* deep = Child(p, "A");
    // The decoy: it lies closer to the root than P/A, so a breadth-first search would bind it and
    // fail the check on the second entry.
    Child(m_RootTransform, "A");
    Transform* b = Child(m_RootTransform, "B");
    const int avatar = AddAvatar(Rig({-1, 0, 0, 0}), {"A", "B", "Missing"});
    const int controller = AddController(Layers({1}), {MotrixClip("Walk", {{1, kPositionXPort, 0, 1}})});
    // Started before the component is added, since that is when binding runs and logs.
    ReportCapture capture;
    Animator* animator = AddAnimator(m_Root, avatar, controller);
    const std::string log = capture.Stop();
    EXPECT_NE(log.find("[motrix]: BindSkeleton: cannot find Transform 'Missing'"), std::string::npos) << log;
    ASSERT_TRUE(animator->IsReadyToUpdate()) << "binding goes on";
    const auto& bound = animator->GetBoundTransforms();
    const auto& nodes = animator->GetBoundNodeIndices();
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_EQ(bound[0].GetInstanceID(), m_RootTransform->GetInstanceID());
    EXPECT_EQ(bound[1].GetInstanceID(), deep->GetInstanceID());
    EXPECT_EQ(bound[2].GetInstanceID(), b->GetInstanceID());
    // Bound Transforms and node indices are parallel lists; node 3, the missing one, appears in
    // neither.
    EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.end()), (std::vector<int>{0, 1, 2}));
    EXPECT_GT(animator->GetAvatarMemorySize(), 0);
    EXPECT_EQ(animator->GetAvatarMemory()->m_ControllerMemory.Get() != nullptr, true)
        << "the compacted block holds its controller memory";
}

// A skeleton error must leave nothing half bound: the Transform list is empty, not cut short at
// the failing node. The Animator still stays registered, so later passes can ask again whether it
// is ready.
TEST_F(AnimatorTest, SkeletonErrorsLeaveTheAnimatorUnbound)
{
    Child(m_RootTransform, "A");
    const int avatar = AddAvatar(Rig({-1, 0, 0}), {"A", ""});
    const int controller = AddController(Layers({1}), {MotrixClip("Walk", {{1, kPositionXPort, 0, 1}})});
    ReportCapture capture;
    Animator* animator = AddAnimator(m_Root, avatar, controller);
    EXPECT_FALSE(animator->IsReadyToUpdate());
    EXPECT_TRUE(animator->GetBoundTransforms().empty());
    EXPECT_TRUE(animator->IsRegistered()) << "registration does not need a binding";
    // Without an avatar constant the skeleton cannot bind at all.
    EXPECT_FALSE(animator->BindSkeleton());
    const std::string log = capture.Stop();
    // The first message is only required to appear, while the direct BindSkeleton call must log
    // its own exactly once.
    EXPECT_GE(capture.Count("Binding Skeleton to Avatar failed"), 1) << log;
    EXPECT_EQ(capture.Count("Avatar binding is not valid"), 1) << log;
}

// Covers two kinds of warning on a generic avatar and one on a human avatar. In each case the clip
// problem is logged but the Animator is not refused.
TEST_F(AnimatorTest, ClipWarningsNameTheClipsAndBindingGoesOn)
{
    Child(m_RootTransform, "A");
    AnimationClip* empty = Clip("Empty", 0, AnimationClip::kGeneric);
    AnimationClip* human = MotrixClip("Human", {{1, kPositionXPort, 0, 1}}, AnimationClip::kHumanoid);
    const int generic = AddAvatar(Rig({-1, 0}), {"A"});
    const int controller = AddController(Layers({2}), {empty, human});
    ReportCapture capture;
    Animator* animator = AddAnimator(m_Root, generic, controller);
    EXPECT_TRUE(animator->IsReadyToUpdate());
    EXPECT_EQ(capture.Count("Animatorcontroller failed to load AnimationClip Empty"), 1);
    EXPECT_EQ(capture.Count("Generic Animator [Creature] has a human AnimationClip [Human] that cannot be applied on "
                            "non-human Animator"),
              1);
    // The clip that failed to load keeps its slot with a null clip, so the next one stays at index
    // 1 and the layer's clip numbering does not shift. The human clip is only warned about and
    // remains in the table.
    EXPECT_EQ(animator->GetLayerClipTable()->m_Layers[0][0].m_Clip, nullptr);
    EXPECT_NE(animator->GetLayerClipTable()->m_Layers[0][1].m_Clip, nullptr);
    capture.Stop();

    // A human avatar: a generic clip that animates a node carrying a human node.
    GameObject* other = MakeGameObject("Biped");
    other->MakeActive();
    Child(other->QueryComponent<Transform>(), "A");
    motrix::AvatarDesc desc = Rig({-1, 0});
    desc.human = true;
    desc.humanNodes = 2;
    // Human node 1 maps to avatar node 1, which is "A", the very node that "Wave" animates; this
    // overlap is what triggers the warning.
    desc.humanToAvatar = {0, 1};
    const int biped = AddAvatar(desc, {"A"});
    const int genericClips = AddController(Layers({1}), {MotrixClip("Wave", {{1, kPositionXPort, 0, 1}})});
    ReportCapture second;
    AddAnimator(other, biped, genericClips);
    EXPECT_EQ(second.Count("Human Animator [Biped], has a generic AnimationClip [Wave],  with animation on human "
                           "transforms, animation on those transforms will be discarded"),
              1)
        << second.Stop();
}

// Checks two things on one Animator: how clips are handed out to layers when the list is too
// short, and how each curve of a clip is tied to a node and a component.
TEST_F(AnimatorTest, AShortClipListEndsTheWalkAndBoundValuesNameNodeAndComponent)
{
    Child(m_RootTransform, "A");
    const int avatar = AddAvatar(Rig({-1, 0}), {"A"});
    // Four curves, one for each case checked below: two on node 1, one on a path the rig lacks and
    // one that drives no Transform.
    AnimationClip* walk = MotrixClip("Walk", {{1, kPositionXPort + 1, 0, 1}, {1, kPositionXPort + 4, 0, 0},
                                              {7, kPositionXPort, 0, 0}, {0, motrix::kGravityWeightPort, 0, 0}});
    // Layer 0 needs two clips, layer 1 one: the list has two.
    const int controller = AddController(Layers({2, 1}), {walk, MotrixClip("Run", {{1, kPositionXPort, 0, 1}})});
    Animator* animator = AddAnimator(m_Root, avatar, controller);
    ASSERT_TRUE(animator->IsReadyToUpdate());
    // Layer 0 uses up both clips, so nothing is left for layer 1, which ends with a count of 0
    // although it asks for one.
    EXPECT_EQ(animator->GetLayerClipCounts()[0], 2u);
    EXPECT_EQ(animator->GetLayerClipCounts()[1], 0u) << "later layers get no slots";
    const motrix::ClipMemory* memory = animator->GetLayerClipStateTable()->m_Layers[0][0]->m_ClipMemory;
    ASSERT_GE(memory->m_BindingCount, 4u);
    EXPECT_EQ(memory->m_Bindings[0].m_NodeIndex, 1);
    EXPECT_EQ(memory->m_Bindings[0].m_Kind, 1) << "PositionY";
    // Kinds are not port offsets: offset 1 gives kind 1, but offset 4 gives kind 5.
    EXPECT_EQ(memory->m_Bindings[1].m_Kind, 5) << "QuaternionY";
    // Curves without a Transform keep their place with node index -1, so the bindings stay in the
    // order of the clip's curves.
    EXPECT_EQ(memory->m_Bindings[2].m_NodeIndex, -1) << "a path not in the skeleton";
    EXPECT_EQ(memory->m_Bindings[3].m_NodeIndex, -1) << "not a transform attribute";
}

// A mask that weights every node at 1 or more changes nothing, so it is dropped and a null pointer
// stands for no mask. One weight below 1 is enough to keep it.
TEST_F(AnimatorTest, AFullLayerMaskIsDroppedAndAPartialOneKept)
{
    Child(m_RootTransform, "A");
    const int avatar = AddAvatar(Rig({-1, 0}), {"A"});
    motrix::ControllerDesc desc = Layers({1, 1});
    // 1.5 checks that the test is for at least 1 and not for exactly 1.
    desc.layers[0].skeletonMask = {{0, 1.0f}, {StandInAvatar::NodeID(1), 1.5f}};
    desc.layers[1].skeletonMask = {{0, 1.0f}, {StandInAvatar::NodeID(1), 0.5f}, {0xBAD, 1.0f}};
    AnimationClip* clip = MotrixClip("Walk", {{1, kPositionXPort, 0, 1}});
    const int controller = AddController(desc, {clip, clip});
    Animator* animator = AddAnimator(m_Root, avatar, controller);
    ASSERT_TRUE(animator->IsReadyToUpdate());
    const motrix::ControllerMemory* memory = animator->GetAvatarMemory()->m_ControllerMemory.Get();
    EXPECT_EQ(memory->m_LayerSkeletonMask[0].Get(), nullptr) << "every node at weight 1 or more";
    const motrix::SkeletonMask* partial = memory->m_LayerSkeletonMask[1].Get();
    ASSERT_NE(partial, nullptr);
    // Three entries went in; 0xBAD matches no node of the rig, leaving the root and node 1.
    ASSERT_EQ(partial->m_Count, 2u) << "an unknown hash is dropped";
    EXPECT_EQ(partial->m_Data[1].m_Index, 1u);
    EXPECT_EQ(partial->m_Data[1].m_Weight, 0.5f);
}

// Changing a bound asset must unbind at once, because the Animator's memory was laid out for the
// old data. Binding again waits for the next pass.
TEST_F(AnimatorTest, AModificationMessageUnbindsUntilTheNextPass)
{
    Transform* a = Child(m_RootTransform, "A");
    const int avatar = AddAvatar(Rig({-1, 0}), {"A"});
    const int controller = AddController(Layers({1}), {MotrixClip("Walk", {{1, kPositionXPort, 2, 0}})});
    Animator* animator = AddAnimator(m_Root, avatar, controller);
    ASSERT_TRUE(animator->GetAvatarMemory() != nullptr);
    ControllerOf(controller).Set(Layers({1}), {MotrixClip("Run", {{1, kPositionXPort, 3, 0}})});
    EXPECT_EQ(animator->GetAvatarMemory(), nullptr);
    // The second change reaches an Animator that is already unbound, which must be harmless.
    AvatarOf(avatar).Set(Rig({-1, 0}), {"A"});
    EXPECT_EQ(animator->GetAvatarMemory(), nullptr);
    // Gives the frame a delta other than zero; with zero, both registry calls would return without
    // running a pass.
    Step(0.1);
    GetAnimatorRegistry()->FrameUpdatePrepare();
    GetAnimatorRegistry()->FrameUpdateWrite();
    EXPECT_NE(animator->GetAvatarMemory(), nullptr) << "bound again by the pass";
    // "Walk" was made with 2 and "Run" with 3, so this value shows that the new clip was bound,
    // not merely that some memory exists again.
    EXPECT_FLOAT_EQ(a->GetLocalPosition().x, 3.0f) << "the new controller's clip";
}

// Separates two cases: a reference of 0 keeps an Animator out of the lists, while an id that
// resolves to no object lets it register and leaves it to the readiness check in each pass.
TEST_F(AnimatorTest, NullReferencesNeverRegisterAndUnresolvedOnesAreSkipped)
{
    const int avatar = AddAvatar(Rig({-1}), {});
    Animator* none = AddAnimator(m_Root, 0, 0);
    EXPECT_FALSE(none->IsRegistered());
    GameObject* half = MakeGameObject("Half");
    half->MakeActive();
    EXPECT_FALSE(AddAnimator(half, avatar, 0)->IsRegistered());
    GameObject* unresolved = MakeGameObject("Unresolved");
    unresolved->MakeActive();
    Animator* skipped = AddAnimator(unresolved, 12345, 12347, Animator::kCullingAlwaysAnimate, true);
    EXPECT_TRUE(skipped->IsRegistered());
    // Index 0 also shows that neither of the two Animators before it got into this list.
    EXPECT_EQ(skipped->PhysicsListIndex(), 0) << "animate physics: the fixed-step list";
    EXPECT_FALSE(skipped->IsReadyToUpdate());
    // The fixed-step methods do nothing at a delta of zero; setting one makes sure that the
    // unready Animator is really met and skipped by the passes.
    m_Time->SetFixedDeltaTime(0.02f);
    GetAnimatorRegistry()->FixedUpdatePrepare();
    GetAnimatorRegistry()->FixedUpdateWrite();
    EXPECT_EQ(skipped->GetAvatarMemory(), nullptr);
    // Disabling removes it; enabling adds it back.
    skipped->SetEnabled(false);
    EXPECT_FALSE(skipped->IsRegistered());
    skipped->SetEnabled(true);
    EXPECT_TRUE(skipped->IsRegistered());
}

// Each value written differs from the default checked on the copy (culling mode 0 against 1, root
// motion off against on, physics on against off), so a field that was not read back cannot pass by
// chance.
TEST_F(AnimatorTest, TheFileFormRoundTripsThroughTheWriter)
{
    Animator* animator = AddAnimator(m_Root, 0, 0, Animator::kCullingAlwaysAnimate, true);
    animator->SetApplyRootMotion(false);
    // A game object's id serves as the avatar reference: only the stored id is compared, so it
    // need not name an avatar.
    animator->SetAvatarInstanceID(m_Root->GetInstanceID());
    GameObject* other = MakeGameObject("Other");
    Animator* copy = static_cast<Animator*>(AddComponentByName(*other, "Animator", nullptr));
    EXPECT_EQ(copy->GetCullingMode(), 1) << "defaults";
    EXPECT_TRUE(copy->GetApplyRootMotion());
    EXPECT_FALSE(copy->GetAnimatePhysics());
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*animator, bytes, 0));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(copy->GetCullingMode(), 0);
    EXPECT_FALSE(copy->GetApplyRootMotion());
    EXPECT_TRUE(copy->GetAnimatePhysics());
    EXPECT_EQ(copy->GetAvatarInstanceID(), m_Root->GetInstanceID());
    EXPECT_EQ(copy->GetControllerInstanceID(), 0);

    TypeTree tree;
    BuildObjectTypeTree(*animator, tree, 0);
    std::string fields;
    // Flattens each top-level field to type, name, byte size and meta flag, so that one string
    // comparison checks them all, including their order.
    for (const TypeTree& child : tree.m_Children)
        fields += std::string(child.m_Type.c_str()) + " " + child.m_Name.c_str() + " " + std::to_string(child.m_ByteSize) +
                  " " + std::to_string(child.m_MetaFlag) + ",";
    // Searched as a substring: fields before or after the group may vary, but these five must
    // follow each other directly.
    EXPECT_NE(fields.find("PPtr<Avatar> m_Avatar 8 0,PPtr<AnimatorController> m_Controller 8 0,int m_CullingMode 4 0,"
                          "bool m_ApplyRootMotion 1 0,bool m_AnimatePhysics 1 0,"),
              std::string::npos)
        << fields;
}
