/*
 * Tests the motion and pose that muscle clips produce between a previous and a current time. Clips
 * are straight lines between two samples, so each expected value can be computed directly. The
 * generic motion tests run ComputeGenericMotion and compare it with GenericReference, a second
 * implementation in double precision, and with numbers worked by hand. The human tests run
 * SampleHumanClip through HumanRun on a simple walk and vary mirroring, looping, height and target
 * settings. In both, the constant and the input are set up first, the call fills the fixture's
 * result, and the checks read that result.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Motrix/Human.h"
#include "Runtime/Motrix/MuscleClip.h"
#include "Runtime/Motrix/Tests/ClipTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
const double kPi = 3.14159265358979323846;

// A two-row dense clip at one row per second, so every curve is the straight
// line from its first to its second value (and extrapolates just before 0).
struct Channel
{
    // The curve has the value first at time 0 and second at time 1.
    int32_t channel;
    float first, second;
};
ClipDescription LinearClip(const std::vector<Channel>& channels)
{
    ClipDescription d;
    d.denseFrameCount = 2;
    d.denseCurveCount = uint32_t(channels.size());
    d.sampleRate = 1.0f;
    // Samples are stored row by row: all first values, then all second values. With 7 channels,
    // the second value of channel 2 of the list sits at 7 + 2 = 9.
    d.denseSamples.resize(2 * channels.size());
    for (size_t k = 0; k < channels.size(); ++k)
    {
        d.denseSamples[k] = channels[k].first;
        d.denseSamples[channels.size() + k] = channels[k].second;
        // Ties the clip's channel number to its column in the dense rows, so channels can be
        // listed in any order.
        d.channels.push_back({channels[k].channel, int32_t(k)});
    }
    return d;
}

// Clears just this one flag; everything else stays as the fixture set it.
void NoFlags(ClipMuscleConstant& c)
{
    c.m_KeepOriginalPositionY = false;
}

// The result lies between -2 pi and 2 pi and depends on the sign of q: the quaternion of a 200
// degree turn gives 200, its negation gives -160. The tests for the short way rely on that.
double TurnAngle(const float4& q)
{
    return 2.0 * std::atan2(double(q.y), double(q.w));
}

D4 Normalized(const D4& q)
{
    const double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

DX Identity()
{
    return {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};
}

// Dividing the identity by x from the left gives its inverse, scale included.
DX Inverse(const DX& x)
{
    return XInvMul(x, Identity());
}

// The generic motion pipeline in double precision, from the clip's
// straight-line motion channels.
struct GenericReference
{
    // Held by reference, so the constant must outlive this object and later changes to it are
    // seen.
    const ClipMuscleConstant& c;
    std::vector<Channel> channels; // motion channels 0..6 in order

    // Maps a time to a position in the cycle. Looping adds both cycle offsets and keeps the
    // fraction; without looping the offsets are ignored and the time is clamped.
    double Map(double u, const MuscleClipSampleInput& in) const
    {
        double n;
        if (c.m_LoopBlend)
        {
            const double s = u + c.m_CycleOffset + in.m_CycleOffset;
            // trunc rounds towards 0, so -0.1 stays -0.1 and does not become 0.9. A time just
            // before the start therefore extrapolates the curves and is not taken for a seam
            // crossing.
            n = s - std::trunc(s);
        }
        else
            n = std::clamp(u, 0.0, 1.0);
        // Reversal comes after wrapping or clamping, so 0.9 to 0.2 turns into 0.1 to 0.8.
        return in.m_Reverse ? 1.0 - n : n;
    }
    DX Motion(double t) const
    {
        double v[7];
        for (int i = 0; i < 7; ++i)
            v[i] = channels[i].first + (double(channels[i].second) - channels[i].first) * t;
        // The quaternion lanes are interpolated one by one and normalised afterwards, so the angle
        // does not grow quite evenly with t.
        return {{v[0], v[1], v[2], 0}, Normalized({v[3], v[4], v[5], v[6]}), {1, 1, 1, 1}};
    }
    static DX Turn(const DX& x)
    {
        // Dropping x and z and normalising leaves just the turn about y. It needs y or w to be
        // non-zero.
        return {x.t, Normalized({0, x.q.y, 0, x.q.w}), x.s};
    }
    // Expresses x relative to the parts of the start s5 that are to be kept, then adds the
    // orientation offset and the level. Called with the start itself, the kept parts cancel and
    // only offset and level remain.
    DX Keep(DX x, const DX& s5) const
    {
        if (c.m_KeepOriginalPositionY)
            x.t.y -= s5.t.y;
        if (c.m_KeepOriginalPositionXZ)
        {
            x.t.x -= s5.t.x;
            x.t.z -= s5.t.z;
        }
        if (c.m_KeepOriginalOrientation)
            x.q = QMul(QConj(s5.q), x.q);
        // Degrees times pi / 360 is half the angle in radians, so 30 gives about 0.262. The clamp
        // ends just below pi / 2, where the tangent is still finite and has the right sign; 200
        // degrees thus acts as half a turn.
        const double half = std::clamp(double(c.m_OrientationOffsetY) * kPi / 360.0, -1.5707954, 1.5707954);
        // The offset is multiplied from the left and changes the rotation only; the position is
        // not turned with it.
        x.q = QMul(Normalized({0, std::tan(half), 0, 1}), x.q);
        x.t.y += c.m_Level;
        return x;
    }
    // Replaces the loop-blended parts with those of the start, so previous, current and stop agree
    // in them and they add no motion.
    DX Blend(DX x, const DX& s) const
    {
        if (c.m_LoopBlendOrientation)
            x.q = s.q;
        if (c.m_LoopBlendPositionY)
            x.t.y = s.t.y;
        if (c.m_LoopBlendPositionXZ)
        {
            x.t.x = s.t.x;
            x.t.z = s.t.z;
        }
        return x;
    }
    DX Clean(DX d) const
    {
        const double w = d.q.w == 0.0 ? 1e-6 : d.q.w;
        // Dividing by w makes w positive, which selects the short way. At 200 degrees y is 0.985
        // and w is -0.174, so y / w is about -5.67, a turn of -160 degrees.
        d.q = Normalized({0, d.q.y / w, 0, 1});
        // A scale picked up from the stop transform still affects the translation but is not
        // passed on in the delta.
        d.s = {1, 1, 1, 1};
        if (c.m_LoopBlendPositionY)
            d.t.y = 0;
        if (c.m_LoopBlendPositionXZ)
            d.t.x = d.t.z = 0;
        if (c.m_LoopBlendOrientation)
            d.q = {0, 0, 0, 1};
        return d;
    }
    // current, start, stop, delta
    std::vector<DX> Expected(const MuscleClipSampleInput& in) const
    {
        const double np = Map(in.m_PreviousTime, in), nc = Map(in.m_Time, in);
        // Position 0 is the clip's start time and 1 its stop time.
        auto clipTime = [&](double n) { return c.m_StartTime + n * (double(c.m_StopTime) - c.m_StartTime); };
        const DX s5 = Turn(ToD(c.m_MotionStartX));
        const DX s = Keep(s5, s5);
        const DX p = Blend(Keep(Turn(Motion(clipTime(np))), s5), s);
        const DX cur = Blend(Keep(Turn(Motion(clipTime(nc))), s5), s);
        // The stop goes through the same steps as the samples, so that it lies in the same space
        // as p, cur and s and can be combined with them.
        const DX e = Blend(Keep(Turn(ToD(c.m_MotionStopX)), s5), s);
        DX d = Identity();
        // A jump of more than half a cycle means that the seam was crossed; exactly half, as from
        // 0.25 to 0.75, does not count. If the position fell, the motion runs from p to the stop
        // and on from the start to cur. If it rose, it runs back from p to the start and from the
        // stop to cur.
        if (c.m_LoopBlend && std::fabs(nc - np) > 0.5)
            d = nc < np ? XMul(XMul(XInvMul(p, e), Inverse(s)), cur) : XMul(XMul(XInvMul(p, s), Inverse(e)), cur);
        else if (c.m_LoopBlend ? nc != np : in.m_Time != in.m_PreviousTime)
            d = XInvMul(p, cur);
        // The test reads these by index, so the order has to match its arrays of results and
        // names.
        return {cur, s, e, Clean(d)};
    }
};

// Moving along x, y and z, turning about y while tilted about x.
const std::vector<Channel> kMotion = {{0, 0.0f, 2.0f},  {1, 0.0f, 0.5f}, {2, 0.0f, -1.0f}, {3, 0.3f, 0.1f},
                                      {4, 0.0f, 0.6f},  {5, 0.0f, 0.0f}, {6, 1.0f, 0.8f}};

// The braces value-initialise the input, so a case sets only the fields it is about.
MuscleClipSampleInput Input(float previous, float time)
{
    MuscleClipSampleInput in{};
    in.m_PreviousTime = previous;
    in.m_Time = time;
    in.m_TargetTime = 0.5f;
    return in;
}

} // namespace

TEST(GenericMotion, DeltasAcrossSeamsOffsetsAndKeepFlagsMatchTheComposedXforms)
{
    struct Case
    {
        const char* name;
        // Times in cycles, not yet wrapped: 1.95 lies in the second cycle and maps to 0.95.
        float previous, time;
        std::function<void(ClipMuscleConstant&, MuscleClipSampleInput&)> set;
    };
    auto loop = [](ClipMuscleConstant& c, MuscleClipSampleInput&) { c.m_LoopBlend = true; };
    const Case cases[] = {
        {"forward seam", 0.9f, 0.2f, loop},
        {"backward seam", 0.2f, 0.9f, loop},
        {"half a cycle is no crossing", 0.25f, 0.75f, loop},
        {"a whole cycle between is not added", 0.9f, 1.95f, loop},
        {"before the start", 0.1f, -0.1f, loop},
        {"clamped without looping", 0.5f, 1.3f, [](ClipMuscleConstant& c, MuscleClipSampleInput& in) { in.m_CycleOffset = 0.4f; (void)c; }},
        {"equal times", 0.4f, 0.4f, loop},
        {"offset 200", 0.2f, 0.6f, [](ClipMuscleConstant& c, MuscleClipSampleInput&) { c.m_OrientationOffsetY = 200; }},
        {"offset 360", 0.2f, 0.6f, [](ClipMuscleConstant& c, MuscleClipSampleInput&) { c.m_OrientationOffsetY = 360; }},
        {"offset -270", 0.2f, 0.6f, [](ClipMuscleConstant& c, MuscleClipSampleInput&) { c.m_OrientationOffsetY = -270; }},
        {"keep height, level", 0.2f, 0.6f,
         [](ClipMuscleConstant& c, MuscleClipSampleInput&) {
             c.m_KeepOriginalPositionY = true;
             c.m_Level = 0.25f;
         }},
        {"stop scale 3 across a forward seam", 0.9f, 0.2f,
         [](ClipMuscleConstant& c, MuscleClipSampleInput&) {
             c.m_LoopBlend = true;
             // Makes the order of composition visible: what follows the stop is multiplied by 3,
             // what precedes it is not.
             c.m_MotionStopX.s = float4(3.0f, 3.0f, 3.0f, 1.0f);
         }},
        {"reverse", 0.9f, 0.2f,
         [](ClipMuscleConstant& c, MuscleClipSampleInput& in) {
             c.m_LoopBlend = true;
             // Together with the looping this maps 0.9 and 0.2 to 0.1 and 0.8, so the backward
             // branch is taken.
             in.m_Reverse = 1;
         }},
        {"every keep and loop-blend flag", 0.9f, 0.2f,
         [](ClipMuscleConstant& c, MuscleClipSampleInput& in) {
             c.m_LoopBlend = c.m_KeepOriginalOrientation = c.m_KeepOriginalPositionXZ = true;
             c.m_LoopBlendOrientation = c.m_LoopBlendPositionY = c.m_LoopBlendPositionXZ = true;
             c.m_OrientationOffsetY = 30;
             in.m_CycleOffset = 0.05f;
         }},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        ClipFixture f(LinearClip(kMotion), true);
        ClipMuscleConstant& c = *f.constant;
        NoFlags(c);
        // Tilted about x with no turn about y, so once the tilt is dropped the start's rotation
        // must be the identity.
        c.m_MotionStartX = xform(float4(0, 0, 0, 0), normalize(float4(0.3f, 0, 0, 1)), float4(1.0f));
        // Equal to the second values of kMotion, so the stop is where the curves end.
        c.m_MotionStopX = xform(float4(2, 0.5f, -1, 0), normalize(float4(0.1f, 0.6f, 0, 0.8f)), float4(1.0f));
        MuscleClipSampleInput in = Input(k.previous, k.time);
        // Runs after the defaults above, so a case can override any of them, as the one with the
        // stop scale does.
        k.set(c, in);
        f.Bind();
        ComputeGenericMotion(c, in, *f.result, *f.state);
        const std::vector<DX> e = GenericReference{c, kMotion}.Expected(in);
        const xform* got[4] = {&f.result->currentMotion, &f.result->startMotion, &f.result->stopMotion,
                               &f.result->deltaMotion};
        const char* names[4] = {"current", "start", "stop", "delta"};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(NearX(*got[i], e[i], 2e-4)) << names[i];
            // Only the turn about Y remains.
            EXPECT_NEAR(0.0f, got[i]->q.x, 1e-6) << names[i];
            // Checked apart from NearX and with a tighter tolerance, because tilt must be removed
            // and not just be small.
            EXPECT_NEAR(0.0f, got[i]->q.z, 1e-6) << names[i];
        }
        // A w that is not negative means a turn of at most 180 degrees, so the delta takes the
        // short way round.
        EXPECT_GE(f.result->deltaMotion.q.w, 0.0f);
    }
}

// Values worked out by hand on a clip that only moves along x (2 per cycle).
TEST(GenericMotion, HandWorkedDeltas)
{
    ClipFixture f(LinearClip({{0, 0.0f, 2.0f}, {6, 1.0f, 1.0f}}));
    ClipMuscleConstant& c = *f.constant;
    NoFlags(c);
    c.m_LoopBlend = true;
    // The curve's value at time 1, so the stop joins the end of the clip without a gap.
    c.m_MotionStopX.t = float4(2, 0, 0, 0);
    f.Bind();
    // Takes the input by value and returns a copy of the delta, as the next call overwrites the
    // shared result.
    auto delta = [&](MuscleClipSampleInput in) {
        ComputeGenericMotion(c, in, *f.result, *f.state);
        return f.result->deltaMotion;
    };
    // To the stop (0.2) and on from the start (0.4).
    EXPECT_NEAR(0.6f, delta(Input(0.9f, 0.2f)).t.x, 1e-5);
    // Reversed, the forward wrap runs back: from 0.1 to the start, then from the stop to 0.8.
    MuscleClipSampleInput reversed = Input(0.9f, 0.2f);
    // The positions become 0.1 and 0.8, at x = 0.2 and 1.6. Back to the start is -0.2, and from
    // the stop at 2 down to 1.6 is -0.4.
    reversed.m_Reverse = 1;
    EXPECT_NEAR(-0.6f, delta(reversed).t.x, 1e-5);
    // A stop scale of 3 triples what follows the seam.
    c.m_MotionStopX.s = float4(3, 3, 3, 1);
    EXPECT_NEAR(0.2f + 3 * 0.4f, delta(Input(0.9f, 0.2f)).t.x, 1e-5);
    // Offsets beyond half a turn act as half a turn.
    for (float offset : {200.0f, 360.0f, -270.0f})
    {
        c.m_OrientationOffsetY = offset;
        delta(Input(0.2f, 0.4f));
        // The sign of y is checked as well: -270 is clamped at the negative end and gives -1,
        // although 1 and -1 are the same rotation.
        EXPECT_NEAR(offset > 0 ? 1.0f : -1.0f, f.result->startMotion.q.y, 1e-6) << offset;
    }
    // The constant is shared by all steps of this test, so the offset has to be cleared before the
    // next one.
    c.m_OrientationOffsetY = 0;
    c.m_KeepOriginalPositionY = true;
    c.m_Level = 0.25f;
    delta(Input(0.2f, 0.4f));
    // Keeping the height takes the start's own height off again, which leaves just the level.
    EXPECT_FLOAT_EQ(0.25f, f.result->startMotion.t.y);

    // A turn of 200 degrees between the samples goes the short way.
    const float s = std::sin(100.0f * float(kPi) / 180.0f), w = std::cos(100.0f * float(kPi) / 180.0f);
    // The sines and cosines are of 100 degrees, half the turn. w goes from 1 to about -0.174, and
    // it is this negative w that makes the long way possible.
    ClipFixture g(LinearClip({{0, 0, 0}, {4, 0, s}, {6, 1, w}}));
    NoFlags(*g.constant);
    g.Bind();
    ComputeGenericMotion(*g.constant, Input(0.0f, 1.0f), *g.result, *g.state);
    EXPECT_NEAR(-160.0, TurnAngle(g.result->deltaMotion.q) * 180.0 / kPi, 1e-3);

    // No motion curves: identities.
    ClipFixture h(LinearClip({{kRootPositionChannel, 0, 1}}));
    h.Bind();
    // A leftover value in the result, so the test fails if the call merely leaves the delta
    // untouched when there is no motion.
    h.result->deltaMotion.t = float4(5.0f);
    ComputeGenericMotion(*h.constant, Input(0.2f, 0.6f), *h.result, *h.state);
    EXPECT_TRUE(NearX(h.result->deltaMotion, Identity()));
    EXPECT_TRUE(NearX(h.result->currentMotion, Identity()));
}

namespace
{
// The channels of a position follow each other as x, y, z, so adding 1 selects the height.
const int32_t kRootY = kRootPositionChannel + 1;
const int32_t kLeftFootY = kGoalChannel + 1;
// The goals are laid out one stride apart, with the right foot directly after the left.
const int32_t kRightFootY = kGoalChannel + kGoalChannelStride + 1;
const int32_t kFirstMuscle = kBodyMuscleChannel;
const int32_t kLeftArmMuscle = int32_t(kBodyMuscleChannel) + int32_t(kLeftArmMuscleFirst);

// A body walking along x at height 1, turning 0.6 radians per cycle, feet
// below it, the first muscle and a left-arm muscle rising.
std::vector<Channel> Walk()
{
    // Half of the 0.6 radians, as the channels hold quaternion lanes.
    const float s = std::sin(0.3f), w = std::cos(0.3f);
    // Other tests replace entries by position, 1 for the root's height and 4 and 5 for the feet,
    // so the order of this list must not change.
    return {{kRootPositionChannel, 0.0f, 1.0f},
            {kRootY, 1.0f, 1.0f},
            {kRootRotationChannel + 1, 0.0f, s},
            {kRootRotationChannel + 3, 1.0f, w},
            {kLeftFootY, -0.9f, -0.9f},
            {kRightFootY, -0.95f, -0.85f},
            {kFirstMuscle, 0.0f, 1.0f},
            {kLeftArmMuscle, 0.2f, 0.6f}};
}

struct HumanRun
{
    ClipFixture f;
    explicit HumanRun(const std::vector<Channel>& channels, const std::function<void(ClipMuscleConstant&)>& set = {})
        : f(LinearClip(channels), true)
    {
        // Runs before the caller's settings, so a test can switch the height flag back on.
        NoFlags(*f.constant);
        if (set)
            set(*f.constant);
        f.Bind();
    }
    // Returns the fixture's own result, which the next Sample on the same run overwrites. Tests
    // that compare two results use two runs or copy what they need.
    MuscleClipResult& Sample(const MuscleClipSampleInput& in)
    {
        SampleHumanClip(*f.constant, in, *f.result, *f.state);
        return *f.result;
    }
};

MuscleClipSampleInput HumanInput(float previous, float time, bool mirror = false)
{
    MuscleClipSampleInput in = Input(previous, time);
    in.m_Mirror = mirror;
    return in;
}

// Upright root at (x, y, 0) turned by angle about y.
DX Frame(double x, double y, double angle)
{
    return {{x, y, 0, 0}, {0, std::sin(angle / 2), 0, std::cos(angle / 2)}, {1, 1, 1, 1}};
}
} // namespace

TEST(HumanClip, MirrorFlagsExclusiveOr)
{
    MuscleClipResult r[2][2];
    for (int constantMirror = 0; constantMirror < 2; ++constantMirror)
        for (int inputMirror = 0; inputMirror < 2; ++inputMirror)
        {
            HumanRun run(Walk(), [&](ClipMuscleConstant& c) { c.m_Mirror = constantMirror; });
            // Copied out of the run, which is destroyed at the end of each pass.
            r[constantMirror][inputMirror] = run.Sample(HumanInput(0.2f, 0.6f, inputMirror));
        }
    auto same = [](const MuscleClipResult& a, const MuscleClipResult& b) {
        return NearX(a.deltaMotion, ToD(b.deltaMotion)) && NearX(a.prevLeftFootX, ToD(b.prevLeftFootX)) &&
               a.pose.m_DoFArray[kLeftArmMuscleFirst] == b.pose.m_DoFArray[kLeftArmMuscleFirst];
    };
    // Mirroring twice is no mirroring, so both flags together must equal neither, and it must not
    // matter which of the two is set.
    EXPECT_TRUE(same(r[0][0], r[1][1]));
    EXPECT_TRUE(same(r[0][1], r[1][0]));
    const MuscleClipResult& plain = r[0][0];
    const MuscleClipResult& mirrored = r[0][1];
    // The mirror plane is x = 0: x positions and turns about y change sign, while heights stay.
    EXPECT_NEAR(-plain.deltaMotion.t.x, mirrored.deltaMotion.t.x, 1e-6);
    EXPECT_NEAR(-plain.deltaMotion.q.y, mirrored.deltaMotion.q.y, 1e-6);
    // Sides are swapped as well, so the left-arm value turns up in the right arm. It is only
    // moved, hence the exact comparison.
    EXPECT_EQ(plain.pose.m_DoFArray[kLeftArmMuscleFirst], mirrored.pose.m_DoFArray[kRightArmMuscleFirst]);
    // The mirrored left foot comes from the plain right foot with x negated.
    EXPECT_NEAR(-plain.prevRightFootX.t.x, mirrored.prevLeftFootX.t.x, 1e-6);
    EXPECT_NEAR(plain.prevRightFootX.t.y, mirrored.prevLeftFootX.t.y, 1e-6);
}

TEST(HumanClip, PoseInTheMotionFrameAndTheDeltaBetweenFrames)
{
    // Equal times: no motion, and the previous feet are the current ones.
    {
        HumanRun run(Walk());
        const MuscleClipResult& r = run.Sample(HumanInput(0.6f, 0.6f));
        // Clip time does not advance, so the delta must be the identity even though the body is in
        // the middle of its walk.
        EXPECT_TRUE(NearX(r.deltaMotion, Identity()));
        EXPECT_TRUE(NearX(r.prevLeftFootX, ToD(r.pose.m_GoalArray[kLeftFootGoal].m_X)));
        EXPECT_TRUE(NearX(r.prevRightFootX, ToD(r.pose.m_GoalArray[kRightFootGoal].m_X)));
        // The frame carries the root's turn and place: none is left.
        EXPECT_TRUE(NearX(r.pose.m_RootX, Frame(0, 0, 0)));
        EXPECT_FLOAT_EQ(0.6f, r.normalizedTime);
    }
    // Plain delta between two samples: from the frame at 0.2 to the one at 0.6.
    {
        HumanRun run(Walk());
        const MuscleClipResult& r = run.Sample(HumanInput(0.2f, 0.6f));
        // The position along x equals t, at height 1. The angle is taken from the interpolated
        // lanes and is not 0.6 * t: at 0.2 it is about 0.1191, not 0.12.
        auto frame = [](double t) {
            const double qy = std::sin(0.3) * t, qw = 1 + (std::cos(0.3) - 1) * t;
            return Frame(t, 1, 2 * std::atan2(qy, qw));
        };
        EXPECT_TRUE(NearX(r.deltaMotion, XInvMul(frame(0.2), frame(0.6))));
        EXPECT_FLOAT_EQ(0.6f, r.pose.m_DoFArray[0]);
    }
}

TEST(HumanClip, LoopingCorrectsTheSeamMusclesAndTilt)
{
    auto loop = [](const xform& d, float muscle) {
        // d and muscle are captured by value, because the returned function runs after this lambda
        // has returned.
        return [d, muscle](ClipMuscleConstant& c) {
            c.m_LoopBlend = true;
            c.m_DeltaPose.m_RootX = d;
            c.m_DeltaPose.m_DoFArray[0] = muscle;
        };
    };
    const xform identity = xformIdentity();
    xform turn = identity;
    // A turn of 0.3 about y, written with its half angle.
    turn.q = float4(0, std::sin(0.15f), 0, std::cos(0.15f));
    xform tilt = identity;
    tilt.q = float4(std::sin(0.1f), 0, 0, std::cos(0.1f));

    // Across the seam from 0.9 to 1.1, D turning 0.3 turns the delta 0.3 less.
    HumanRun plain(Walk(), loop(identity, 0));
    HumanRun turned(Walk(), loop(turn, 0));
    // 1.1 wraps to 0.1, a drop of 0.8, so this crosses the seam forwards.
    const double a = TurnAngle(plain.Sample(HumanInput(0.9f, 1.1f)).deltaMotion.q);
    const double b = TurnAngle(turned.Sample(HumanInput(0.9f, 1.1f)).deltaMotion.q);
    EXPECT_NEAR(a - 0.3, b, 1e-4);
    // From 0.9 back round to 0.1: the turn from 0.9 to 0.1 of the curves.
    auto angle = [](double t) { return 2 * std::atan2(std::sin(0.3) * t, 1 + (std::cos(0.3) - 1) * t); };
    // angle(0.1) is about 0.059 and angle(0.9) about 0.541, so a is near -0.481 and the turned run
    // near -0.781.
    EXPECT_NEAR(angle(0.1) - angle(0.9), a, 1e-4);

    // A delta muscle of -2 at 0.6 takes 1.2 off; without looping nothing.
    HumanRun muscles(Walk(), loop(identity, -2));
    // The correction grows with the position in the cycle: at 0.6 it is 0.6 * -2 = -1.2, which
    // takes the muscle from 0.6 to -0.6.
    EXPECT_NEAR(0.6f - 1.2f, muscles.Sample(HumanInput(0.2f, 0.6f)).pose.m_DoFArray[0], 1e-6);
    HumanRun still(Walk(), [](ClipMuscleConstant& c) { c.m_DeltaPose.m_DoFArray[0] = -2; });
    EXPECT_FLOAT_EQ(0.6f, still.Sample(HumanInput(0.2f, 0.6f)).pose.m_DoFArray[0]);

    // A D tilted 0.2 about x tilts the root by about 0.12 at 0.6, and
    // leaves the delta alone.
    HumanRun tilted(Walk(), loop(tilt, 0));
    const MuscleClipResult& t = tilted.Sample(HumanInput(0.2f, 0.6f));
    // The tangent of the half angle is what gets scaled by 0.6, which gives about 0.1203 and not
    // exactly 0.12.
    EXPECT_NEAR(2 * std::atan(0.6 * std::tan(0.1)), 2 * std::asin(double(t.pose.m_RootX.q.x)), 1e-4);
    HumanRun untilted(Walk(), loop(identity, 0));
    EXPECT_TRUE(NearX(t.deltaMotion, ToD(untilted.Sample(HumanInput(0.2f, 0.6f)).deltaMotion)));
}

TEST(HumanClip, HeightFromFeetKeepFlagsTargetsAndShortTurns)
{
    // Feet 0.9 and 0.95 below an upright root at 1: the root stands 0.95
    // above the frame, and the delta's height follows the lower foot.
    {
        HumanRun run(Walk(), [](ClipMuscleConstant& c) { c.m_HeightFromFeet = true; });
        const MuscleClipResult& r = run.Sample(HumanInput(0.0f, 0.0f));
        // The right foot is the lower one, at 1 - 0.95 = 0.05, and carries the frame.
        EXPECT_NEAR(0.95f, r.pose.m_RootX.t.y, 1e-5);
        // At 0.2 the right foot is lowest (0.93), at 0.6 the left (0.9).
        EXPECT_NEAR(0.03f, run.Sample(HumanInput(0.2f, 0.6f)).deltaMotion.t.y, 1e-5);
    }
    {
        std::vector<Channel> above = Walk();
        // With both feet above the root, the root itself bounds the frame: it stands at 0 and not
        // at -0.1 below the left foot.
        above[4] = {kLeftFootY, 0.1f, 0.1f};
        above[5] = {kRightFootY, 0.2f, 0.2f};
        HumanRun run(above, [](ClipMuscleConstant& c) { c.m_HeightFromFeet = true; });
        EXPECT_NEAR(0.0f, run.Sample(HumanInput(0.2f, 0.6f)).pose.m_RootX.t.y, 1e-6);
    }
    // With the loop-blended height, the start's feet 0.5 and 0.6 below its
    // root at 1 put the frame at 0.4.
    {
        HumanRun run(Walk(), [](ClipMuscleConstant& c) {
            c.m_HeightFromFeet = c.m_LoopBlendPositionY = true;
            c.m_StartX.t = float4(0, 1, 0, 0);
            // Foot positions are relative to the start's root, so the lower one is at 1 - 0.6 =
            // 0.4. The feet of the current sample, which are further below, must not be used.
            c.m_LeftFootStartX.t = float4(-0.1f, -0.5f, 0, 0);
            c.m_RightFootStartX.t = float4(0.1f, -0.6f, 0, 0);
        });
        EXPECT_NEAR(1.0f - 0.4f, run.Sample(HumanInput(0.2f, 0.6f)).pose.m_RootX.t.y, 1e-5);
    }
    // Keeping the height of a start at 1: the root stands at 1, the delta's
    // height is unchanged.
    {
        std::vector<Channel> rising = Walk();
        // The height at 0.2 is 1.34 and at 0.6 it is 1.42, so neither sample happens to be at the
        // start's height of 1, and the delta still has to rise by 0.08.
        rising[1] = {kRootY, 1.3f, 1.5f};
        HumanRun keep(rising, [](ClipMuscleConstant& c) {
            c.m_KeepOriginalPositionY = true;
            c.m_StartX.t = float4(0, 1, 0, 0);
        });
        HumanRun free(rising);
        const MuscleClipResult& k = keep.Sample(HumanInput(0.2f, 0.6f));
        EXPECT_NEAR(1.0f, k.pose.m_RootX.t.y, 1e-5);
        EXPECT_NEAR(free.Sample(HumanInput(0.2f, 0.6f)).deltaMotion.t.y, k.deltaMotion.t.y, 1e-6);
    }
    // Target time 1 on the root: the start's frame seen from the current one.
    {
        HumanRun run(Walk(), [](ClipMuscleConstant& c) {
            // The tilt about x must not reach the target: the expected frame further down uses
            // only the turn, taken from y and w.
            c.m_StartX = xform(float4(0.5f, 1, 0.2f, 0), normalize(float4(0.2f, 0.4f, 0, 1)), float4(1.0f));
        });
        MuscleClipSampleInput in = HumanInput(0.2f, 0.6f);
        in.m_TargetTime = 1.0f;
        in.m_TargetIndex = 0;
        const MuscleClipResult& r = run.Sample(in);
        const float4 sq = normalize(float4(0.2f, 0.4f, 0, 1));
        const double start = 2 * std::atan2(double(sq.y), double(sq.w));
        // The root's rotation lanes at 0.6, interpolated as the clip does it, from which the
        // current frame's angle follows.
        const double qy = std::sin(0.3) * 0.6, qw = 1 + (std::cos(0.3) - 1) * 0.6;
        EXPECT_TRUE(NearX(r.targetX, XInvMul(Frame(0.6, 1, 2 * std::atan2(qy, qw)),
                                              {{0.5, 1, 0.2, 0}, {0, std::sin(start / 2), 0, std::cos(start / 2)},
                                               {1, 1, 1, 1}})));
    }
    // A turn of 200 degrees between the samples goes the short way.
    {
        const float s = std::sin(100.0f * float(kPi) / 180.0f), w = std::cos(100.0f * float(kPi) / 180.0f);
        // Only two rotation lanes have curves, so the delta depends on nothing but the turn.
        HumanRun run({{kRootRotationChannel + 1, 0, s}, {kRootRotationChannel + 3, 1, w}});
        EXPECT_NEAR(-160.0, TurnAngle(run.Sample(HumanInput(0.0f, 1.0f)).deltaMotion.q) * 180.0 / kPi, 1e-3);
    }
}
