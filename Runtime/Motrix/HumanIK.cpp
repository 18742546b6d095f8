/*
 * Bends an already posed skeleton so that the head and eyes turn to a target and the hands and
 * feet reach their goals. HumanSolveIK runs three passes in order on one pair of local and global
 * poses. Each pass recomputes just the chains of the global pose it is about to read, so globals
 * elsewhere can be stale in between. A bone index of -1 marks an absent bone, and the work that
 * needs it is skipped.
 */
#include "Runtime/Motrix/HumanIK.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Motrix/JointAxes.h"

namespace motrix
{
namespace
{
const float kDegreesToRadians = 0.0174532924f;

float Length4(const float4& v)
{
    return std::sqrt(dot(v, v));
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

const JointAxes* Axes(const Skeleton* skeleton, int32_t node)
{
    const int32_t id = skeleton->m_Node[uint32_t(node)].m_AxesId;
    return id == -1 ? nullptr : &skeleton->m_AxesArray[uint32_t(id)];
}

float4 PostRotation(const Skeleton* skeleton, int32_t node)
{
    const JointAxes* axes = Axes(skeleton, node);
    return axes != nullptr ? axes->m_PostQ : quatIdentity();
}

// The joint frame of a bone: global rotation x post-rotation.
float4 JointFrame(const Skeleton* skeleton, const SkeletonPose* global, int32_t node)
{
    return quatMul(global->m_X[uint32_t(node)].q, PostRotation(skeleton, node));
}

// Shortest rotation from u to v; the zero vector for opposite (or zero)
// vectors, whose rotation axis rounding alone would pick. The look-at limit
// turns it into the rotation that keeps the forward direction.
float4 ShortestArc(const float4& u, const float4& v)
{
    // Once normalised, this is the quaternion of the angle between u and v, found without
    // trigonometry: perpendicular unit vectors give a vector part of length 1 and w = 1, a 90
    // degree turn.
    const float4 c = scalar::cross(u, v);
    const float lengths = Length4(u) * Length4(v);
    const float4 q(c.x, c.y, c.z, dot(u, v) + lengths);
    return q.w > 1e-6f * lengths ? normalize(q) : float4(0.0f);
}

// R(q, v) = 2 (w^2 - 0.5) v + 2 (q.v) q + 2 w (q x v): the rotation for a
// unit q, a rotation with a stretch for the limited, non-unit one.
float4 RotateUnnormalised(const float4& q, const float4& v)
{
    const float4 u(q.x, q.y, q.z, 0.0f);
    const float4 vv(v.x, v.y, v.z, 0.0f);
    return vv * (2.0f * (q.w * q.w - 0.5f)) + u * (2.0f * dot(u, vv)) + scalar::cross(u, vv) * (2.0f * q.w);
}

// The poses and the limited target that the look-at steps share. SolveLookAt builds it only once
// head and spine are known to exist, which HeadStep relies on.
struct LookAt
{
    const HumanConstant* human;
    const Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
    int32_t spine;
    float4 target;

    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }
    const xform& G(int32_t node) const { return global->m_X[uint32_t(node)]; }

    // Turns one bone toward the target and refreshes the chain below the
    // spine, so that the next step sees the moved head or eye.
    void Step(int32_t node, const float4& origin, const float4& frame, const float4& axis, float weight,
              int32_t chainFrom)
    {
        float4 out;
        LookAtRotation(out, G(node), origin, frame, axis, target, float4(weight));
        xform& g = global->m_X[uint32_t(node)];
        // The turn is in global space, so it goes on the left; the local rotation is then derived
        // from the new global one.
        g.q = quatMul(out, g.q);
        SkeletonPoseComputeLocalQ(skeleton, global, local, node, node);
        SkeletonPoseComputeGlobal(skeleton, local, global, chainFrom, spine);
    }
    void HeadStep(int32_t node, float weight)
    {
        const int32_t head = Node(kHead);
        // The gaze is measured at the head whichever bone turns. The +y axis means that it runs
        // along -y of the joint frame, as in SolveLookAt.
        Step(node, G(head).t, JointFrame(skeleton, global, head), float4(0.0f, 1.0f, 0.0f, 0.0f), weight, head);
    }
    void EyeStep(int32_t eye, float weight)
    {
        // The eye's global is stale once the head has turned.
        SkeletonPoseComputeGlobal(skeleton, local, global, eye, spine);
        Step(eye, G(eye).t, JointFrame(skeleton, global, eye), float4(-1.0f, 0.0f, 0.0f, 0.0f), weight, eye);
    }
};

void SolveLookAt(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local, SkeletonPose* global)
{
    const float4 w(Clamp01(pose->m_LookAtWeight.x), Clamp01(pose->m_LookAtWeight.y),
                   Clamp01(pose->m_LookAtWeight.z), Clamp01(pose->m_LookAtWeight.w));
    const int32_t head = human->m_HumanBoneIndex[kHead];
    const int32_t spine = human->m_HumanBoneIndex[kSpine];
    if (!(w.x > 0.0f) || head == -1 || spine == -1)
        return;
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t leftEye = human->m_HumanBoneIndex[kLeftEye], rightEye = human->m_HumanBoneIndex[kRightEye];
    const int32_t chest = human->m_HumanBoneIndex[kChest], neck = human->m_HumanBoneIndex[kNeck];
    const xform* g = global->m_X.Get();

    // The target, limited to a cone about the head's forward direction.
    const float4 origin = leftEye != -1 && rightEye != -1 ? (g[leftEye].t + g[rightEye].t) * 0.5f : g[head].t;
    const float4 forward = quatMulVec(JointFrame(skeleton, global, head), float4(0.0f, -1.0f, 0.0f, 0.0f));
    const float4 toTarget = pose->m_LookAtPosition - origin;
    const float distance = Length4(toTarget);
    float4 q = ShortestArc(forward, toTarget);
    if (q.w < 0.0f)
        q = -q;
    // c is the cosine of half the largest free turn, (1 - w.x) * 180 degrees. With w.x = 0.5 that
    // turn is 90 degrees and c = 0.707; q.w is the cosine of half the actual turn.
    const float c = std::cos((1.0f - w.x) * 180.0f * kDegreesToRadians * 0.5f);
    if (c > q.w)
    {
        // Beyond the limit the turn falls back towards forward instead of stopping at the edge. A
        // 120 degree turn has q.w = 0.5, so with c = 0.707 r is 0.293, the vector part shrinks to
        // 0.707 of its length and w becomes 0.793. For a target straight behind, r = 1 and q is
        // the identity.
        const float r = (c - q.w) * rcp(float4(c)).x;
        q = float4(q.x * (1.0f - r), q.y * (1.0f - r), q.z * (1.0f - r), c + r * (1.0f - c));
    }
    LookAt look{human, skeleton, local, global, spine, origin + RotateUnnormalised(q, forward * distance)};

    if (w.y > 0.0f)
    {
        // The spine takes half the weight when a chest follows with the full one. Parents turn
        // before children, so each step corrects what is left.
        look.HeadStep(spine, chest != -1 ? 0.5f * w.y : w.y);
        if (chest != -1)
            look.HeadStep(chest, w.y);
    }
    if (w.z > 0.0f)
    {
        if (neck != -1)
            look.HeadStep(neck, 0.5f * w.z);
        // Each repeat works on the remaining angle. With w.z = 0.5 the step weight is 0.25, and a
        // gaze that is 90 degrees off closes by about 28 degrees in the first step.
        for (int i = 0; i < 3; ++i)
            look.HeadStep(head, w.z * w.z);
    }
    if (w.w > 0.0f)
    {
        if (leftEye != -1)
            look.EyeStep(leftEye, w.w);
        if (rightEye != -1)
            look.EyeStep(rightEye, w.w);
    }
}

struct LimbNodes
{
    int32_t upper, middle, end, hips;
    bool Valid() const { return upper != -1 && middle != -1 && end != -1 && hips != -1; }
};

LimbNodes GoalLimb(const HumanConstant* human, int goal)
{
    const HumanGoalLimb& limb = kHumanGoalLimb[goal];
    return {human->m_HumanBoneIndex[limb.m_UpperBone], human->m_HumanBoneIndex[limb.m_MiddleBone],
            human->m_HumanBoneIndex[limb.m_ChainEndBone], human->m_HumanBoneIndex[kHips]};
}

void SolveLimbs(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local, SkeletonPose* global)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        const HumanGoal& target = pose->m_GoalArray[goal];
        const LimbNodes n = GoalLimb(human, goal);
        if (!(target.m_WeightT > 0.0f) || !n.Valid())
            continue;
        // The look-at pass may have turned the spine above an arm, so the chain is rebuilt from
        // the hips before the end position is read.
        SkeletonPoseComputeGlobal(skeleton, local, global, n.end, n.hips);
        const float w = Clamp01(target.m_WeightT);
        const float4 end = global->m_X[uint32_t(n.end)].t;
        // The stretch aims only as far as the weight allows: an end at x = 1, a target at 3 and w
        // = 0.5 give 2. The limb solver below gets the full target and the unclamped weight
        // instead.
        const float4 aim = end + (target.m_X.t - end) * w;
        const float stretch = goal < kLeftHandGoal ? human->m_LegStretch : human->m_ArmStretch;
        SkeletonStretchLimb(skeleton, n.upper, n.middle, n.end, aim, float4(stretch * w), local, global);
        SkeletonPoseComputeGlobal(skeleton, local, global, n.end, n.upper);
        SkeletonSolveLimbIK(skeleton, n.upper, n.middle, n.end, target.m_X.t, target.m_WeightT, local, global);
    }
}

