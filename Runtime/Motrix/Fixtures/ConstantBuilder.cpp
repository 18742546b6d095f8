/*
 * Turns plain descriptions of blend trees, state machines, controllers and avatars into graphs of
 * linked records, then into single blocks. The ConstantArena methods nest: a controller builds its
 * state machines, a state machine its transitions and blend trees, and every record and array
 * comes from the arena's one allocator. Derived data, such as pair tables, leaf rows and parameter
 * slots, is computed on the way, while indices and identifiers are copied as given. The Build
 * functions at the end each run one such method in a local arena and compact the graph before that
 * arena goes away.
 */
#include "Runtime/Motrix/Fixtures/ConstantBuilder.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryManager.h"

namespace motrix
{
void* AllocateConstantBlock(size_t size)
{
    // The minimum of 16 bytes keeps an empty blob from asking for a zero-sized block, and the
    // alignment of 16 is the one ConstantBlob promises for its data.
    return RAROD_MALLOC_ALIGNED(kMemAnimation, std::max<size_t>(size, 16), 16);
}

// Null has to be accepted here: a default-constructed or moved-from ConstantBlob holds a null
// block, and its destructor still calls this.
void FreeConstantBlock(void* block)
{
    if (block != nullptr)
        RAROD_FREE(kMemAnimation, block);
}

namespace
{
// The signed angle from a to b; 0 when either is the origin.
float SignedAngle(const Vector2f& a, const Vector2f& b)
{
    const float la = Magnitude(a), lb = Magnitude(b);
    // Without this exit the division below would be 0 / 0 and the angle NaN.
    if (la == 0.0f || lb == 0.0f)
        return 0.0f;
    // Rounding can push the quotient of parallel vectors slightly past 1 or -1, where acos returns
    // NaN, hence the clamp.
    float angle = std::acos(std::clamp(Dot(a, b) / (la * lb), -1.0f, 1.0f));
    // acos only covers 0 to pi, so the sign of the cross product picks the side: from (1, 0) to
    // (0, -1) it is -1 and the result is -pi/2. Exactly opposite vectors have a cross product of 0
    // and give +pi.
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}
} // namespace

// Fills two n x n tables, replacing whatever the output vectors held. Cartesian blending stores
// differences of positions; any other type is handled as angle and relative magnitude.
void ComputeBlendTree2dPairs(uint32_t blendType, const std::vector<Vector2f>& positions, std::vector<Vector2f>& vectors,
                             std::vector<float>& factors)
{
    const size_t n = positions.size();
    vectors.assign(n * n, Vector2f(0.0f, 0.0f));
    factors.assign(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t j = 0; j < n; ++j)
        {
            // The diagonal keeps the zeros written by assign.
            if (i == j)
                continue;
            const Vector2f& mi = positions[i];
            const Vector2f& mj = positions[j];
            // The second position selects the row: with n = 3, the pair i = 1, j = 2 lands at 7. A
            // reader must use the same order, since the swapped pair holds the vector with its
            // sign turned.
            const size_t at = i + j * n;
            if (blendType == kBlend2dFreeformCartesian)
            {
                const Vector2f d = mj - mi;
                const float squared = SqrMagnitude(d);
                vectors[at] = d;
                // Two children at the same position have a squared distance of 0; the factor then
                // stays 0 instead of becoming infinite.
                factors[at] = squared > 0.0f ? 1.0f / squared : 0.0f;
            }
            else
            {
                // Dividing by the average magnitude makes the radial part relative. For (1, 0) and
                // (0, 3) the average is 2 and the factor 0.5, so the vector is (pi/2, (3 - 1) *
                // 0.5) = (pi/2, 1).
                const float average = (Magnitude(mi) + Magnitude(mj)) * 0.5f;
                const float factor = average > 0.0f ? 1.0f / average : 0.0f;
                vectors[at] = Vector2f(SignedAngle(mi, mj), (Magnitude(mj) - Magnitude(mi)) * factor);
                factors[at] = factor;
            }
        }
    }
}

