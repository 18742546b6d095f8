#pragma once
// The particle system component: its settings, sixteen modules, two particle
// buffers and run-time state; playback, culling, the process-wide list of
// active systems and the frame update whose simulation runs as jobs.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystemTypes.h"
#include "Runtime/Particles/ShapeModule.h"

class JobScheduler;

// What the system asks of its renderer (class 199), installed by the renderer's library.
struct ParticleRendererHooks
{
    // The renderer's render mode (1 stretched, 4 meshes).
    int (*renderMode)(Component& renderer) = nullptr;
    // The velocity and length scales of stretched particles.
    void (*stretchScales)(Component& renderer, float& velocityScale, float& lengthScale) = nullptr;
    // The state's bounds (simulation space) into the renderer's world bounds.
    void (*setBounds)(Component& renderer, const ParticleSystemState& state, bool moveWithTransform) = nullptr;
};
void SetParticleRendererHooks(const ParticleRendererHooks& hooks);

// The physics gravity (0, -9.81, 0 without physics).
Vector3f GetParticleGravity();

class ParticleSystem : public Component
{
    RAROD_DECLARE_CLASS(ParticleSystem, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void FitDefaultsToContext() override;
    void HandleDeactivation(DeactivateOperation operation) override;
    static void RegisterMessageHandlers();

    // Playback.
    void Play(bool prewarm = true);
    void Clear(bool refresh = true);
    void Simulate(float t, bool restart);
    // A speed that is not finite leaves the speed as it was; one above the
    // fastest playback is clamped. A negative speed freezes the system.
    void SetPlaybackSpeed(float value);
    void Stop() { m_State->stopEmitting = true; }
    bool IsPlaying() const { return m_State->playing; }
    size_t GetParticleCount() const { return m_Particles.Count(); }
    void GetUVTiles(int& x, int& y) const;

    // Culling while invisible (called by the renderer).
    void BecameVisible();
    void BecameInvisible();
    bool CanUseAnalyticBounds() const;

    // The frame update: pre-updates and jobs, then completion and messages.
    static void StartFrameUpdate();
    static void FinishFrameUpdate();
    static void CompleteUpdateJobs();
    // The scheduler of the update jobs; null means the process's own.
    static void SetJobScheduler(JobScheduler* scheduler);
    static int GetActiveSystemCount();
    static ParticleSystem* GetActiveSystem(int index);
    // The frame updates so far in which any system started particles.
    static int GetFramesWithEmission();

    // Render-time modules on the renderer's copies: this system's particles go
    // to [first, end) of the arrays. With the UV module a null frame array is
    // allocated for total entries (temporary particle label; the caller frees it).
    void ApplyRenderModules(ColorRGBA32* colors, float* sizes, float*& frames, size_t first, size_t end,
                            size_t total);

    void UpdateImmediate(float dt, bool fixedStep, bool analytic);
    bool CanSimulateAnalytically() const;
    void UpdateBounds();
    void KillParticle(ParticleArrays& particles, size_t i);
    void Emit(float t, float dt, int spreadCount, int count, int remaining);
    // Queues (in a frame update) or emits at once one sub-emitter event of a particle.
    void EmitSubEmitterEvent(float accumulator[2], const SubEmitterRecord& record, int type, int index,
                             ParticleArrays& particles, size_t particle, float start, float length, float cycle);
    void MergePendingParticles();

    // The modules' and the mesh's handlers.
    void DidModifyMesh();
    void DidDeleteMesh();

    ParticleSystemSettings& GetSettings() { return *m_Settings; }
    ParticleSystemState& GetState() { return *m_State; }
    ParticleArrays& GetParticles() { return m_Particles; }
    ParticleArrays& GetPendingParticles() { return m_PendingParticles; }
    InitialModule& GetInitialModule() { return m_InitialModule; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return *m_SizeModule; }
    RotationModule& GetRotationModule() { return *m_RotationModule; }
    ColorModule& GetColorModule() { return *m_ColorModule; }
    UVModule& GetUVModule() { return *m_UVModule; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_SizeBySpeedModule; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RotationBySpeedModule; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_ColorBySpeedModule; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }
    int GetRaycastBudget() const { return m_RaycastBudget; }
    int GetActiveIndex() const { return m_ActiveIndex; }
    // The particle-steps the last update ran: each particle moved a step,
    // started, or held by an emission batch over a step.
    size_t GetUpdateWork() const { return m_UpdateWork; }

    // Exposed for the step tests.
    void UpdateSystem(float dt, bool fixedStep, bool analytic, int budget);
    void PreUpdate(float dt, bool fixedStep);
    void PostUpdate();
    static float StepSize(bool fixedStep, float d);
    // The window to simulate for a seek to t; false when nothing is alive at t.
    bool ComputeSeekWindow(float t, float& window);
    float MaxSubEmitterLifetime(float parentLifetime) const;

  private:
    void Prewarm();
    void Cull();
    void AddToActiveList();
    void RemoveFromActiveList();
    Component* FindRenderer() const;

    static void DistributeRaycastBudget();
    static int UpdateJob(void* system);

    void UpdateSteps(float step, bool analytic);
    void AdvanceTime(float step);
    int StartsWithinWork(int count);
    void UpdateStep(ParticleArrays& particles, size_t from, float dt);
    void PreStepModules(ParticleArrays& particles, size_t from, size_t end, float dt);
    void AgeAndMove(ParticleArrays& particles, size_t from, float dt);
    void StartParticles(ParticleArrays& particles, size_t from, float t, float dt, int spreadCount, int remaining,
                        const Matrix4x4f& matrix, const Vector3f& emitterVelocity, const float accumulator[2]);
    void SimulateAnalytically();
    void QueueEmissionBatch(float t, float step, int spreadCount, int count);
    int PrepareSubEmitters();
    int EstimateSubEmissionCapacity(float dt, bool fixedStep) const;
    void DispatchSubEmissions();
    static void EmitFromEvent(ParticleSystem& target, const SubEmissionEvent& event, bool intoPending);
    void ReleaseSubEmitterData();
    float MaxSubEmitterLifetimeOnPath(float parentLifetime, const ParticleSystem** path, int depth) const;

    ParticleArrays m_Particles;
    ParticleArrays m_PendingParticles;
    ParticleSystemSettings* m_Settings;
    ParticleSystemState* m_State;
    InitialModule m_InitialModule;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    SizeModule* m_SizeModule;
    RotationModule* m_RotationModule;
    ColorModule* m_ColorModule;
    UVModule* m_UVModule;
    VelocityModule* m_VelocityModule;
    ForceModule* m_ForceModule;
    ExternalForcesModule* m_ExternalForcesModule;
    ClampVelocityModule* m_ClampVelocityModule;
    SizeBySpeedModule* m_SizeBySpeedModule;
    RotationBySpeedModule* m_RotationBySpeedModule;
    ColorBySpeedModule* m_ColorBySpeedModule;
    CollisionModule* m_CollisionModule;
    SubModule* m_SubModule;
    float m_JobDeltaTime;
    int m_CollisionQuality;
    int m_CollisionSkipInterval;
    int m_CollisionSkipCountdown;
    int m_RaycastBudget;
    int m_ActiveIndex;
    size_t m_UpdateWork;
    bool m_ReportedCapacity;
};