void SolveGoalRotations(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local, SkeletonPose* global,
                        SkeletonPose* scratch)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    for (int goal = 0; goal < kHumanGoalCount; ++goal)
    {
        const HumanGoal& target = pose->m_GoalArray[goal];
        const LimbNodes n = GoalLimb(human, goal);
        if (!(target.m_WeightR > 0.0f) || !n.Valid())
            continue;
        SkeletonPoseComputeGlobal(skeleton, local, global, n.end, n.hips);
        const float4 post = PostRotation(skeleton, n.end);
        // Goal rotations are stated in the joint frame, so the post-rotation is added before the
        // blend and removed again for HumanSetGoalRotation, which takes the bone's own rotation.
        float4 r = quatMul(global->m_X[uint32_t(n.end)].q, post);
        if (dot(r, target.m_X.q) < 0.0f)
            r = -r;
        const float w = Clamp01(target.m_WeightR);
        const float4 blended = normalize(r + (target.m_X.q - r) * w);
        HumanSetGoalRotation(human, quatMul(blended, quatConj(post)), goal, local, global, scratch);
    }
}
} // namespace

void LookAtRotation(float4& out, const xform& bone, const float4& a, const float4& b, const float4& c,
                    const float4& d, const float4& e)
{
    const float distance = Length4(d - a);
    const float4 gaze = a - quatMulVec(b, c * distance);
    const float4 u = gaze - bone.t, v = d - bone.t;
    const float4 cr = scalar::cross(u, v);
    const float4 q = normalize(float4(cr.x, cr.y, cr.z, dot(u, v) + Length4(u) * Length4(v)));
    // Scaling just the vector part scales the tangent of the half angle: a 90 degree turn with e.z
    // = 0.5 becomes about 53 degrees.
    out = normalize(float4(e.z * q.x, e.z * q.y, e.z * q.z, q.w));
}

