/*
 * Plain records linked downward from one AvatarMemory: it points to a ControllerMemory, which
 * holds arrays of state machine memories and blending states, and each state machine memory holds
 * an array of state memories. Each record lists its members to a transfer function through its
 * Transfer template, and the asserts at the end pin the resulting layout. Adding, moving or
 * resizing a member therefore means changing the struct, its Transfer and its assert together.
 */
#pragma once
// The Animator's persistent memory graph: what it keeps from frame to frame,
// records and plays back. It is compacted into one relocatable block, so
// every link is an OffsetPtr; the operations on these records belong to the
// evaluation code.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/HumanPose.h"
#include "Runtime/Motrix/Skeleton.h"
#include "Runtime/Motrix/ValueArray.h"

namespace motrix
{
struct StateMemory
{
    float m_PreviousTime;
    float m_Duration;

    // A template, so one member list serves whatever transfer type offers Field and Array. Members
    // are visited in declaration order, here and in the records below.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_PreviousTime, "m_PreviousTime");
        transfer.Field(m_Duration, "m_Duration");
    }
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_StateMemoryCount;
    // Links rather than records in a row: each StateMemory is an object of its own, reached
    // through two OffsetPtr hops.
    OffsetPtr<OffsetPtr<StateMemory>> m_StateMemoryArray;
    uint32_t m_CurrentStateIndex;
    uint32_t m_NextStateIndex;
    uint32_t m_TransitionId;
    float m_TransitionTime;
    float m_TransitionDuration;
    float m_TransitionOffset;
    bool m_InInterruptedTransition;
    bool m_InTransition;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_MotionSetCount, "m_MotionSetCount");
        // The count is transferred before the array it sizes, so a transfer that reads data
        // already knows the length when it reaches the elements.
        transfer.Array(m_MotionSetCount, m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
        transfer.Field(m_StateMemoryCount, "m_StateMemoryCount");
        transfer.Array(m_StateMemoryCount, m_StateMemoryArray, "m_StateMemoryArray");
        transfer.Field(m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Field(m_NextStateIndex, "m_NextStateIndex");
        transfer.Field(m_TransitionId, "m_TransitionId");
        transfer.Field(m_TransitionTime, "m_TransitionTime");
        transfer.Field(m_TransitionDuration, "m_TransitionDuration");
        transfer.Field(m_TransitionOffset, "m_TransitionOffset");
        transfer.Field(m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Field(m_InTransition, "m_InTransition");
    }
};

// The evaluated state of one layer.
struct alignas(16) BlendingState
{
    OffsetPtr<HumanPose> m_Pose;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    uint32_t m_SkeletonPoseMaskCount;
    OffsetPtr<uint32_t> m_SkeletonPoseMask;
    xform m_DX;
    xform m_TargetX;
    xform m_PrevLeftFootX;
    xform m_PrevRightFootX;
    float m_GravityWeight;
    float m_BlendFactor;
    // Sizes m_AdditionalValueIndexArray alone; the constant and the value array next to it are
    // single records and are transferred with Field.
    uint32_t m_AdditionalValueCount;
    OffsetPtr<ValueArrayConstant> m_AdditionalValueConstant;
    OffsetPtr<ValueArray> m_AdditionalValue;
    OffsetPtr<int32_t> m_AdditionalValueIndexArray;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Pose, "m_Pose");
        transfer.Field(m_SkeletonPose, "m_SkeletonPose");
        // The name passed here differs from the member by its "data." prefix. A transfer that
        // matches fields by name would see a different field if the prefix were dropped.
        transfer.Field(m_SkeletonPoseMaskCount, "data.m_SkeletonPoseMaskCount");
        transfer.Array(m_SkeletonPoseMaskCount, m_SkeletonPoseMask, "m_SkeletonPoseMask");
        transfer.Field(m_DX, "m_DX");
        transfer.Field(m_TargetX, "m_TargetX");
        transfer.Field(m_PrevLeftFootX, "m_PrevLeftFootX");
        transfer.Field(m_PrevRightFootX, "m_PrevRightFootX");
        transfer.Field(m_GravityWeight, "m_GravityWeight");
        transfer.Field(m_BlendFactor, "m_BlendFactor");
        transfer.Field(m_AdditionalValueCount, "m_AdditionalValueCount");
        transfer.Field(m_AdditionalValueConstant, "m_AdditionalValueConstant");
        transfer.Field(m_AdditionalValue, "m_AdditionalValue");
        transfer.Array(m_AdditionalValueCount, m_AdditionalValueIndexArray, "m_AdditionalValueIndexArray");
    }
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    // One count for three arrays: the blending states, the layer weights and the layer skeleton
    // masks each have this many elements, so their lengths must change together.
    uint32_t m_HumanLayerCount;
    OffsetPtr<BlendingState> m_InteruptedTransitionsBlendingStateArray;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<OffsetPtr<SkeletonMask>> m_LayerSkeletonMask;
    uint32_t m_AdditionalCount;
    OffsetPtr<bool> m_IsAdditionalArray;
    OffsetPtr<ValueArray> m_Values;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_StateMachineCount, "m_StateMachineCount");
        transfer.Array(m_StateMachineCount, m_StateMachineMemory, "m_StateMachineMemory");
        transfer.Field(m_HumanLayerCount, "m_HumanLayerCount");
        transfer.Array(m_HumanLayerCount, m_InteruptedTransitionsBlendingStateArray,
                       "m_InteruptedTransitionsBlendingStateArray");
        transfer.Array(m_HumanLayerCount, m_LayerWeights, "m_LayerWeights");
        transfer.Array(m_HumanLayerCount, m_LayerSkeletonMask, "m_LayerSkeletonMask");
        transfer.Field(m_AdditionalCount, "m_AdditionalCount");
        transfer.Array(m_AdditionalCount, m_IsAdditionalArray, "m_IsAdditionalArray");
        transfer.Field(m_Values, "m_Values");
    }
};

