// One system's steps: delay, looping, spread ages, deaths, caps, rates,
// bursts, and the emission counts with hostile rates.
#include <cfloat>
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Particles with a long life, no shape and no gravity, so positions are easy to follow.
void PlainSystem(ParticleSystem& s)
{
    s.GetShapeModule().SetEnabled(false);
    s.GetInitialModule().startLifetime.SetScalar(100.0f);
    s.GetEmissionModule().rate.SetScalar(0.0f);
    s.GetEmissionModule().rate.BuildPolynomials();
}

// n live particles with the given lifetimes.
void FillParticles(ParticleSystem& s, std::initializer_list<float> lifetimes)
{
    ParticleArrays& p = s.GetParticles();
    p.Resize(lifetimes.size());
    size_t i = 0;
    for (float life : lifetimes)
    {
        p.position[i] = Vector3f(float(i), 0, 0);
        p.velocity[i] = p.moduleVelocity[i] = Vector3f(0, 0, 0);
        p.rotation[i] = p.size[i] = 0.0f;
        p.color[i] = ColorRGBA32(0xFFFFFFFFu);
        p.randomSeed[i] = uint32_t(i);
        p.lifetime[i] = p.startLifetime[i] = life;
        ++i;
    }
}
} // namespace

TEST_F(ParticleTest, TheStartDelayAndTheCycleDecideWhatIsSimulated)
{
    // Delay 1.0 and frames of 0.3: three empty frames, then 0.2 s.
    ParticleSystem* s = MakeSystem();
    PlainSystem(*s);
    s->GetSettings().startDelay = 1.0f;
    s->Play(); // not yet restarted: the play takes the delay
    for (int frame = 0; frame < 3; ++frame)
    {
        s->UpdateSystem(0.3f, false, false, 0);
        EXPECT_FLOAT_EQ(0.0f, s->GetState().time) << frame;
        EXPECT_FLOAT_EQ(0.0f, s->GetState().accumulatedDt) << frame;
    }
    s->UpdateSystem(0.3f, false, false, 0);
    EXPECT_NEAR(0.2f, s->GetState().time + s->GetState().accumulatedDt, 1e-5f);
    // Whole sub-steps of at most 0.03 s; the rest waits for the next frame.
    const float step = ParticleSystem::StepSize(false, 0.3f);
    EXPECT_LE(step, 0.03f);
    EXPECT_NEAR(std::floor(0.2f / step) * step, s->GetState().time, 1e-5f);

    // Across the cycle end: a loop wraps once, a single cycle stops.
    struct Case
    {
        bool looping;
        float time, loopTime;
        int loops;
        bool finished;
    } cases[] = {{true, 0.99f, 0.01f, 1, false}, {false, 0.99f, 1.0f, 0, true}};
    for (const Case& c : cases)
    {
        ParticleSystem* t = MakeSystem();
        PlainSystem(*t);
        t->GetSettings().lengthInSec = 1.0f;
        t->GetSettings().looping = c.looping;
        t->Play();
        t->GetState().time = c.time;
        t->UpdateSystem(0.02f, false, false, 0);
        EXPECT_NEAR(c.loopTime, t->GetState().time, 1e-5f);
        EXPECT_EQ(c.loops, t->GetState().loopCount);
        EXPECT_EQ(c.finished, t->GetState().stopEmitting);
        if (c.finished) {
            EXPECT_TRUE(t->GetState().needRestart);
        }
    }
}

TEST_F(ParticleTest, BirthsSpreadOverTheStepAndDeathsKeepTheStorageDense)
{
    ParticleSystem* s = MakeSystem();
    PlainSystem(*s);
    s->GetInitialModule().startLifetime.SetScalar(1.0f);
    // Spread count 3, accumulator (0.25, 0.5), dt 0.02: ages 0.0025, 0.0075, 0.0125.
    s->GetState().emissionAccumulator[0] = 0.25f;
    s->GetState().emissionAccumulator[1] = 0.5f;
    s->Emit(0.0f, 0.02f, 3, 3, 0);
    ParticleArrays& p = s->GetParticles();
    ASSERT_EQ(3u, p.Count());
    const float ages[] = {0.0025f, 0.0075f, 0.0125f};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(ages[i], p.startLifetime[i] - p.lifetime[i], 1e-6f);
        // Speed 1 along +z: the particle moved for its age.
        EXPECT_NEAR(ages[i], p.position[i].z, 1e-6f);
    }

    // Killing particle 0 of 3 moves particle 2 into slot 0, aged in the same pass;
    // a lifetime reaching exactly 0 lives on for that step.
    s->Clear();
    s->Play();
    FillParticles(*s, {0.01f, 0.02f, 2.0f});
    s->GetState().accumulatedDt = 0.0f;
    s->UpdateSystem(0.02f, false, false, 0);
    ASSERT_EQ(2u, p.Count());
    EXPECT_FLOAT_EQ(2.0f - 0.02f, p.lifetime[0]);
    EXPECT_FLOAT_EQ(2.0f, p.position[0].x);
    EXPECT_FLOAT_EQ(0.0f, p.lifetime[1]);
    s->UpdateSystem(0.02f, false, false, 0);
    ASSERT_EQ(1u, p.Count());

    // The cap: 8 live, room for 10, an emission of 5 makes 2.
    s->GetInitialModule().maxNumParticles = 10;
    FillParticles(*s, {1, 1, 1, 1, 1, 1, 1, 1});
    s->Emit(0.0f, 0.02f, 0, 5, 0);
    EXPECT_EQ(10u, p.Count());

    // Rotation axes: (0, 1, 0) for the living, (0, 0, 1) for the newborn.
    FillParticles(*s, {1, 1, 1, 1});
    p.EnableRotationAxis();
    s->Emit(0.0f, 0.02f, 0, 2, 0);
    ASSERT_EQ(6u, p.Count());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(i < 4 ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1), p.rotationAxis[i]) << i;
}

