// The size, size-by-speed, texture-sheet and velocity modules and the
// sub-emitters: their edge cases, and sub-emission through the frame update.
#include <cmath>
#include <limits>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// Makes the curve a straight line over the times 0 to 1. The rise divided by a span of 1 is to -
// from, and with that slope on both sides of both keys the curve between them stays straight: from
// 0 to 1, time 0.25 reads 0.25. The tests rely on this to give expected values by hand.
void Linear(MinMaxCurve& c, float from, float to)
{
    c.SetState(kMMCCurve);
    c.SetScalar(1.0f);
    AnimationCurve<float>& k = c.GetMaxCurve();
    std::vector<Keyframe<float>> keys(2);
    keys[0].time = 0;
    keys[0].value = from;
    keys[1].time = 1;
    keys[1].value = to;
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = to - from;
    k.SetKeys(keys.data(), 2);
    c.BuildPolynomials();
}

// One particle per age (fraction of its 2 s life) and speed along x.
void Particles(ParticleArrays& p, std::initializer_list<std::pair<float, float>> ageAndSpeed)
{
    // An empty list leaves an empty array, which the random-row check then resizes itself.
    p.Resize(ageAndSpeed.size());
    size_t i = 0;
    for (const auto& a : ageAndSpeed)
    {
        p.position[i] = Vector3f(0, 0, 0);
        p.velocity[i] = Vector3f(a.second, 0, 0);
        p.moduleVelocity[i] = Vector3f(0, 0, 0);
        p.rotation[i] = 0.0f;
        p.size[i] = 1.0f;
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
        // Fixed seeds 1000, 1017, 1034 and so on: they differ between particles but repeat from
        // run to run.
        p.randomSeed[i] = uint32_t(1000 + 17 * i);
        p.startLifetime[i] = 2.0f;
        // This field counts down the life that is left: age 0.25 of 2 s leaves 1.5 s, and age 1
        // leaves 0.
        p.lifetime[i] = 2.0f * (1.0f - a.first);
        ++i;
    }
}
} // namespace

TEST(ParticleRenderModules, SizesNeverTurnNegativeAndFollowTheirCurves)
{
    ParticleArrays p;
    // All three share one age, so a difference between their sizes can come only from the speed.
    // The last speed, 20, lies beyond the upper end of the range tested below.
    Particles(p, {{0.5f, 0.0f}, {0.5f, 5.0f}, {0.5f, 20.0f}});
    struct Case
    {
        float scalar;
        float expected;
    } cases[] = {{-1.0f, 0.0f}, {2.0f, 2.0f}};
    for (const Case& c : cases)
    {
        SizeModule m;
        m.curve.SetScalar(c.scalar);
        // Sizes start at 1 again for each case, so the result is the factor itself: -1 must end at
        // 0 rather than -1, and 2 at 2.
        float sizes[3] = {1, 1, 1};
        m.UpdateSize(p, sizes, 0, 3);
        for (float s : sizes)
            EXPECT_EQ(c.expected, s) << c.scalar;
    }
    // Over speeds (0, 10) with a curve from 0 to 1: speed 0, 5 and 20 read 0, 0.5 and 1.
    SizeBySpeedModule bySpeed;
    bySpeed.range = Vector2f(0, 10);
    Linear(bySpeed.curve, 0, 1);
    float sizes[3] = {1, 1, 1};
    bySpeed.UpdateSize(p, sizes, 0, 3);
    EXPECT_NEAR(0.0f, sizes[0], 1e-5f);
    EXPECT_NEAR(0.5f, sizes[1], 1e-4f);
    EXPECT_NEAR(1.0f, sizes[2], 1e-5f);
    // A range of no width cannot map a speed to a fraction, so the check moves the lower end down
    // by 0.001 and leaves the upper one at 3.
    bySpeed.range = Vector2f(3, 3);
    bySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(2.999f, bySpeed.range.x);
}

