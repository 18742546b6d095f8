// The initial, velocity-limit, force, wind, rotation and colour modules.
#include <cmath>
#include <limits>
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// A system whose particles start at the emitter, speed 1 along +z, no gravity.
ParticleSystem* Plain(ParticleSystem* s)
{
    s->GetShapeModule().SetEnabled(false);
    s->GetEmissionModule().rate.SetScalar(0.0f);
    s->GetEmissionModule().rate.BuildPolynomials();
    s->GetInitialModule().startLifetime.SetScalar(10.0f);
    return s;
}

void TwoConstants(MinMaxCurve& c, float lo, float hi)
{
    c.SetState(kMMCTwoConstants);
    c.SetScalar(1.0f);
    SetCurveKeys(c.GetMinCurve(), {{0, lo}, {1, lo}});
    SetCurveKeys(c.GetMaxCurve(), {{0, hi}, {1, hi}});
    c.BuildPolynomials();
}

void OneParticle(ParticleArrays& p, const Vector3f& velocity, float age01 = 0.0f)
{
    p.Resize(1);
    p.position[0] = Vector3f(0, 0, 0);
    p.velocity[0] = velocity;
    p.moduleVelocity[0] = Vector3f(0, 0, 0);
    p.rotation[0] = p.size[0] = 0.0f;
    p.color[0] = ColorRGBA32(200, 100, 50, 255);
    p.randomSeed[0] = 1234;
    p.startLifetime[0] = 1.0f;
    p.lifetime[0] = 1.0f - age01;
}
} // namespace

TEST_F(ParticleTest, StartValuesShareOneDrawAndSeededSystemsReplay)
{
    ParticleSystem* s = Plain(MakeSystem());
    InitialModule& m = s->GetInitialModule();
    TwoConstants(m.startSize, 1, 3);
    TwoConstants(m.startLifetime, 2, 6);
    TwoConstants(m.startRotation, -1, 1);
    s->Emit(0.0f, 0.0f, 0, 50, 0);
    const ParticleArrays& p = s->GetParticles();
    ASSERT_EQ(50u, p.Count());
    for (size_t i = 0; i < p.Count(); ++i)
    {
        const float u = (p.size[i] - 1) / 2;
        EXPECT_NEAR(u, (p.startLifetime[i] - 2) / 4, 1e-5f) << i;
        EXPECT_NEAR(u, (p.rotation[i] + 1) / 2, 1e-5f) << i;
    }

    // Seed 7: two restarts give the same particles, start values and per-particle randomness.
    s->GetSettings().randomSeed = 7;
    s->GetShapeModule().SetEnabled(true);
    std::vector<float> first;
    for (int play = 0; play < 2; ++play)
    {
        s->Simulate(0.0f, true);
        s->Clear();
        s->Emit(0.0f, 0.0f, 0, 20, 0);
        std::vector<float> values;
        for (size_t i = 0; i < p.Count(); ++i)
            for (float v : {p.size[i], p.position[i].x, p.velocity[i].y, float(p.randomSeed[i])})
                values.push_back(v);
        if (play == 0)
            first = values;
        else
            EXPECT_EQ(first, values);
    }
    // Seed 0: each restart takes a new counter seed.
    s->GetSettings().randomSeed = 0;
    s->Simulate(0.0f, true);
    s->Clear();
    s->Emit(0.0f, 0.0f, 0, 20, 0);
    EXPECT_NE(first[3], float(p.randomSeed[0]));
}

