#pragma once
// State machines: each layer's states play their motions (one blend tree per
// motion set); transitions fire on conditions over the controller's
// parameters or on an exit time and cross-fade two states. One evaluation
// per update advances the current state, lists its leaves, searches for a
// transition and advances or finishes the running one.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/AvatarMemory.h"
#include "Runtime/Motrix/BlendTree.h"

namespace motrix
{
enum ConditionMode : uint32_t
{
    kConditionModeIf = 1,
    kConditionModeIfNot = 2,
    kConditionModeGreater = 3,
    kConditionModeLess = 4,
    kConditionModeExitTime = 5,
    kConditionModeEquals = 6,
    kConditionModeNotEqual = 7
};

// Any-state transitions are identified from here on.
static const uint32_t kAnyStateTransitionBase = 20000;

struct ConditionConstant
{
    uint32_t m_ConditionMode;
    uint32_t m_EventID; // parameter identifier
    float m_EventThreshold;
    float m_ExitTime; // normalised

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_ConditionMode, "m_ConditionMode");
        transfer.Field(m_EventID, "m_EventID");
        transfer.Field(m_EventThreshold, "m_EventThreshold");
        transfer.Field(m_ExitTime, "m_ExitTime");
    }
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState;
    float m_TransitionDuration; // normalised time of the source state
    float m_TransitionOffset;   // where the destination starts
    bool m_Atomic;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_ConditionConstantCount, "m_ConditionConstantCount");
        transfer.Array(m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
        transfer.Field(m_DestinationState, "m_DestinationState");
        transfer.Field(m_TransitionDuration, "m_TransitionDuration");
        transfer.Field(m_TransitionOffset, "m_TransitionOffset");
        transfer.Field(m_Atomic, "m_Atomic");
    }
};

// Maps a leaf's clip identifier to its row in the layer's clip table.
struct LeafInfoConstant
{
    uint32_t m_Count;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset; // row of the first leaf

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Count, "m_Count");
        transfer.Array(m_Count, m_IDArray, "m_IDArray");
        transfer.Field(m_IndexOffset, "m_IndexOffset");
    }
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray; // in priority order
    uint32_t m_BlendTreeConstantIndexCount;                             // the motion set count
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;                   // -1: no motion for the set
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;                        // one per motion set
    uint32_t m_BlendTreeCount;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    float m_Speed; // negative plays every leaf backwards
    float m_CycleOffset;
    bool m_IKOnFeet;
    bool m_Mirror;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_TransitionConstantCount, "m_TransitionConstantCount");
        transfer.Array(m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        transfer.Field(m_BlendTreeConstantIndexCount, "m_BlendTreeConstantIndexCount");
        transfer.Array(m_BlendTreeConstantIndexCount, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
        transfer.Array(m_BlendTreeConstantIndexCount, m_LeafInfoArray, "m_LeafInfoArray");
        transfer.Field(m_BlendTreeCount, "m_BlendTreeCount");
        transfer.Array(m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Field(m_Speed, "m_Speed");
        transfer.Field(m_CycleOffset, "m_CycleOffset");
        transfer.Field(m_IKOnFeet, "m_IKOnFeet");
        transfer.Field(m_Mirror, "m_Mirror");
    }
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_DefaultState;
    uint32_t m_MotionSetCount;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_StateConstantCount, "m_StateConstantCount");
        transfer.Array(m_StateConstantCount, m_StateConstantArray, "m_StateConstantArray");
        transfer.Field(m_AnyStateTransitionConstantCount, "m_AnyStateTransitionConstantCount");
        transfer.Array(m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray,
                       "m_AnyStateTransitionConstantArray");
        transfer.Field(m_DefaultState, "m_DefaultState");
        transfer.Field(m_MotionSetCount, "m_MotionSetCount");
    }
};

static_assert(sizeof(ConditionConstant) == 16 && sizeof(LeafInfoConstant) == 16, "condition and leaf layouts");

