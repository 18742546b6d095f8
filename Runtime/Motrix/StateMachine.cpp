/*
 * Runs one animation state machine and creates and frees the memory, workspace and output it
 * needs. Each call of EvaluateStateMachine advances the current state, then looks for a transition
 * that fires, then advances the destination state, and swaps the two outputs once the blend is
 * complete. Evaluating a state refreshes its blend trees from the controller's values, evaluates
 * them and turns their entries into lists of clips per motion set. Times, the current state and
 * the running transition persist in StateMachineMemory; the workspace holds the trees' working
 * data. The create functions build each object fully or release what they made and return null.
 */
#include "Runtime/Motrix/StateMachine.h"
#include <algorithm>
#include <cmath>

namespace motrix
{
namespace
{
// Used for workspaces, outputs and arrays that hold raw pointers. The persistent memory records
// and their arrays are made with an alignment of 4 instead.
const size_t kPointerAlignment = alignof(void*);

// n zeroed elements into the field; false when the allocator refused them.
template <class T> bool CreateInto(T*& field, size_t n, memory::Allocator& allocator, size_t alignment)
{
    // Asking for zero elements counts as success even if the field is null. Callers store the
    // matching count only after this returns true, so the destroy functions never index an array
    // that was not made.
    field = CreateZeroedArray<T>(allocator, n, alignment);
    return n == 0 || field != nullptr;
}

const StateConstant* State(const StateMachineConstant* constant, uint32_t index)
{
    return index < constant->m_StateConstantCount ? constant->m_StateConstantArray[index].Get() : nullptr;
}

// Two steps lead from a motion set to its tree: the set picks an entry in the index table, and
// that entry picks the tree. With an index table of {0, -1}, set 0 uses tree 0 and set 1 has no
// motion. Null is therefore a normal result that callers must test.
const BlendTreeConstant* MotionSetTree(const StateConstant* state, uint32_t motionSet)
{
    if (motionSet >= state->m_BlendTreeConstantIndexCount)
        return nullptr;
    int32_t index = state->m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || uint32_t(index) >= state->m_BlendTreeCount)
        return nullptr;
    return state->m_BlendTreeConstantArray[uint32_t(index)].Get();
}

// A missing weight array weighs every motion set fully.
float MotionSetWeight(const StateMachineInput* input, uint32_t motionSet)
{
    return input->m_MotionSetWeights != nullptr ? input->m_MotionSetWeights[motionSet] : 1.0f;
}

// Only the counts are reset; the arrays keep their old entries. A reader must stop at m_Count.
void ClearLeaves(StateOutput& output)
{
    for (uint32_t i = 0; i < output.m_MotionSetCount; ++i)
        output.m_MotionSetLeaves[i].m_Count = 0;
}

// The parameter's description, or null when the constant lacks it.
const ValueConstant* FindParameter(const ValueArrayConstant* values, uint32_t id)
{
    int32_t position = FindValueIndex(values, id);
    return position < 0 ? nullptr : &values->m_ValueArray[uint32_t(position)];
}

// Accepts float and integer parameters, so greater and less conditions work on both. A boolean
// parameter or an index beyond the array returns false and leaves number as it was.
bool ReadNumber(const ValueConstant* parameter, const ValueArray* values, float& number)
{
    if (parameter->m_Type == kFloatType && parameter->m_Index < values->m_FloatCount)
        number = values->m_FloatValues[parameter->m_Index];
    else if (parameter->m_Type == kInt32Type && parameter->m_Index < values->m_IntCount)
        number = float(values->m_IntValues[parameter->m_Index]);
    else
        return false;
    return true;
}

// Integers only, which keeps the equality conditions away from floats. The value is still compared
// as a float, so beyond 2^24 neighbouring integers can become equal: 16777217 reads as 16777216.
bool ReadInt(const ValueConstant* parameter, const ValueArray* values, float& number)
{
    if (parameter->m_Type != kInt32Type || parameter->m_Index >= values->m_IntCount)
        return false;
    number = float(values->m_IntValues[parameter->m_Index]);
    return true;
}

bool ReadBool(const ValueConstant* parameter, const ValueArray* values, bool& flag)
{
    if (parameter->m_Type != kBoolType || parameter->m_Index >= values->m_BoolCount)
        return false;
    // Only the lowest bit counts, so a stored 2 reads as false.
    flag = (values->m_BoolValues[parameter->m_Index] & 1) != 0;
    return true;
}

// Whether the normalised time has just passed the exit time; below 1 the
// time is taken modulo 1, with a wrap considered from both sides.
bool ExitTimePassed(float exitTime, float previousTime, float time)
{
    // An exit time above 1 is compared with the unwrapped time, so 2.5 passes once, in the middle
    // of the third cycle. This needs state times that keep growing past 1, as EvaluateState stores
    // them.
    if (exitTime > 1.0f)
        return previousTime < exitTime && exitTime <= time;
    float p = std::fmod(previousTime, 1.0f);
    float c = std::fmod(time, 1.0f);
    float pBefore = p, cAfter = c;
    // The previous fraction being larger means that the step crossed the end of a cycle. From 0.9
    // to 1.1 gives p = 0.9 and c = 0.1, so the intervals tested are (-0.1, 0.1] and (0.9, 1.1]. An
    // exit time of 0.05 passes by the first and one of 0.95 by the second. Without a wrap both
    // intervals are the same.
    if (p > c)
    {
        pBefore = p - 1.0f;
        cAfter = c + 1.0f;
    }
    return (pBefore < exitTime && exitTime <= c) || (p < exitTime && exitTime <= cAfter);
}

// Exit-time conditions need only the state's times; the others look up a parameter by id. A
// missing parameter, or one of a type the mode cannot read, makes the condition false for both a
// test and its opposite: a float parameter satisfies neither equals nor not-equal.
bool EvaluateCondition(const ConditionConstant* condition, const ConditionContext& context,
                       const ValueArrayConstant* values, TransitionOutput& result)
{
    if (condition->m_ConditionMode == kConditionModeExitTime)
    {
        if (!ExitTimePassed(condition->m_ExitTime, context.m_StatePreviousTime, context.m_StateTime))
            return false;
        result.m_TransitionTime = 0.0f;
        result.m_TransitionStartTime = result.m_TransitionOffset;
        return true;
    }
    const ValueConstant* parameter = FindParameter(values, condition->m_EventID);
    if (parameter == nullptr || context.m_Values == nullptr)
        return false;
    const float threshold = condition->m_EventThreshold;
    float number = 0.0f;
    bool flag = false;
    switch (condition->m_ConditionMode)
    {
    case kConditionModeIf:
        return ReadBool(parameter, context.m_Values, flag) && flag;
    case kConditionModeIfNot:
        return ReadBool(parameter, context.m_Values, flag) && !flag;
    case kConditionModeGreater:
        return ReadNumber(parameter, context.m_Values, number) && number > threshold;
    case kConditionModeLess:
        return ReadNumber(parameter, context.m_Values, number) && number < threshold;
    case kConditionModeEquals:
        return ReadInt(parameter, context.m_Values, number) && number == threshold;
    case kConditionModeNotEqual:
        return ReadInt(parameter, context.m_Values, number) && number != threshold;
    default:
        return false;
    }
}

// Refreshes the tree's parameters from the controller's: a parameter the
// controller lacks, or one that is not a float, reads 0.
void RefreshTreeParameters(const BlendTreeConstant* tree, BlendTreeMemory* memory, const ValueArrayConstant* values,
                           const ValueArray* controllerValues)
{
    // The tree and the controller number their values differently, so the two are joined by
    // parameter id: value.m_Index is the slot in the tree, parameter->m_Index the slot in the
    // controller. This has to run before EvaluateBlendTree, which is given the same memory.
    const ValueArrayConstant* binding = tree->m_BlendEventArrayConstant.Get();
    ValueArray* treeValues = memory->m_BlendEventArray;
    if (binding == nullptr || treeValues == nullptr)
        return;
    for (uint32_t i = 0; i < binding->m_Count; ++i)
    {
        const ValueConstant& value = binding->m_ValueArray[i];
        if (value.m_Index >= treeValues->m_FloatCount)
            continue;
        float number = 0.0f;
        const ValueConstant* parameter = FindParameter(values, value.m_ID);
        if (parameter != nullptr && controllerValues != nullptr && parameter->m_Type == kFloatType &&
            parameter->m_Index < controllerValues->m_FloatCount)
            number = controllerValues->m_FloatValues[parameter->m_Index];
        treeValues->m_FloatValues[value.m_Index] = number;
    }
}

void DestroyLeaves(MotionSetLeaves* leaves, uint32_t count, memory::Allocator& allocator)
{
    if (leaves == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        DestroyArray(allocator, leaves[i].m_CycleOffsetArray);
        DestroyArray(allocator, leaves[i].m_MirrorArray);
        DestroyArray(allocator, leaves[i].m_ReverseArray);
        DestroyArray(allocator, leaves[i].m_WeightArray);
        DestroyArray(allocator, leaves[i].m_ClipIndexArray);
    }
    allocator.Deallocate(leaves);
}

// The count is stored as soon as the outer array exists, before the inner arrays are made. After a
// failure the caller can then hand the output to DestroyLeaves, which visits every set; inner
// arrays that could not be made are null in the zeroed elements.
bool CreateLeaves(StateOutput& output, uint32_t motionSetCount, uint32_t maxBlendedClip, memory::Allocator& allocator)
{
    if (!CreateInto(output.m_MotionSetLeaves, motionSetCount, allocator, kPointerAlignment))
        return false;
    output.m_MotionSetCount = motionSetCount;
    output.m_MaxBlendedClip = maxBlendedClip;
    bool ok = true;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        MotionSetLeaves& leaves = output.m_MotionSetLeaves[i];
        ok &= CreateInto(leaves.m_ClipIndexArray, maxBlendedClip, allocator, 4);
        ok &= CreateInto(leaves.m_WeightArray, maxBlendedClip, allocator, 4);
        ok &= CreateInto(leaves.m_ReverseArray, maxBlendedClip, allocator, 1);
        ok &= CreateInto(leaves.m_MirrorArray, maxBlendedClip, allocator, 1);
        ok &= CreateInto(leaves.m_CycleOffsetArray, maxBlendedClip, allocator, 4);
    }
    return ok;
}

