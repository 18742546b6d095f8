#pragma once
// The batch segment raycaster over the main physics scene, callable from
// job-scheduler workers: the scene queries are serialised by its lock.
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/Math/IRaycast.h"
#include "Runtime/Threads/Semaphore.h"

class PhysXRaycast : public IRaycast
{
  public:
    static constexpr NxU32 kMaxShapes = 256;

    static void Create();
    static void Destroy();

    size_t RaycastBatch(const dynamic_array<RaycastSegment>& segments, RaycastBatchHit* hits, int layerMask,
                        bool staticOnly) override;

  private:
    NxU32 CollectShapes(const NxBounds3& box, bool staticOnly, int layerMask, NxShape** shapes, NxBounds3* bounds);
    bool RaycastShapes(const RaycastSegment& segment, NxShape** shapes, const NxBounds3* bounds, NxU32 count,
                       RaycastBatchHit& best);

    SemaphoreLock m_Lock;
};

// Null before the physics kit starts and after it shuts down.
PhysXRaycast* GetPhysicsRaycaster();
void SetPhysicsRaycaster(PhysXRaycast* raycaster);
