/*
 * Applies inverse kinematics to a human avatar in three steps that hand data on through the
 * workspace, so they must run as prepare, solve, write. Prepare builds skeleton poses from the
 * human pose and can steady the feet; solve moves the human skeleton towards the weighted goals;
 * write carries the result over to the avatar's own skeleton. The foot xforms kept in memory link
 * one evaluation to the next.
 */
#include "Runtime/Motrix/AvatarIK.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Motrix/HumanIK.h"
#include "Runtime/Motrix/HumanSkeleton.h"
#include "Runtime/Motrix/MuscleClipMath.h"

namespace motrix
{
namespace
{
// Bits 12-14 and 16-19: the components the write step gives a node.
const uint32_t kWrittenBits = 0xF7000;
const float kStillLinearSpeed = 0.1f;
const float kFastLinearSpeed = 1.0f;
const float kStillAngularSpeed = 0.17453292f; // 10 degrees per second
const float kFastAngularSpeed = 1.7453293f;   // 100 degrees per second

float Length3(const float4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float HalfAngleTan(float angle)
{
    return std::tan(std::clamp(angle * 0.5f, -1.5707954f, 1.5707973f));
}

// The inverse of RotationVector.
float4 FromRotationVector(const float4& v)
{
    // Tangents of the half angles over w 1, then normalised: 90 degrees about x gives (1, 0, 0,
    // 1), which becomes about (0.707, 0, 0, 0.707).
    return normalize(float4(HalfAngleTan(v.x), HalfAngleTan(v.y), HalfAngleTan(v.z), 1.0f));
}

// A speed at or below the still limit counts as none; above the fast limit
// it doubles, so a foot catches up with a quick goal.
float AllowedSpeed(float speed, float still, float fast)
{
    // Written as a negated test so that NaN also gives 0. With the linear limits, 0.05 gives 0,
    // 0.5 stays 0.5 and 1.2 becomes 2.4.
    if (!(speed > still))
        return 0.0f;
    return speed > fast ? 2.0f * speed : speed;
}

// The prepare and solve steps need a controller as well as a human avatar; the write step checks
// the avatar alone.
bool Prepared(const AvatarConstant* avatar, const ControllerConstant* controller)
{
    return controller != nullptr && AvatarIsHuman(avatar);
}
} // namespace

void EvaluateIKPrepareStep(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output,
                           AvatarMemory* memory, AvatarWorkspace* workspace, const ControllerConstant* controller)
{
    if (!Prepared(avatar, controller))
        return;
    const xform avatarX = memory->m_AvatarX;
    HumanPose copy;
    const HumanPose* extra = nullptr;
    if ((input->m_BodyFromAllLayers & 1) != 0)
        HumanPoseCopy(&output->m_BodyPose, &output->m_FullPose, false);
    else if (controller->m_LayerCount >= 2)
    {
        // A separate copy, because the call below is also handed m_FullPose itself.
        HumanPoseCopy(&copy, &output->m_FullPose, false);
        extra = &copy;
    }
    HumanPoseToSkeleton(avatar->m_Human.Get(), &output->m_BodyPose, extra, avatarX, &output->m_FullPose,
                        workspace->m_HumanLocalPoseWs, workspace->m_HumanGlobalPoseWs);
    if (workspace->m_IKOnFeet)
    {
        StabilizeFoot(kStabilizeLeftFoot, avatar, input, memory, workspace, output);
        StabilizeFoot(kStabilizeRightFoot, avatar, input, memory, workspace, output);
    }
    // Saves the pose from before the solve; the write step starts from it, so nodes without a
    // human counterpart keep their values.
    SkeletonPoseCopy(output->m_SkeletonPoseOutput, workspace->m_BodySkeletonPoseWs);
}

// Moves the remembered foot towards its goal at a limited speed and makes the result the new goal.
// It changes only goals, weights and the stored foot; the legs follow when EvaluateIKStep solves.
void StabilizeFoot(int32_t foot, const AvatarConstant* avatar, const AvatarInput* input, AvatarMemory* memory,
                   AvatarWorkspace* workspace, AvatarOutput* output)
{
    const bool left = foot == kStabilizeLeftFoot;
    HumanGoal& goal = output->m_FullPose.m_GoalArray[left ? kLeftFootGoal : kRightFootGoal];
    xform& stored = left ? memory->m_LeftFootX : memory->m_RightFootX;
    // A step without time (a paused Animator) moves nothing: speeds over it
    // would be infinite or undefined.
    const float dt = input->m_DeltaTime > 0.0f ? input->m_DeltaTime : 0.0f;

    float avatarLinear = 0.0f, avatarAngular = 0.0f;
    if (dt > 0.0f)
    {
        // Memory holds the avatar's earlier xform and the workspace its new one. Their speed is
        // added to the foot's own below, so a foot may keep up with a moving avatar.
        const xform& from = memory->m_AvatarX;
        const xform& to = workspace->m_AvatarX;
        avatarLinear = Length3(to.t - from.t) / dt;
        avatarAngular = Length3(RotationVector(quatMul(quatConj(from.q), to.q))) / dt;
    }
    // Full weights make EvaluateIKStep treat this foot as work to solve, even when stabilising is
    // skipped below.
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    // On the first evaluation no earlier foot exists to move from, so the goal is taken as it is.
    if (input->m_StabilizeFeet != 0 && !memory->m_FirstEval)
    {
        // x and z hold the left and right linear speeds, y and w the angular ones.
        const float4& speeds = workspace->m_FootSpeeds;
        const float linear =
            AllowedSpeed((left ? speeds.x : speeds.z) + avatarLinear, kStillLinearSpeed, kFastLinearSpeed);
        const float4 toGoal = goal.m_X.t - stored.t;
        const float distance = Length3(toGoal);
        // Capped at the distance so the foot can't overshoot. At speed 2.4 and dt 0.02 the step is
        // 0.048; with the goal 0.5 away, the foot covers 0.096 of the gap.
        const float step = std::min(linear * dt, distance);
        if (distance > 0.0f)
            stored.t = stored.t + toGoal * (step / distance);

        const float angular =
            AllowedSpeed((left ? speeds.y : speeds.w) + avatarAngular, kStillAngularSpeed, kFastAngularSpeed);
        // The turn is relative to the stored rotation, hence the multiplication on its right.
        // Scaling the vector shortens the angle but keeps the axis, and the factor stops at 1, the
        // whole turn.
        const float4 turn = RotationVector(quatMul(quatConj(stored.q), goal.m_X.q));
        const float angle = Length3(turn);
        if (angle > 0.0f)
            stored.q = normalize(quatMul(stored.q, FromRotationVector(turn * std::min(1.0f, angular * dt / angle))));
        goal.m_X = stored;
    }

    const HumanConstant* human = avatar->m_Human.Get();
    const float k = human->m_Scale * human->m_FeetSpacing;
    // Pushes the feet apart along the goal's own z axis, left to the negative side. Dropping y
    // keeps the foot's height when the goal is tilted.
    float4 spacing = quatMulVec(goal.m_X.q, float4(0.0f, 0.0f, left ? -k : k, 0.0f));
    spacing.y = 0.0f;
    goal.m_X.t = goal.m_X.t + spacing;
}

void EvaluateIKStep(const AvatarConstant* avatar, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory,
                    AvatarWorkspace* workspace, const ControllerConstant* controller)
{
    if (!Prepared(avatar, controller))
        return;
    HumanPose& pose = output->m_FullPose;
    bool needed = pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f ||
                  pose.m_LookAtWeight.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        needed = needed || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f;

    const HumanConstant* human = avatar->m_Human.Get();
    SkeletonPose* local = workspace->m_HumanLocalPoseWs;
    // Done outside the branch, so the pose the write step copies has this root whether or not
    // anything is solved. It must precede the global pass, which builds on it.
    local->m_X[0] = pose.m_RootX;
    if (needed)
    {
        SkeletonPoseComputeGlobal(human->m_Skeleton.Get(), local, workspace->m_HumanGlobalPoseWs);
        HumanSolveIK(human, &pose, local, workspace->m_HumanGlobalPoseWs, workspace->m_HumanIKPoseWs);
    }
    // The start points for StabilizeFoot in the next evaluation, recorded even when no solve was
    // needed.
    memory->m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory->m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;

    // Clears the request once served, so the same weights don't trigger another solve.
    pose.m_LookAtWeight = float4(0.0f);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = 0.0f;
}

void EvaluateIKWriteStep(const AvatarConstant* avatar, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory,
                         AvatarWorkspace* workspace, const ControllerConstant*)
{
    if (!AvatarIsHuman(avatar))
        return;
    const HumanConstant* human = avatar->m_Human.Get();
    const Skeleton* humanSkeleton = human->m_Skeleton.Get();
    const Skeleton* avatarSkeleton = avatar->m_AvatarSkeleton.Get();
    const uint32_t* map = avatar->m_HumanSkeletonIndexArray.Get();
    const uint32_t mapped = std::min(avatar->m_HumanSkeletonIndexCount, humanSkeleton->m_Count);
    // Every human node must land on an avatar node, and the root and hips
    // must be there to place the rest.
    if (mapped < 2 || map == nullptr)
        return;
    // The whole map is checked before anything is written, so a bad index leaves the output pose
    // and flags untouched.
    for (uint32_t i = 0; i < mapped; ++i)
        if (map[i] >= avatarSkeleton->m_Count)
            return;
    const int32_t r0 = int32_t(map[0]), r1 = int32_t(map[1]);

    SkeletonPose* h = workspace->m_HumanGlobalPoseWs;
    // From here the global workspace pose is scratch space: it holds local xforms, apart from the
    // root and hips between the two passes below.
    SkeletonPoseCopy(workspace->m_HumanLocalPoseWs, h);
    HumanApplyTwistFactors(human, h, workspace->m_HumanIKPoseWs);

    SkeletonPose* out = output->m_SkeletonPoseOutput;
    SkeletonPoseCopy(workspace->m_BodySkeletonPoseWs, out);
    // The saved body pose lacks the avatar's placement in this step, so it goes in front of the
    // root before any global xform is computed.
    out->m_X[0] = xformMul(memory->m_AvatarX, out->m_X[0]);

    // The hips relative to the avatar node that carries the human root.
    SkeletonPoseComputeGlobal(avatarSkeleton, out, out, r0, -1);
    SkeletonPoseComputeGlobal(humanSkeleton, h, h, 1, -1);
    // Must sit between the global and local passes. With the avatar node's global xform as parent,
    // the hips keep their place but get a new local xform: for translations alone, hips at height
    // 1.0 over a node at 0.1 get 0.9.
    h->m_X[0] = out->m_X[uint32_t(r0)];
    SkeletonPoseComputeLocal(avatarSkeleton, out, out, r0, -1);
    SkeletonPoseComputeLocal(humanSkeleton, h, h, 1, -1);
    // The human root is a frame only: its avatar node keeps its local xform
    // rather than taking its global one, which would count its ancestors twice.
    h->m_X[0] = out->m_X[uint32_t(r0)];

    SkeletonPoseCopyRemapped(h, out, mapped, reinterpret_cast<const int32_t*>(map));
    uint32_t* flags = workspace->m_SkeletonNodeFlags;
    // Marks the hips and the chain above them, so the loop can start at 2. Bits are added with OR,
    // leaving a node's other flags as they were.
    SkeletonMarkChain(avatarSkeleton, flags, r1, -1, kWrittenBits);
    for (uint32_t i = 2; i < mapped; ++i)
        flags[map[i]] |= kWrittenBits;
}
} // namespace motrix