// Nodes keep the order of the description because child indices are copied unchanged. The returned
// tree and all it links to belong to the arena.
BlendTreeConstant* ConstantArena::BlendTree(const BlendTreeDesc& desc)
{
    BlendTreeConstant* tree = Record<BlendTreeConstant>();
    tree->m_NodeCount = uint32_t(desc.nodes.size());
    tree->m_NodeArray = Pointers<BlendTreeNodeConstant>(desc.nodes.size());
    for (size_t k = 0; k < desc.nodes.size(); ++k)
    {
        const BlendTreeNodeDesc& from = desc.nodes[k];
        BlendTreeNodeConstant* node = Record<BlendTreeNodeConstant>();
        node->m_BlendType = from.type;
        node->m_BlendEventID = from.x;
        node->m_BlendEventYID = from.y;
        SetArray(node->m_ChildCount, node->m_ChildIndices, from.children);
        node->m_ClipID = from.clip;
        node->m_Duration = from.duration;
        node->m_CycleOffset = from.cycleOffset;
        node->m_Mirror = from.mirror;
        // A leaf gets neither data record. The test for children is needed because a leaf's type
        // defaults to kBlend1d as well.
        if (!from.children.empty() && from.type == kBlend1d)
        {
            BlendTree1dData* data = Record<BlendTree1dData>();
            SetArray(data->m_ChildThresholdCount, data->m_ChildThresholdArray, from.thresholds);
            node->m_Blend1dData = data;
        }
        else if (!from.children.empty())
        {
            BlendTree2dData* data = Record<BlendTree2dData>();
            std::vector<float> magnitudes;
            for (const Vector2f& p : from.positions)
                magnitudes.push_back(Magnitude(p));
            std::vector<Vector2f> vectors;
            std::vector<float> factors;
            ComputeBlendTree2dPairs(from.type, from.positions, vectors, factors);
            // There is one list per position, however many neighbour lists were described: three
            // positions with one list leave two empty ones, and surplus lists are ignored. The
            // lists must be filled before the SetArray call that copies them into the arena.
            std::vector<MotionNeighborList> lists(from.positions.size(), MotionNeighborList{});
            for (size_t i = 0; i < lists.size() && i < from.neighbours.size(); ++i)
                SetArray(lists[i].m_Count, lists[i].m_NeighborArray, from.neighbours[i]);
            SetArray(data->m_ChildPositionCount, data->m_ChildPositionArray, from.positions);
            SetArray(data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray, magnitudes);
            SetArray(data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, vectors);
            SetArray(data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, factors);
            SetArray(data->m_ChildNeighborListCount, data->m_ChildNeighborListArray, lists);
            node->m_Blend2dData = data;
        }
        tree->m_NodeArray[k] = node;
    }
    if (!desc.parameters.empty())
    {
        ValueArrayConstant* binding = Record<ValueArrayConstant>();
        std::vector<ValueConstant> values;
        for (size_t i = 0; i < desc.parameters.size(); ++i)
            values.push_back(ValueConstant{desc.parameters[i], 0, kFloatType, uint32_t(i)});
        SetArray(binding->m_Count, binding->m_ValueArray, values);
        tree->m_BlendEventArrayConstant = binding;
    }
    return tree;
}

// Used for both state and any-state transitions. Each condition is a record of its own, reached
// through a pointer table in description order.
TransitionConstant* ConstantArena::Transition(const TransitionDesc& desc)
{
    TransitionConstant* transition = Record<TransitionConstant>();
    transition->m_ConditionConstantCount = uint32_t(desc.conditions.size());
    transition->m_ConditionConstantArray = Pointers<ConditionConstant>(desc.conditions.size());
    for (size_t i = 0; i < desc.conditions.size(); ++i)
    {
        ConditionConstant* condition = Record<ConditionConstant>();
        const ConditionDesc& from = desc.conditions[i];
        *condition = ConditionConstant{from.mode, from.id, from.threshold, from.exitTime};
        transition->m_ConditionConstantArray[i] = condition;
    }
    transition->m_DestinationState = desc.destination;
    transition->m_TransitionDuration = desc.duration;
    transition->m_TransitionOffset = desc.offset;
    transition->m_Atomic = desc.atomic;
    return transition;
}

