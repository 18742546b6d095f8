// The animator on particle arrays and over real frames: the colour keys,
// damping, growth, the in-place kill, and the self-destruction of its game
// object.
#include <cmath>
#include "Runtime/Particles/Legacy/Tests/LegacyParticleTestSupport.h"

namespace
{
// Takes the energy left and the energy at birth separately, so a test can place a particle
// anywhere in its life. It is white and of size 1, and the fields not named are zero.
LegacyParticle Particle(float energy, float startEnergy, const Vector3f& velocity = Vector3f(0, 0, 0))
{
    LegacyParticle p{};
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.velocity = velocity;
    p.size = 1;
    p.color = ColorRGBA32(255, 255, 255, 255);
    return p;
}
} // namespace

TEST_F(LegacyParticleTest, TheDefaultKeysFadeInAndOut)
{
    ParticleAnimator* animator = Animator(Make("Colours", "ParticleAnimator"));
    const float dt = 0.25f; // exact sums
    // Life fractions gone: 0 (birth), a quarter, a half, nearly all.
    const struct
    {
        float left;
        uint8_t alpha;
    } cases[] = {{1.0f, 10}, {0.75f, 180}, {0.5f, 255}, {0.001f, 10}};
    for (const auto& c : cases)
    {
        LegacyParticleArray particles;
        // The animator takes dt off before it picks the colour, so dt is added here first. With
        // 0.75 left, the energy is 1.75, falls to 1.5, and 1.5 of 2 is exactly three quarters.
        particles.push_back(Particle(2.0f * c.left + dt, 2.0f));
        LegacyEmitterState state;
        animator->AnimateParticles(particles, state, dt);
        ASSERT_EQ(1u, particles.size());
        // Five keys lie a quarter of a life apart, so the first three cases hit keys 0, 1 and 2
        // without blending. The last case, with 0.001 left, is almost at key 4.
        EXPECT_EQ(c.alpha, particles[0].color.a) << c.left;
        EXPECT_EQ(255, particles[0].color.r);
    }
}

// Speed is multiplied by damping to the power dt. For 0.5 and 0.1 that is about 0.933 a frame, and
// ten frames take the speed from 4 to 2. For damping 0 the factor is 0 at once.
TEST_F(LegacyParticleTest, DampingKeepsItsShareOfTheSpeedPerSecond)
{
    ParticleAnimator* animator = Animator(Make("Damped", "ParticleAnimator"));
    for (float damping : {0.5f, 0.0f})
    {
        animator->damping = damping;
        LegacyParticleArray particles;
        particles.push_back(Particle(100, 100, Vector3f(4, 0, 0)));
        LegacyEmitterState state;
        animator->AnimateParticles(particles, state, 0.1f);
        const float afterOne = particles[0].velocity.x;
        // Starts at 1 because the first of the ten frames has already run above.
        for (int frame = 1; frame < 10; ++frame)
            animator->AnimateParticles(particles, state, 0.1f);
        if (damping == 0.0f)
        {
            EXPECT_EQ(0.0f, afterOne) << "all speed is gone in the first frame";
            continue;
        }
        EXPECT_NEAR(2.0f, particles[0].velocity.x, 1e-4f) << "half the speed after one second";
    }
}

TEST_F(LegacyParticleTest, DampingIsClampedByEveryTransfer)
{
    ParticleAnimator* animator = Animator(Make("Clamped", "ParticleAnimator"));
    animator->damping = 3;
    animator->SetAutodestructState(ParticleAnimator::kAutodestructSeenParticles);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*animator, bytes, 0));
    // Writing clamps the source object itself, so 3 has become 1 in the animator as well as in the
    // bytes.
    EXPECT_EQ(1.0f, animator->damping);
    ParticleAnimator* copy = static_cast<ParticleAnimator*>(
        CreateObjectOfClass(CLASS_ParticleAnimator, 0, kMemBaseObject, kCreateObjectDefault));
    copy->damping = -1;
    // The copy must start unarmed, or the check after the read would not show that reading true
    // arms it. The source's finer state, having seen particles, is not restored: it comes back as
    // merely armed.
    EXPECT_EQ(ParticleAnimator::kAutodestructOff, copy->GetAutodestructState());
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(1.0f, copy->damping);
    EXPECT_EQ(ParticleAnimator::kAutodestructArmed, copy->GetAutodestructState()) << "reading true arms an unarmed one";
    DestroyObjectNow(copy);
}

TEST_F(LegacyParticleTest, GrowthDoublesASecondAndRaisesTheLargestSize)
{
    GameObject* go = Make("Growing", "EllipsoidParticleEmitter", "ParticleAnimator");
    EllipsoidParticleEmitter* emitter = Emitter(go);
    emitter->minSize = emitter->maxSize = 0.5f;
    // A life of 3 seconds outlasts the 1.1 simulated, so particle 0 stays the same particle
    // throughout.
    emitter->minEnergy = emitter->maxEnergy = 3;
    Animator(go)->sizeGrow = 1;
    Step(0.1);
    ASSERT_FALSE(emitter->GetParticles().empty());
    // Taken after the first step, so the ratio covers exactly the ten frames that follow, one
    // second in all.
    const float born = emitter->GetParticles()[0].size;
    for (int frame = 0; frame < 10; ++frame)
        Step(0.1);
    EXPECT_NEAR(born * 2.0f, emitter->GetParticles()[0].size, 1e-4f);
    // The bound is 0.5 · 2³ = 4. It comes from the longest possible life, not from the live
    // particles, which have only about doubled so far.
    EXPECT_NEAR(0.5f * 8.0f, emitter->GetState().grownSizeMax, 1e-4f); // maxSize × 2^energyMax
}