TEST_F(ParticleTest, StepModulesFollowTheirEdgeCases)
{
    ParticleSystem* s = Plain(MakeSystem());
    ParticleArrays& p = s->GetParticles();
    ParticleSystemSettings& settings = s->GetSettings();
    ParticleSystemState& state = s->GetState();

    // Gravity below the 1e-8 threshold (|g dt|^2) changes nothing; just above it does.
    InitialModule& initial = s->GetInitialModule();
    const float dt = 0.01f;
    for (float scale : {0.99f, 1.01f})
    {
        initial.gravityModifier = scale * 1e-4f / (9.81f * dt);
        OneParticle(p, Vector3f(0, 0, 0));
        initial.Update(settings, state, p, 0, 1, dt);
        EXPECT_EQ(scale < 1.0f, p.velocity[0].y == 0.0f) << scale;
    }
    // Without a physics library the gravity is (0, -9.81, 0), turned into local space.
    initial.gravityModifier = 2.0f;
    OneParticle(p, Vector3f(0, 0, 0));
    initial.Update(settings, state, p, 0, 1, 0.5f);
    EXPECT_NEAR(0.0f, Magnitude(p.velocity[0] - Vector3f(0, -9.81f, 0)), 1e-5f);
    initial.gravityModifier = 0.0f;

    // Velocity limits.
    ClampVelocityModule& clamp = s->GetClampVelocityModule();
    clamp.separateAxis = true;
    for (MinMaxCurve* c : {&clamp.x, &clamp.y, &clamp.z})
        c->SetScalar(4.0f);
    struct Case
    {
        float dampen;
        Vector3f in, out;
    } cases[] = {
        {1.0f, Vector3f(10, -10, 3), Vector3f(4, -4, 3)},
        {0.0f, Vector3f(10, -10, 3), Vector3f(10, -10, 3)},
        {0.5f, Vector3f(10, -10, 3), Vector3f(7, -7, 3)},
    };
    for (const Case& c : cases)
    {
        clamp.dampen = c.dampen;
        OneParticle(p, c.in);
        clamp.Update(settings, state, p, 0, 1);
        EXPECT_EQ(c.out, p.velocity[0]) << c.dampen;
    }
    clamp.separateAxis = false;
    clamp.dampen = 1.0f;
    clamp.magnitude.SetScalar(2.0f);
    OneParticle(p, Vector3f(0, 3, 4));
    clamp.Update(settings, state, p, 0, 1);
    EXPECT_NEAR(2.0f, Magnitude(p.velocity[0]), 1e-6f);
    // A total speed of 1e-6 becomes zero: the velocity is the negated module velocity.
    OneParticle(p, Vector3f(1e-6f, 0, 0));
    p.moduleVelocity[0] = Vector3f(0, 0, 0.5f);
    p.velocity[0] = Vector3f(1e-6f, 0, -0.5f);
    clamp.Update(settings, state, p, 0, 1);
    EXPECT_EQ(Vector3f(0, 0, -0.5f), p.velocity[0]);

    // Force re-drawn every step: three draws a particle a step, a new force each step.
    ForceModule& force = s->GetForceModule();
    force.randomizePerFrame = true;
    TwoConstants(force.x, -1, 1);
    OneParticle(p, Vector3f(0, 0, 0));
    ParticleRandom expected = force.random;
    force.Update(settings, state, p, 0, 1, 1.0f);
    const float firstForce = p.velocity[0].x;
    const float u = expected.GetFloat();
    expected.GetFloat();
    expected.GetFloat();
    EXPECT_FLOAT_EQ(force.x.Evaluate(0, u), firstForce);
    EXPECT_EQ(expected.w, force.random.w);
    force.Update(settings, state, p, 0, 1, 1.0f);
    EXPECT_NE(firstForce, p.velocity[0].x - firstForce);

    // Rotation speed needs its column; by-speed ranges move different ends.
    RotationModule& rotation = s->GetRotationModule();
    rotation.curve.SetScalar(2.0f);
    OneParticle(p, Vector3f(0, 0, 1));
    rotation.Update(settings, state, p, 0, 1); // no column: nothing
    p.EnableRotationSpeed();
    rotation.Update(settings, state, p, 0, 1);
    EXPECT_FLOAT_EQ(2.0f, p.rotationSpeed[0]);
    RotationBySpeedModule& bySpeed = s->GetRotationBySpeedModule();
    bySpeed.range = Vector2f(2, 2);
    bySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(2.001f, bySpeed.range.y);
    ColorBySpeedModule& colorBySpeed = s->GetColorBySpeedModule();
    colorBySpeed.range = Vector2f(2, 2);
    colorBySpeed.CheckConsistency();
    EXPECT_FLOAT_EQ(1.999f, colorBySpeed.range.x);
}

TEST_F(ParticleTest, ColourModulesMultiplyInEightBits)
{
    ParticleSystem* s = Plain(MakeSystem());
    ParticleArrays& p = s->GetParticles();
    OneParticle(p, Vector3f(0, 0, 1));
    ColorModule& color = s->GetColorModule();
    struct Case
    {
        ColorRGBA32 gradient, out;
    } cases[] = {
        {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(200, 100, 50, 255)},
        {ColorRGBA32(0, 255, 255, 255), ColorRGBA32(0, 100, 50, 255)},
        {ColorRGBA32(127, 127, 127, 127), ColorRGBA32(100, 50, 25, 127)},
    };
    for (const Case& c : cases)
    {
        color.gradient.minMaxState = kMMGColor;
        color.gradient.maxColor = c.gradient;
        ColorRGBA32 out = p.color[0];
        color.UpdateColor(p, &out, 0, 1);
        EXPECT_EQ(c.out, out);
    }

    // Range (2, 2) read back as (1.999, 2): speeds to 1.999 take the first key, 2 and above the last.
    ColorBySpeedModule& bySpeed = s->GetColorBySpeedModule();
    bySpeed.range = Vector2f(2, 2);
    bySpeed.CheckConsistency();
    bySpeed.gradient.minMaxState = kMMGGradient;
    GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    bySpeed.gradient.maxGradient.SetKeys(keys, 2, alphas, 2);
    for (float speed : {1.0f, 1.999f, 2.0f, 5.0f})
    {
        OneParticle(p, Vector3f(0, 0, speed));
        ColorRGBA32 out = p.color[0];
        bySpeed.UpdateColor(p, &out, 0, 1);
        EXPECT_EQ(speed >= 2.0f ? 200 : 0, out.r) << speed;
    }
}

