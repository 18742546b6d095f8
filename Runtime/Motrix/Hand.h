#pragma once
// Finger muscles of a hand pose onto the finger nodes of the human skeleton.
#include <cstdint>
#include "Runtime/Motrix/HumanPose.h"
#include "Runtime/Motrix/Skeleton.h"

namespace motrix
{
static const int kFingerCount = 5;
static const int kPhalangeCount = 3;

// The constant hand description; it begins with the finger nodes, three per
// finger in finger order, -1 for a phalange the character does not have.
struct HandConstant
{
    int32_t m_HandBoneIndex[kFingerCount * kPhalangeCount];

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_HandBoneIndex, "m_HandBoneIndex");
    }
};

// The 20 finger muscles only; the grab transform and the scalars stay.
void HandPoseCopyDoF(const HandPose* source, HandPose* destination);
// Writes the local rotation of every existing phalange (t and s stay).
void HandPoseToSkeleton(const HandConstant* hand, const Skeleton* skeleton, const HandPose* pose,
                        SkeletonPose* local);
} // namespace motrix