TEST(ParticleRenderModules, SheetFramesCoverTheSheetOrOneRow)
{
    ParticleArrays p;
    // Ages out of order, with the end of life last. Frames come back as fractions of the whole
    // sheet, so with the straight curve they equal the ages, except that 1 wraps to 0.
    Particles(p, {{0.0f, 0}, {0.5f, 0}, {0.25f, 0}, {1.0f, 0}});
    UVModule m;
    m.tilesX = m.tilesY = 4;
    Linear(m.frameOverTime, 0, 1);
    float frames[4];
    m.UpdateFrames(p, frames, 0, 4);
    EXPECT_NEAR(0.0f, frames[0], 1e-5f);
    EXPECT_NEAR(0.5f, frames[1], 1e-5f);
    EXPECT_NEAR(0.25f, frames[2], 1e-5f);
    EXPECT_NEAR(0.0f, frames[3], 1e-5f) << "the fraction wraps at the end of life";

    // Type 1 keeps the animation inside one row. Row 2 of 4 covers 2/4 up to, but not including,
    // 3/4, whatever the age.
    m.animationType = 1;
    m.randomRow = false;
    m.rowIndex = 2;
    m.UpdateFrames(p, frames, 0, 4);
    for (float f : frames)
    {
        EXPECT_GE(f, 0.5f);
        EXPECT_LT(f, 0.75f);
    }
    // A random row always names one of the sheet's rows.
    m.randomRow = true;
    ParticleArrays many;
    Particles(many, {});
    many.Resize(500);
    for (size_t i = 0; i < 500; ++i)
    {
        // The multiplier spreads neighbouring indices over the 32-bit range, and the cast keeps
        // the low bits: 1 gives 2654435761, 2 gives 1013904226. Many distant seeds make it likely
        // that all the rows are drawn.
        many.randomSeed[i] = uint32_t(i * 2654435761u);
        many.startLifetime[i] = 1.0f;
        many.lifetime[i] = 0.5f;
    }
    std::vector<float> rowFrames(500);
    m.UpdateFrames(many, rowFrames.data(), 0, 500);
    // Row r of 4 covers r/4 up to (r + 1)/4, so the last row, 3, stays below 1. A row drawn as 4
    // would show up here as a frame of 1 or more.
    for (float f : rowFrames)
    {
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }

    // Values as they might be stored, then what CheckConsistency must leave. Cycles drop to a
    // whole number of at least 1 (2.7 to 2, 0.3 to 1), with huge ones capped and NaN read as 1.
    // The row is held within 0 to tilesY - 1 (7 of 4 to 3, -2 to 0), and a tile count of 0 becomes
    // 1.
    struct Check
    {
        float cycles;
        int rowIndex, tilesX, tilesY;
        float expectedCycles;
        int expectedRow, expectedX;
    } checks[] = {{2.7f, 0, 1, 4, 2.0f, 0, 1},
                  {0.3f, 7, 0, 4, 1.0f, 3, 1},
                  {5.0f, -2, 3, 1, 5.0f, 0, 3},
                  {std::numeric_limits<float>::infinity(), 0, 1, 1, kMaxSheetCycles, 0, 1},
                  {3e38f, 0, 1, 1, kMaxSheetCycles, 0, 1},
                  {std::numeric_limits<float>::quiet_NaN(), 0, 1, 1, 1.0f, 0, 1}};
    for (const Check& c : checks)
    {
        UVModule u;
        u.cycles = c.cycles;
        u.rowIndex = c.rowIndex;
        u.tilesX = c.tilesX;
        u.tilesY = c.tilesY;
        u.CheckConsistency();
        EXPECT_EQ(c.expectedCycles, u.cycles);
        EXPECT_EQ(c.expectedRow, u.rowIndex);
        EXPECT_EQ(c.expectedX, u.tilesX);
    }

    // Endless cycles over a frame curve at its largest stored value still
    // give every particle a frame.
    for (int type : {0, 1})
    {
        UVModule u;
        u.cycles = std::numeric_limits<float>::infinity();
        u.animationType = type;
        u.tilesY = 4;
        Linear(u.frameOverTime, 0, 1e4f);
        // Has to run before UpdateFrames: it swaps the infinite cycles for the cap, and the cap
        // times a curve value of 1e4 must still be finite.
        u.CheckConsistency();
        u.UpdateFrames(p, frames, 0, 4);
        for (float f : frames)
            EXPECT_TRUE(std::isfinite(f)) << "animation type " << type;
    }
}

