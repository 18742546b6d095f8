/*
 * Allocates and frees the records an Animator evaluates with, sizing them from the controller and
 * avatar constants. A create function makes a zeroed record first, then runs its parts through one
 * Creation object, whose flag turns the remaining steps into no-ops after a failure. At the end a
 * failed flag sends the half-built record to its own destroy function and null is returned. Counts
 * that a destroy loop walks are therefore stored only once the arrays they describe exist. Destroy
 * functions release parts in the reverse order of their creation, contents before the array that
 * points to them.
 */
#include "Runtime/Motrix/EvaluationRecords.h"
#include <algorithm>

namespace motrix
{
namespace
{
// Used for the records and arrays that hold native pointers.
const size_t kPointerAlignment = alignof(void*);
// Stands in for a missing skeleton, so callers can read m_Count and create poses without a null
// test. Its static lifetime keeps the address valid for as long as a record may need it.
const Skeleton kNoSkeleton = {};

// Every part is created into a field that starts null, so a failed creation
// is undone by the ordinary destroy function.
class Creation
{
  public:
    explicit Creation(memory::Allocator& allocator) : m_Allocator(allocator) {}
    // Sticky: once false it stays false, so a create function can chain many steps and test the
    // result at its end.
    bool ok = true;

    template <class T> void Array(T*& field, size_t n, size_t alignment)
    {
        // After an earlier failure the field is left as it was, which is null in a zeroed record,
        // and nothing more is allocated.
        if (!ok)
            return;
        field = CreateZeroedArray<T>(m_Allocator, n, alignment);
        // A null result is a failure only when elements were asked for. A controller with 0 layers
        // keeps ok true with a null array, while 3 layers and a null array set it false.
        ok = n == 0 || field != nullptr;
    }
    // The raw-pointer overload cannot bind to an offset pointer, so the array is made through a
    // local and then assigned. When creation fails or was skipped, the local is still null and the
    // field becomes null.
    template <class T> void Array(OffsetPtr<T>& field, size_t n, size_t alignment)
    {
        T* p = nullptr;
        Array(p, n, alignment);
        field = p;
    }
    void Xforms(xform*& field, size_t n)
    {
        Array(field, n, 16);
        // Zeroed memory is not an identity transform, so the elements are written one by one.
        // Testing ok in the condition keeps the loop from writing through a null field.
        for (size_t i = 0; ok && i < n; ++i)
            field[i] = xformIdentity();
    }
    SkeletonPose* Pose(const Skeleton* skeleton)
    {
        if (!ok)
            return nullptr;
        SkeletonPose* pose = CreateSkeletonPose(skeleton, m_Allocator);
        // A pose with the wrong node count is a failure too, yet it is still returned: the caller
        // stores it in the record, and the destroy function can then free it.
        ok = pose != nullptr && pose->m_Count == skeleton->m_Count;
        return pose;
    }
    ValueArray* Values(const ValueArrayConstant* constant)
    {
        if (!ok)
            return nullptr;
        ValueArray* values = CreateValueArray(constant, m_Allocator);
        // As with poses, an incomplete array clears ok but is still handed back, so that it ends
        // up in the record and is released with it.
        ok = ValueArrayIsComplete(constant, values);
        return values;
    }
    // Folds the result of a creation made elsewhere into ok and passes the pointer through. The
    // argument is evaluated before this runs, so callers test ok first; otherwise they would go on
    // allocating after a failure.
    template <class T> T* Keep(T* record)
    {
        ok = ok && record != nullptr;
        return record;
    }

