// The ellipsoid emitter over real frames: reserve and rate, one-shot bursts,
// the particle limit, local space, the volume, the first burst's place, and
// the freeze of a deactivated emitter.
#include <cmath>
#include <vector>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Legacy/Tests/LegacyParticleTestSupport.h"

// Puts an emitter on a new game object, sets its fields, advances frames with Step and reads back
// the particle array, the accumulator or the stored positions. Emission settings go in before the
// first Step of a case, because that step already emits with them. Expected counts follow from
// rate times frame time: 50 a second over 0.016 seconds adds 0.8 of a particle. The draw-order and
// reseeding tests also depend on a known random state, so an extra draw anywhere before the
// compared values would break them.
TEST_F(LegacyParticleTest, ATinyFrameChangesNothing)
{
    GameObject* go = Make("Emitter", "EllipsoidParticleEmitter");
    EllipsoidParticleEmitter* emitter = Emitter(go);
    ASSERT_TRUE(emitter->IsInUpdateList());
    Step(0.1);
    const size_t before = emitter->GetParticles().size();
    // The move has to stay unseen: if the next step did its work, the current position would read
    // (3, 0, 0).
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(3, 0, 0));
    Step(0.00009);
    EXPECT_EQ(before, emitter->GetParticles().size());
    EXPECT_EQ(Vector3f(0, 0, 0), emitter->GetCurrentPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), emitter->GetPreviousPosition());
}

TEST_F(LegacyParticleTest, AContinuousRateCarriesItsFractionAndReservesRateTimesLife)
{
    EllipsoidParticleEmitter* emitter = Emitter(Make("Emitter", "EllipsoidParticleEmitter"));
    const size_t expected[4] = {0, 1, 2, 3}; // 0.8, 1.6, 2.4, 3.2 accumulated
    const float kept[4] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (int frame = 0; frame < 4; ++frame)
    {
        Step(0.016);
        EXPECT_EQ(expected[frame], emitter->GetParticles().size()) << frame;
        // Whole particles leave the accumulator and the remainder stays: in the third frame 0.6 +
        // 0.8 = 1.4 starts one particle and keeps 0.4. If the fraction were dropped, 0.8 a frame
        // would never start a particle.
        EXPECT_NEAR(kept[frame], emitter->GetEmissionAccumulator(), 1e-4f) << frame;
    }
    // u32(min(50 × 3, 16250) + 0.99999994) in single precision: the sum rounds to 151.
    EXPECT_EQ(uint32_t(150.0f + 0.99999994f), emitter->GetParticles().capacity());
    EXPECT_EQ(151u, emitter->GetParticles().capacity());
}

TEST_F(LegacyParticleTest, AOneShotFiresOnlyOnAnEmptyArray)
{
    EllipsoidParticleEmitter* emitter = Emitter(Make("Burst", "EllipsoidParticleEmitter"));
    emitter->m_OneShot = true;
    emitter->minEmission = emitter->maxEmission = 10;
    Step(0.1);
    EXPECT_EQ(10u, emitter->GetParticles().size());
    // The array still holds ten particles, so this frame adds none; treated as a rate, ten a
    // second would have added one more.
    Step(0.1);
    EXPECT_EQ(10u, emitter->GetParticles().size());
    emitter->ClearParticles();
    Step(0.1);
    EXPECT_EQ(10u, emitter->GetParticles().size());
}

// The run's count of frames with emission: a frame counts when it started
// particles, once however many; a full one-shot, a tiny frame or emission
// switched off count nothing.
TEST_F(LegacyParticleTest, OnlyTheFramesThatStartParticlesCountAsEmitting)
{
    EllipsoidParticleEmitter* emitter = Emitter(Make("Burst", "EllipsoidParticleEmitter"));
    emitter->m_OneShot = true;
    emitter->minEmission = emitter->maxEmission = 10;
    std::vector<bool> counted;
    auto step = [&](double dt) {
        // The counter is static and runs on across tests, so its change over one step is compared,
        // not its value.
        const int before = ParticleEmitter::GetFramesWithEmission();
        Step(dt);
        counted.push_back(ParticleEmitter::GetFramesWithEmission() != before);
    };
    step(0.1);
    step(0.1);
    // Without this, the full array alone would keep the next frame from counting and its tiny
    // length would go untested.
    emitter->ClearParticles();
    step(0.00009);
    step(0.1);
    // Emptied again so that the switched-off emission, not a full array, is what stops the last
    // frame.
    emitter->ClearParticles();
    emitter->SetEmit(false);
    step(0.1);
    EXPECT_EQ((std::vector<bool>{true, false, false, true, false}), counted);
}

