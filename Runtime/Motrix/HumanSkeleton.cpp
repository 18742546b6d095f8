/*
 * Turns a human pose, given as muscle values, a body root and goals, into local rotations on a
 * character's skeleton. HumanPoseToSkeleton drives the work: it starts from the human's stored
 * pose, folds the muscles of absent bones, sets the joint rotations, computes globals and then
 * re-expresses the hips relative to a body root found from the bone masses. HumanApplyTwistFactors
 * is a separate pass over a local pose that hands part of a limb bone's twist to the next bone
 * down. Bones map to skeleton nodes through m_HumanBoneIndex, where -1 marks an absent bone.
 */
#include "Runtime/Motrix/HumanSkeleton.h"
#include "Runtime/Motrix/JointAxes.h"

namespace motrix
{
namespace
{
// The bone must be present: an index of -1 would be cast to a huge unsigned subscript.
float4 P(const HumanConstant* h, const SkeletonPose* g, int32_t bone)
{
    return g->m_X[uint32_t(h->m_HumanBoneIndex[bone])].t;
}
bool Has(const HumanConstant* h, int32_t bone)
{
    return h->m_HumanBoneIndex[bone] != -1;
}
float4 Mid(const float4& a, const float4& b)
{
    return (a + b) * 0.5f;
}
} // namespace

void HumanBoneMusclesToSkeleton(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local, int32_t bone)
{
    int32_t node = human->m_HumanBoneIndex[bone];
    if (node == -1)
        return;
    // The muscle table lists the axes in the order z, y, x, so entry 2 feeds the twist and entry 0
    // feeds z. An axis whose mask bit is clear gets 0, and its table entry is not read.
    const int32_t* m = kHumanBoneMuscle[bone];
    const float* dof = pose->m_DoFArray;
    float4 a((kHumanBoneHasX >> bone & 1u) ? dof[m[2]] : 0.0f, (kHumanBoneHasY >> bone & 1u) ? dof[m[1]] : 0.0f,
             bone != kHips ? dof[m[0]] : 0.0f, 0.0f);
    SkeletonSetDoF(human->m_Skeleton.Get(), local, a, node);
}

void HumanMusclesToSkeleton(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local)
{
    // The loop starts at 1 so that the hips keep the placement HumanPoseToSkeleton gave them when
    // the muscles are applied a second time.
    for (int32_t b = 1; b < kHumanBoneCount; ++b)
        HumanBoneMusclesToSkeleton(human, pose, local, b);
    if (human->m_HasLeftHand & 1u)
        HandPoseToSkeleton(human->m_LeftHand.Get(), human->m_Skeleton.Get(), &pose->m_LeftHandPose, local);
    if (human->m_HasRightHand & 1u)
        HandPoseToSkeleton(human->m_RightHand.Get(), human->m_Skeleton.Get(), &pose->m_RightHandPose, local);
}

void HumanFoldMissingBones(const HumanConstant* human, HumanPose* pose)
{
    float* m = pose->m_DoFArray;
    // Adding and then clearing the source keeps the motion from counting twice, and makes a second
    // fold of the same pose harmless. With k 0.15, a value of 0.4 in muscle 34 adds 0.06 to muscle
    // 36 and leaves 34 at 0.
    auto fold = [m](int into, int from, float k) {
        m[into] += k * m[from];
        m[from] = 0.0f;
    };
    if (!Has(human, kNeck))
        for (int i = 0; i < 3; ++i)
            fold(9 + i, 6 + i, 1.0f);
    if (!Has(human, kChest))
        for (int i = 0; i < 3; ++i)
            fold(0 + i, 3 + i, 1.0f);
    if (!Has(human, kLeftShoulder))
    {
        fold(36, 34, 0.15f);
        fold(37, 35, 0.28125f);
    }
    if (!Has(human, kRightShoulder))
    {
        fold(45, 43, 0.15f);
        fold(46, 44, 0.28125f);
    }
}

// Approximates where a bone's mass sits from the joints around it, usually halfway to the next
// joint. Just the chest, neck and shoulders are tested for presence; the other joints named in a
// case must exist. Bones in the default case use their own joint.
float4 HumanBoneCentre(const HumanConstant* h, const SkeletonPose* g, int32_t bone)
{
    const float third = 1.0f / 3.0f;
    switch (bone)
    {
    case kHips:
        return (P(h, g, 1) + P(h, g, 2) + P(h, g, 7)) * third;
    case kLeftUpperLeg:
        return Mid(P(h, g, 1), P(h, g, 3));
    case kRightUpperLeg:
        return Mid(P(h, g, 2), P(h, g, 4));
    case kLeftLowerLeg:
        return Mid(P(h, g, 3), P(h, g, 5));
    case kRightLowerLeg:
        return Mid(P(h, g, 4), P(h, g, 6));
    case kSpine:
        // Without a chest the centre leans on the upper arms: the weights 0.1 + 0.45 + 0.45 still
        // add up to 1.
        return Has(h, kChest) ? Mid(P(h, g, 7), P(h, g, 8))
                              : P(h, g, 7) * 0.1f + (P(h, g, 13) + P(h, g, 14)) * 0.45f;
    case kChest:
        if (Has(h, kNeck) && Has(h, kLeftShoulder) && Has(h, kRightShoulder))
            return (P(h, g, 8) + P(h, g, 9) + P(h, g, 11) + P(h, g, 12)) * 0.25f;
        return (P(h, g, 8) + P(h, g, 13) + P(h, g, 14)) * third;
    case kNeck:
        return Mid(P(h, g, 9), P(h, g, 10));
    case kLeftShoulder:
        return Mid(P(h, g, 11), P(h, g, 13));
    case kRightShoulder:
        return Mid(P(h, g, 12), P(h, g, 14));
    case kLeftUpperArm:
        return Mid(P(h, g, 13), P(h, g, 15));
    case kRightUpperArm:
        return Mid(P(h, g, 14), P(h, g, 16));
    case kLeftLowerArm:
        // From the upper-arm joint, unlike the right side: avatar data made
        // with this rule expects it.
        return Mid(P(h, g, 13), P(h, g, 17));
    case kRightLowerArm:
        return Mid(P(h, g, 16), P(h, g, 18));
    default:
        return P(h, g, bone);
    }
}

// Builds a body frame from the hip and shoulder joints: right is the sum of the hip line and the
// shoulder line, up runs from the middle of the hips to the middle of the shoulders. Up is kept as
// measured, while x is rebuilt from it and z, so that a tilted shoulder line cannot skew the
// frame.
float4 HumanBodyOrientation(const HumanConstant* h, const SkeletonPose* g)
{
    float4 right = (P(h, g, 2) - P(h, g, 1)) + (P(h, g, 14) - P(h, g, 13));
    float4 up = Mid(P(h, g, 13), P(h, g, 14)) - Mid(P(h, g, 1), P(h, g, 2));
    // Normalising takes in all four components, so w has to be cleared first.
    right.w = up.w = 0.0f;
    right = normalize(right);
    up = normalize(up);
    float4 z = scalar::cross(right, up);
    float4 x = scalar::cross(up, z);
    const float m00 = x.x, m10 = x.y, m20 = x.z, m01 = up.x, m11 = up.y, m21 = up.z, m02 = z.x, m12 = z.y,
                m22 = z.z;
    float4 q;
    // Matrix to quaternion. The signs pick the form whose leading term is at least 1, which avoids
    // dividing by something near zero when normalising. A half turn about y has the diagonal -1,
    // 1, -1 and takes the third form: (0, 4, 0, 0), normalised to (0, 1, 0, 0).
    if (m00 >= 0.0f)
        q = m11 + m22 >= 0.0f ? float4(m21 - m12, m02 - m20, m10 - m01, 1.0f + m00 + m11 + m22)
                              : float4(1.0f + m00 - m11 - m22, m10 + m01, m02 + m20, m21 - m12);
    else
        q = m11 - m22 >= 0.0f ? float4(m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m02 - m20)
                              : float4(m02 + m20, m21 + m12, 1.0f - m00 - m11 + m22, m10 - m01);
    // Measured against the stored root rotation, so a body frame equal to m_RootX.q yields
    // identity.
    return normalize(quatMul(normalize(q), quatConj(h->m_RootX.q)));
}

// Takes the mass-weighted mean of the bone centres. Dividing by the mass of the bones present, not
// by a fixed total, keeps absent bones from pulling the result toward the origin: masses 1 at
// height 0 and 3 at height 1 give 0.75. At least one present bone must have mass.
xform HumanBodyRoot(const HumanConstant* h, const SkeletonPose* g)
{
    float total = 0.0f;
    float4 sum(0.0f);
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        if (Has(h, b))
        {
            total += h->m_HumanBoneMass[b];
            sum = sum + HumanBoneCentre(h, g, b) * h->m_HumanBoneMass[b];
        }
    float4 t = sum * rcp(float4(total)).x;
    t.w = 0.0f;
    return xform(t, HumanBodyOrientation(h, g), float4(1.0f));
}

void HumanPoseToSkeleton(const HumanConstant* human, const HumanPose* source, const HumanPose* second,
                         const xform& avatarX, HumanPose* destination, SkeletonPose* local, SkeletonPose* global)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const float k = human->m_Scale;
    HumanPoseCopy(destination, source, false);