  private:
    memory::Allocator& m_Allocator;
};

// Never returns null: a null avatar and an avatar without a skeleton both yield the empty
// skeleton. This is what lets the create functions accept a null avatar.
const Skeleton* AvatarSkeleton(const AvatarConstant* avatar)
{
    const Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    return skeleton != nullptr ? skeleton : &kNoSkeleton;
}

// The index must be below m_LayerCount; callers loop up to that count or pass on an index they
// were given.
const LayerConstant* Layer(const ControllerConstant* controller, uint32_t index)
{
    return controller->m_LayerArray[index].Get();
}

const StateMachineConstant* Machine(const ControllerConstant* controller, uint32_t index)
{
    return controller->m_StateMachineArray[index].Get();
}

// Plays the same role for parameters as kNoSkeleton does for skeletons: a count of 0 in place of a
// null pointer.
const ValueArrayConstant kNoParameters = {};

const ValueArrayConstant* Parameters(const ControllerConstant* controller)
{
    const ValueArrayConstant* values = controller->m_Values.Get();
    return values != nullptr ? values : &kNoParameters;
}

// Frees the rows and then the outer array. Only the row storage is released; when Entry is itself
// a pointer type, the objects the entries point to are not touched.
template <class Entry> void DestroyTable(Entry** layers, uint32_t count, memory::Allocator& allocator)
{
    if (layers == nullptr)
        return;
    // Counts down with an unsigned index by testing before the decrement: a count of 3 visits 2,
    // 1, 0, and a count of 0 visits nothing.
    for (uint32_t i = count; i-- > 0;)
        DestroyArray(allocator, layers[i]);
    allocator.Deallocate(layers);
}

// One array per layer of that layer's clip count.
template <class Table> void DestroyClipTable(Table* table, memory::Allocator& allocator)
{
    if (table == nullptr)
        return;
    DestroyTable(table->m_Layers, table->m_LayerCount, allocator);
    allocator.Deallocate(table);
}

// Works for any table type with m_Layers and m_LayerCount; the entry type is deduced from the
// field. Both clip tables get rows of the same lengths this way, so a layer and entry index means
// the same leaf in each.
template <class Table> Table* CreateClipTable(const ControllerConstant* controller, memory::Allocator& allocator)
{
    Table* table = CreateZeroedRecord<Table>(allocator, kPointerAlignment);
    if (table == nullptr)
        return nullptr;
    Creation create(allocator);
    // The layer count is stored only after the outer array exists. If a later row fails, the rows
    // not reached are still null from the zeroed array, and DestroyClipTable can walk the full
    // count.
    create.Array(table->m_Layers, controller->m_LayerCount, kPointerAlignment);
    if (create.ok)
        table->m_LayerCount = controller->m_LayerCount;
    for (uint32_t i = 0; create.ok && i < controller->m_LayerCount; ++i)
        create.Array(table->m_Layers[i], GetLayerClipCount(controller, i), kPointerAlignment);
    if (!create.ok)
    {
        DestroyClipTable(table, allocator);
        return nullptr;
    }
    return table;
}

// Frees the parts of the state but not the state itself, which is an element of the array owned by
// ControllerMemory.
void DestroyBlendingState(BlendingState& state, memory::Allocator& allocator)
{
    DestroyArray(allocator, state.m_AdditionalValueIndexArray.Get());
    DestroyValueArray(state.m_AdditionalValue.Get(), allocator);
    DestroyArray(allocator, state.m_SkeletonPoseMask.Get());
    DestroySkeletonPose(state.m_SkeletonPose.Get(), allocator);
    DestroyArray(allocator, state.m_Pose.Get());
}

// Fills one element of an already zeroed array in place. It does not undo a failure: that is left
// in create.ok, and the caller destroys the whole ControllerMemory, including this partly filled
// state.
void CreateBlendingState(BlendingState& state, const Skeleton* skeleton, const ValueArrayConstant* parameters,
                         Creation& create, memory::Allocator& allocator)
{
    state.m_DX = state.m_TargetX = state.m_PrevLeftFootX = state.m_PrevRightFootX = xformIdentity();
    // The test is needed here because CreateZeroedRecord would run before Keep could look at ok.
    if (create.ok)
        state.m_Pose = create.Keep(CreateZeroedRecord<HumanPose>(allocator, 16));
    if (create.ok)
        state.m_SkeletonPose = create.Pose(skeleton);
    // No test is needed around Array, which checks ok itself, but the count must wait for success
    // so that it never describes a missing mask.
    create.Array(state.m_SkeletonPoseMask, skeleton->m_Count, 4);
    if (create.ok)
        state.m_SkeletonPoseMaskCount = skeleton->m_Count;
    if (create.ok)
        state.m_AdditionalValue = create.Values(parameters);
    create.Array(state.m_AdditionalValueIndexArray, parameters->m_Count, 4);
    if (create.ok)
        state.m_AdditionalValueCount = parameters->m_Count;
}
} // namespace

bool AvatarIsHuman(const AvatarConstant* avatar)
{
    const HumanConstant* human = avatar != nullptr ? avatar->m_Human.Get() : nullptr;
    // The order matters: each test guards the dereference in the next. CreateAvatarWorkspace
    // relies on a true result to read m_Human and its skeleton directly.
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0;
}

// Adds up the leaf counts of the states on the layer's motion set. With set 1, a state whose two
// leaf infos hold 4 and 3 leaves adds 3, and a state with a single motion set adds 0, for a row of
// 3 entries.
uint32_t GetLayerClipCount(const ControllerConstant* controller, uint32_t layer)
{
    const LayerConstant* constant = Layer(controller, layer);
    // A layer whose index names no state machine has no leaves, so its rows are created with
    // length 0.
    if (constant->m_StateMachineIndex >= controller->m_StateMachineCount)
        return 0;
    const StateMachineConstant* machine = Machine(controller, constant->m_StateMachineIndex);
    const uint32_t set = constant->m_StateMachineMotionSetIndex;
    uint32_t count = 0;
    for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
    {
        const StateConstant* state = machine->m_StateConstantArray[s].Get();
        // States may have fewer motion sets than the layer's index asks for, or no leaf infos;
        // they are skipped before the array is indexed.
        if (set < state->m_BlendTreeConstantIndexCount && !state->m_LeafInfoArray.IsNull())
            count += state->m_LeafInfoArray[set].m_Count;
    }
    return count;
}

// Goes through the state machines directly instead of through the layers, so it covers trees of
// all motion sets. The result is 0 when there are no trees; CreateControllerWorkspace applies its
// own minimum.
uint32_t GetControllerMaxBlendCount(const ControllerConstant* controller)
{
    uint32_t most = 0;
    for (uint32_t m = 0; m < controller->m_StateMachineCount; ++m)
    {
        const StateMachineConstant* machine = Machine(controller, m);
        for (uint32_t s = 0; s < machine->m_StateConstantCount; ++s)
        {
            const StateConstant* state = machine->m_StateConstantArray[s].Get();
            for (uint32_t t = 0; t < state->m_BlendTreeCount; ++t)
                most = std::max(most, GetMaxBlendCount(state->m_BlendTreeConstantArray[t].Get()));
        }
    }
    return most;
}

LayerClipTable* CreateLayerClipTable(const ControllerConstant* controller, memory::Allocator& allocator)
{
    return CreateClipTable<LayerClipTable>(controller, allocator);
}

void DestroyLayerClipTable(LayerClipTable* table, memory::Allocator& allocator)
{
    DestroyClipTable(table, allocator);
}

LayerClipStateTable* CreateLayerClipStateTable(const ControllerConstant* controller, memory::Allocator& allocator)
{
    return CreateClipTable<LayerClipStateTable>(controller, allocator);
}

// Releases the rows of state pointers only. The MuscleClipState objects they point to must be
// released separately, before the rows that lead to them are gone.
void DestroyLayerClipStateTable(LayerClipStateTable* table, memory::Allocator& allocator)
{
    DestroyClipTable(table, allocator);
}

// The avatar does not affect the record. There are no separately allocated parts, so a single null
// test replaces the Creation object.
AvatarInput* CreateAvatarInput(const AvatarConstant*, memory::Allocator& allocator)
{
    AvatarInput* input = CreateZeroedRecord<AvatarInput>(allocator, 4);
    if (input == nullptr)
        return nullptr;
    // Only the fields whose starting value differs from zero are set; the rest keep the zeroes of
    // the record.
    input->m_TargetIndex = -1;
    input->m_TargetNormalizedTime = 1.0f;
    input->m_FeetPivotFactor = 1.0f;
    return input;
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    DestroyArray(allocator, input);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant*, memory::Allocator& allocator)
{
    AvatarMemory* memory = CreateZeroedRecord<AvatarMemory>(allocator, 16);
    if (memory == nullptr)
        return nullptr;
    // The transforms need an explicit identity, since the zeroed record would otherwise hold
    // all-zero transforms.
    memory->m_AvatarX = memory->m_LeftFootX = memory->m_RightFootX = xformIdentity();
    memory->m_Pivot = float4(0.0f);
    memory->m_PivotWeight = 0.5f;
    memory->m_FirstEval = true;
    return memory;
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    DestroyArray(allocator, memory);
}

// A null avatar is accepted and gives poses for the empty skeleton. m_ControllerWorkspace is left
// null for the Animator to fill in.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* avatar, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = CreateZeroedRecord<AvatarWorkspace>(allocator, 16);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_AvatarX = xformIdentity();
    workspace->m_FootSpeeds = float4(0.0f);
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    Creation create(allocator);
    // These calls need no tests between them: after a failure Pose returns null without
    // allocating, so the later fields simply stay null.
    workspace->m_BodySkeletonPoseWs = create.Pose(skeleton);
    workspace->m_LoopStartPoseWs = create.Pose(skeleton);
    workspace->m_LoopStopPoseWs = create.Pose(skeleton);
    create.Array(workspace->m_SkeletonNodeFlags, skeleton->m_Count, 4);
    // For a generic avatar the three human poses remain null, and that is not a failure.
    if (AvatarIsHuman(avatar))
    {
        const Skeleton* human = avatar->m_Human->m_Skeleton.Get();
        workspace->m_HumanLocalPoseWs = create.Pose(human);
        workspace->m_HumanGlobalPoseWs = create.Pose(human);
        workspace->m_HumanIKPoseWs = create.Pose(human);
    }
    if (!create.ok)
    {
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// m_ControllerWorkspace is not released here, as this record only refers to it; its owner must
// pass it to DestroyControllerWorkspace.
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroySkeletonPose(workspace->m_HumanIKPoseWs, allocator);
    DestroySkeletonPose(workspace->m_HumanGlobalPoseWs, allocator);
    DestroySkeletonPose(workspace->m_HumanLocalPoseWs, allocator);
    DestroyArray(allocator, workspace->m_SkeletonNodeFlags);
    DestroySkeletonPose(workspace->m_LoopStopPoseWs, allocator);
    DestroySkeletonPose(workspace->m_LoopStartPoseWs, allocator);
    DestroySkeletonPose(workspace->m_BodySkeletonPoseWs, allocator);
    allocator.Deallocate(workspace);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant* avatar, memory::Allocator& allocator)
{
    AvatarOutput* output = CreateZeroedRecord<AvatarOutput>(allocator, 16);
    if (output == nullptr)
        return nullptr;
    // Both human poses are embedded in the record, so the skeleton pose is the only part that
    // needs its own allocation and release.
    HumanPose::HumanPoseWrapper(&output->m_BodyPose);
    HumanPose::HumanPoseWrapper(&output->m_FullPose);
    output->m_DX = output->m_TargetX = xformIdentity();
    output->m_GravityWeight = 0.0f;
    Creation create(allocator);
    output->m_SkeletonPoseOutput = create.Pose(AvatarSkeleton(avatar));
    if (!create.ok)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
    allocator.Deallocate(output);
}

// The controller must not be null, as its fields are read directly, but the avatar may be. Missing
// parameters or a missing skeleton lead to zero-length parts, not to a failure.
ControllerMemory* CreateControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar,
                                         memory::Allocator& allocator)
{
    ControllerMemory* memory = CreateZeroedRecord<ControllerMemory>(allocator, 4);
    if (memory == nullptr)
        return nullptr;
    Creation create(allocator);
    const ValueArrayConstant* parameters = Parameters(controller);
    const Skeleton* skeleton = AvatarSkeleton(avatar);

    // The array holds offset pointers that start null. The count is set before the machines are
    // created, so after a failure at machine 2 of 4 the destroy loop still reaches machines 0 and
    // 1.
    create.Array(memory->m_StateMachineMemory, controller->m_StateMachineCount, 4);
    if (create.ok)
        memory->m_StateMachineCount = controller->m_StateMachineCount;
    for (uint32_t i = 0; create.ok && i < controller->m_StateMachineCount; ++i)
        memory->m_StateMachineMemory[i] = create.Keep(CreateStateMachineMemory(Machine(controller, i), allocator));

    const uint32_t layers = controller->m_LayerCount;
    // One blending state per controller layer. Despite its name, m_HumanLayerCount holds the full
    // layer count here, and DestroyControllerMemory uses it as the length of this array.
    create.Array(memory->m_InteruptedTransitionsBlendingStateArray, layers, 16);
    if (create.ok)
        memory->m_HumanLayerCount = layers;
    for (uint32_t i = 0; create.ok && i < layers; ++i)
        CreateBlendingState(memory->m_InteruptedTransitionsBlendingStateArray[i], skeleton, parameters, create,
                            allocator);
    create.Array(memory->m_LayerWeights, layers, 4);
    for (uint32_t i = 0; create.ok && i < layers; ++i)
        memory->m_LayerWeights[i] = Layer(controller, i)->m_DefaultWeight;
    // Only the array of mask pointers is made here; the entries start null.
    create.Array(memory->m_LayerSkeletonMask, layers, 4);

    if (create.ok)
        memory->m_Values = create.Values(parameters);
    // The defaults overwrite the new values, so this has to come after m_Values was found
    // complete; testing ok ensures that. Without defaults the values stay as CreateValueArray left
    // them.
    if (create.ok && !controller->m_DefaultValues.IsNull())
        ValueArrayCopy(controller->m_DefaultValues.Get(), memory->m_Values.Get());
    create.Array(memory->m_IsAdditionalArray, parameters->m_Count, 1);
    if (create.ok)
        memory->m_AdditionalCount = parameters->m_Count;
    if (!create.ok)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    DestroyArray(allocator, memory->m_IsAdditionalArray.Get());
    DestroyValueArray(memory->m_Values.Get(), allocator);
    DestroyArray(allocator, memory->m_LayerSkeletonMask.Get());
    DestroyArray(allocator, memory->m_LayerWeights.Get());
    // The parts of each state can be reached only through this array, so they are released before
    // it.
    if (BlendingState* states = memory->m_InteruptedTransitionsBlendingStateArray.Get())
    {
        for (uint32_t i = memory->m_HumanLayerCount; i-- > 0;)
            DestroyBlendingState(states[i], allocator);
        allocator.Deallocate(states);
    }
    // Same order as above: the state machine memories first, then the array of offset pointers
    // that leads to them.
    if (OffsetPtr<StateMachineMemory>* machines = memory->m_StateMachineMemory.Get())
    {
        for (uint32_t i = memory->m_StateMachineCount; i-- > 0;)
            DestroyStateMachineMemory(machines[i].Get(), allocator);
        allocator.Deallocate(machines);
    }
    allocator.Deallocate(memory);
}