TransitionWorkspace* CreateTransitionWorkspace(const TransitionConstant* constant, memory::Allocator& allocator)
{
    TransitionWorkspace* workspace = CreateZeroedRecord<TransitionWorkspace>(allocator, 4);
    if (workspace != nullptr)
        workspace->m_ConditionCount = constant->m_ConditionConstantCount;
    return workspace;
}

bool CreateTransitionWorkspaces(TransitionWorkspace**& array, uint32_t& count, uint32_t n,
                                const OffsetPtr<OffsetPtr<TransitionConstant>>& constants, memory::Allocator& allocator)
{
    if (!CreateInto(array, n, allocator, kPointerAlignment))
        return false;
    // Set before the loop so that, when an element fails, the caller's destroy function still
    // finds the array and the workspaces already made. The remaining slots are null.
    count = n;
    for (uint32_t i = 0; i < n; ++i)
    {
        array[i] = CreateTransitionWorkspace(constants[i].Get(), allocator);
        if (array[i] == nullptr)
            return false;
    }
    return true;
}

void DestroyTransitionWorkspaces(TransitionWorkspace** array, uint32_t count, memory::Allocator& allocator)
{
    if (array == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        DestroyArray(allocator, array[i]);
    allocator.Deallocate(array);
}
} // namespace

