#pragma once
// The particle system's modules (all but the shape module). Each owns its
// parameters, passes them through the transfers in a fixed order, checks them
// after loading, and offers plain (non-virtual) operations that the system
// calls at fixed points of a step.
#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/CollisionVoxelCache.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemTypes.h"

class ParticleSystemModule
{
  public:
    explicit ParticleSystemModule(bool on) : enabled(on) {}
    virtual ~ParticleSystemModule() {}
    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }

  protected:
    template <class TransferFunction> void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.AlignField();
    }
    bool enabled;
};

#define RAROD_PARTICLE_MODULE(name)                                                                                    \
    static const char* GetTypeString() { return #name; }                                                              \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

class InitialModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(InitialModule)
    InitialModule();

    void Start(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
               const Matrix4x4f& emitterMatrix, size_t first, float t);
    void StartEmissionBatch(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                            ParticleArrays& particles, const EmissionBatch& batch);
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end, float dt) const;
    Vector3f GetGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state) const;
    void ResetSeed(const ParticleSystemSettings& settings);
    void CheckConsistency();

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier;
    float inheritVelocity;
    int32_t maxNumParticles;
    ParticleRandom random;
};

class EmissionModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(EmissionModule)
    EmissionModule();

    // Particles for the interval [t0, t1) (count with bursts, spreadCount without).
    void ComputeEmission(float accumulator[2], const Vector3f& emitterVelocity, float t0, float t1, float dt,
                         float lengthInSec, int& count, int& spreadCount) const;
    int CountBursts(float from, float to) const;
    void CheckConsistency();
    SubEmitterEmission GetEmissionData() const;

    int m_Type;
    MinMaxCurve rate;
    float burstTimes[4];
    uint16_t burstCounts[4];
    uint8_t m_BurstCount;
};

// The emission of one interval from copied emission data (sub-emitters count this way too).
void ComputeEmissionFromData(const SubEmitterEmission& data, float accumulator[2], const Vector3f& emitterVelocity,
                             float t0, float t1, float dt, float lengthInSec, int& count, int& spreadCount);

class SizeModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(SizeModule)
    SizeModule() : ParticleSystemModule(false) {}
    // sizes[i] for i in [first, end) times the curve over normalized age (never below 0).
    void UpdateSize(const ParticleArrays& particles, float* sizes, size_t first, size_t end) const;
    MinMaxCurve curve;
};

class RotationModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(RotationModule)
    RotationModule() : ParticleSystemModule(false) {}
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end) const;
    void UpdateProcedural(const ParticleSystemState& state, ParticleArrays& particles) const;
    MinMaxCurve curve;
};

class ColorModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(ColorModule)
    ColorModule() : ParticleSystemModule(false) {}
    void UpdateColor(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const;
    MinMaxGradient gradient;
};

// The most tiles a sheet has across or down.
const int kMaxSheetTiles = 4096;
// The most passes through the sheet in a life: beyond 2^24 a float has no
// fraction left, and a larger count times a frame curve's value can overflow.
const float kMaxSheetCycles = 16777216.0f;

class UVModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(UVModule)
    UVModule();
    void CheckConsistency();
    // frames[i] for i in [first, end): the particle's place in the sheet, in [0, 1).
    void UpdateFrames(const ParticleArrays& particles, float* frames, size_t first, size_t end) const;
    void GetNumTiles(int& x, int& y) const
    {
        x = tilesX;
        y = tilesY;
    }
    MinMaxCurve frameOverTime;
    int tilesX;
    int tilesY;
    int animationType;
    int rowIndex;
    float cycles;
    bool randomRow;
};

class VelocityModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(VelocityModule)
    VelocityModule() : ParticleSystemModule(false), inWorldSpace(false) {}
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end) const;
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                          ParticleArrays& particles) const;
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& emitterMatrix,
                                   float maxLifetime) const;
    MinMaxCurve x, y, z;
    bool inWorldSpace;
};

class ForceModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(ForceModule)
    ForceModule() : ParticleSystemModule(false), inWorldSpace(false), randomizePerFrame(false) {}
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end, float dt);
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                          ParticleArrays& particles) const;
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& matrix,
                                   float maxLifetime) const;
    bool FitsAnalytic() const { return x.FitsPolynomialN() && y.FitsPolynomialN() && z.FitsPolynomialN(); }
    MinMaxCurve x, y, z;
    bool inWorldSpace;
    bool randomizePerFrame;
    ParticleRandom random;
};

// The matrix that takes a module's vectors (world or the emitter's local
// space) into simulation space, or null when the spaces agree.
const Matrix4x4f* GetSpaceConversion(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                     bool moduleInWorldSpace);

