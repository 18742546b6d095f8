#pragma once
// The records every particle module works with: the serialized main settings,
// the run-time state of one system, and the per-frame sub-emitter and
// emission bookkeeping.
#include <cfloat>
#include <cstdint>
#include <climits>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystem;

// A float truncated toward zero into an int32, saturating at the ends and 0
// for NaN: never an undefined conversion.
inline int32_t SaturatingInt32(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

// The fastest playback: a frame at this speed is still a bounded number of
// steps, each long enough to move the system's time.
const float kMaxParticlePlaybackSpeed = 100.0f;
// The most steps one update runs (200 s of simulation at the fixed step of 0.02 s).
const int kMaxParticleStepsPerUpdate = 10000;
// The most particle steps one update runs, about a frame's time: a system of
// many particles takes fewer steps, so a frame stays bounded whatever a file
// asks for. A particle moved a step, a particle started and a particle an
// emission batch holds over a step (a seek's closed form) each count one; a
// seek (a prewarm, a culled system catching up) is one update.
const size_t kMaxParticleWorkPerUpdate = 1000000;
// The most particles a system holds, whatever its stored cap.
const int kMaxParticleCount = 1000000;

struct ParticleSystemSettings
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        CheckConsistency();
    }
    void CheckConsistency()
    {
        // NaN fails every comparison and is raised too.
        if (!(lengthInSec >= 0.1f))
            lengthInSec = 0.1f;
        // An endless cycle is the longest finite one, as a looping
        // sub-emitter's: wrapping a time into an infinite cycle is no number.
        if (lengthInSec > FLT_MAX)
            lengthInSec = FLT_MAX;
        if (!(startDelay >= 0.0f))
            startDelay = 0.0f;
        if (!(speed >= 0.0f))
            speed = 0.0f;
        if (speed > kMaxParticlePlaybackSpeed)
            speed = kMaxParticlePlaybackSpeed;
    }
};

// The emission data of one sub-emitter, copied for the frame.
struct SubEmitterEmission
{
    int type = 0;
    class MinMaxCurve const* rate = nullptr;
    float burstTimes[4] = {};
    uint16_t burstCounts[4] = {};
    uint8_t burstCount = 0;
};

struct SubEmitterRecord
{
    SubEmitterEmission emission;
    float startDelay = 0.0f;
    float lengthInSec = 0.0f;
    ParticleSystem* system = nullptr;
};

struct SubEmissionEvent
{
    float accumulator[2];
    Vector3f position;
    Vector3f velocity;
    int type;
    int subEmitterIndex;
    int particleCount;
    int spreadCount;
    float intervalLength;
    float intervalStart;
    float age;
};
static_assert(sizeof(SubEmissionEvent) == 60, "sub-emission events are 60 bytes");

struct EmissionBatch
{
    float time;
    float age;
    float accumulator;
    float stepFraction;
    int count;
    int spreadCount;
    int reserved;
};
static_assert(sizeof(EmissionBatch) == 28, "emission batches are 28 bytes");

struct WindZoneRecord
{
    Vector3f position;
    Vector3f direction;
    float mode;
    float radius;
    float strength;
};

enum
{
    kMaxSubEmittersPerType = 2
};

struct ParticleSystemState
{
    float accumulatedDt = 0.0f;
    float delayRemaining = 0.0f;
    bool playing = false;
    bool needRestart = true;
    bool stopEmitting = false;
    int raycastBudget = 0;
    int raycastStart = 0;
    // The collision module's planes of the frame (normal, offset), in simulation space.
    struct CollisionPlane* collisionPlanes = nullptr;
    int collisionPlaneCount = 0;
    bool isSubEmitter = false;
    bool frameUpdate = false;
    bool analyticAllowed = true;
    bool analyticSuspended = false;
    bool culled = false;
    double cullTime = 0.0;
    int loopCount = 0;

    Matrix4x4f localToWorld = Matrix4x4f::Identity();
    Matrix4x4f worldToLocal = Matrix4x4f::Identity();

    Vector3f emitterVelocity = Vector3f(0, 0, 0);
    Vector3f emitterScale = Vector3f(1, 1, 1);
    Vector3f boundsMin = Vector3f(0, 0, 0);
    Vector3f boundsMax = Vector3f(0, 0, 0);
    float boundsMargin = 0.0f;

    float time = 0.0f;

    SubEmitterRecord birthSubEmitters[kMaxSubEmittersPerType];
    int birthSubEmitterCount = 0;
    SubEmitterRecord collisionSubEmitters[kMaxSubEmittersPerType];
    int collisionSubEmitterCount = 0;
    SubEmitterRecord deathSubEmitters[kMaxSubEmittersPerType];
    int deathSubEmitterCount = 0;

    SubEmissionEvent* subEmissionEvents = nullptr;
    int subEmissionEventCount = 0;
    int subEmissionEventCapacity = 0;

    dynamic_array<EmissionBatch> emissionBatches;
    float emissionAccumulator[2] = {0.0f, 0.0f};

    WindZoneRecord* windZones = nullptr;
    int windZoneCount = 0;
};