TEST_F(ParticleTest, SphericalWindZonesPushOnlyWithinTheirReach)
{
    ParticleSystem* s = Plain(MakeSystem());
    ParticleArrays& p = s->GetParticles();
    ParticleSystemState& state = s->GetState();
    ExternalForcesModule& wind = s->GetExternalForcesModule();
    GameObject* zoneObject = MakeObject("Zone");
    zoneObject->QueryComponent<Transform>()->SetWorldPosition(Vector3f(5, 0, 0));
    WindZoneEntry zone;
    zone.gameObject = zoneObject;
    zone.mode = 1;
    zone.radius = 2.0f;
    zone.strength = 1.0f;
    WindZoneList().push_back(zone.node);

    // Particles at the zone centre, halfway, at the radius and beyond.
    const float xs[] = {5.0f, 4.0f, 3.0f, 1.0f};
    OneParticle(p, Vector3f(0, 0, 0));
    p.Resize(4);
    for (int i = 0; i < 4; ++i)
    {
        p.position[i] = Vector3f(xs[i], 0, 0);
        p.velocity[i] = p.moduleVelocity[i] = Vector3f(0, 0, 0);
    }
    s->GetSettings().moveWithTransform = false;
    wind.PrepareWindZones(s->GetSettings(), state);
    ASSERT_EQ(1, state.windZoneCount);
    // Bounds that reach the sphere.
    state.boundsMin = Vector3f(0, -1, -1);
    state.boundsMax = Vector3f(4, 1, 1);
    wind.Update(s->GetSettings(), state, p, 0, 4, 1.0f);
    EXPECT_EQ(Vector3f(0, 0, 0), p.velocity[0]);             // at the centre
    EXPECT_NEAR(0.75f, p.velocity[1].x, 1e-6f);               // 1 - 0.5^2 towards the zone
    EXPECT_EQ(Vector3f(0, 0, 0), p.velocity[2]);             // at the radius
    EXPECT_EQ(Vector3f(0, 0, 0), p.velocity[3]);             // beyond it
    // Bounds that do not touch the sphere: nothing at all.
    p.velocity[1] = Vector3f(0, 0, 0);
    state.boundsMax = Vector3f(2.5f, 1, 1);
    wind.Update(s->GetSettings(), state, p, 0, 4, 1.0f);
    EXPECT_EQ(Vector3f(0, 0, 0), p.velocity[1]);
    ExternalForcesModule::ReleaseWindZones(state);
    zone.node.RemoveFromList();
}

TEST_F(ParticleTest, AnAnalyticRebuildSkipsDeadParticlesAfterOneDraw)
{
    ParticleSystem* s = Plain(MakeSystem());
    InitialModule& initial = s->GetInitialModule();
    initial.startLifetime.SetScalar(1.0f);
    EmissionBatch batch = {0.0f, 0.0f, 0.0f, 0.6f, 3, 3, 0};
    // Remaining lifetimes 1 - 0.6 k: the third particle (k = 2) is already dead.
    ParticleRandom before = initial.random;
    s->GetParticles().Clear();
    initial.StartEmissionBatch(s->GetSettings(), s->GetState(), s->GetParticles(), batch);
    ASSERT_EQ(2u, s->GetParticleCount());
    for (int draws = 0; draws < 5; ++draws) // two per live particle, one for the dead one
        before.Get();
    EXPECT_EQ(before.w, initial.random.w);
    EXPECT_FLOAT_EQ(0.4f, s->GetParticles().lifetime[1]);
}

// A start lifetime that is not a number, in a file's scalar or a curve's
// keys, never keeps a particle alive: the check gives the scalar the least
// lifetime, and a drawn one that is not a number is 0.
TEST_F(ParticleTest, AStartLifetimeThatIsNotANumberLetsItsParticlesDie)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ParticleSystem* s = Plain(MakeSystem());
    InitialModule& m = s->GetInitialModule();
    m.startLifetime.SetScalar(nan);
    m.startSpeed.SetScalar(nan);
    m.gravityModifier = std::numeric_limits<float>::infinity();
    m.CheckConsistency();
    EXPECT_EQ(m.startLifetime.GetScalar(), 0.05f);
    EXPECT_EQ(m.startSpeed.GetScalar(), 0.0f);
    EXPECT_EQ(m.gravityModifier, 0.0f);
    s->Emit(0.0f, 0.0f, 0, 10, 0);
    const ParticleArrays& p = s->GetParticles();
    ASSERT_EQ(p.Count(), 10u);
    EXPECT_EQ(p.startLifetime[0], 0.05f);
    s->Simulate(0.1f, false);
    EXPECT_EQ(p.Count(), 0u);

    TwoConstants(m.startLifetime, nan, nan);
    s->Emit(0.0f, 0.0f, 0, 10, 0);
    ASSERT_EQ(p.Count(), 10u);
    for (size_t i = 0; i < p.Count(); ++i)
        ASSERT_EQ(p.startLifetime[i], 0.0f) << i;
    s->Simulate(0.02f, false);
    EXPECT_EQ(p.Count(), 0u);
}