TEST_F(LegacyParticleTest, ALargeProductReservesOneMoreThanTheLimitButHoldsNoMore)
{
    EllipsoidParticleEmitter* emitter = Emitter(Make("Many", "EllipsoidParticleEmitter"));
    // 20000 a second with a life of one second asks for 20000 places. The limit cuts that to
    // 16250, and adding 0.99999994 in single precision rounds to the 16251 reserved.
    emitter->minEmission = emitter->maxEmission = 20000;
    emitter->minEnergy = emitter->maxEnergy = 1;
    // Repeating the long frame shows that neither size nor capacity creeps up once the limit is
    // reached.
    for (int frame = 0; frame < 3; ++frame)
    {
        Step(1.0);
        EXPECT_EQ(16251u, emitter->GetParticles().capacity());
        EXPECT_EQ(16250u, emitter->GetParticles().size());
    }
}

TEST_F(LegacyParticleTest, LocalSpacePlacesAroundTheOriginAndRotatesTheWorldVelocityIn)
{
    GameObject* go = Make("Local", "EllipsoidParticleEmitter");
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetWorldPosition(Vector3f(5, 0, 0));
    // A quarter turn about y carries local z onto world x, so the world velocity (1, 0, 0) reads
    // (0, 0, 1) in the emitter's own space.
    transform->SetWorldRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    EllipsoidParticleEmitter* emitter = Emitter(go);
    emitter->m_UseWorldSpace = false;
    emitter->worldVelocity = Vector3f(1, 0, 0);
    // From the second frame on the emitter moves 1 unit in 0.1 seconds, so with this scale any
    // inherited share of that motion would stand far outside the 1e-5 tolerance below.
    emitter->emitterVelocityScale = 10;
    for (int frame = 0; frame < 3; ++frame)
    {
        transform->SetWorldPosition(Vector3f(5.0f + frame, 0, 0)); // no inherited velocity
        Step(0.1);
    }
    ASSERT_FALSE(emitter->GetParticles().empty());
    for (const LegacyParticle& p : emitter->GetParticles())
    {
        EXPECT_LE(Magnitude(p.position), 1.0f + 0.1f * 1.0f + 1e-4f); // the unit volume plus a frame's travel
        EXPECT_NEAR(0.0f, p.velocity.x, 1e-5f);
        EXPECT_NEAR(0.0f, p.velocity.y, 1e-5f);
        EXPECT_NEAR(1.0f, p.velocity.z, 1e-5f);
    }
}

TEST_F(LegacyParticleTest, TheVolumeShellAndAFlatEllipsoid)
{
    struct Case
    {
        Vector3f ellipsoid;
        float minRange;
    };
    for (const Case& c : {Case{Vector3f(2, 1, 0.5f), 1.0f}, Case{Vector3f(0, 0, 0), 0.0f}})
    {
        GameObject* go = Make("Volume", "EllipsoidParticleEmitter");
        go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(1, 2, 3));
        EllipsoidParticleEmitter* emitter = Emitter(go);
        emitter->m_Ellipsoid = c.ellipsoid;
        // A minimum range of 1 leaves just the outer shell, so the points can be tested against
        // the surface equation.
        emitter->m_MinEmitterRange = c.minRange;
        emitter->tangentVelocity = Vector3f(1, 1, 1);
        Step(0.1);
        ASSERT_FALSE(emitter->GetParticles().empty());
        for (const LegacyParticle& p : emitter->GetParticles())
        {
            const Vector3f o = p.position - Vector3f(1, 2, 3);
            // A zero ellipsoid has no surface: the offset is zero and the sum below would be 0
            // instead of 1.
            if (c.ellipsoid.x == 0)
            {
                EXPECT_EQ(Vector3f(1, 2, 3), p.position);
                EXPECT_EQ(Vector3f(0, 0, 0), p.velocity) << "every tangent direction is zero";
                continue;
            }
            // On the surface: (x/2)² + y² + (z/0.5)² = 1.
            const float e = o.x * o.x / 4 + o.y * o.y + o.z * o.z * 4;
            // The tip (2, 0, 0) gives 4 / 4 = 1 and (0, 0, 0.5) gives 0.25 × 4 = 1, while a point
            // inside the volume gives less.
            EXPECT_NEAR(1.0f, e, 2e-3f);
        }
        // Removed here so that the next case's Step updates its own emitter alone.
        DestroyObjectChecked(go, true);
    }
}

