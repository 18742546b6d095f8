#pragma once
// Particle storage: one column per attribute, one index per particle. Every
// present column has exactly Count() elements; optional columns cost nothing
// until switched on.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

enum
{
    kMaxSubEmitterAccumulators = 2
};

// One collision of a particle with a scene collider.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};

class ParticleArrays
{
  public:
    ParticleArrays();

    size_t Count() const { return position.size(); }
    // Sets every present column to n; false (nothing changed) when a column cannot grow.
    bool Resize(size_t n);
    void Clear() { Resize(0); }

    void EnableRotationAxis();
    void EnableRotationSpeed();
    bool HasRotationAxis() const { return hasRotationAxis; }
    bool HasRotationSpeed() const { return hasRotationSpeed; }
    void SetCollisionEventsEnabled(bool on);
    bool HasCollisionEvents() const { return hasCollisionEvents; }
    void SetSubEmitterColumnCount(int n);
    int GetSubEmitterColumnCount() const { return accumulatorCount; }

    void Swap(size_t i, size_t j);
    void MoveParticle(size_t from, size_t to);
    void Append(const ParticleArrays& other, size_t at, bool withRotationAxis, bool withAccumulators);

    static constexpr size_t MaxBytesPerParticle() { return 84; }
    // Column views of one caller-owned block laid out column after column.
    void AssignExternal(uint8_t* block, size_t capacity, size_t count);

    // The events of the frame being collected, and the last frame's.
    dynamic_array<ParticleCollisionEvent>& CollectingEvents() { return collisionEvents[collectingList]; }
    dynamic_array<ParticleCollisionEvent>& DeliveredEvents() { return collisionEvents[collectingList ^ 1]; }
    // The collecting list becomes the delivered one; the new collecting list is emptied.
    void SwapCollisionEventLists();

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> moduleVelocity;
    dynamic_array<Vector3f> rotationAxis;
    dynamic_array<float> rotation;
    dynamic_array<float> rotationSpeed;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> randomSeed;
    dynamic_array<float> lifetime;
    dynamic_array<float> startLifetime;
    dynamic_array<float> subEmitterAccumulators[kMaxSubEmitterAccumulators];

  private:
    template <class F> void ForEachColumn(F&& f);

    bool hasRotationAxis;
    bool hasRotationSpeed;
    bool hasCollisionEvents;
    int accumulatorCount;
    dynamic_array<ParticleCollisionEvent> collisionEvents[2];
    int collectingList;
};