// The parent's global rotation must be current on entry. The global pose is not written here, so
// the limb's entries in it are out of date on return.
void HumanSetGoalRotation(const HumanConstant* human, const float4& rotation, int32_t goal, SkeletonPose* local,
                          const SkeletonPose* global, SkeletonPose* scratch)
{
    const HumanGoalLimb& limb = kHumanGoalLimb[goal];
    const int32_t end = human->m_HumanBoneIndex[limb.m_ChainEndBone];
    if (end == -1)
        return;
    const int32_t parent = human->m_Skeleton->m_Node[uint32_t(end)].m_ParentId;
    const float4 parentQ = parent != -1 ? global->m_X[uint32_t(parent)].q : quatIdentity();
    local->m_X[uint32_t(end)].q = normalize(quatMul(quatConj(parentQ), rotation));
    HumanMoveTwistToParent(human, local, scratch, limb.m_MiddleBone, limb.m_ChainEndBone);
}

void HumanMoveTwistToParent(const HumanConstant* human, SkeletonPose* local, SkeletonPose* scratch,
                            int32_t middleBone, int32_t endBone)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t m = human->m_HumanBoneIndex[middleBone], e = human->m_HumanBoneIndex[endBone];
    if (m == -1 || e == -1)
        return;
    const int32_t parent = skeleton->m_Node[uint32_t(m)].m_ParentId;
    // Scratch only serves to hold the end bone's rotation relative to this parent, so the parent's
    // real rotation cancels out and identity will do.
    if (parent != -1)
        scratch->m_X[uint32_t(parent)].q = quatIdentity();
    SkeletonPoseComputeGlobalQ(skeleton, local, scratch, e, m);

    xform* l = local->m_X.Get();
    const float4 m0 = l[m].q, e0 = l[e].q;
    const JointAxes* axes = Axes(skeleton, e);
    const float4 zero = axes != nullptr ? normalize(quatMul(axes->m_PreQ, quatConj(axes->m_PostQ))) : quatIdentity();
    l[e].q = zero;
    // For an end bone directly below the middle bone, candidate * zero equals m0 * e0: the middle
    // bone would take over the whole end rotation. That would swing the limb as well, hence the
    // pass through SkeletonSwingTowards with m0 before it is stored.
    float4 candidate = quatMul(m0, quatMul(e0, quatConj(zero)));
    SkeletonSwingTowards(skeleton, m0, candidate, m);
    l[m].q = candidate;

    // The end bone keeps its global rotation under the turned middle bone.
    SkeletonPoseComputeGlobalQ(skeleton, local, scratch, skeleton->m_Node[uint32_t(e)].m_ParentId, m);
    // The rebuild above stops at the end bone's parent, so scratch still holds the end rotation
    // from the first pass to solve against.
    SkeletonPoseComputeLocalQ(skeleton, scratch, local, e, e);
}

void HumanSolveIK(const HumanConstant* human, const HumanPose* pose, SkeletonPose* local, SkeletonPose* global,
                  SkeletonPose* scratch)
{
    // Look-at comes first because it moves the bones the arms hang from; goal rotations come last
    // because the reach changes the end bones' global rotation.
    SolveLookAt(human, pose, local, global);
    SolveLimbs(human, pose, local, global);
    SolveGoalRotations(human, pose, local, global, scratch);
}
} // namespace motrix