TEST_F(ParticleTest, EmissionCountsRatesBurstsAndDistance)
{
    EmissionModule e;
    e.rate.SetScalar(10.0f);
    e.rate.BuildPolynomials();
    const Vector3f still(0, 0, 0);
    // Rate 10, steps of 0.025: 0, 0, 0, then 1, spread equal to count.
    float acc[2] = {0, 0};
    float t = 0.0f;
    const int expected[] = {0, 0, 0, 1};
    for (int k : expected)
    {
        int count = -1, spread = -1;
        e.ComputeEmission(acc, still, t, t + 0.025f, 0.025f, 5.0f, count, spread);
        EXPECT_EQ(k, count);
        EXPECT_EQ(count, spread);
        t += 0.025f;
    }

    // Bursts: a looping 2 s cycle wrapping from 1.99 to 0.01 fires the burst at 0
    // once, with the continuous part sampled at 0.005 and at the cycle end.
    e.m_BurstCount = 1;
    e.burstTimes[0] = 0.0f;
    e.burstCounts[0] = 30;
    e.rate.SetState(kMMCCurve);
    SetCurveKeys(e.rate.GetMaxCurve(), {{0, 100}, {1, 200}});
    e.rate.SetScalar(1.0f);
    e.rate.BuildPolynomials();
    float wrap[2] = {0, 0.5f};
    int count = 0, spread = 0;
    e.ComputeEmission(wrap, still, 1.99f, 0.01f, 0.02f, 2.0f, count, spread);
    const float n = e.rate.Evaluate(0.005f, 1.0f) * 0.01f + e.rate.Evaluate(1.0f, 1.0f) * 0.01f;
    EXPECT_EQ(int(n + 0.5f), spread);
    EXPECT_EQ(spread + 30, count);
    // From the very start the burst at 0 fires; later steps do not repeat it.
    float start[2] = {0, 0};
    e.ComputeEmission(start, still, 0.0f, 0.02f, 0.02f, 2.0f, count, spread);
    EXPECT_EQ(spread + 30, count);
    e.ComputeEmission(start, still, 0.02f, 0.04f, 0.02f, 2.0f, count, spread);
    EXPECT_EQ(spread, count);
    // An m_BurstCount above 4 counts as 4.
    e.m_BurstCount = 9;
    EXPECT_EQ(30 + 3 * 30, e.CountBursts(0.0f, 1.0f));

    // Over distance: rate 2, an emitter moving 3 units in the frame: 6.
    ParticleSystem* s = MakeSystem();
    PlainSystem(*s);
    s->GetEmissionModule().m_Type = 1;
    s->GetEmissionModule().rate.SetScalar(2.0f);
    s->GetEmissionModule().rate.BuildPolynomials();
    s->GetState().emitterVelocity = Vector3f(0, 0, 3.0f / 0.1f);
    s->GetState().emissionAccumulator[1] = 0.0f;
    s->UpdateSystem(0.1f, false, false, 0);
    EXPECT_EQ(6u, s->GetParticleCount());
}

TEST_F(ParticleTest, HostileRatesSaturateAndTheCapHolds)
{
    const float hostile[] = {1e30f, FLT_MAX, std::numeric_limits<float>::infinity(), -1e30f,
                             std::numeric_limits<float>::quiet_NaN()};
    for (float rate : hostile)
    {
        EmissionModule e;
        e.rate.SetScalar(rate);
        e.CheckConsistency();
        e.m_BurstCount = 4;
        for (uint16_t& c : e.burstCounts)
            c = 65535;
        float acc[2] = {0, 0};
        int count = 0, spread = 0;
        e.ComputeEmission(acc, Vector3f(0, 0, 0), 0.0f, 0.5f, 0.5f, 1.0f, count, spread);
        EXPECT_GE(count, spread) << rate;
        EXPECT_GE(spread, 0) << rate;
        EXPECT_TRUE(acc[1] >= 0.0f && acc[1] < 1.0f) << rate;
    }
    ParticleSystem* s = MakeSystem();
    PlainSystem(*s);
    s->GetEmissionModule().rate.SetScalar(1e30f);
    s->GetEmissionModule().rate.BuildPolynomials();
    s->GetInitialModule().maxNumParticles = 50;
    s->Play();
    s->UpdateSystem(0.1f, false, false, 0);
    EXPECT_EQ(50u, s->GetParticleCount());
}