StateMachineConstant* ConstantArena::StateMachine(const StateMachineDesc& desc)
{
    StateMachineConstant* machine = Record<StateMachineConstant>();
    machine->m_StateConstantCount = uint32_t(desc.states.size());
    machine->m_StateConstantArray = Pointers<StateConstant>(desc.states.size());
    // Running count, per motion set, of the leaves of the states handled so far.
    std::vector<uint32_t> rows(desc.motionSetCount, 0);
    for (size_t s = 0; s < desc.states.size(); ++s)
    {
        const StateDesc& from = desc.states[s];
        StateConstant* state = Record<StateConstant>();
        state->m_TransitionConstantCount = uint32_t(from.transitions.size());
        state->m_TransitionConstantArray = Pointers<TransitionConstant>(from.transitions.size());
        for (size_t t = 0; t < from.transitions.size(); ++t)
            state->m_TransitionConstantArray[t] = Transition(from.transitions[t]);
        std::vector<int32_t> trees = from.motionSetTrees;
        // Pads a short list with -1 and cuts a long one, so that every state has exactly one entry
        // per motion set and the index into rows below stays in range.
        trees.resize(desc.motionSetCount, -1);
        SetArray(state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, trees);
        std::vector<LeafInfoConstant> leaves(trees.size(), LeafInfoConstant{});
        for (size_t m = 0; m < trees.size(); ++m)
        {
            std::vector<uint32_t> ids;
            // A tree index of -1 or past the state's trees leaves the list empty. Leaves are
            // recognised by their clip, not by having no children.
            if (trees[m] >= 0 && size_t(trees[m]) < from.trees.size())
                for (const BlendTreeNodeDesc& node : from.trees[size_t(trees[m])].nodes)
                    if (node.clip != -1)
                        ids.push_back(uint32_t(node.clip));
            SetArray(leaves[m].m_Count, leaves[m].m_IDArray, ids);
            // The offset is taken before this state's leaves are added: if two states have 2 and 3
            // leaves in a set, their offsets are 0 and 2, and the next state starts at 5.
            leaves[m].m_IndexOffset = rows[m];
            rows[m] += uint32_t(ids.size());
        }
        // No count is stored here; the array is as long as m_BlendTreeConstantIndexArray, one
        // entry per motion set.
        state->m_LeafInfoArray = Array(leaves);
        state->m_BlendTreeCount = uint32_t(from.trees.size());
        state->m_BlendTreeConstantArray = Pointers<BlendTreeConstant>(from.trees.size());
        for (size_t t = 0; t < from.trees.size(); ++t)
            state->m_BlendTreeConstantArray[t] = BlendTree(from.trees[t]);
        state->m_Speed = from.speed;
        state->m_CycleOffset = from.cycleOffset;
        state->m_IKOnFeet = from.ikOnFeet;
        state->m_Mirror = from.mirror;
        machine->m_StateConstantArray[s] = state;
    }
    machine->m_AnyStateTransitionConstantCount = uint32_t(desc.anyStateTransitions.size());
    machine->m_AnyStateTransitionConstantArray = Pointers<TransitionConstant>(desc.anyStateTransitions.size());
    for (size_t t = 0; t < desc.anyStateTransitions.size(); ++t)
        machine->m_AnyStateTransitionConstantArray[t] = Transition(desc.anyStateTransitions[t]);
    machine->m_DefaultState = desc.defaultState;
    machine->m_MotionSetCount = desc.motionSetCount;
    return machine;
}

