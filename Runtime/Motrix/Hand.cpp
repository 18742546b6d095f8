/*
 * Copies finger muscles between hand poses and turns each finger's four muscles into the local
 * rotations of its three phalanges.
 */
#include "Runtime/Motrix/Hand.h"
#include "Runtime/Motrix/JointAxes.h"

namespace motrix
{
void HandPoseCopyDoF(const HandPose* source, HandPose* destination)
{
    for (int i = 0; i < HandPose::kFingerDoFCount; ++i)
        destination->m_DoFArray[i] = source->m_DoFArray[i];
}

void HandPoseToSkeleton(const HandConstant* hand, const Skeleton* skeleton, const HandPose* pose,
                        SkeletonPose* local)
{
    for (int f = 0; f < kFingerCount; ++f)
    {
        // Four muscles per finger, so finger 2 reads 8 to 11: the first two drive the first
        // phalange, the others one phalange each.
        const float* m = pose->m_DoFArray + 4 * f;
        // Spread on the first swing axis, bend on the second; no twist.
        const float4 values[kPhalangeCount] = {float4(0.0f, m[1], m[0], 0.0f), float4(0.0f, 0.0f, m[2], 0.0f),
                                               float4(0.0f, 0.0f, m[3], 0.0f)};
        for (int k = 0; k < kPhalangeCount; ++k)
        {
            // Finger 2, phalange 1 is entry 7.
            int32_t node = hand->m_HandBoneIndex[f * kPhalangeCount + k];
            if (node >= 0)
                SkeletonSetDoF(skeleton, local, values[k], node);
        }
    }
}
} // namespace motrix