TEST_F(ParticleTest, VelocityOverLifetimeInWorldSpaceTurnsIntoTheEmittersAxes)
{
    ParticleSystem* s = MakeSystem();
    s->GetGameObject().QueryComponent<Transform>()->SetWorldRotation(
        EulerToQuaternion(Vector3f(0, 0, 3.14159265f / 2)));
    // Runs after the rotation is set: the module is handed the settings, the state and the arrays,
    // not the Transform, so the state must already hold the new axes.
    s->PreUpdate(0.0f, true);
    VelocityModule& m = s->GetVelocityModule();
    m.x.SetScalar(0.0f);
    m.y.SetScalar(1.0f);
    m.z.SetScalar(0.0f);
    m.inWorldSpace = true;
    ParticleArrays p;
    Particles(p, {{0.5f, 0.0f}});
    s->GetSettings().moveWithTransform = true;
    m.Update(s->GetSettings(), s->GetState(), p, 0, 1);
    // World up, in axes turned 90° about z, is the local +x.
    EXPECT_NEAR(1.0f, p.moduleVelocity[0].x, 1e-5f);
    EXPECT_NEAR(0.0f, p.moduleVelocity[0].y, 1e-5f);

    // The closed form: a constant v over a life of T, at age a, has travelled v a T.
    m.inWorldSpace = false;
    // Filled afresh so that nothing from the update above is left in the arrays. With v = 1, a =
    // 0.5 and T = 2 the particle has travelled 1.
    Particles(p, {{0.5f, 0.0f}});
    m.UpdateProcedural(s->GetSettings(), s->GetState(), p);
    EXPECT_NEAR(1.0f, p.position[0].y, 1e-5f);
    EXPECT_NEAR(1.0f, p.moduleVelocity[0].y, 1e-5f);
    Vector3f lo, hi;
    m.x.SetScalar(-2.0f);
    // Over a life of 3 s, x at -2 reaches -6 and y at 1 reaches 3.
    m.CalculateProceduralBounds(lo, hi, s->GetState().localToWorld, 3.0f);
    EXPECT_FLOAT_EQ(-6.0f, lo.x);
    EXPECT_FLOAT_EQ(3.0f, hi.y);
}

namespace
{
struct SubEmitterScene
{
    ParticleSystem* parent;
    ParticleSystem* sub;
};

// A parent with one particle of 2 s life, and a birth sub-emitter at 10 per second.
SubEmitterScene MakeSubEmitterScene(ParticleTest& test, ParticleSystem* parent, ParticleSystem* sub)
{
    parent->GetShapeModule().SetEnabled(false);
    // No rate of its own: the parent's particles come from the tests' Emit calls, so their number
    // is known.
    parent->GetEmissionModule().rate.SetScalar(0.0f);
    parent->GetInitialModule().startLifetime.SetScalar(2.0f);
    parent->GetInitialModule().startSpeed.SetScalar(0.0f);
    parent->GetSettings().looping = false;
    parent->GetSettings().lengthInSec = 10.0f;
    sub->GetShapeModule().SetEnabled(false);
    sub->GetEmissionModule().rate.SetScalar(10.0f);
    // Longer than either test runs, so none of the sub-emitter's particles dies and its count is
    // the total emitted so far.
    sub->GetInitialModule().startLifetime.SetScalar(20.0f);
    sub->GetSettings().looping = false;
    sub->GetSettings().lengthInSec = 1.0f;
    // Together with the length of 1 s this opens the emission window from 0.5 to 1.5 s.
    sub->GetSettings().startDelay = 0.5f;
    parent->GetSubModule().SetEnabled(true);
    parent->GetSubModule().subEmitters[0] = PPtr<Object>(sub);
    (void)test;
    return {parent, sub};
}

// Adds the particles still waiting to be taken in to the live ones, so a test need not care
// whether the sub-emitter itself has been updated since the emission.
size_t SubCount(ParticleSystem& s)
{
    return s.GetParticleCount() + s.GetPendingParticles().Count();
}
} // namespace