ValueArrayConstant* ConstantArena::Parameters(const std::vector<ParameterDesc>& parameters)
{
    ValueArrayConstant* constant = Record<ValueArrayConstant>();
    // Next free slot for each type value. Two parameters of one type get slots 0 and 1 even with
    // another type between them, which starts at 0 itself. Types of 5 and above don't count and
    // get slot 0.
    uint32_t slots[5] = {0, 0, 0, 0, 0};
    std::vector<ValueConstant> values;
    for (const ParameterDesc& p : parameters)
        values.push_back(ValueConstant{p.id, 0, p.type, p.type < 5 ? slots[p.type]++ : 0});
    SetArray(constant->m_Count, constant->m_ValueArray, values);
    return constant;
}

ControllerConstant* ConstantArena::Controller(const ControllerDesc& desc)
{
    ControllerConstant* controller = Record<ControllerConstant>();
    controller->m_LayerCount = uint32_t(desc.layers.size());
    controller->m_LayerArray = Pointers<LayerConstant>(desc.layers.size());
    for (size_t i = 0; i < desc.layers.size(); ++i)
    {
        const LayerDesc& from = desc.layers[i];
        LayerConstant* layer = Record<LayerConstant>();
        layer->m_StateMachineIndex = from.stateMachine;
        layer->m_StateMachineMotionSetIndex = from.motionSet;
        layer->m_BodyMask = from.bodyMask;
        // The mask link stays null for an empty list, rather than pointing to a mask of zero
        // elements.
        if (!from.skeletonMask.empty())
        {
            SkeletonMask* mask = Record<SkeletonMask>();
            SetArray(mask->m_Count, mask->m_Data, from.skeletonMask);
            layer->m_SkeletonMask = mask;
        }
        layer->m_LayerBlendingMode = from.blendingMode;
        layer->m_DefaultWeight = from.defaultWeight;
        layer->m_IKPass = from.ikPass ? 1 : 0;
        layer->m_SyncedLayerAffectsTiming = from.affectsTiming ? 1 : 0;
        controller->m_LayerArray[i] = layer;
    }
    controller->m_StateMachineCount = uint32_t(desc.stateMachines.size());
    controller->m_StateMachineArray = Pointers<StateMachineConstant>(desc.stateMachines.size());
    for (size_t i = 0; i < desc.stateMachines.size(); ++i)
        controller->m_StateMachineArray[i] = StateMachine(desc.stateMachines[i]);
    ValueArrayConstant* parameters = Parameters(desc.parameters);
    controller->m_Values = parameters;
    // The order matters: the value block is created from the finished parameter constant, and the
    // defaults are then written to the slots which that constant assigned.
    ValueArray* defaults = CreateValueArray(parameters, m_Allocator);
    SetParameterValues(desc.parameters, parameters, defaults);
    controller->m_DefaultValues = defaults;
    return controller;
}

Skeleton* ConstantArena::Chain(const std::vector<int32_t>& parents)
{
    Skeleton* skeleton = Record<Skeleton>();
    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < parents.size(); ++i)
    {
        nodes.push_back(SkeletonNode{parents[i], -1});
        // Identifiers are made up from the position, node 2 getting 0x1002, so nodes at equal
        // positions in an avatar's two skeletons share an identifier.
        ids.push_back(uint32_t(0x1000 + i));
    }
    skeleton->m_Count = uint32_t(nodes.size());
    skeleton->m_Node = Array(nodes);
    skeleton->m_ID = Array(ids);
    return skeleton;
}

