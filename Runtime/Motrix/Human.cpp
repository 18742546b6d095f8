/*
 * Holds the tables that tie bones, muscles and limb goals together, and clears or copies pose
 * records whole or by mask. The tables are indexed by the HumanBone and HumanGoalIndex values, so
 * their row order must follow those enums. None of the pose functions touches the look-at fields,
 * the goal weights or the grab values of the hands.
 */
#include "Runtime/Motrix/Human.h"

namespace motrix
{
// Row 3, kLeftLowerLeg, has muscle 21 on z, none on y and 22 on x. kHumanBoneHasX and
// kHumanBoneHasY repeat which entries exist (bit 3 is set in the first, clear in the second), so a
// change here must be made there too.
const int32_t kHumanBoneMuscle[kHumanBoneCount][3] = {
    {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1},
    {31, 32, -1}, {0, 1, 2},    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {34, 35, -1},
    {43, 44, -1}, {36, 37, 38}, {45, 46, 47}, {39, -1, 40}, {48, -1, 49}, {41, 42, -1},
    {50, 51, -1}, {25, -1, -1}, {33, -1, -1}, {12, 13, -1}, {14, 15, -1}, {16, 17, -1},
};

const HumanGoalLimb kHumanGoalLimb[kHumanGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightHand, kRightUpperArm, kRightLowerArm, kRightHand},
};

void HumanPoseClearMuscles(HumanPose* pose)
{
    for (float& m : pose->m_DoFArray)
        m = 0.0f;
    for (float& m : pose->m_LeftHandPose.m_DoFArray)
        m = 0.0f;
    for (float& m : pose->m_RightHandPose.m_DoFArray)
        m = 0.0f;
}

void HumanPoseCopy(HumanPose* destination, const HumanPose* source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination->m_RootX = source->m_RootX;
        for (int g = 0; g < kHumanGoalCount; ++g)
            destination->m_GoalArray[g].m_X = source->m_GoalArray[g].m_X;
    }
    for (int i = 0; i < kHumanMuscleCount; ++i)
        destination->m_DoFArray[i] = source->m_DoFArray[i];
    HandPoseCopyDoF(&source->m_LeftHandPose, &destination->m_LeftHandPose);
    HandPoseCopyDoF(&source->m_RightHandPose, &destination->m_RightHandPose);
}

namespace
{
void CopyOrClearFingers(HandPose& destination, const HandPose& source, bool copy)
{
    for (int i = 0; i < HandPose::kFingerDoFCount; ++i)
        destination.m_DoFArray[i] = copy ? source.m_DoFArray[i] : 0.0f;
}
} // namespace

void HumanPoseCopyMasked(HumanPose* destination, const HumanPose* source, const HumanPoseMask& mask)
{
    // The plain copy gives the same result as the tests below would with every bit set.
    if (mask.IsFull())
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        destination->m_DoFArray[i] = mask.Test(kMaskMuscleBit + i) ? source->m_DoFArray[i] : 0.0f;
    CopyOrClearFingers(destination->m_LeftHandPose, source->m_LeftHandPose, mask.Test(kMaskLeftHandBit));
    CopyOrClearFingers(destination->m_RightHandPose, source->m_RightHandPose, mask.Test(kMaskRightHandBit));
    for (uint32_t g = 0; g < kHumanGoalCount; ++g)
        destination->m_GoalArray[g].m_X = mask.Test(kMaskGoalBit + g) ? source->m_GoalArray[g].m_X : xformIdentity();
    destination->m_RootX = mask.Test(kMaskRootBit) ? source->m_RootX : xformIdentity();
}

bool HumanPoseMaskHasLegs(const HumanPoseMask& mask)
{
    // A muscle's bit is its index plus 1, so these are muscles 18 to 25 and 26 to 33; one missing
    // bit is enough for false.
    for (uint32_t i = 0; i < 8; ++i)
        if (!mask.Test(19 + i) || !mask.Test(27 + i))
            return false;
    return true;
}
} // namespace motrix