// Needs a non-null controller and accepts a null avatar, which is only passed on to the leaf blend
// workspace.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar,
                                               memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = CreateZeroedRecord<ControllerWorkspace>(allocator, kPointerAlignment);
    if (workspace == nullptr)
        return nullptr;
    Creation create(allocator);
    const ValueArrayConstant* parameters = Parameters(controller);
    workspace->m_EvaluatedValues = create.Values(parameters);
    create.Array(workspace->m_ValueWeights, parameters->m_Count, 4);

    // Rows match the clip tables in length, one result pointer per leaf. The pointers start null,
    // and the results themselves are not created here.
    create.Array(workspace->m_LeafClipResults, controller->m_LayerCount, kPointerAlignment);
    if (create.ok)
        workspace->m_LayerCount = controller->m_LayerCount;
    for (uint32_t i = 0; create.ok && i < controller->m_LayerCount; ++i)
        create.Array(workspace->m_LeafClipResults[i], GetLayerClipCount(controller, i), kPointerAlignment);

    // One weight array serves all state machines, so it takes the largest motion set count:
    // machines with 1, 3 and 2 sets give 3 weights.
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
        motionSets = std::max(motionSets, Machine(controller, i)->m_MotionSetCount);
    create.Array(workspace->m_MotionSetWeights, motionSets, 4);

    // Current and next state each blend at most the largest tree's count.
    const uint32_t slots = std::max(2u, 2u * GetControllerMaxBlendCount(controller));
    // A largest tree of 5 leaves gives 10 slots; 0 or 1 gives the minimum of 2. The same number
    // sizes the state machine outputs and workspaces below.
    if (create.ok)
        workspace->m_LeafBlendWorkspace = create.Keep(CreateLeafBlendWorkspace(slots, avatar, allocator));

    const uint32_t machines = controller->m_StateMachineCount;
    // Both arrays must exist before m_StateMachineCount is set, because the destroy loop indexes
    // both with that one count. If the second fails, the count stays 0 and the loop is skipped.
    create.Array(workspace->m_StateMachineWorkspace, machines, kPointerAlignment);
    create.Array(workspace->m_StateMachineOutput, machines, kPointerAlignment);
    if (create.ok)
        workspace->m_StateMachineCount = machines;
    for (uint32_t i = 0; create.ok && i < machines; ++i)
    {
        workspace->m_StateMachineOutput[i] =
            create.Keep(CreateStateMachineOutput(Machine(controller, i), slots, allocator));
        // If the output failed, the workspace is not attempted and its entry stays null.
        if (create.ok)
            workspace->m_StateMachineWorkspace[i] =
                create.Keep(CreateStateMachineWorkspace(Machine(controller, i), slots, allocator));
    }
    if (!create.ok)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Runs first, while both pointer arrays are still there to be read. A nonzero count implies
    // that both were created.
    for (uint32_t i = workspace->m_StateMachineCount; i-- > 0;)
    {
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
        DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
    }
    DestroyArray(allocator, workspace->m_StateMachineOutput);
    DestroyArray(allocator, workspace->m_StateMachineWorkspace);
    DestroyLeafBlendWorkspace(workspace->m_LeafBlendWorkspace, allocator);
    DestroyArray(allocator, workspace->m_MotionSetWeights);
    // Frees the rows of result pointers, not the clip results they point to.
    DestroyTable(workspace->m_LeafClipResults, workspace->m_LayerCount, allocator);
    DestroyArray(allocator, workspace->m_ValueWeights);
    DestroyValueArray(workspace->m_EvaluatedValues, allocator);
    allocator.Deallocate(workspace);
}