TEST_F(LegacyParticleTest, TheFirstBurstStartsWhereTheEmitterIsAndLivesItsEnergyPlusAMillisecond)
{
    GameObject* go = Make("Moved", "EllipsoidParticleEmitter", "ParticleAnimator");
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(10, 0, 0));
    EllipsoidParticleEmitter* emitter = Emitter(go);
    // With no volume to scatter them, particles away from (10, 0, 0) could only have been spread
    // along a path from an older position.
    emitter->m_Ellipsoid = Vector3f(0, 0, 0);
    emitter->minEmission = emitter->maxEmission = 100;
    emitter->minEnergy = 1;
    emitter->maxEnergy = 2;
    // 100 a second over 0.05 seconds gives the five particles asserted next.
    Step(0.05);
    ASSERT_EQ(5u, emitter->GetParticles().size());
    for (const LegacyParticle& p : emitter->GetParticles())
    {
        EXPECT_EQ(Vector3f(10, 0, 0), p.position) << "not smeared from the origin";
        // The energy is still at its starting value after the step, so a particle does not age in
        // the frame that emits it. Start energies range from 1 to 2, hence the comparison with the
        // particle's own.
        EXPECT_NEAR(p.startEnergy + 0.001f, p.energy, 1e-6f);
    }
}

TEST_F(LegacyParticleTest, EachParticleTakesElevenDrawsWithTheSizeLast)
{
    EllipsoidParticleEmitter* emitter = Emitter(Make("Draws", "EllipsoidParticleEmitter"));
    emitter->minSize = 1;
    emitter->maxSize = 2;
    emitter->minEmission = emitter->maxEmission = 30; // three particles at dt 0.1
    Step(0.1);
    ASSERT_EQ(3u, emitter->GetParticles().size());
    // One generator runs on through all three particles, making the last size draw number 33. One
    // draw more or fewer per particle would shift the sizes after it.
    ParticleRandom expected(3); // the set-up generator's seed
    for (size_t i = 0; i < 3; ++i)
    {
        for (int draw = 0; draw < 10; ++draw)
            expected.Get();
        const float u = float(expected.Get() & 0x7FFFFF) * ParticleUnitScale();
        // u weights the minimum: u = 0.25 gives 0.25 × 1 + 0.75 × 2 = 1.75, and u = 0 gives the
        // maximum.
        EXPECT_FLOAT_EQ(u * 1 + (1 - u) * 2, emitter->GetParticles()[i].size) << i;
    }
}

TEST_F(LegacyParticleTest, ADeactivatedEmitterFreezesAndAOneShotFiresAgain)
{
    GameObject* go = Make("Frozen", "EllipsoidParticleEmitter", "ParticleAnimator");
    EllipsoidParticleEmitter* emitter = Emitter(go);
    emitter->m_OneShot = true;
    emitter->minEmission = emitter->maxEmission = 4;
    emitter->rndVelocity = Vector3f(1, 1, 1);
    Step(0.1);
    Step(0.1);
    ASSERT_EQ(4u, emitter->GetParticles().size());
    // This has to be a copy, since the emitter's own array is what a step could change.
    const std::vector<LegacyParticle> before(emitter->GetParticles().begin(), emitter->GetParticles().end());
    go->MakeInactive(kNormalDeactivate);
    EXPECT_FALSE(emitter->IsInUpdateList());
    // Deactivation keeps the particles but resets the emission state, so the next activation
    // begins like a first one.
    EXPECT_FALSE(emitter->GetState().hasEmitted);
    Step(0.1);
    Step(0.1);
    ASSERT_EQ(4u, emitter->GetParticles().size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(before[i].position, emitter->GetParticles()[i].position);
        EXPECT_EQ(before[i].energy, emitter->GetParticles()[i].energy);
    }
    go->MakeActive();
    EXPECT_TRUE(emitter->GetParticles().empty()) << "a one-shot starts over";
    Step(0.1);
    EXPECT_EQ(4u, emitter->GetParticles().size());
    // The untouched starting energy shows that the particle is new from this step.
    EXPECT_NEAR(emitter->GetParticles()[0].startEnergy + 0.001f, emitter->GetParticles()[0].energy, 1e-6f);
}

TEST_F(LegacyParticleTest, AfterReseedingTheSameSceneEmitsTheSameParticles)
{
    auto run = [&] {
        ReseedModuleRandoms(); // what every level load does
        GameObject* go = Make("Scene", "EllipsoidParticleEmitter", "ParticleAnimator");
        EllipsoidParticleEmitter* emitter = Emitter(go);
        emitter->rndVelocity = Vector3f(1, 2, 3);
        emitter->rndRotation = true;
        Animator(go)->rndForce = Vector3f(1, 1, 1);
        for (int frame = 0; frame < 5; ++frame)
            Step(0.05);
        std::vector<float> values;
        // Six floats go in per particle, so comparing the vectors also catches a different
        // particle count.
        for (const LegacyParticle& p : emitter->GetParticles())
            values.insert(values.end(), {p.position.x, p.position.y, p.position.z, p.velocity.x, p.rotation, p.size});
        // The object goes before the next run, so that both runs simulate a single emitter.
        DestroyObjectChecked(go, true);
        return values;
    };
    const std::vector<float> first = run();
    // Two empty runs would compare equal and prove nothing.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, run());
}
