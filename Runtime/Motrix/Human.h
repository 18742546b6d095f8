#pragma once
// The human body model: bone, muscle and goal numbering, the muscle map, the
// pose mask, the constant human description and the small pose-record
// operations.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/Hand.h"
#include "Runtime/Motrix/HumanPose.h"
#include "Runtime/Motrix/OffsetPtr.h"
#include "Runtime/Motrix/Skeleton.h"

namespace motrix
{
enum HumanBone
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw,
    kHumanBoneCount
};

enum HumanGoalIndex
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal,
    kHumanGoalCount
};

// Muscle groups by index range.
enum HumanMuscleGroup
{
    kBodyMuscleFirst = 0,
    kHeadMuscleFirst = 6,
    kLeftLegMuscleFirst = 18,
    kRightLegMuscleFirst = 26,
    kLeftArmMuscleFirst = 34,
    kRightArmMuscleFirst = 43,
    kHumanMuscleCount = 52
};

// Per bone: the z, y and x muscles, -1 for none.
extern const int32_t kHumanBoneMuscle[kHumanBoneCount][3];
// One bit per bone: the bone has an x (twist) or a y (first swing) muscle.
// Every bone but the hips has a z muscle.
static const uint32_t kHumanBoneHasX = 0x1E79E;
static const uint32_t kHumanBoneHasY = 0xE67FE6;

// Per goal: the end bone, then the upper, middle and end bones of its chain.
struct HumanGoalLimb
{
    int32_t m_EndBone;
    int32_t m_UpperBone, m_MiddleBone, m_ChainEndBone;
};
extern const HumanGoalLimb kHumanGoalLimb[kHumanGoalCount];

// Bit 0 the root, bits 1..52 the muscles, 53..56 the goals, 57 and 58 the
// left and right hands; low word first.
struct HumanPoseMask
{
    uint32_t m_Word[2];

    bool Test(uint32_t bit) const { return bit < 59 && (m_Word[bit / 32] >> (bit % 32) & 1u) != 0; }
    void Set(uint32_t bit, bool on)
    {
        uint32_t m = 1u << (bit % 32);
        m_Word[bit / 32] = on ? (m_Word[bit / 32] | m) : (m_Word[bit / 32] & ~m);
    }
    bool IsFull() const { return m_Word[0] == 0xFFFFFFFFu && m_Word[1] == 0x07FFFFFFu; }
    static HumanPoseMask Full() { return HumanPoseMask{{0xFFFFFFFFu, 0x07FFFFFFu}}; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Word, "m_Word");
    }
};
static const uint32_t kMaskRootBit = 0;
static const uint32_t kMaskMuscleBit = 1;
static const uint32_t kMaskGoalBit = 53;
static const uint32_t kMaskLeftHandBit = 57;
static const uint32_t kMaskRightHandBit = 58;

// Read-only; part of the avatar's constant blob.
struct HumanConstant
{
    xform m_RootX; // the reference body root
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose; // local reference pose
    OffsetPtr<HandConstant> m_LeftHand;
    OffsetPtr<HandConstant> m_RightHand;
    // Constant data this runtime does not read; kept for the blob layout.
    uint32_t m_UnusedCount0;
    OffsetPtr<uint8_t> m_Unused0;
    uint32_t m_UnusedCount1;
    OffsetPtr<uint8_t> m_Unused1;
    int32_t m_HumanBoneIndex[kHumanBoneCount]; // skeleton node per bone, -1 when absent
    float m_HumanBoneMass[kHumanBoneCount];
    int32_t m_UnusedBoneTable[kHumanBoneCount];
    float m_Scale;
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
    uint8_t m_HasLeftHand;
    uint8_t m_HasRightHand;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_RootX, "m_RootX");
        transfer.Field(m_Skeleton, "m_Skeleton");
        transfer.Field(m_SkeletonPose, "m_SkeletonPose");
        transfer.Field(m_LeftHand, "m_LeftHand");
        transfer.Field(m_RightHand, "m_RightHand");
        transfer.Field(m_UnusedCount0, "m_UnusedCount0");
        transfer.Array(m_UnusedCount0, m_Unused0, "m_Unused0");
        transfer.Field(m_UnusedCount1, "m_UnusedCount1");
        transfer.Array(m_UnusedCount1, m_Unused1, "m_Unused1");
        transfer.Field(m_HumanBoneIndex, "m_HumanBoneIndex");
        transfer.Field(m_HumanBoneMass, "m_HumanBoneMass");
        transfer.Field(m_UnusedBoneTable, "m_UnusedBoneTable");
        transfer.Field(m_Scale, "m_Scale");
        transfer.Field(m_ArmTwist, "m_ArmTwist");
        transfer.Field(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Field(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Field(m_LegTwist, "m_LegTwist");
        transfer.Field(m_ArmStretch, "m_ArmStretch");
        transfer.Field(m_LegStretch, "m_LegStretch");
        transfer.Field(m_FeetSpacing, "m_FeetSpacing");
        transfer.Field(m_HasLeftHand, "m_HasLeftHand");
        transfer.Field(m_HasRightHand, "m_HasRightHand");
    }
};

// Sets the body muscles and both hands' finger muscles to 0.
void HumanPoseClearMuscles(HumanPose* pose);
// Root and goal xforms unless musclesOnly; always the body and finger muscles.
void HumanPoseCopy(HumanPose* destination, const HumanPose* source, bool musclesOnly);
// The masked parts copied, the others zeroed (muscles) or reset (root, goals).
void HumanPoseCopyMasked(HumanPose* destination, const HumanPose* source, const HumanPoseMask& mask);
// All sixteen leg muscles (bits 19 to 34) in the mask.
bool HumanPoseMaskHasLegs(const HumanPoseMask& mask);
} // namespace motrix

namespace motrix
{
static_assert(offsetof(HumanConstant, m_HumanBoneIndex) == 104 && offsetof(HumanConstant, m_Scale) == 392 &&
                  offsetof(HumanConstant, m_HasRightHand) == 425,
              "human constant layout");
}