    xform root = source->m_RootX;
    // The scale goes on before avatarX is applied, so the avatar's own translation is not scaled
    // with it.
    root.t = root.t * k;
    destination->m_RootX = xformMul(avatarX, root);
    const HumanPose* goals = second != nullptr ? second : source;
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        xform x = goals->m_GoalArray[g].m_X;
        x.t = x.t * k;
        xform& d = destination->m_GoalArray[g].m_X;
        d = xformMul(avatarX, x);
        // Foot goals are moved back along their own x axis by the foot's axes length, times the
        // goal's x scale. A foot that is absent or has no axes gives length 0 and leaves the goal
        // where it is.
        if (g == kLeftFootGoal || g == kRightFootGoal)
        {
            int32_t node = human->m_HumanBoneIndex[g == kLeftFootGoal ? kLeftFoot : kRightFoot];
            int32_t axesId = node == -1 ? -1 : skeleton->m_Node[uint32_t(node)].m_AxesId;
            float length = axesId == -1 ? 0.0f : skeleton->m_AxesArray[uint32_t(axesId)].m_Length;
            d.t = d.t + quatMulVec(d.q, float4(-length * d.s.x, 0.0f, 0.0f, 0.0f));
        }
    }

    // Muscles write rotations alone, so translations, scales and undriven nodes must come from the
    // stored pose. Folding has to precede the muscles, and the globals must follow them because
    // the body root is measured there.
    SkeletonPoseCopy(human->m_SkeletonPose.Get(), local);
    HumanFoldMissingBones(human, destination);
    HumanMusclesToSkeleton(human, destination, local);
    SkeletonPoseComputeGlobal(skeleton, local, global);

    const xform body = HumanBodyRoot(human, global);
    const int32_t hips = human->m_HumanBoneIndex[kHips];
    const xform& gh = global->m_X[uint32_t(hips)];
    // Takes the hips into the space of the body root, so that placing the skeleton at that root
    // puts its centre of mass there. The global pose is not recomputed afterwards and still
    // describes the skeleton before this change.
    const float4 ib = quatConj(body.q);
    xform& lh = local->m_X[uint32_t(hips)];
    lh.t = quatMulVec(ib, gh.t - body.t);
    lh.t.w = 0.0f;
    lh.q = quatMul(ib, gh.q);
    lh.s = gh.s;

    if (second != nullptr)
    {
        HumanPoseCopy(destination, second, true);
        HumanFoldMissingBones(human, destination);
        HumanMusclesToSkeleton(human, destination, local);
    }
}

