#pragma once
// The legacy particle emitter (class 88, abstract) and its ellipsoid form
// (class 15). The emitter owns its particles and drives its game object's
// legacy family once a frame, on the main thread: emission, then the
// animator, then it queues the renderer. Active emitters sit in one
// process-wide update list that the player loop walks (UpdateAll).
//
// The two draws of this family come from the process-wide module generators
// (Runtime/Math/ModuleRandom.h): emission from index 4 (seed 5), the
// particle set-up from index 2 (seed 3).
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"

class ParticleEmitter : public Component
{
    RAROD_DECLARE_CLASS(ParticleEmitter, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    ParticleEmitter(MemLabelId label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void HandleDeactivation(DeactivateOperation operation) override;

    // The frame update of every emitter in the update list.
    static void UpdateAll();
    // The updates so far after which some emitter had emitted particles.
    static int GetFramesWithEmission();
    void UpdateEmitter(float dt);
    void EmitForFrame(float dt);
    void EmitParticles(uint32_t count, float invDt);
    void ResetEmitterPosition();
    // The base velocity of new particles and the rotation of the emitter frame.
    void BaseVelocityAndFrame(float invDt, Vector3f& velocity, Matrix3x3f& frame);
    virtual void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& frame,
                                size_t first) = 0;

    void SetEmit(bool on);
    bool GetEmit() const { return m_Emit; }
    void ClearParticles();
    void SetInUpdateList(bool on);
    bool IsInUpdateList() const { return m_UpdateNode.IsInList(); }

    LegacyParticleArray& GetParticles() { return m_Particles; }
    const LegacyParticleArray& GetParticles() const { return m_Particles; }
    LegacyEmitterState& GetState() { return m_State; }
    const LegacyEmitterState& GetState() const { return m_State; }
    const Vector3f& GetCurrentPosition() const { return m_CurrentPosition; }
    const Vector3f& GetPreviousPosition() const { return m_PreviousPosition; }
    float GetEmissionAccumulator() const { return m_EmissionAccumulator; }

    // Settings (serialized).
    bool m_Enabled;
    float minSize, maxSize;
    float minEnergy, maxEnergy;
    float minEmission, maxEmission;
    Vector3f worldVelocity;
    Vector3f localVelocity;
    Vector3f rndVelocity;
    float emitterVelocityScale;
    Vector3f tangentVelocity;
    float angularVelocity;    // degrees per second
    float rndAngularVelocity; // degrees per second, plus or minus
    bool rndRotation;
    bool m_UseWorldSpace;
    bool m_OneShot;

  protected:
    void SetEmitField(bool on) { m_Emit = on; }
    bool IsGameObjectActive() const;

  private:
    bool m_Emit;
    Vector3f m_CurrentPosition;
    Vector3f m_PreviousPosition;
    LegacyParticleArray m_Particles;
    LegacyEmitterState m_State;
    float m_EmissionAccumulator;
    bool m_FirstEmission;
    ListNode<ParticleEmitter> m_UpdateNode;

    friend class EllipsoidParticleEmitter;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
    RAROD_DECLARE_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode);

    void SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& frame,
                        size_t first) override;
    void SetupParticle(LegacyParticle& p, const Vector3f& velocity, const Matrix3x3f& frame, float dt);

    Vector3f m_Ellipsoid;     // half-axes of the emission volume
    float m_MinEmitterRange;  // inner limit of the volume, as a fraction
};