// Each count is stored together with its array, which keeps a half-built record fit for
// DestroyStateMachineMemory. The zeroed state records start at time 0, and zeroed flags mean that
// no transition is running.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant* constant, memory::Allocator& allocator)
{
    StateMachineMemory* memory = CreateZeroedRecord<StateMachineMemory>(allocator, 4);
    if (memory == nullptr)
        return nullptr;
    bool ok = true;
    float* weights = CreateZeroedArray<float>(allocator, constant->m_MotionSetCount, 4);
    if (weights != nullptr || constant->m_MotionSetCount == 0)
    {
        memory->m_MotionSetCount = constant->m_MotionSetCount;
        memory->m_MotionSetAutoWeightArray = weights;
    }
    else
        ok = false;
    const uint32_t states = constant->m_StateConstantCount;
    OffsetPtr<StateMemory>* array = ok ? CreateZeroedArray<OffsetPtr<StateMemory>>(allocator, states, 4) : nullptr;
    if (ok && (array != nullptr || states == 0))
    {
        memory->m_StateMemoryCount = states;
        memory->m_StateMemoryArray = array;
        for (uint32_t i = 0; i < states && ok; ++i)
        {
            StateMemory* state = CreateZeroedRecord<StateMemory>(allocator, 4);
            ok = state != nullptr;
            array[i] = state;
        }
    }
    else
        ok = false;
    if (!ok)
    {
        DestroyStateMachineMemory(memory, allocator);
        return nullptr;
    }
    memory->m_CurrentStateIndex = constant->m_DefaultState;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The state records go first, because their pointers live in the array, and the array's own
    // pointer lives in the record freed last.
    for (uint32_t i = 0; i < memory->m_StateMemoryCount; ++i)
        DestroyArray(allocator, memory->m_StateMemoryArray[i].Get());
    DestroyArray(allocator, memory->m_MotionSetAutoWeightArray.Get());
    DestroyArray(allocator, memory->m_StateMemoryArray.Get());
    allocator.Deallocate(memory);
}

