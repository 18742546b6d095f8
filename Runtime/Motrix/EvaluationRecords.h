#pragma once
// The records one Animator evaluates its controller and avatar through: the
// read-only constants of the two assets, and the per-Animator input, memory,
// workspaces, output and clip tables, with their creation and destruction.
// Scratch records hold native pointers; the persistent ones (AvatarMemory.h)
// only offset pointers, as they are compacted into one block.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/AvatarMemory.h"
#include "Runtime/Motrix/Human.h"
#include "Runtime/Motrix/StateMachine.h"

namespace motrix
{
// Made by the clip records; only pointed to here.
struct ClipMuscleConstant;
struct MuscleClipResult;
struct MuscleClipState;

enum LayerBlendingMode : uint32_t
{
    kLayerBlendingOverride = 0,
    kLayerBlendingAdditive = 1
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex;
    uint32_t m_StateMachineMotionSetIndex;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_LayerBlendingMode;
    float m_DefaultWeight;
    uint8_t m_IKPass;                   // bit 0
    uint8_t m_SyncedLayerAffectsTiming; // bit 0

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Field(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Field(m_BodyMask, "m_BodyMask");
        transfer.Field(m_SkeletonMask, "m_SkeletonMask");
        transfer.Field(m_LayerBlendingMode, "m_LayerBlendingMode");
        transfer.Field(m_DefaultWeight, "m_DefaultWeight");
        transfer.Field(m_IKPass, "m_IKPass");
        transfer.Field(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    }
};

struct ControllerConstant
{
    uint32_t m_LayerCount;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values; // the parameters
    OffsetPtr<ValueArray> m_DefaultValues;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_LayerCount, "m_LayerCount");
        transfer.Array(m_LayerCount, m_LayerArray, "m_LayerArray");
        transfer.Field(m_StateMachineCount, "m_StateMachineCount");
        transfer.Array(m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
        transfer.Field(m_Values, "m_Values");
        transfer.Field(m_DefaultValues, "m_DefaultValues");
    }
};

struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose; // the default pose
    OffsetPtr<HumanConstant> m_Human;             // null or empty skeleton: a generic avatar
    uint32_t m_HumanSkeletonIndexCount;
    OffsetPtr<uint32_t> m_HumanSkeletonIndexArray; // avatar node per human node
    int32_t m_RootMotionBoneIndex;                 // -1 without a root-motion node

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_AvatarSkeleton, "m_AvatarSkeleton");
        transfer.Field(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
        transfer.Field(m_Human, "m_Human");
        transfer.Field(m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexCount");
        transfer.Array(m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        transfer.Field(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    }
};

// The avatar has a human with a skeleton of at least one node.
bool AvatarIsHuman(const AvatarConstant* avatar);

struct AvatarInput
{
    float m_DeltaTime;
    int32_t m_TargetIndex;
    float m_TargetNormalizedTime;
    float m_FeetPivotFactor;
    uint8_t m_StabilizeFeet;
    uint8_t m_UseStateTime; // state machine 0 takes m_StateTime instead of advancing
    float m_StateTime;
    uint32_t m_BodyFromAllLayers; // bit 0
};

// Bits of the skeleton node flag words.
enum SkeletonNodeFlagBits : uint32_t
{
    kNodeClipComponentBits = 0x7F7, // bits 0-10 but 3: translation, rotation, scale components
    kNodeStepComponentShift = 12,   // the same components, animated by any layer this step
    kNodeInLayerMask = kInLayerMaskBit,
    kNodeAnimatedByLayer = kAnimatedBit
};

struct ControllerWorkspace;

struct alignas(16) AvatarWorkspace
{
    SkeletonPose* m_BodySkeletonPoseWs; // the layer result, clip scratch and IK copy
    SkeletonPose* m_LoopStartPoseWs;
    SkeletonPose* m_LoopStopPoseWs;
    uint32_t* m_SkeletonNodeFlags;    // one per avatar node
    SkeletonPose* m_HumanLocalPoseWs; // the three human poses: null for a generic avatar
    SkeletonPose* m_HumanGlobalPoseWs;
    SkeletonPose* m_HumanIKPoseWs;
    ControllerWorkspace* m_ControllerWorkspace; // set by the Animator
    xform m_AvatarX;                            // m_AvatarX with this step's root delta
    float4 m_FootSpeeds;                        // left linear, left angular, right linear, right angular
    uint8_t m_IKOnFeet;
};

struct alignas(16) AvatarOutput
{
    HumanPose m_BodyPose; // the layers whose body mask has the root bit
    HumanPose m_FullPose; // all layers
    SkeletonPose* m_SkeletonPoseOutput;
    xform m_DX; // root delta
    xform m_TargetX;
    float m_GravityWeight;
};

// The blend slots of one layer's leaves (current and next state).
struct LeafBlendWorkspace
{
    HumanPose** m_HumanPoses;
    SkeletonPose** m_SkeletonPoses;
    uint32_t** m_SkeletonNodeFlags;
    xform* m_DX;
    xform* m_TargetX;
    xform* m_LeftFootX;
    xform* m_RightFootX;
    float* m_GravityWeights;
    float* m_BlendWeights;
    uint32_t* m_AdditionalValueCounts;
    const ValueArrayConstant** m_ValueConstants;
    const ValueArray** m_Values;
    const int32_t** m_AdditionalIndexArrays;
    uint32_t m_SlotCount;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspace;
    StateMachineOutput** m_StateMachineOutput;
    ValueArray* m_EvaluatedValues;
    float* m_ValueWeights; // per parameter
    uint32_t m_LayerCount;
    uint32_t m_StateMachineCount;
    MuscleClipResult*** m_LeafClipResults; // per layer, one per clip-table entry
    float* m_MotionSetWeights;             // the largest motion set count
    LeafBlendWorkspace* m_LeafBlendWorkspace;
    uint8_t m_IKOn;
    uint8_t m_PoseToWrite;
};

struct LayerClipEntry
{
    const ClipMuscleConstant* m_Clip; // null when the leaf has no usable clip
    uint32_t m_Size;
};

// Per layer, one entry per leaf of every state of the layer's state machine
// on the layer's motion set, in state order.
struct LayerClipTable
{
    LayerClipEntry** m_Layers;
    uint32_t m_LayerCount;
};

struct LayerClipStateTable
{
    MuscleClipState*** m_Layers;
    uint32_t m_LayerCount;
};

static_assert(sizeof(LayerClipEntry) == 16, "a clip-table entry is a pointer and a size");
static_assert(sizeof(AvatarInput) == 28, "avatar input layout");

// The leaves the layer's row of the clip tables holds.
uint32_t GetLayerClipCount(const ControllerConstant* controller, uint32_t layer);
// Largest leaf count any blend tree of the controller blends at once.
uint32_t GetControllerMaxBlendCount(const ControllerConstant* controller);

LayerClipTable* CreateLayerClipTable(const ControllerConstant* controller, memory::Allocator& allocator);
void DestroyLayerClipTable(LayerClipTable* table, memory::Allocator& allocator);
LayerClipStateTable* CreateLayerClipStateTable(const ControllerConstant* controller, memory::Allocator& allocator);
void DestroyLayerClipStateTable(LayerClipStateTable* table, memory::Allocator& allocator);

AvatarInput* CreateAvatarInput(const AvatarConstant* avatar, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant* avatar, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* avatar, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
AvatarOutput* CreateAvatarOutput(const AvatarConstant* avatar, memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

ControllerMemory* CreateControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar,
                                         memory::Allocator& allocator);
// The layer skeleton masks belong to whoever set them and are not freed.
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar,
                                               memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
LeafBlendWorkspace* CreateLeafBlendWorkspace(uint32_t slotCount, const AvatarConstant* avatar,
                                             memory::Allocator& allocator);
void DestroyLeafBlendWorkspace(LeafBlendWorkspace* workspace, memory::Allocator& allocator);
} // namespace motrix