// The first pass names the sub-emitter in one slot and the second names the same system in two,
// which must double the output: about 10 particles, then about 20.
TEST_F(ParticleTest, BirthSubEmittersEmitWithinTheirDelayWindowOnceARecord)
{
    for (int twice = 0; twice < 2; ++twice)
    {
        SubEmitterScene scene = MakeSubEmitterScene(*this, MakeSystem("Parent"), MakeSystem("Sub"));
        if (twice == 1)
            scene.parent->GetSubModule().subEmitters[1] = PPtr<Object>(scene.sub);
        scene.parent->Play();
        scene.parent->Emit(0.0f, 0.0f, 0, 1, 0);
        std::vector<size_t> counts;
        // Twenty steps of 0.1 s span the parent particle's whole life. Entry n is taken at age (n
        // + 1) / 10, so counts[3] is at 0.4, counts[6] at 0.7 and counts[15] at 1.6, just past the
        // window.
        for (int step = 0; step < 20; ++step)
        {
            scene.parent->UpdateImmediate(0.1f, false, false);
            counts.push_back(SubCount(*scene.sub));
        }
        // Ages 0.1 .. 0.5: nothing; 0.5 .. 1.5: 10 per second per record; then nothing.
        EXPECT_EQ(0u, counts[3]) << twice;
        EXPECT_GT(counts[6], 0u) << twice;
        // Allows one particle more or less for each slot, since rounding of the step times may
        // shift the edges of the window.
        EXPECT_NEAR(10.0 * (twice + 1), double(counts[15]), 1.0 * (twice + 1)) << twice;
        EXPECT_EQ(counts[15], counts[19]) << twice;
        EXPECT_TRUE(scene.sub->GetState().isSubEmitter);
        // Playing a sub-emitter does nothing.
        scene.sub->GetState().playing = false;
        scene.sub->Play();
        EXPECT_FALSE(scene.sub->IsPlaying());
        ParticleSystem* found[6];
        // Slots are counted, not distinct systems: one system named twice gives 2.
        EXPECT_EQ(1 + twice, scene.parent->GetSubModule().GetSubEmitters(found));
        EXPECT_EQ(1 + twice, scene.parent->GetSubModule().GetSubEmitterCount(0));
        EXPECT_EQ(0, scene.parent->GetSubModule().GetSubEmitterCount(5));
    }
}

TEST_F(ParticleTest, DeathSubEmittersReachTheirSystemThroughThePostUpdate)
{
    ParticleSystem* parent = MakeSystem("Parent");
    ParticleSystem* sub = MakeSystem("Sub");
    SubEmitterScene scene = MakeSubEmitterScene(*this, parent, sub);
    // Empties the birth slot the helper filled, so that what the sub-emitter emits can come only
    // from the death slot, 4.
    parent->GetSubModule().subEmitters[0] = PPtr<Object>();
    parent->GetSubModule().subEmitters[4] = PPtr<Object>(sub);
    sub->GetEmissionModule().m_BurstCount = 1;
    sub->GetEmissionModule().burstTimes[0] = 0.0f;
    sub->GetEmissionModule().burstCounts[0] = 5;
    sub->GetSettings().startDelay = 0.0f;
    // Two systems naming each other: the lifetime walk ends.
    sub->GetSubModule().SetEnabled(true);
    sub->GetSubModule().subEmitters[0] = PPtr<Object>(parent);
    // If the walk followed the loop for good this call would not return. The result must also be
    // no less than the 2 s passed in.
    EXPECT_GE(parent->MaxSubEmitterLifetime(2.0f), 2.0f);
    // Off again before any frame runs, or the sub-emitter's own births would feed particles back
    // into the parent and spoil its count of 0.
    sub->GetSubModule().SetEnabled(false);
    scene.parent->Play();
    scene.parent->Emit(0.0f, 0.0f, 0, 1, 0);
    // Twelve frames of 0.25 s make 3 s, which takes the parent's particle past its 2 s life.
    for (int frame = 0; frame < 12; ++frame)
        Frame(0.25f);
    EXPECT_EQ(0u, parent->GetParticleCount());
    // The helper's rate of 10 per second is still set, so exactly 5 also shows that a death takes
    // the burst and no rate emission.
    EXPECT_EQ(5u, SubCount(*sub)) << "the burst of one death";
}