struct StateMachineInput
{
    float m_DeltaTime;
    const ValueArray* m_Values;      // the controller's parameters
    const float* m_MotionSetWeights; // one per motion set
    float m_TargetTime;
    bool m_UseTargetTime; // set the state time instead of advancing it
};

// The leaves one motion set plays, each array of the maximum blend count.
struct MotionSetLeaves
{
    uint32_t m_Count;
    int32_t* m_ClipIndexArray; // row in the layer's clip table
    float* m_WeightArray;
    bool* m_ReverseArray;
    bool* m_MirrorArray;
    float* m_CycleOffsetArray;
};

struct StateOutput
{
    MotionSetLeaves* m_MotionSetLeaves; // one per motion set
    uint32_t m_MotionSetCount;
    uint32_t m_MaxBlendedClip; // capacity of every leaf list
    float m_StateTime;         // normalised
    float m_StatePreviousTime;
    bool m_IKOnFeet;
};

struct StateMachineOutput
{
    float m_BlendFactor; // weight of the next state
    StateOutput m_Current;
    StateOutput m_Next;
    uint32_t m_MotionSetCount;
};

struct TransitionWorkspace
{
    uint32_t m_ConditionCount;
};

struct StateWorkspace
{
    TransitionWorkspace** m_TransitionWorkspaceArray;
    uint32_t m_TransitionWorkspaceCount;
    BlendTreeMemory** m_BlendTreeMemoryArray; // per motion set, null without a tree
    BlendTreeOutput** m_BlendTreeOutputArray;
    BlendTreeWorkspace** m_BlendTreeWorkspaceArray;
    uint32_t m_MotionSetCount;
};

struct StateMachineWorkspace
{
    StateWorkspace** m_StateWorkspaceArray;
    uint32_t m_StateWorkspaceCount;
    TransitionWorkspace** m_AnyStateTransitionWorkspaceArray;
    uint32_t m_AnyStateTransitionWorkspaceCount;
    const ValueArrayConstant* m_ValuesConstant; // set by the controller step before each evaluation
};

// What a transition test gives.
struct TransitionOutput
{
    bool m_DoTransition;
    float m_TransitionStartTime;
    float m_TransitionTime;
    float m_TransitionDuration;
    float m_TransitionOffset;
};

struct ConditionContext
{
    const ValueArray* m_Values;
    float m_StateTime;
    float m_StatePreviousTime;
};

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant* constant, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);
StateWorkspace* CreateStateWorkspace(const StateConstant* constant, uint32_t maxBlendedClip,
                                     memory::Allocator& allocator);
void DestroyStateWorkspace(StateWorkspace* workspace, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant* constant, uint32_t maxBlendedClip,
                                                   memory::Allocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant* constant, uint32_t maxBlendedClip,
                                             memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);

void EvaluateStateMachine(const StateMachineConstant* constant, const StateMachineInput* input,
                          StateMachineOutput* output, StateMachineMemory* memory, StateMachineWorkspace* workspace);
// Advances one state and lists its leaves; duration gets its length in seconds.
void EvaluateState(const ValueArrayConstant* values, const StateConstant* constant, const StateMachineInput* input,
                   float& duration, StateOutput* output, StateMemory* memory, StateWorkspace* workspace);
// The state's blend trees into its leaf lists; the weighted duration before speed.
float EvaluateStateMotions(const StateConstant* constant, StateOutput* output, StateWorkspace* workspace,
                           const ValueArrayConstant* values, const StateMachineInput* input, float weightScale = 1.0f);
void EvaluateTransition(const TransitionConstant* constant, const ConditionContext& context, TransitionOutput& result,
                        const ValueArrayConstant* values);
// Below 20000 the state's own transition, else an any-state one; null when out of range.
const TransitionConstant* GetTransitionConstant(const StateMachineConstant* constant, const StateConstant* state,
                                                uint32_t transitionId);
bool IsCurrentTransitionAtomic(const StateMachineConstant* constant, const StateMachineMemory* memory);
} // namespace motrix