// The controller link fills 8 bytes, and the 16-byte alignment of the transforms puts m_AvatarX at
// 16.
struct alignas(16) AvatarMemory
{
    OffsetPtr<ControllerMemory> m_ControllerMemory;
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot;
    float m_PivotWeight;
    bool m_FirstEval;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_ControllerMemory, "m_ControllerMemory");
        transfer.Field(m_AvatarX, "m_AvatarX");
        transfer.Field(m_LeftFootX, "m_LeftFootX");
        transfer.Field(m_RightFootX, "m_RightFootX");
        transfer.Field(m_Pivot, "m_Pivot");
        transfer.Field(m_PivotWeight, "m_PivotWeight");
        transfer.Field(m_FirstEval, "m_FirstEval");
    }
};

static_assert(sizeof(StateMemory) == 8, "state memory layout");
// The two bools sit at 48 and 49, and two bytes of tail padding round the size up to 52, a
// multiple of the 4-byte alignment.
static_assert(sizeof(StateMachineMemory) == 52 && alignof(StateMachineMemory) == 4 &&
                  offsetof(StateMachineMemory, m_CurrentStateIndex) == 24 &&
                  offsetof(StateMachineMemory, m_InTransition) == 49,
              "state machine memory layout");
// An OffsetPtr takes 8 bytes at 4-byte alignment, so the mask link at 20 ends at 28 and m_DX moves
// up to 32. The last link ends at 260, which the 16-byte alignment rounds to 272.
static_assert(sizeof(BlendingState) == 272 && offsetof(BlendingState, m_SkeletonPoseMask) == 20 &&
                  offsetof(BlendingState, m_DX) == 32 && offsetof(BlendingState, m_GravityWeight) == 224 &&
                  offsetof(BlendingState, m_AdditionalValueIndexArray) == 252,
              "blending state layout");
// Counts and links without padding: 3 counts of 4 bytes and 6 links of 8 bytes make 60.
static_assert(sizeof(ControllerMemory) == 60 && alignof(ControllerMemory) == 4 &&
                  offsetof(ControllerMemory, m_HumanLayerCount) == 12 &&
                  offsetof(ControllerMemory, m_IsAdditionalArray) == 44 && offsetof(ControllerMemory, m_Values) == 52,
              "controller memory layout");
// Three transforms of 48 bytes run from 16 to 160, where the pivot starts. The flag at 180 ends
// the data, and alignment rounds 181 up to 192.
static_assert(sizeof(AvatarMemory) == 192 && offsetof(AvatarMemory, m_AvatarX) == 16 &&
                  offsetof(AvatarMemory, m_Pivot) == 160 && offsetof(AvatarMemory, m_FirstEval) == 180,
              "avatar memory layout");
} // namespace motrix