TEST_F(LegacyParticleTest, ADeadParticleIsReplacedByTheLastWhichAgesInTheSamePass)
{
    ParticleAnimator* animator = Animator(Make("Kill", "ParticleAnimator"));
    LegacyParticleArray particles;
    // A step of 0.1 kills only the middle particle. The last one moves into slot 1, and that slot
    // has to be visited again: skipping it would leave its energy at 0.5 and not 0.4.
    for (float energy : {0.5f, 0.05f, 0.5f})
        particles.push_back(Particle(energy, 1));
    particles[2].size = 7; // marks the one that moves
    LegacyEmitterState state;
    animator->AnimateParticles(particles, state, 0.1f);
    ASSERT_EQ(2u, particles.size());
    EXPECT_FLOAT_EQ(0.4f, particles[0].energy);
    EXPECT_FLOAT_EQ(0.4f, particles[1].energy);
    EXPECT_EQ(7.0f, particles[1].size);
}

TEST_F(LegacyParticleTest, AnArmedOneShotDestroysItsObjectTheFrameAfterItsLastParticleDies)
{
    GameObject* go = Make("Spark", "EllipsoidParticleEmitter", "ParticleAnimator");
    const int id = go->GetInstanceID();
    EllipsoidParticleEmitter* emitter = Emitter(go);
    emitter->m_OneShot = true;
    emitter->minEmission = emitter->maxEmission = 3;
    emitter->minEnergy = emitter->maxEnergy = 0.25f;
    Animator(go)->SetAutodestructState(ParticleAnimator::kAutodestructArmed);
    Step(0.1); // born: 0.251 left
    Step(0.1);
    Step(0.1);
    ASSERT_EQ(3u, emitter->GetParticles().size());
    Step(0.1); // all die
    // The frame in which the last particle dies must not yet destroy the object; that takes one
    // more update with the array empty.
    ASSERT_TRUE(Alive(id));
    EXPECT_TRUE(emitter->GetParticles().empty());
    Step(0.1); // no new burst; the destruction is due at once
    EXPECT_FALSE(Alive(id));
}

// With an emission of 0 no particle is ever born. While the emitter is on, the armed object
// survives being empty; switching emission off is what ends it.
TEST_F(LegacyParticleTest, AnEmitterThatWasOnAndThenOffEndsItsArmedObject)
{
    GameObject* go = Make("Empty", "EllipsoidParticleEmitter", "ParticleAnimator");
    const int id = go->GetInstanceID();
    EllipsoidParticleEmitter* emitter = Emitter(go);
    emitter->minEmission = emitter->maxEmission = 0;
    Animator(go)->SetAutodestructState(ParticleAnimator::kAutodestructArmed);
    Step(0.1);
    ASSERT_TRUE(Alive(id));
    emitter->SetEmit(false);
    Step(0.1);
    EXPECT_FALSE(Alive(id));
}

TEST_F(LegacyParticleTest, NothingIsDestroyedWhileTheGameIsNotRunning)
{
    GameObject* go = Make("Tool", "EllipsoidParticleEmitter", "ParticleAnimator");
    const int id = go->GetInstanceID();
    Emitter(go)->minEmission = Emitter(go)->maxEmission = 0;
    // Starts in the state that has already seen particles, with none alive, so the stopped game is
    // what keeps the object. TearDown sets the game running again for the next test.
    Animator(go)->SetAutodestructState(ParticleAnimator::kAutodestructSeenParticles);
    SetIsGameRunning(false);
    Step(0.1);
    Step(0.1);
    EXPECT_TRUE(Alive(id));
}

TEST_F(LegacyParticleTest, AStoppedSimulationFreezesParticlesWhileTheEmitterFillsItsReserve)
{
    GameObject* go = Make("Still", "EllipsoidParticleEmitter", "ParticleAnimator");
    EllipsoidParticleEmitter* emitter = Emitter(go);
    // Random velocities give the particles something to move by, so an unchanged position shows
    // that the simulation really stands still.
    emitter->rndVelocity = Vector3f(1, 1, 1);
    Animator(go)->stopSimulation = true;
    Step(0.1);
    ASSERT_EQ(5u, emitter->GetParticles().size());
    // A copy and not a reference, since the array is changed by the steps that follow.
    const LegacyParticle first = emitter->GetParticles()[0];
    // Nothing ages, so nothing dies, and 60 frames are enough for emission to fill the array. It
    // stops at the capacity and does not make the array grow.
    for (int frame = 0; frame < 60; ++frame)
        Step(0.1);
    EXPECT_EQ(first.position, emitter->GetParticles()[0].position);
    EXPECT_EQ(first.energy, emitter->GetParticles()[0].energy);
    EXPECT_EQ(emitter->GetParticles().capacity(), emitter->GetParticles().size()) << "bounded by the reserve";
}