StateWorkspace* CreateStateWorkspace(const StateConstant* constant, uint32_t maxBlendedClip,
                                     memory::Allocator& allocator)
{
    StateWorkspace* workspace = CreateZeroedRecord<StateWorkspace>(allocator, kPointerAlignment);
    if (workspace == nullptr)
        return nullptr;
    bool ok =
        CreateTransitionWorkspaces(workspace->m_TransitionWorkspaceArray, workspace->m_TransitionWorkspaceCount,
                                   constant->m_TransitionConstantCount, constant->m_TransitionConstantArray, allocator);
    const uint32_t sets = constant->m_BlendTreeConstantIndexCount;
    ok = ok && CreateInto(workspace->m_BlendTreeMemoryArray, sets, allocator, kPointerAlignment);
    ok = ok && CreateInto(workspace->m_BlendTreeOutputArray, sets, allocator, kPointerAlignment);
    ok = ok && CreateInto(workspace->m_BlendTreeWorkspaceArray, sets, allocator, kPointerAlignment);
    // DestroyStateWorkspace uses this count to index all three arrays, so it stays 0 until all
    // three exist.
    if (ok)
        workspace->m_MotionSetCount = sets;
    for (uint32_t i = 0; ok && i < sets; ++i)
    {
        const BlendTreeConstant* tree = MotionSetTree(constant, i);
        // A motion set without a tree keeps null in its three slots, which is not a failure;
        // EvaluateStateMotions passes over such a set.
        if (tree == nullptr)
            continue;
        workspace->m_BlendTreeMemoryArray[i] = CreateBlendTreeMemory(tree, allocator);
        workspace->m_BlendTreeOutputArray[i] = CreateBlendTreeOutput(tree, maxBlendedClip, allocator);
        workspace->m_BlendTreeWorkspaceArray[i] = CreateBlendTreeWorkspace(tree, allocator);
        ok = workspace->m_BlendTreeMemoryArray[i] && workspace->m_BlendTreeOutputArray[i] &&
             workspace->m_BlendTreeWorkspaceArray[i];
    }
    if (!ok)
    {
        DestroyStateWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_MotionSetCount; ++i)
    {
        DestroyBlendTreeWorkspace(workspace->m_BlendTreeWorkspaceArray[i], allocator);
        DestroyBlendTreeOutput(workspace->m_BlendTreeOutputArray[i], allocator);
        DestroyBlendTreeMemory(workspace->m_BlendTreeMemoryArray[i], allocator);
    }
    DestroyArray(allocator, workspace->m_BlendTreeWorkspaceArray);
    DestroyArray(allocator, workspace->m_BlendTreeOutputArray);
    DestroyArray(allocator, workspace->m_BlendTreeMemoryArray);
    DestroyTransitionWorkspaces(workspace->m_TransitionWorkspaceArray, workspace->m_TransitionWorkspaceCount,
                                allocator);
    allocator.Deallocate(workspace);
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant* constant, uint32_t maxBlendedClip,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = CreateZeroedRecord<StateMachineWorkspace>(allocator, kPointerAlignment);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t states = constant->m_StateConstantCount;
    bool ok = CreateInto(workspace->m_StateWorkspaceArray, states, allocator, kPointerAlignment);
    if (ok)
        workspace->m_StateWorkspaceCount = states;
    for (uint32_t i = 0; ok && i < states; ++i)
    {
        // Every state gets its own trees and workspaces up front, so evaluation and state changes
        // in this code need no allocation.
        workspace->m_StateWorkspaceArray[i] = CreateStateWorkspace(State(constant, i), maxBlendedClip, allocator);
        ok = workspace->m_StateWorkspaceArray[i] != nullptr;
    }
    ok = ok && CreateTransitionWorkspaces(
                   workspace->m_AnyStateTransitionWorkspaceArray, workspace->m_AnyStateTransitionWorkspaceCount,
                   constant->m_AnyStateTransitionConstantCount, constant->m_AnyStateTransitionConstantArray, allocator);
    // States are counted before they are filled and the any-state array after the states, so the
    // destroy function can release whichever stage was reached.
    if (!ok)
    {
        DestroyStateMachineWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyTransitionWorkspaces(workspace->m_AnyStateTransitionWorkspaceArray,
                                workspace->m_AnyStateTransitionWorkspaceCount, allocator);
    for (uint32_t i = 0; i < workspace->m_StateWorkspaceCount; ++i)
        DestroyStateWorkspace(workspace->m_StateWorkspaceArray[i], allocator);
    DestroyArray(allocator, workspace->m_StateWorkspaceArray);
    allocator.Deallocate(workspace);
}

// Both sides are made with the same set count and clip capacity. EvaluateStateMachine depends on
// this when it swaps only their leaf arrays at the end of a transition.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant* constant, uint32_t maxBlendedClip,
                                             memory::Allocator& allocator)
{
    StateMachineOutput* output = CreateZeroedRecord<StateMachineOutput>(allocator, kPointerAlignment);
    if (output == nullptr)
        return nullptr;
    const uint32_t sets = constant->m_MotionSetCount;
    bool ok = CreateLeaves(output->m_Current, sets, maxBlendedClip, allocator);
    ok = ok && CreateLeaves(output->m_Next, sets, maxBlendedClip, allocator);
    if (!ok)
    {
        DestroyStateMachineOutput(output, allocator);
        return nullptr;
    }
    output->m_MotionSetCount = sets;
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyLeaves(output->m_Next.m_MotionSetLeaves, output->m_Next.m_MotionSetCount, allocator);
    DestroyLeaves(output->m_Current.m_MotionSetLeaves, output->m_Current.m_MotionSetCount, allocator);
    allocator.Deallocate(output);
}