// One wind zone as the external-forces module reads it; whatever component
// represents zones links an entry into WindZoneList.
struct WindZoneEntry
{
    WindZoneEntry() : node(this) {}
    ListNode<WindZoneEntry> node;
    GameObject* gameObject = nullptr;
    int mode = 0;
    float radius = 20.0f;
    float strength = 1.0f;
    float pulseMagnitude = 0.0f;
    float pulseFrequency = 0.0f;
};
List<WindZoneEntry>& WindZoneList();

class ExternalForcesModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(ExternalForcesModule)
    ExternalForcesModule() : ParticleSystemModule(false), multiplier(1.0f) {}
    void PrepareWindZones(const ParticleSystemSettings& settings, ParticleSystemState& state) const;
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end, float dt) const;
    static void ReleaseWindZones(ParticleSystemState& state);
    float multiplier;
};

class ClampVelocityModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(ClampVelocityModule)
    ClampVelocityModule() : ParticleSystemModule(false), inWorldSpace(false), separateAxis(false), dampen(1.0f) {}
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end) const;
    void CheckConsistency();
    MinMaxCurve x, y, z;
    MinMaxCurve magnitude;
    bool inWorldSpace;
    bool separateAxis;
    float dampen;
};

// A speed range as read: finite numbers within the particle bound, the top
// above the bottom by 0.001 at least (more where floats are coarser), moved
// at the bottom or at the top.
Vector2f SoundSpeedRange(Vector2f range, bool moveTop);

class SizeBySpeedModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(SizeBySpeedModule)
    SizeBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    void UpdateSize(const ParticleArrays& particles, float* sizes, size_t first, size_t end) const;
    void CheckConsistency() { range = SoundSpeedRange(range, false); }
    MinMaxCurve curve;
    Vector2f range;
};

class RotationBySpeedModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(RotationBySpeedModule)
    RotationBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& particles,
                size_t first, size_t end) const;
    void CheckConsistency() { range = SoundSpeedRange(range, true); }
    MinMaxCurve curve;
    Vector2f range;
};

class ColorBySpeedModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(ColorBySpeedModule)
    ColorBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    void UpdateColor(const ParticleArrays& particles, ColorRGBA32* colors, size_t first, size_t end) const;
    void CheckConsistency() { range = SoundSpeedRange(range, false); }
    MinMaxGradient gradient;
    Vector2f range;
};

class CollisionModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(CollisionModule)
    CollisionModule();
    void CheckConsistency();
    // Main thread, before the jobs: the planes of the live plane transforms, in simulation space.
    void PreparePlanes(const ParticleSystemSettings& settings, ParticleSystemState& state) const;
    static void ReleasePlanes(ParticleSystemState& state);
    // The post-step on [from, count); may kill particles.
    void Update(ParticleSystem& system, const ParticleSystemSettings& settings, ParticleSystemState& state,
                ParticleArrays& particles, size_t from, float dt);

    int type;
    float dampen;
    float bounce;
    float energyLossOnCollision;
    float minKillSpeed;
    float particleRadius;
    struct LayerMask
    {
        static const char* GetTypeString() { return "BitField"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Bits, "m_Bits"); }
        uint32_t m_Bits;
    } collidesWith;
    int quality;
    float voxelSize;
    bool collisionMessages;
    PPtr<Object> planes[6];
    CollisionVoxelCache voxelCache;
};

class SubModule : public ParticleSystemModule
{
  public:
    RAROD_PARTICLE_MODULE(SubModule)
    SubModule() : ParticleSystemModule(false) {}
    // Null for none; else the live system, loaded from its file when it is not in memory.
    static ParticleSystem* ResolveSubEmitter(const PPtr<Object>& reference);
    // All six kinds' systems that resolve, packed in the order birth, birth1, collision, ... death1.
    int GetSubEmitters(ParticleSystem* out[6]) const;
    int GetBirthSubEmitters(ParticleSystem* out[kMaxSubEmittersPerType]) const { return GetSubEmittersOfType(0, out); }
    int GetCollisionSubEmitters(ParticleSystem* out[kMaxSubEmittersPerType]) const { return GetSubEmittersOfType(1, out); }
    int GetDeathSubEmitters(ParticleSystem* out[kMaxSubEmittersPerType]) const { return GetSubEmittersOfType(2, out); }
    // Type 0 birth, 1 collision, 2 death: the references that resolve, packed.
    int GetSubEmittersOfType(int type, ParticleSystem* out[kMaxSubEmittersPerType]) const;
    int GetSubEmitterCount(int type) const;
    // The birth sub-emission of the step [from, to).
    void Update(ParticleSystem& system, const ParticleSystemSettings& settings, ParticleSystemState& state,
                ParticleArrays& particles, size_t from, size_t to, float dt) const;
    // birth, birth1, collision, collision1, death, death1.
    PPtr<Object> subEmitters[6];
};

#undef RAROD_PARTICLE_MODULE
