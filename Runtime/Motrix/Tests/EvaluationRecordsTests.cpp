/*
 * Tests the runtime records of the animation evaluator: how they are allocated, filled in, sized,
 * evaluated and packed into a single block. Small builder functions describe a controller of three
 * layers and a human avatar of five nodes, and the tests turn those descriptions into constant
 * blobs that the create functions read. Most expected numbers therefore follow from the fixtures,
 * so a change to a state, leaf, layer, parameter or node there shifts counts in several tests.
 * Records are made and freed through counting or recording allocators, which let the tests compare
 * block sizes and check that no bytes remain.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Motrix/Fixtures/ConstantBuilder.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Motrix/Tests/BlobTestUtility.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Ids that tie the descriptions together: trees name their inputs by them, the transition
// condition names its parameter, and the parameter list declares them. An id used in a tree or
// condition should also appear in that list.
const uint32_t kWalk = 0x11, kJumps = 0x12, kGrounded = 0x13, kLean = 0x14;

// Builds a one-level tree: node 0 is the root and nodes 1 to count are leaves with consecutive
// clips. Thresholds are 0, 1, 2 and so on, and positions fill a grid two columns wide. With
// firstClip 40 and count 4 the leaves hold clips 40 to 43 at (0,0), (1,0), (0,1) and (1,1).
BlendTreeDesc Leaves(uint32_t type, int32_t firstClip, size_t count)
{
    BlendTreeDesc desc;
    BlendTreeNodeDesc root;
    root.type = type;
    root.x = kWalk;
    root.y = kLean;
    for (size_t i = 0; i < count; ++i)
    {
        // Children are indices into desc.nodes, offset by one because the root takes index 0. This
        // holds only while the root is pushed before the leaves below.
        root.children.push_back(uint32_t(i + 1));
        root.thresholds.push_back(float(i));
        root.positions.push_back(Vector2f(float(i % 2), float(i / 2)));
    }
    desc.nodes.push_back(root);
    for (size_t i = 0; i < count; ++i)
        desc.nodes.push_back(BlendTreeNodeDesc::Leaf(firstClip + int32_t(i)));
    desc.parameters = {kWalk, kLean};
    return desc;
}

// Entry i of sets gives the index in trees that motion set i plays, and -1 means the state has no
// tree for that set. So {0, -1} plays the first tree on set 0 and nothing on set 1.
StateDesc State(std::vector<BlendTreeDesc> trees, std::vector<int32_t> sets)
{
    StateDesc state;
    state.trees = trees;
    state.motionSetTrees = sets;
    return state;
}

// Two layers over the two motion sets of state machine 0; a second machine
// of one state; three parameters.
ControllerDesc Controller()
{
    ControllerDesc desc;
    StateMachineDesc first;
    first.motionSetCount = 2;
    // Leaf counts matter here as much as clips. Set 0 sees 3, 1 and 4 leaves over the three
    // states, while set 1 has a single leaf, from the second tree of state 0. The four-leaf tree
    // is also the one that sets the largest blend count.
    first.states = {State({Leaves(kBlend1d, 10, 3), Leaves(kBlend1d, 20, 1)}, {0, 1}),
                    State({Leaves(kBlend1d, 30, 1)}, {0, -1}),
                    State({Leaves(kBlend2dFreeformCartesian, 40, 4)}, {0, -1})};
    // State 0 moves to state 1 when kGrounded holds. That parameter defaults to 1 below, so the
    // transition fires on the very first evaluation, which the workspace test relies on.
    first.states[0].transitions = {TransitionDesc{{{kConditionModeIf, kGrounded, 0, 0}}, 1, 0.25f, 0, false}};
    StateMachineDesc second;
    second.states = {State({Leaves(kBlend1d, 50, 2)}, {0})};
    desc.stateMachines = {first, second};
    LayerDesc base;
    base.defaultWeight = 1.0f;
    LayerDesc synced;
    // Shares the first machine with the base layer but reads its other motion set, so it gets its
    // own clip rows without adding a state machine.
    synced.motionSet = 1;
    synced.defaultWeight = 0.3f;
    synced.affectsTiming = true;
    LayerDesc other;
    other.stateMachine = 1;
    other.defaultWeight = 0.6f;
    other.skeletonMask = {{1, 1.0f}};
    desc.layers = {base, synced, other};
    // Values are stored per type, in the order declared here. The floats kWalk and kLean become
    // float slots 0 and 1 although they are parameters 0 and 3, and kJumps and kGrounded each take
    // slot 0 of their own type.
    desc.parameters = {
        {kWalk, kFloatType, 0.5f}, {kJumps, kInt32Type, 2}, {kGrounded, kBoolType, 1}, {kLean, kFloatType, -0.25f}};
    return desc;
}

AvatarDesc HumanAvatar()
{
    AvatarDesc desc;
    // Node 0 is the root, node 1 its child, nodes 2 and 3 hang from node 1, and node 4 from node
    // 3. Node 2 is left out of the human mapping below, so human and avatar indices differ from
    // there on.
    desc.parents = {-1, 0, 1, 1, 3};
    desc.human = true;
    desc.humanNodes = 4;
    desc.humanToAvatar = {0, 1, 3, 4};
    desc.rootMotionNode = 1;
    return desc;
}

// Each record kind as a create and destroy pair over the two constants.
struct Kind
{
    // Added to the failure messages, since one loop body runs for all the kinds and a bare line
    // number would not tell which of them failed.
    const char* name;
    std::function<void*(memory::Allocator&)> create;
    std::function<void(void*, memory::Allocator&)> destroy;
};

// Erases the record type so that differently typed pairs fit in one vector. R is given explicitly
// by the callers because it cannot be deduced from a lambda passed for a std::function parameter.
template <class R>
Kind MakeKind(const char* name, std::function<R*(memory::Allocator&)> create, void (*destroy)(R*, memory::Allocator&))
{
    // The callables are captured by value, as the parameters end with this call. The cast back to
    // R is valid only for a pointer that came from the same Kind's create, or for null.
    return Kind{name, [create](memory::Allocator& a) -> void* { return create(a); },
                [destroy](void* r, memory::Allocator& a) { destroy(static_cast<R*>(r), a); }};
}

// The lambdas copy the two raw pointers, not the constants, so the blobs behind c and a must
// outlive the returned list.
std::vector<Kind> Kinds(const ControllerConstant* c, const AvatarConstant* a)
{
    return {
        MakeKind<LayerClipTable>(
            "clip table", [=](memory::Allocator& m) { return CreateLayerClipTable(c, m); }, DestroyLayerClipTable),
        MakeKind<LayerClipStateTable>(
            "clip state table", [=](memory::Allocator& m) { return CreateLayerClipStateTable(c, m); },
            DestroyLayerClipStateTable),
        MakeKind<AvatarInput>(
            "avatar input", [=](memory::Allocator& m) { return CreateAvatarInput(a, m); }, DestroyAvatarInput),
        MakeKind<AvatarMemory>(
            "avatar memory", [=](memory::Allocator& m) { return CreateAvatarMemory(a, m); }, DestroyAvatarMemory),
        MakeKind<AvatarWorkspace>(
            "avatar workspace", [=](memory::Allocator& m) { return CreateAvatarWorkspace(a, m); },
            DestroyAvatarWorkspace),
        MakeKind<AvatarOutput>(
            "avatar output", [=](memory::Allocator& m) { return CreateAvatarOutput(a, m); }, DestroyAvatarOutput),
        MakeKind<ControllerMemory>(
            "controller memory", [=](memory::Allocator& m) { return CreateControllerMemory(c, a, m); },
            DestroyControllerMemory),
        MakeKind<ControllerWorkspace>(
            "controller workspace", [=](memory::Allocator& m) { return CreateControllerWorkspace(c, a, m); },
            DestroyControllerWorkspace),
        MakeKind<LeafBlendWorkspace>(
            "leaf blend workspace", [=](memory::Allocator& m) { return CreateLeafBlendWorkspace(3, a, m); },
            DestroyLeafBlendWorkspace),
    };
}
} // namespace

// Every pair returns the allocator to zero; every allocation is announced
// and aligned; a refused allocation anywhere gives null and leaves nothing.
TEST(EvaluationRecords, CreateAndDestroyThroughTheAllocator)
{
    // Works in two passes per record kind: a full create counts the allocations, then the same
    // create is repeated once per allocation with that one refused. This reaches each failure
    // point without the test knowing how many blocks a record needs.
    ConstantBlob<ControllerConstant> controller = BuildController(Controller());
    // The second, default avatar exercises the creates with an empty description, where the number
    // of blocks may differ from that of the human avatar.
    for (const AvatarDesc& avatarDesc : {HumanAvatar(), AvatarDesc{}})
    {
        ConstantBlob<AvatarConstant> avatar = BuildAvatar(avatarDesc);
        for (const Kind& kind : Kinds(controller.Get(), avatar.Get()))
        {
            CountingAllocator allocator;
            void* record = kind.create(allocator);
            ASSERT_NE(record, nullptr) << kind.name;
            EXPECT_EQ(allocator.announcements, allocator.allocations) << kind.name;
            EXPECT_FALSE(allocator.wrongSite) << kind.name;
            EXPECT_FALSE(allocator.misaligned) << kind.name;
            kind.destroy(record, allocator);
            // Destroy has to accept null, because the refusal loop below passes it the null result
            // of a failed create.
            kind.destroy(nullptr, allocator);
            EXPECT_EQ(allocator.bytes, 0u) << kind.name;
            EXPECT_FALSE(allocator.unknownFrees) << kind.name;
            // Runs after the record was freed, so it needs allocations to be a running total. If
            // frees lowered that count, the loop would end at once and test no refusal.
            for (size_t k = 1; k <= allocator.allocations; ++k)
            {
                // A new allocator for each k starts the numbering at one again, so that refuse
                // picks the k-th allocation of this create alone.
                CountingAllocator refusing;
                refusing.refuse = k;
                void* partial = kind.create(refusing);
                EXPECT_EQ(partial, nullptr) << kind.name << " refusing " << k;
                kind.destroy(partial, refusing);
                EXPECT_EQ(refusing.bytes, 0u) << kind.name << " refusing " << k;
            }
        }
    }
}

// Pins block sizes and alignments as the allocator sees them. Literal sizes such as 192, 272 and
// 832 are written out on purpose to be independent of sizeof, so a changed record layout shows up
// here.
TEST(EvaluationRecords, AlignmentsAndSizes)
{
    ConstantBlob<ControllerConstant> controller = BuildController(Controller());
    ConstantBlob<AvatarConstant> avatar = BuildAvatar(HumanAvatar());
    RecordingAllocator recording;
    // The order of the first two creates is part of the test: blocks[0] and blocks[1] below are
    // expected to be the avatar memory and the avatar output, in that sequence.
    AvatarMemory* memory = CreateAvatarMemory(avatar.Get(), recording);
    AvatarOutput* output = CreateAvatarOutput(avatar.Get(), recording);
    ControllerMemory* controllerMemory = CreateControllerMemory(controller.Get(), avatar.Get(), recording);
    LayerClipTable* clips = CreateLayerClipTable(controller.Get(), recording);
    LayerClipStateTable* states = CreateLayerClipStateTable(controller.Get(), recording);
    std::vector<std::string> blocks = recording.Blocks();
    // Blocks are strings of the form "+size@alignment". The search tells only that some block of
    // that shape was allocated, not which record asked for it.
    auto has = [&](const std::string& block) { return std::find(blocks.begin(), blocks.end(), block) != blocks.end(); };
    EXPECT_EQ(blocks[0], "+192@16");
    EXPECT_EQ(blocks[1], "+" + std::to_string(sizeof(AvatarOutput)) + "@16");
    // One 272-byte blending state for each of the three layers, in a single array.
    EXPECT_TRUE(has("+" + std::to_string(3 * 272) + "@16")); // the blending states
    EXPECT_TRUE(has("+832@16"));                             // a layer's human pose
    // One byte for each of the controller's four parameters.
    EXPECT_TRUE(has("+4@1"));                                // the parameters' additional flags
    // Clip-table rows: 3 + 1 + 4 leaves on set 0, one on set 1, two of machine 1.
    EXPECT_TRUE(has("+" + std::to_string(8 * 16) + "@8"));
    // The same eight rows of layer 0 again, this time at 8 bytes a row, giving a block of 64
    // bytes.
    EXPECT_TRUE(has("+" + std::to_string(8 * 8) + "@8"));
    EXPECT_EQ(GetLayerClipCount(controller.Get(), 0), 8u);
    EXPECT_EQ(GetLayerClipCount(controller.Get(), 1), 1u);
    EXPECT_EQ(GetLayerClipCount(controller.Get(), 2), 2u);
    EXPECT_EQ(clips->m_LayerCount, 3u);
    EXPECT_EQ(states->m_LayerCount, 3u);
    EXPECT_TRUE(recording.EachAllocateAnnounced());
    DestroyLayerClipStateTable(states, recording);
    DestroyLayerClipTable(clips, recording);
    DestroyControllerMemory(controllerMemory, recording);
    DestroyAvatarOutput(output, recording);
    DestroyAvatarMemory(memory, recording);
}

// Checks what a record holds straight after its create, before any evaluation. Transforms start as
// identity rather than zero, and the counts come from the fixtures: five avatar nodes, four human
// nodes, three layers and four parameters.
TEST(EvaluationRecords, InitialValues)
{
    ConstantBlob<ControllerConstant> controller = BuildController(Controller());
    ConstantBlob<AvatarConstant> avatar = BuildAvatar(HumanAvatar());
    CountingAllocator allocator;

    AvatarInput* input = CreateAvatarInput(avatar.Get(), allocator);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetNormalizedTime, 1.0f);
    EXPECT_EQ(input->m_FeetPivotFactor, 1.0f);
    // Joining the two flags with a bitwise or gives zero only if both are clear.
    EXPECT_EQ(input->m_StabilizeFeet | input->m_UseStateTime, 0);
    EXPECT_EQ(input->m_BodyFromAllLayers, 0u);

    AvatarMemory* memory = CreateAvatarMemory(avatar.Get(), allocator);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    // The avatar memory does not create its controller memory; the link stays null until a caller
    // sets it, as the compaction test does.
    EXPECT_TRUE(memory->m_ControllerMemory.IsNull());
    for (const xform* x : {&memory->m_AvatarX, &memory->m_LeftFootX, &memory->m_RightFootX})
        EXPECT_TRUE(NearX(*x, ToD(xformIdentity()), 0));
    EXPECT_TRUE(Near4(memory->m_Pivot, {0, 0, 0, 0}, 0));

    AvatarOutput* output = CreateAvatarOutput(avatar.Get(), allocator);
    EXPECT_TRUE(NearX(output->m_FullPose.m_RootX, ToD(xformIdentity()), 0));
    // A w of 1 marks the identity rotation; a goal that was merely zeroed would have 0 here.
    EXPECT_EQ(output->m_BodyPose.m_GoalArray[3].m_X.q.w, 1.0f);
    EXPECT_EQ(output->m_SkeletonPoseOutput->m_Count, 5u);
    EXPECT_TRUE(NearX(output->m_DX, ToD(xformIdentity()), 0));

    AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar.Get(), allocator);
    EXPECT_EQ(workspace->m_BodySkeletonPoseWs->m_Count, 5u);
    EXPECT_EQ(workspace->m_LoopStopPoseWs->m_Count, 5u);
    ASSERT_NE(workspace->m_HumanIKPoseWs, nullptr);
    // Sized by the human skeleton, four nodes, unlike the avatar poses above with five.
    EXPECT_EQ(workspace->m_HumanLocalPoseWs->m_Count, 4u);
    EXPECT_EQ(workspace->m_SkeletonNodeFlags[4], 0u);
    EXPECT_EQ(workspace->m_IKOnFeet, 0);

    ControllerMemory* c = CreateControllerMemory(controller.Get(), avatar.Get(), allocator);
    EXPECT_EQ(c->m_StateMachineCount, 2u);
    EXPECT_EQ(c->m_StateMachineMemory[1]->m_StateMemoryCount, 1u);
    EXPECT_EQ(c->m_HumanLayerCount, 3u);
    EXPECT_FLOAT_EQ(c->m_LayerWeights[1], 0.3f);
    EXPECT_FLOAT_EQ(c->m_LayerWeights[2], 0.6f);
    // Layer 2 does have a skeleton mask in its description, yet the slot in the memory starts
    // null. It is filled only when a mask is assigned at run time.
    EXPECT_TRUE(c->m_LayerSkeletonMask[2].IsNull());
    const BlendingState& layer = c->m_InteruptedTransitionsBlendingStateArray[2];
    EXPECT_EQ(layer.m_SkeletonPoseMaskCount, 5u);
    EXPECT_EQ(layer.m_SkeletonPose->m_Count, 5u);
    EXPECT_EQ(layer.m_AdditionalValueCount, 4u);
    // Of the four parameters two are floats, so the value count is 4 while the float count is 2.
    EXPECT_EQ(layer.m_AdditionalValue->m_FloatCount, 2u);
    EXPECT_TRUE(NearX(layer.m_PrevRightFootX, ToD(xformIdentity()), 0));
    EXPECT_EQ(layer.m_Pose->m_RootX.q.w, 1.0f);
    EXPECT_EQ(c->m_AdditionalCount, 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(c->m_IsAdditionalArray[i]);
    // The parameters start at their defaults.
    EXPECT_FLOAT_EQ(c->m_Values->m_FloatValues[0], 0.5f);
    EXPECT_FLOAT_EQ(c->m_Values->m_FloatValues[1], -0.25f);
    EXPECT_EQ(c->m_Values->m_IntValues[0], 2);
    EXPECT_EQ(c->m_Values->m_BoolValues[0], 1);

    DestroyControllerMemory(c, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarInput(input, allocator);
    EXPECT_EQ(allocator.bytes, 0u);
}

// Covers the smallest input: no layers, machines or parameters. Arrays of no elements are expected
// as null pointers with a zero count, so code reading these records must go by the count before it
// touches an array.
TEST(EvaluationRecords, EmptyControllerAndGenericAvatars)
{
    ConstantBlob<ControllerConstant> empty = BuildController(ControllerDesc{});
    // Taken by value because the elements of the braced list are const and humanNodes is changed
    // below.
    for (AvatarDesc avatarDesc : {AvatarDesc{}, HumanAvatar()})
    {
        avatarDesc.humanNodes = 0; // a human of no nodes is generic
        ConstantBlob<AvatarConstant> avatar = BuildAvatar(avatarDesc);
        EXPECT_FALSE(AvatarIsHuman(avatar.Get()));
        CountingAllocator allocator;
        ControllerMemory* memory = CreateControllerMemory(empty.Get(), avatar.Get(), allocator);
        EXPECT_EQ(memory->m_StateMachineCount, 0u);
        EXPECT_TRUE(memory->m_StateMachineMemory.IsNull());
        EXPECT_EQ(memory->m_HumanLayerCount, 0u);
        EXPECT_TRUE(memory->m_InteruptedTransitionsBlendingStateArray.IsNull());
        EXPECT_TRUE(memory->m_LayerWeights.IsNull());
        EXPECT_TRUE(memory->m_LayerSkeletonMask.IsNull());
        EXPECT_EQ(memory->m_AdditionalCount, 0u);
        EXPECT_TRUE(memory->m_IsAdditionalArray.IsNull());
        EXPECT_EQ(memory->m_Values->m_FloatCount, 0u);
        ControllerWorkspace* workspace = CreateControllerWorkspace(empty.Get(), avatar.Get(), allocator);
        EXPECT_EQ(workspace->m_StateMachineWorkspace, nullptr);
        EXPECT_EQ(workspace->m_LeafClipResults, nullptr);
        EXPECT_EQ(workspace->m_MotionSetWeights, nullptr);
        // With no trees at all the blend count gives nothing to size by, and the minimum of two
        // slots applies.
        EXPECT_EQ(workspace->m_LeafBlendWorkspace->m_SlotCount, 2u);
        AvatarWorkspace* avatarWorkspace = CreateAvatarWorkspace(avatar.Get(), allocator);
        // The human poses are absent because the avatar is generic, not because the controller is
        // empty; code using them has to check for null.
        EXPECT_EQ(avatarWorkspace->m_HumanLocalPoseWs, nullptr);
        EXPECT_EQ(avatarWorkspace->m_HumanGlobalPoseWs, nullptr);
        EXPECT_EQ(avatarWorkspace->m_HumanIKPoseWs, nullptr);
        DestroyAvatarWorkspace(avatarWorkspace, allocator);
        DestroyControllerWorkspace(workspace, allocator);
        DestroyControllerMemory(memory, allocator);
        EXPECT_EQ(allocator.bytes, 0u);
    }
}

// Slots: twice the largest tree's blend count, at least 2; every state
// machine's output and workspace sized by it.
TEST(EvaluationRecords, ControllerWorkspaceSlots)
{
    ConstantBlob<AvatarConstant> avatar = BuildAvatar(HumanAvatar());
    CountingAllocator allocator;
    {
        // One leaf per tree gives a blend count of 1, and twice that is 2, which is also the lower
        // limit. The larger controller further down gives 4, hence 8 slots.
        ControllerDesc oneLeaf;
        StateMachineDesc machine;
        machine.states = {State({Leaves(kBlend1d, 1, 1)}, {0}), State({Leaves(kBlend1d, 2, 1)}, {0})};
        oneLeaf.stateMachines = {machine};
        oneLeaf.layers = {LayerDesc{}};
        ConstantBlob<ControllerConstant> controller = BuildController(oneLeaf);
        EXPECT_EQ(GetControllerMaxBlendCount(controller.Get()), 1u);
        ControllerWorkspace* workspace = CreateControllerWorkspace(controller.Get(), avatar.Get(), allocator);
        EXPECT_EQ(workspace->m_LeafBlendWorkspace->m_SlotCount, 2u);
        EXPECT_EQ(workspace->m_StateMachineOutput[0]->m_Current.m_MaxBlendedClip, 2u);
        DestroyControllerWorkspace(workspace, allocator);
    }
    ConstantBlob<ControllerConstant> controller = BuildController(Controller());
    EXPECT_EQ(GetControllerMaxBlendCount(controller.Get()), 4u);
    ControllerWorkspace* workspace = CreateControllerWorkspace(controller.Get(), avatar.Get(), allocator);
    EXPECT_EQ(workspace->m_LayerCount, 3u);
    EXPECT_EQ(workspace->m_StateMachineCount, 2u);
    // The live map gives the byte size of a block by its address, which makes it possible to check
    // arrays whose length the record does not store beside them. Here it is one float for each of
    // the two motion sets of the first machine.
    EXPECT_EQ(allocator.live[workspace->m_MotionSetWeights], 2 * sizeof(float));
    // One pointer per clip row of the layer: eight for layer 0 and one for the synced layer,
    // matching the counts from GetLayerClipCount.
    EXPECT_EQ(allocator.live[workspace->m_LeafClipResults[0]], 8 * sizeof(void*));
    EXPECT_EQ(allocator.live[workspace->m_LeafClipResults[1]], 1 * sizeof(void*));
    EXPECT_EQ(allocator.live[workspace->m_ValueWeights], 4 * sizeof(float));
    EXPECT_EQ(workspace->m_EvaluatedValues->m_IntCount, 1u);
    EXPECT_EQ(workspace->m_IKOn | workspace->m_PoseToWrite, 0);
    const LeafBlendWorkspace* slots = workspace->m_LeafBlendWorkspace;
    EXPECT_EQ(slots->m_SlotCount, 8u);
    for (uint32_t i = 0; i < slots->m_SlotCount; ++i)
    {
        // Null even though this avatar is human, whereas the skeleton pose of every slot is
        // allocated up front.
        EXPECT_EQ(slots->m_HumanPoses[i], nullptr);
        EXPECT_EQ(slots->m_SkeletonPoses[i]->m_Count, 5u);
        EXPECT_EQ(allocator.live[slots->m_SkeletonNodeFlags[i]], 5 * sizeof(uint32_t));
        EXPECT_TRUE(NearX(slots->m_LeftFootX[i], ToD(xformIdentity()), 0));
        EXPECT_EQ(slots->m_BlendWeights[i], 0.0f);
        EXPECT_EQ(slots->m_Values[i], nullptr);
    }
    for (uint32_t m = 0; m < 2; ++m)
    {
        // Both machines get the controller-wide slot count, although the largest tree of the
        // second one has only two leaves.
        EXPECT_EQ(workspace->m_StateMachineOutput[m]->m_Next.m_MaxBlendedClip, 8u);
        EXPECT_EQ(workspace->m_StateMachineWorkspace[m]
                      ->m_StateWorkspaceArray[0]
                      ->m_BlendTreeOutputArray[0]
                      ->m_MaxBlendedClip,
                  8u);
    }
    // The workspace runs its state machine: the leaves name rows of the layer's clip table.
    StateMachineInput input{};
    input.m_DeltaTime = 0.1f;
    // Supplies the parameter values at their defaults, walk 0.5 and grounded 1, and these alone
    // decide the results checked below.
    ControllerMemory* memory = CreateControllerMemory(controller.Get(), avatar.Get(), allocator);
    input.m_Values = memory->m_Values.Get();
    const float weights[2] = {1.0f, 0.3f};
    input.m_MotionSetWeights = weights;
    // Points the workspace at the controller's value description before the evaluation, which
    // looks parameters up by id.
    workspace->m_StateMachineWorkspace[0]->m_ValuesConstant = controller->m_Values.Get();
    EvaluateStateMachine(controller->m_StateMachineArray[0].Get(), &input, workspace->m_StateMachineOutput[0],
                         memory->m_StateMachineMemory[0].Get(), workspace->m_StateMachineWorkspace[0]);
    const StateMachineOutput* output = workspace->m_StateMachineOutput[0];
    // Asserted rather than expected, since the next line reads element 1 and needs two leaves to
    // be there.
    ASSERT_EQ(output->m_Current.m_MotionSetLeaves[0].m_Count, 2u); // walk 0.5 between leaves 0 and 1
    EXPECT_EQ(output->m_Current.m_MotionSetLeaves[0].m_ClipIndexArray[1], 1);
    ASSERT_EQ(output->m_Next.m_MotionSetLeaves[0].m_Count, 1u); // grounded: to state 1
    // Rows continue through the states of a motion set: state 0 takes rows 0 to 2 with its three
    // leaves, so the only leaf of state 1 is row 3. The clip number 30 does not appear here.
    EXPECT_EQ(output->m_Next.m_MotionSetLeaves[0].m_ClipIndexArray[0], 3);
    DestroyControllerMemory(memory, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    EXPECT_EQ(allocator.bytes, 0u);
}

// The Animator's memory as it is kept: compacted into one block, used in
// place, equal to the graph it came from.
TEST(EvaluationRecords, PopulatedControllerMemoryCompacts)
{
    ConstantBlob<ControllerConstant> controller = BuildController(Controller());
    ConstantBlob<AvatarConstant> avatar = BuildAvatar(HumanAvatar());
    CountingAllocator allocator;
    AvatarMemory* memory = CreateAvatarMemory(avatar.Get(), allocator);
    ControllerMemory* c = CreateControllerMemory(controller.Get(), avatar.Get(), allocator);
    // Links the two graphs so that compaction, starting from the avatar memory, reaches the
    // controller memory as well.
    memory->m_ControllerMemory = c;
    Random rng(3);
    memory->m_AvatarX = rng.Xform();
    // The edits from here on replace defaults with distinct values, several of them past element
    // 0, so a copy that lost data or followed a wrong offset would differ. The indices depend on
    // the fixtures: state 2 needs three states, motion set 1 needs two sets, and skeleton node 4
    // is the last of five.
    StateMachineMemory* machine = c->m_StateMachineMemory[0].Get();
    machine->m_CurrentStateIndex = 2;
    machine->m_InTransition = true;
    machine->m_TransitionTime = 0.4f;
    machine->m_MotionSetAutoWeightArray[1] = 0.7f;
    machine->m_StateMemoryArray[1]->m_PreviousTime = 1.25f;
    BlendingState& layer = c->m_InteruptedTransitionsBlendingStateArray[1];
    layer.m_Pose->m_DoFArray[7] = 0.3f;
    layer.m_SkeletonPose->m_X[4] = rng.Xform();
    layer.m_AdditionalValueIndexArray[0] = -1;
    layer.m_AdditionalValue->m_FloatValues[1] = 9.0f;
    layer.m_GravityWeight = 0.5f;
    c->m_LayerWeights[2] = 0.1f;
    c->m_IsAdditionalArray[3] = true;
    c->m_Values->m_IntValues[0] = 42;
    const SkeletonMaskElement elements[] = {{2, 0.5f}};
    SkeletonMask* mask = CreateSkeletonMask(1, elements, allocator);
    // Fills a slot that create leaves null, so the compacted graph includes an optional part too.
    // The mask is freed separately at the end of the test.
    c->m_LayerSkeletonMask[0] = mask;

    BlobCopy copy(Compact(*memory));
    const AvatarMemory* moved = copy.As<AvatarMemory>();
    // Walks the compacted graph with the bounds of the copied block, gathering problems and a flat
    // list of words. That list must equal the one taken from the original graph, which compares
    // contents without comparing addresses.
    Flatten check(copy.data(), copy.size());
    // The cast is needed because Value takes a reference that is not const, while the copy is
    // handed out as const.
    check.Value(*const_cast<AvatarMemory*>(moved));
    EXPECT_EQ(check.problems, std::vector<std::string>());
    EXPECT_EQ(check.words, Words(*memory));
    const ControllerMemory* m = moved->m_ControllerMemory.Get();
    EXPECT_EQ(m->m_StateMachineMemory[0]->m_StateMemoryArray[1]->m_PreviousTime, 1.25f);
    EXPECT_EQ(m->m_InteruptedTransitionsBlendingStateArray[1].m_Pose->m_DoFArray[7], 0.3f);
    EXPECT_EQ(m->m_LayerSkeletonMask[0]->m_Data[0].m_Weight, 0.5f);
    EXPECT_EQ(m->m_Values->m_IntValues[0], 42);

    DestroySkeletonMask(mask, allocator);
    DestroyControllerMemory(c, allocator);
    DestroyAvatarMemory(memory, allocator);
    EXPECT_EQ(allocator.bytes, 0u);
}

// The builder's constants compact to the records' own sizes, so the blob is
// read in place.
TEST(EvaluationRecords, ConstantSizesForTheRunningEngine)
{
    dynamic_array<uint8_t> scratch;
    MotrixBlobBuilder builder(scratch, 0, MotrixBlobBuilder::kRunningEngine);
    // Each line compares the size the builder works out for a default record with the compiler's
    // sizeof. A member added to a record but not to what the builder visits would generally make
    // the two differ.
    EXPECT_EQ(builder.SizeOf(HumanConstant()), sizeof(HumanConstant));
    EXPECT_EQ(builder.SizeOf(Skeleton()), sizeof(Skeleton));
    EXPECT_EQ(builder.SizeOf(JointAxes()), sizeof(JointAxes));
    EXPECT_EQ(builder.SizeOf(AvatarConstant()), sizeof(AvatarConstant));
    EXPECT_EQ(builder.SizeOf(ControllerConstant()), sizeof(ControllerConstant));
    EXPECT_EQ(builder.SizeOf(LayerConstant()), sizeof(LayerConstant));
    EXPECT_EQ(builder.SizeOf(StateMachineConstant()), sizeof(StateMachineConstant));
    EXPECT_EQ(builder.SizeOf(StateConstant()), sizeof(StateConstant));
    EXPECT_EQ(builder.SizeOf(TransitionConstant()), sizeof(TransitionConstant));
    EXPECT_EQ(builder.SizeOf(BlendTreeNodeConstant()), sizeof(BlendTreeNodeConstant));
    EXPECT_EQ(builder.SizeOf(BlendTree2dData()), sizeof(BlendTree2dData));
    ConstantBlob<AvatarConstant> avatar = BuildAvatar(HumanAvatar());
    // Parents are renumbered into the human skeleton. Human node 3 is avatar node 4, whose parent
    // is avatar node 3, and that one is human node 2.
    EXPECT_EQ(avatar->m_Human->m_Skeleton->m_Node[3].m_ParentId, 2);
    EXPECT_EQ(avatar->m_HumanSkeletonIndexArray[3], 4u);
    EXPECT_EQ(avatar->m_RootMotionBoneIndex, 1);
    EXPECT_EQ(avatar->m_Human->m_Scale, 1.0f);
}