// Fills the clip lists of each motion set and returns the state's length at speed 1, as a weighted
// sum of the trees' durations. Sets that are skipped here keep their previous leaf count, so
// EvaluateState clears the lists first.
float EvaluateStateMotions(const StateConstant* constant, StateOutput* output, StateWorkspace* workspace,
                           const ValueArrayConstant* values, const StateMachineInput* input, float weightScale)
{
    // The smallest of the three counts keeps index i valid in the constant, the output and the
    // workspace alike.
    const uint32_t sets =
        std::min({constant->m_BlendTreeConstantIndexCount, output->m_MotionSetCount, workspace->m_MotionSetCount});
    const bool backwards = constant->m_Speed < 0.0f;
    float duration = 0.0f;
    for (uint32_t i = 0; i < sets; ++i)
    {
        const BlendTreeConstant* tree = MotionSetTree(constant, i);
        BlendTreeMemory* treeMemory = workspace->m_BlendTreeMemoryArray[i];
        BlendTreeOutput* treeOutput = workspace->m_BlendTreeOutputArray[i];
        BlendTreeWorkspace* treeWorkspace = workspace->m_BlendTreeWorkspaceArray[i];
        if (tree == nullptr || treeMemory == nullptr || treeOutput == nullptr || treeWorkspace == nullptr)
            continue;
        RefreshTreeParameters(tree, treeMemory, values, input->m_Values);
        EvaluateBlendTree(tree, treeMemory, treeOutput, treeWorkspace);

        MotionSetLeaves& leaves = output->m_MotionSetLeaves[i];
        leaves.m_Count = 0;
        const LeafInfoConstant* info = constant->m_LeafInfoArray.IsNull() ? nullptr : &constant->m_LeafInfoArray[i];
        // The same clip id can occur more than once in the list, so the search continues after the
        // last match. With ids {7, 9, 7} and an index offset of 10, two entries of id 7 give clips
        // 10 and 12. This relies on the entries coming in the list's order; an id that is not
        // found leaves the starting point unchanged.
        uint32_t searchFrom = 0;
        for (uint32_t k = 0; k < treeOutput->m_MaxBlendedClip; ++k)
        {
            const BlendTreeOutputEntry& entry = treeOutput->m_OutputBlendArray[k];
            // An id of -1 ends the tree's output, so later slots are not read.
            if (entry.m_ID == -1)
                break;
            if (info == nullptr || leaves.m_Count >= output->m_MaxBlendedClip)
                break;
            uint32_t position = searchFrom;
            while (position < info->m_Count && info->m_IDArray[position] != uint32_t(entry.m_ID))
                ++position;
            if (position >= info->m_Count)
                continue; // a leaf the clip list does not know takes no place
            searchFrom = position + 1;
            const uint32_t n = leaves.m_Count++;
            leaves.m_ClipIndexArray[n] = int32_t(position + info->m_IndexOffset);
            leaves.m_WeightArray[n] = weightScale * entry.m_BlendValue;
            // Two reversals cancel out: a leaf already reversed plays forwards in a state of
            // negative speed. The mirror flags combine in the same way.
            leaves.m_ReverseArray[n] = entry.m_Reverse != backwards;
            leaves.m_MirrorArray[n] = entry.m_Mirror != constant->m_Mirror;
            leaves.m_CycleOffsetArray[n] = constant->m_CycleOffset + entry.m_CycleOffset;
        }

        // The motion sets after this one cover it by their weights.
        float visible = 1.0f;
        // Each later set of weight w leaves 1 - w of what is still visible. With weights 1 and
        // 0.25 and tree durations of 2 and 4, set 0 adds 0.75 x 1 x 2 = 1.5 and set 1 adds 0.25 x
        // 4 = 1, giving 2.5. Sets without a tree cover nothing.
        for (uint32_t j = sets; j-- > i + 1;)
            if (MotionSetTree(constant, j) != nullptr)
                visible -= visible * MotionSetWeight(input, j);
        duration += visible * MotionSetWeight(input, i) * treeOutput->m_Duration;
    }
    return duration;
}