// Scales the bone's twist value by factor.x and gives the remainder to the child: 1 keeps all of
// it, 0.5 turns a twist of 0.8 into 0.4. Does nothing if either bone is absent.
void HumanTwistSplit(const HumanConstant* human, SkeletonPose* local, SkeletonPose* scratch, int32_t bone,
                     int32_t child, const float4* factor)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t n = human->m_HumanBoneIndex[bone], c = human->m_HumanBoneIndex[child];
    if (n == -1 || c == -1)
        return;
    const float4 q0 = local->m_X[uint32_t(n)].q;
    const int32_t parent = skeleton->m_Node[uint32_t(n)].m_ParentId;
    // Any common parent frame will do, since just the rotation between bone and child matters;
    // identity spares computing the real one.
    if (parent != -1)
        scratch->m_X[uint32_t(parent)].q = quatIdentity();
    SkeletonPoseComputeGlobalQ(skeleton, local, scratch, c, n);

    float4 v;
    SkeletonGetDoF(v, skeleton, local, n);
    v.x *= factor->x;
    SkeletonSetDoF(skeleton, local, v, n);
    float4 q = local->m_X[uint32_t(n)].q;
    // Setting a smaller twist can also change where the bone points. This brings back the
    // direction of q0, leaving a difference in roll alone.
    SkeletonSwingTowards(skeleton, q0, q, n);
    local->m_X[uint32_t(n)].q = q;

    // The child keeps its global rotation and so takes the twist given up.
    SkeletonPoseComputeGlobalQ(skeleton, local, scratch, skeleton->m_Node[uint32_t(c)].m_ParentId, n);
    // The second walk stopped at the child's parent, so scratch still holds the child's global
    // rotation from before the split.
    SkeletonPoseComputeLocalQ(skeleton, scratch, local, c, c);
}

// Within a limb the lower bone goes first. In the other order the lower bone would receive the
// upper one's twist and then pass part of it on to the hand or foot.
void HumanApplyTwistFactors(const HumanConstant* human, SkeletonPose* local, SkeletonPose* scratch)
{
    const float4 foreArm(human->m_ForeArmTwist), arm(human->m_ArmTwist), leg(human->m_LegTwist),
        upperLeg(human->m_UpperLegTwist);
    HumanTwistSplit(human, local, scratch, kLeftLowerArm, kLeftHand, &foreArm);
    HumanTwistSplit(human, local, scratch, kLeftUpperArm, kLeftLowerArm, &arm);
    HumanTwistSplit(human, local, scratch, kRightLowerArm, kRightHand, &foreArm);
    HumanTwistSplit(human, local, scratch, kRightUpperArm, kRightLowerArm, &arm);
    HumanTwistSplit(human, local, scratch, kLeftLowerLeg, kLeftFoot, &leg);
    HumanTwistSplit(human, local, scratch, kLeftUpperLeg, kLeftLowerLeg, &upperLeg);
    HumanTwistSplit(human, local, scratch, kRightLowerLeg, kRightFoot, &leg);
    HumanTwistSplit(human, local, scratch, kRightUpperLeg, kRightLowerLeg, &upperLeg);
}
} // namespace motrix
