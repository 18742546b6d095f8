// Root motion of generic clips and the humanoid clip evaluation: both build
// motion frames that keep only the turn about Y, adjust them by the clip's
// keep, offset and loop-blend settings, and take the delta between the
// previous and the current sample across at most one loop seam.
#include <algorithm>
#include <cmath>
#include "Runtime/Motrix/HumanPoseOps.h"
#include "Runtime/Motrix/MuscleClip.h"
#include "Runtime/Motrix/MuscleClipMath.h"

namespace motrix
{
namespace
{
const float kDegreesToRadians = 0.017453292f;
// Just inside pi/2, so that the tangent stays finite.
const float kMaxHalfOffset = 1.5707954f;

// The half angle goes in as a tangent: for 90 degrees tan(0.7854) is 1, and (0, 1, 0, 1)
// normalises to (0, 0.7071, 0, 0.7071). Offsets beyond 180 degrees either way are held just short
// of a half turn.
float4 OffsetRotation(float degrees)
{
    const float half = std::clamp(degrees * kDegreesToRadians * 0.5f, -kMaxHalfOffset, kMaxHalfOffset);
    return normalize(float4(0.0f, std::tan(half), 0.0f, 1.0f));
}

// The clip's keep, offset and loop-blend settings over motion xforms, with
// the unadjusted start as the reference of the keep flags.
class MotionAdjust
{
  public:
    MotionAdjust(const ClipMuscleConstant& c, const xform& start)
        : m_C(c), m_Start(start), m_Offset(OffsetRotation(c.m_OrientationOffsetY))
    {
        m_AdjustedStart = Keep(start);
    }

    const xform& AdjustedStart() const { return m_AdjustedStart; }

    // Components with a loop-blend flag are pinned to the adjusted start, so they read the same at
    // every sample. With start height 1, level 0.1 and the keep-Y flag, a sample at 1.4 becomes
    // 0.5, or 0.1 once loop-blend Y is set too.
    xform operator()(const xform& x) const
    {
        xform r = Keep(x);
        if (m_C.m_LoopBlendOrientation)
            r.q = m_AdjustedStart.q;
        if (m_C.m_LoopBlendPositionY)
            r.t.y = m_AdjustedStart.t.y;
        if (m_C.m_LoopBlendPositionXZ)
        {
            r.t.x = m_AdjustedStart.t.x;
            r.t.z = m_AdjustedStart.t.z;
        }
        return r;
    }

  private:
    // The keep flags make a component relative to the unadjusted start; offset and level apply
    // with or without them. The offset turns the rotation alone, not the translation.
    xform Keep(const xform& x) const
    {
        xform r = x;
        if (m_C.m_KeepOriginalPositionY)
            r.t.y -= m_Start.t.y;
        if (m_C.m_KeepOriginalPositionXZ)
        {
            r.t.x -= m_Start.t.x;
            r.t.z -= m_Start.t.z;
        }
        if (m_C.m_KeepOriginalOrientation)
            r.q = quatMul(quatConj(m_Start.q), r.q);
        r.q = quatMul(m_Offset, r.q);
        r.t.y += m_C.m_Level;
        return r;
    }