// Advances one state by the input's time step and stores the new time in its memory. State time is
// normalised, so 1 is one full length of the blended motions, and it is not wrapped.
void EvaluateState(const ValueArrayConstant* values, const StateConstant* constant, const StateMachineInput* input,
                   float& duration, StateOutput* output, StateMemory* memory, StateWorkspace* workspace)
{
    ClearLeaves(*output);
    output->m_IKOnFeet = constant->m_IKOnFeet;
    // The sign of the speed only reverses the clips, in EvaluateStateMotions; the state's time
    // still runs forwards. With speed -2, motions of length 3 and a step of 0.3, the duration is
    // 1.5 and the normalised step is 0.2.
    const float speed = std::fabs(constant->m_Speed);
    const float motions = EvaluateStateMotions(constant, output, workspace, values, input);
    // A state of speed 0 holds its time (its motions' length stays finite).
    duration = speed != 0.0f ? motions / speed : motions;
    float dt = speed != 0.0f ? input->m_DeltaTime : 0.0f;
    // A state with no motion has duration 0; its step is then left undivided, so its time advances
    // by the raw time step.
    if (duration != 0.0f)
        dt /= duration;
    // A target time places the state directly and ignores the stored time. The previous time is
    // derived by stepping back from the target, so exit-time conditions still see an interval of
    // one step.
    if (input->m_UseTargetTime)
    {
        output->m_StateTime = input->m_TargetTime;
        output->m_StatePreviousTime = input->m_TargetTime - dt;
    }
    else
    {
        output->m_StateTime = memory->m_PreviousTime + dt;
        output->m_StatePreviousTime = memory->m_PreviousTime;
    }
    // Becomes the start of the next step, so evaluating the same state again advances it again.
    memory->m_PreviousTime = output->m_StateTime;
    memory->m_Duration = duration;
}

void EvaluateTransition(const TransitionConstant* constant, const ConditionContext& context, TransitionOutput& result,
                        const ValueArrayConstant* values)
{
    // All conditions must hold and the first false one ends the loop. A transition without
    // conditions never fires.
    result.m_DoTransition = constant->m_ConditionConstantCount > 0;
    result.m_TransitionTime = 0.0f;
    result.m_TransitionStartTime = constant->m_TransitionOffset;
    result.m_TransitionDuration = constant->m_TransitionDuration;
    result.m_TransitionOffset = constant->m_TransitionOffset;
    for (uint32_t i = 0; i < constant->m_ConditionConstantCount && result.m_DoTransition; ++i)
        result.m_DoTransition = EvaluateCondition(constant->m_ConditionConstantArray[i].Get(), context, values, result);
}