AvatarConstant* ConstantArena::Avatar(const AvatarDesc& desc)
{
    AvatarConstant* avatar = Record<AvatarConstant>();
    Skeleton* skeleton = Chain(desc.parents);
    avatar->m_AvatarSkeleton = skeleton;
    SkeletonPose* pose = Record<SkeletonPose>();
    // The pose has one transform per skeleton node, so both sizes come from the parents list.
    SetArray(pose->m_Count, pose->m_X, std::vector<xform>(desc.parents.size(), xformIdentity()));
    avatar->m_AvatarSkeletonPose = pose;
    if (desc.human)
    {
        HumanConstant* human = Record<HumanConstant>();
        human->m_RootX = xformIdentity();
        std::vector<int32_t> chain;
        for (uint32_t i = 0; i < desc.humanNodes; ++i)
            chain.push_back(int32_t(i) - 1);
        human->m_Skeleton = Chain(chain);
        SkeletonPose* reference = Record<SkeletonPose>();
        SetArray(reference->m_Count, reference->m_X, std::vector<xform>(chain.size(), xformIdentity()));
        human->m_SkeletonPose = reference;
        // The record starts zeroed, and 0 would be a valid node index, so every bone is explicitly
        // set to -1.
        for (int b = 0; b < kHumanBoneCount; ++b)
            human->m_HumanBoneIndex[b] = human->m_UnusedBoneTable[b] = -1;
        human->m_Scale = desc.scale;
        human->m_FeetSpacing = desc.feetSpacing;
        human->m_HasLeftHand = desc.leftHand ? 1 : 0;
        human->m_HasRightHand = desc.rightHand ? 1 : 0;
        avatar->m_Human = human;
        SetArray(avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray, desc.humanToAvatar);
    }
    avatar->m_RootMotionBoneIndex = desc.rootMotionNode;
    return avatar;
}

void SetParameterValues(const std::vector<ParameterDesc>& parameters, const ValueArrayConstant* constant,
                        ValueArray* values)
{
    for (const ParameterDesc& p : parameters)
    {
        // Parameters are matched by identifier, not by position, so the list may be in another
        // order than the constant; one that isn't found is skipped.
        int32_t position = FindValueIndex(constant, p.id);
        if (position < 0)
            continue;
        const ValueConstant& value = constant->m_ValueArray[uint32_t(position)];
        // The type stored in the constant decides, not the one in the description, and a slot past
        // the end of its block is not written. Ints are truncated (2.9 becomes 2), any nonzero
        // value makes a bool 1, and a vector gets the value in all four lanes.
        if (value.m_Type == kFloatType && value.m_Index < values->m_FloatCount)
            values->m_FloatValues[value.m_Index] = p.value;
        else if (value.m_Type == kInt32Type && value.m_Index < values->m_IntCount)
            values->m_IntValues[value.m_Index] = int32_t(p.value);
        else if (value.m_Type == kBoolType && value.m_Index < values->m_BoolCount)
            values->m_BoolValues[value.m_Index] = p.value != 0.0f ? 1 : 0;
        else if (value.m_Type == kVectorType && value.m_Index < values->m_VectorCount)
            values->m_VectorValues[value.m_Index] = float4(p.value);
    }
}

ConstantBlob<StateMachineConstant> BuildStateMachine(const StateMachineDesc& desc)
{
    ConstantArena arena;
    // The blob is complete before the local arena is destroyed, so the scratch records live just
    // long enough to be copied.
    return CompactConstant(*arena.StateMachine(desc));
}

ConstantBlob<ControllerConstant> BuildController(const ControllerDesc& desc)
{
    ConstantArena arena;
    return CompactConstant(*arena.Controller(desc));
}

ConstantBlob<AvatarConstant> BuildAvatar(const AvatarDesc& desc)
{
    ConstantArena arena;
    return CompactConstant(*arena.Avatar(desc));
}

ConstantBlob<ValueArrayConstant> BuildParameters(const std::vector<ParameterDesc>& parameters)
{
    ConstantArena arena;
    // The result's Get() can serve as the constant for SetParameterValues.
    return CompactConstant(*arena.Parameters(parameters));
}

ConstantBlob<BlendTreeConstant> BuildBlendTree(const BlendTreeDesc& desc)
{
    ConstantArena arena;
    return CompactConstant(*arena.BlendTree(desc));
}
} // namespace motrix