// Every slot gets its own skeleton pose and node flags, while human poses, value constants, values
// and index arrays get only pointer entries that start null and are filled in by others.
LeafBlendWorkspace* CreateLeafBlendWorkspace(uint32_t slotCount, const AvatarConstant* avatar,
                                             memory::Allocator& allocator)
{
    LeafBlendWorkspace* workspace = CreateZeroedRecord<LeafBlendWorkspace>(allocator, kPointerAlignment);
    if (workspace == nullptr)
        return nullptr;
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const uint32_t n = slotCount;
    Creation create(allocator);
    create.Array(workspace->m_HumanPoses, n, kPointerAlignment);
    create.Array(workspace->m_SkeletonPoses, n, kPointerAlignment);
    create.Array(workspace->m_SkeletonNodeFlags, n, kPointerAlignment);
    // Stored once the pointer arrays exist, since the destroy loop reads the poses and flags of
    // each counted slot.
    if (create.ok)
        workspace->m_SlotCount = n;
    for (uint32_t i = 0; create.ok && i < n; ++i)
    {
        workspace->m_SkeletonPoses[i] = create.Pose(skeleton);
        create.Array(workspace->m_SkeletonNodeFlags[i], skeleton->m_Count, 4);
    }
    // Slot transforms start as identity, while the weights and counts below start at zero.
    create.Xforms(workspace->m_DX, n);
    create.Xforms(workspace->m_TargetX, n);
    create.Xforms(workspace->m_LeftFootX, n);
    create.Xforms(workspace->m_RightFootX, n);
    create.Array(workspace->m_GravityWeights, n, 4);
    create.Array(workspace->m_BlendWeights, n, 4);
    create.Array(workspace->m_AdditionalValueCounts, n, 4);
    create.Array(workspace->m_ValueConstants, n, kPointerAlignment);
    create.Array(workspace->m_Values, n, kPointerAlignment);
    create.Array(workspace->m_AdditionalIndexArrays, n, kPointerAlignment);
    if (!create.ok)
    {
        DestroyLeafBlendWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// The arrays of borrowed pointers are released without touching what their entries refer to; only
// the skeleton poses and node flags of the slots belong to this record.
void DestroyLeafBlendWorkspace(LeafBlendWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyArray(allocator, workspace->m_AdditionalIndexArrays);
    DestroyArray(allocator, workspace->m_Values);
    DestroyArray(allocator, workspace->m_ValueConstants);
    DestroyArray(allocator, workspace->m_AdditionalValueCounts);
    DestroyArray(allocator, workspace->m_BlendWeights);
    DestroyArray(allocator, workspace->m_GravityWeights);
    DestroyArray(allocator, workspace->m_RightFootX);
    DestroyArray(allocator, workspace->m_LeftFootX);
    DestroyArray(allocator, workspace->m_TargetX);
    DestroyArray(allocator, workspace->m_DX);
    // Must come before the two outer arrays below are freed, as it reads the slot pointers from
    // them.
    for (uint32_t i = workspace->m_SlotCount; i-- > 0;)
    {
        DestroyArray(allocator, workspace->m_SkeletonNodeFlags[i]);
        DestroySkeletonPose(workspace->m_SkeletonPoses[i], allocator);
    }
    DestroyArray(allocator, workspace->m_SkeletonNodeFlags);
    DestroyArray(allocator, workspace->m_SkeletonPoses);
    DestroyArray(allocator, workspace->m_HumanPoses);
    allocator.Deallocate(workspace);
}
} // namespace motrix
