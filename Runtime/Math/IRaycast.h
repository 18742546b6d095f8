#pragma once
// Segment raycasts against the physics scene, for callers below the physics
// library (particle collisions): the physics library installs the one there is.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct RaycastSegment
{
    uint32_t userWord; // not read by the raycaster
    Vector3f start;
    Vector3f end;
};

struct RaycastBatchHit
{
    int32_t segmentIndex;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID; // the Rigidbody's, else the collider's own
};

class IRaycast
{
  public:
    virtual ~IRaycast() = default;
    // One hit at most per segment into hits (room for one per segment); the
    // number written.
    virtual size_t RaycastBatch(const dynamic_array<RaycastSegment>& segments, RaycastBatchHit* hits, int layerMask,
                                bool staticOnly) = 0;
    // As the height provider of navigation height meshes: the height of the
    // entry's object at the point; false where it has none.
    virtual bool SampleHeightMesh(int objectInstanceID, const Vector3f& point, float& height)
    {
        (void)objectInstanceID, (void)point, (void)height;
        return false;
    }
};