const TransitionConstant* GetTransitionConstant(const StateMachineConstant* constant, const StateConstant* state,
                                                uint32_t transitionId)
{
    // Transition ids share one number range: those below kAnyStateTransitionBase index the given
    // state's own list, the rest index the any-state list after the base is subtracted. An id of
    // the first kind has meaning only together with its source state.
    if (transitionId < kAnyStateTransitionBase)
    {
        if (state == nullptr || transitionId >= state->m_TransitionConstantCount)
            return nullptr;
        return state->m_TransitionConstantArray[transitionId].Get();
    }
    const uint32_t index = transitionId - kAnyStateTransitionBase;
    if (index >= constant->m_AnyStateTransitionConstantCount)
        return nullptr;
    return constant->m_AnyStateTransitionConstantArray[index].Get();
}

// The answer is meaningful only while a transition runs. m_TransitionId keeps its value after the
// transition has ended, and m_InTransition is not tested here.
bool IsCurrentTransitionAtomic(const StateMachineConstant* constant, const StateMachineMemory* memory)
{
    const TransitionConstant* transition =
        GetTransitionConstant(constant, State(constant, memory->m_CurrentStateIndex), memory->m_TransitionId);
    return transition != nullptr && transition->m_Atomic;
}

void EvaluateStateMachine(const StateMachineConstant* constant, const StateMachineInput* input,
                          StateMachineOutput* output, StateMachineMemory* memory, StateMachineWorkspace* workspace)
{
    output->m_BlendFactor = 0.0f;
    ClearLeaves(output->m_Current);
    ClearLeaves(output->m_Next);
    float* autoWeights = memory->m_MotionSetAutoWeightArray.Get();
    const uint32_t sets = std::min(memory->m_MotionSetCount, output->m_MotionSetCount);
    const uint32_t states =
        std::min({constant->m_StateConstantCount, memory->m_StateMemoryCount, workspace->m_StateWorkspaceCount});
    if (states == 0 || memory->m_CurrentStateIndex >= states)
    {
        // No valid state means no clips, so every motion set's automatic weight drops to 0 along
        // with the cleared lists.
        std::fill(autoWeights, autoWeights + memory->m_MotionSetCount, 0.0f);
        return;
    }
    const ValueArrayConstant* values = workspace->m_ValuesConstant;

    const uint32_t current = memory->m_CurrentStateIndex;
    const StateConstant* state = State(constant, current);
    float currentDuration = 0.0f;
    // Comes before the search for transitions, because their exit-time conditions test the
    // interval this call has just covered.
    EvaluateState(values, state, input, currentDuration, &output->m_Current, memory->m_StateMemoryArray[current].Get(),
                  workspace->m_StateWorkspaceArray[current]);
    // Taken before the search can change the flag. It later separates a transition that has just
    // started from one that was already running.
    const bool wasInTransition = memory->m_InTransition;
    const TransitionConstant* running =
        wasInTransition ? GetTransitionConstant(constant, state, memory->m_TransitionId) : nullptr;
    for (uint32_t i = 0; i < sets; ++i)
        autoWeights[i] = output->m_Current.m_MotionSetLeaves[i].m_Count > 0 ? 1.0f : 0.0f;

    // Any-state transitions first; a running transition is only interrupted
    // by those of higher priority, an atomic one by none.
    uint32_t anyLimit = constant->m_AnyStateTransitionConstantCount;
    uint32_t stateLimit = state->m_TransitionConstantCount;
    if (wasInTransition)
    {
        // A lower index means higher priority, and the running transition itself is excluded, so a
        // condition that stays true cannot restart it. While state transition 2 runs, all
        // any-state transitions and state transitions 0 and 1 may interrupt it; while any-state
        // transition 1 runs, only any-state transition 0 may.
        const uint32_t id = memory->m_TransitionId;
        if (running != nullptr && running->m_Atomic)
            anyLimit = stateLimit = 0;
        else if (id < kAnyStateTransitionBase)
            stateLimit = std::min(stateLimit, id);
        else
        {
            anyLimit = std::min(anyLimit, id - kAnyStateTransitionBase);
            stateLimit = 0;
        }
    }
    const ConditionContext context{input->m_Values, output->m_Current.m_StateTime,
                                   output->m_Current.m_StatePreviousTime};
    for (int pass = 0; pass < 2; ++pass)
    {
        const uint32_t limit = pass == 0 ? anyLimit : stateLimit;
        bool fired = false;
        for (uint32_t i = 0; i < limit && !fired; ++i)
        {
            const TransitionConstant* transition = pass == 0 ? constant->m_AnyStateTransitionConstantArray[i].Get()
                                                             : state->m_TransitionConstantArray[i].Get();
            // An unusable destination is passed over, so a transition of lower priority can still
            // fire.
            if (transition->m_DestinationState >= states)
                continue;
            TransitionOutput result;
            EvaluateTransition(transition, context, result, values);
            if (!result.m_DoTransition)
                continue;
            // An interruption replaces the destination and restarts the blend at 0, while the
            // source remains the current state. The destination's stored time is set to the
            // offset, and its evaluation further down starts from there.
            memory->m_InInterruptedTransition = wasInTransition;
            memory->m_InTransition = true;
            memory->m_NextStateIndex = transition->m_DestinationState;
            memory->m_TransitionId = pass == 0 ? kAnyStateTransitionBase + i : i;
            memory->m_TransitionTime = 0.0f;
            memory->m_TransitionDuration = result.m_TransitionDuration;
            memory->m_TransitionOffset = result.m_TransitionOffset;
            memory->m_StateMemoryArray[transition->m_DestinationState]->m_PreviousTime = result.m_TransitionOffset;
            fired = true;
        }
        if (fired)
            break;
    }

    if (!memory->m_InTransition)
        return;
    // A transition started from rest stays at 0 in this call, so its first output is purely the
    // current state. The transition's duration is a fraction of the current state's: 0.25 of a
    // state of length 2 is 0.5, so a step of 0.1 adds 0.2. A duration of 0 adds a full 1 and
    // completes at once.
    if (wasInTransition)
    {
        if (memory->m_TransitionDuration == 0.0f)
            memory->m_TransitionTime += 1.0f;
        else
            memory->m_TransitionTime += input->m_DeltaTime / (memory->m_TransitionDuration *
                                                              (currentDuration != 0.0f ? currentDuration : 1.0f));
    }
    const float blend = std::clamp(memory->m_TransitionTime, 0.0f, 1.0f);
    output->m_BlendFactor = blend;
    const uint32_t next = memory->m_NextStateIndex;
    if (next >= states)
    {
        // A destination the constant does not have: the transition is dropped.
        memory->m_InTransition = memory->m_InInterruptedTransition = false;
        output->m_BlendFactor = 0.0f;
        return;
    }
    float nextDuration = 0.0f;
    EvaluateState(values, State(constant, next), input, nextDuration, &output->m_Next,
                  memory->m_StateMemoryArray[next].Get(), workspace->m_StateWorkspaceArray[next]);
    // A motion set with clips in only one of the two states fades in or out with the blend. A set
    // with clips in both keeps the weight of 1 given above, and one with clips in neither keeps 0.
    for (uint32_t i = 0; i < sets; ++i)
    {
        const bool inCurrent = output->m_Current.m_MotionSetLeaves[i].m_Count > 0;
        const bool inNext = output->m_Next.m_MotionSetLeaves[i].m_Count > 0;
        if (!inCurrent && inNext)
            autoWeights[i] = blend;
        else if (inCurrent && !inNext)
            autoWeights[i] = 1.0f - blend;
    }

    // The destination becomes the current state within the same call. The blend was clamped to 1,
    // so the automatic weights just computed already fit it: 1 for the sets it fills and 0 for
    // those only the old state had.
    if (memory->m_TransitionTime >= 1.0f)
    {
        memory->m_InTransition = false;
        memory->m_InInterruptedTransition = false;
        memory->m_TransitionTime = memory->m_TransitionDuration = memory->m_TransitionOffset = 0.0f;
        memory->m_CurrentStateIndex = next;
        // Exchanging the pointers moves the destination's clip lists without copying, and both
        // sides still own one set of arrays for the destroy function. The times and the foot IK
        // flag have to follow by hand.
        std::swap(output->m_Current.m_MotionSetLeaves, output->m_Next.m_MotionSetLeaves);
        output->m_Current.m_StateTime = output->m_Next.m_StateTime;
        output->m_Current.m_StatePreviousTime = output->m_Next.m_StatePreviousTime;
        output->m_Current.m_IKOnFeet = output->m_Next.m_IKOnFeet;
        // Every motion set's next list empties, so no synchronised layer
        // samples the finished state as a next state.
        ClearLeaves(output->m_Next);
        output->m_BlendFactor = 0.0f;
    }
}
} // namespace motrix
