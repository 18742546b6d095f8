#pragma once
// The legacy particle animator (class 12): ages, moves, colours and grows the
// particles of the emitter on its game object, called by the emitter's update
// right after emission, and can destroy the game object once the particles
// are gone. Its random forces draw from the module generator of index 1
// (seed 2).
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

class ParticleAnimator : public Component
{
    RAROD_DECLARE_CLASS(ParticleAnimator, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    // 0 off; 1 armed; 2 armed, and particles have been seen.
    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructArmed = 1,
        kAutodestructSeenParticles = 2
    };

    ParticleAnimator(MemLabelId label, ObjectCreationMode mode);

    void UpdateAnimator(LegacyParticleArray& particles, LegacyEmitterState& state, float dt);
    bool ShouldAutodestruct(const LegacyEmitterState& state) const;
    void AnimateParticles(LegacyParticleArray& particles, LegacyEmitterState& state, float dt);

    int GetAutodestructState() const { return m_Autodestruct; }
    void SetAutodestructState(int state) { m_Autodestruct = state; }

    bool m_DoesAnimateColor;
    ColorRGBA32 colorAnimation[5];
    Vector3f worldRotationAxis;
    Vector3f localRotationAxis;
    float sizeGrow;
    Vector3f rndForce;
    Vector3f force;
    float damping; // kept in [0, 1] by every transfer
    bool stopSimulation;

  private:
    int m_Autodestruct;
};