    const ClipMuscleConstant& m_C;
    xform m_Start;
    float4 m_Offset;
    xform m_AdjustedStart;
};

xform TurnOnly(const xform& x)
{
    return xform(x.t, TwistY(x.q), x.s);
}

// The delta turns the short way about Y only; the loop-blended components
// are cleared and the scale is 1.
xform CleanDelta(const ClipMuscleConstant& c, const xform& delta)
{
    // Dividing by w gives q and -q the same result with a positive w: (0, 0.6, 0, -0.8) yields y =
    // -0.75 and normalises to (0, -0.6, 0, 0.8).
    const float w = delta.q.w == 0.0f ? 0.000001f : delta.q.w;
    const float y = delta.q.y * rcp(float4(w)).x;
    xform r(delta.t, normalize(float4(0.0f, y, 0.0f, 1.0f)), float4(1.0f));
    if (c.m_LoopBlendPositionY)
        r.t.y = 0.0f;
    if (c.m_LoopBlendPositionXZ)
    {
        r.t.x = 0.0f;
        r.t.z = 0.0f;
    }
    if (c.m_LoopBlendOrientation)
        r.q = quatIdentity();
    return r;
}

enum SeamCrossing
{
    kNoMotion,
    kPlain,
    kForwardSeam,
    kBackwardSeam
};

// Without loop blending the raw input times are compared and no seam is reported. With it, a jump
// of over half a cycle counts as a wrap: 0.9 to 0.1 is forward, 0.1 to 0.9 backward. Evaluations
// must therefore lie less than half a cycle apart for the direction to be read correctly.
SeamCrossing Crossing(const ClipMuscleConstant& c, const MuscleClipSampleInput& input, float np, float nc)
{
    if (!c.m_LoopBlend)
        return input.m_Time == input.m_PreviousTime ? kNoMotion : kPlain;
    if (std::fabs(nc - np) > 0.5f)
        return nc < np ? kForwardSeam : kBackwardSeam;
    return nc != np ? kPlain : kNoMotion;
}

// Lowest foot height below the root (0 when both feet are above it).
float FootHeight(const xform& root, const xform& left, const xform& right)
{
    // The feet are relative to the root, so root.q turns them before their heights are compared:
    // -0.9 and -0.85 give -0.9.
    return std::min({0.0f, quatMulVec(root.q, left.t).y, quatMulVec(root.q, right.t).y});
}

// The unadjusted motion frame of a humanoid root and its feet.
xform HumanFrame(const ClipMuscleConstant& c, const xform& root, const xform& left, const xform& right)
{
    xform m(root.t, TwistY(root.q), float4(1.0f));
    if (c.m_HeightFromFeet)
        m.t.y = root.t.y + FootHeight(root, left, right);
    return m;
}

// Reflected in x = 0 and turned half about Y: how a mirrored foot reads.
xform MirrorFoot(const xform& x)
{
    xform m = xformMirror(x);
    m.q = quatMul(m.q, float4(0.0f, 1.0f, 0.0f, 0.0f));
    return m;
}
} // namespace

void ComputeGenericMotion(const ClipMuscleConstant& c, const MuscleClipSampleInput& input, MuscleClipResult& result,
                          MuscleClipState& state)
{
    // Written before the early return, so a clip without a usable motion curve reports no
    // movement; startMotion and stopMotion then keep their earlier contents.
    result.deltaMotion = xformIdentity();
    result.currentMotion = xformIdentity();
    const uint32_t curves = state.m_ClipMemory != nullptr ? state.m_ClipMemory->m_CurveCount : 0;
    const int32_t motionCurve = c.m_IndexArray[kMotionPositionChannel];
    if (motionCurve < 0 || uint32_t(motionCurve) >= curves)
        return;

    const float np = MuscleClipNormalizedTime(c, input, input.m_PreviousTime);
    const float nc = MuscleClipNormalizedTime(c, input, input.m_Time);
    xform p, cur;
    SampleMotionX(p, c, state, MuscleClipTime(c, np));
    SampleMotionX(cur, c, state, MuscleClipTime(c, nc));

    const MotionAdjust adjust(c, TurnOnly(c.m_MotionStartX));
    p = adjust(TurnOnly(p));
    cur = adjust(TurnOnly(cur));
    const xform& start = adjust.AdjustedStart();
    const xform stop = adjust(TurnOnly(c.m_MotionStopX));
    result.currentMotion = cur;
    result.startMotion = start;
    result.stopMotion = stop;

    xform delta = xformIdentity();
    switch (Crossing(c, input, np, nc))
    {
    case kNoMotion:
        break;
    case kPlain:
        delta = xformInvMul(p, cur);
        break;
    // The step is split at the seam: p to the stop, then the start to the current sample. In a
    // clip that travels 1 unit, p at 0.9 and cur at 0.1 give 0.1 + 0.1 = 0.2, where the plain
    // delta would be -0.8.
    case kForwardSeam:
        delta = xformMul(xformInvMul(p, stop), xformInvMul(start, cur));
        break;
    case kBackwardSeam:
        delta = xformMul(xformInvMul(p, start), xformInvMul(stop, cur));
        break;
    }
    result.deltaMotion = CleanDelta(c, delta);
}

void SampleHumanClip(const ClipMuscleConstant& c, const MuscleClipSampleInput& input, MuscleClipResult& result,
                     MuscleClipState& state)
{
    const Clip* clip = c.m_Clip.Get();
    const float np = MuscleClipNormalizedTime(c, input, input.m_PreviousTime);
    const float nc = MuscleClipNormalizedTime(c, input, input.m_Time);
    const float tp = MuscleClipTime(c, np), tc = MuscleClipTime(c, nc);
    result.normalizedTime = nc;
    const bool mirror = (c.m_Mirror != 0) != (input.m_Mirror != 0);

    xform rp, lp, fp;
    SampleRootX(rp, c, state, tp);
    SampleGoalX(lp, c, state, tp, kLeftFootGoal);
    SampleGoalX(fp, c, state, tp, kRightFootGoal);

    HumanPose& pose = result.pose;
    if (result.values != nullptr)
        EvaluateClip(clip, ClipInput{tc}, *state.m_ClipMemory, *result.values);
    MusclePoseFromValues(c, result);
    // A copy, since pose.m_RootX is replaced further down. lc and fc refer into the pose, so the
    // motion frames must be built from them before the loop blend changes it.
    xform rc = pose.m_RootX;
    const xform& lc = pose.m_GoalArray[kLeftFootGoal].m_X;
    const xform& fc = pose.m_GoalArray[kRightFootGoal].m_X;

    const xform& d = c.m_DeltaPose.m_RootX;
    const xform& deltaLeft = c.m_DeltaPose.m_GoalArray[kLeftFootGoal].m_X;
    const xform& deltaRight = c.m_DeltaPose.m_GoalArray[kRightFootGoal].m_X;
    const MotionAdjust adjust(c, HumanFrame(c, c.m_StartX, c.m_LeftFootStartX, c.m_RightFootStartX));
    const xform mc = adjust(HumanFrame(c, rc, lc, fc));
    const xform mp = adjust(HumanFrame(c, rp, lp, fp));

    if (c.m_LoopBlend)
    {
        // The delta pose is weighted by the clip position, so the correction grows towards the
        // clip's end, where it has to meet the start.
        HumanPose weighted;
        HumanPoseWeight(&weighted, &c.m_DeltaPose, nc);
        HumanPoseAdd(&pose, &pose, &weighted);

        // Taking the turn out of d.q leaves its tilt. The turn stays in the root motion unless
        // orientation is loop-blended, when the whole of d.q is corrected.
        xform correction(float4(0.0f), quatMul(d.q, quatConj(TwistY(d.q))), float4(1.0f));
        if (c.m_LoopBlendOrientation)
            correction.q = d.q;
        if (c.m_LoopBlendPositionXZ)
        {
            correction.t.x = d.t.x;
            correction.t.z = d.t.z;
        }
        if (c.m_LoopBlendPositionY)
            correction.t.y = d.t.y;
        else if (c.m_HeightFromFeet)
        {
            // The start feet carried to the clip's end by the delta pose.
            const float h0 = FootHeight(c.m_StartX, c.m_LeftFootStartX, c.m_RightFootStartX);
            // Both heights use the start root, so only the change of the feet counts: hs = -0.92
            // and h0 = -0.9 give a correction of -0.02.
            const float hs = FootHeight(c.m_StartX, xformMul(c.m_LeftFootStartX, xformInverse(deltaLeft)),
                                        xformMul(c.m_RightFootStartX, xformInverse(deltaRight)));
            correction.t.y = hs - h0;
        }
        rc = xformMul(rc, xformWeight(correction, nc));
        rp = xformMul(rp, xformWeight(correction, np));
        // lp and fp were sampled outside the pose, so HumanPoseAdd did not reach them; they are
        // corrected here at the previous position np.
        lp = xformMul(lp, xformWeight(deltaLeft, np));
        fp = xformMul(fp, xformWeight(deltaRight, np));
    }

    // Taking the motion frame out of the root leaves the body's xform within that frame. The
    // goals, relative to the root until now, follow it there.
    const xform body = xformInvMul(mc, rc);
    pose.m_RootX = body;
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xformMul(body, goal.m_X);

    const xform prevRoot = xformInvMul(mp, rp);
    result.prevLeftFootX = xformMul(prevRoot, lp);
    result.prevRightFootX = xformMul(prevRoot, fp);

    xform delta = xformIdentity();
    switch (Crossing(c, input, np, nc))
    {
    case kNoMotion:
        break;
    case kPlain:
        delta = xformInvMul(mp, mc);
        break;
    // d leads from the clip's end back to its start, so its inverse places the current frame
    // beyond the end. With translations d = -1, mp = 0.9 and mc = 0.1, that frame moves to 1.1 and
    // the delta is 0.2.
    case kForwardSeam:
        delta = xformInvMul(mp, xformInvMul(d, mc));
        break;
    case kBackwardSeam:
        delta = xformInvMul(mp, xformMul(d, mc));
        break;
    }
    result.deltaMotion = CleanDelta(c, delta);

    // Match target: at the clip's end the root is the start undone by the
    // delta pose, sampled nowhere.
    const float u = input.m_TargetTime;
    // A target time of exactly 1 is treated apart below: when looping without a cycle offset its
    // fraction is 0, which would sample the start instead of the end.
    const float targetTime = MuscleClipTime(c, MuscleClipNormalizedTime(c, input, u));
    xform target;
    if (u == 1.0f)
        target = xformMul(c.m_StartX, xformInverse(d));
    else
        SampleRootX(target, c, state, targetTime);
    const int32_t k = input.m_TargetIndex;
    if (k == 0)
    {
        xform left = xformIdentity(), right = xformIdentity();
        if (c.m_HeightFromFeet)
        {
            const float feetTime = u == 1.0f ? c.m_StopTime : targetTime;
            SampleGoalX(left, c, state, feetTime, kLeftFootGoal);
            SampleGoalX(right, c, state, feetTime, kRightFootGoal);
        }
        result.targetX = xformInvMul(mc, adjust(HumanFrame(c, target, left, right)));
    }
    else if (k == 1)
        result.targetX = xformInvMul(mc, target);
    else if (k >= 2 && k <= 5)
    {
        // The result is reflected further down, so a mirrored clip samples the opposite limb:
        // target 2 reads goal 1 instead of 0, target 5 goal 2 instead of 3.
        xform goal;
        SampleGoalX(goal, c, state, targetTime, (k - 2) ^ (mirror ? 1 : 0));
        result.targetX = xformMul(xformInvMul(mc, target), goal);
    }
    else
        result.targetX = xformIdentity();

    if (mirror)
    {
        // Mirroring comes last because everything above works on unmirrored data. The feet also
        // swap sides, so the left one is saved before it is overwritten.
        HumanPoseMirror(&pose);
        result.deltaMotion = xformMirror(result.deltaMotion);
        result.targetX = xformMirror(result.targetX);
        const xform left = result.prevLeftFootX;
        result.prevLeftFootX = MirrorFoot(result.prevRightFootX);
        result.prevRightFootX = MirrorFoot(left);
    }
}
} // namespace motrix
