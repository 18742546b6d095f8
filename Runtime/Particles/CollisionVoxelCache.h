#pragma once
// Surfaces found by earlier collision rays, keyed by the voxel a particle
// starts a step in and the main direction it moves along. Open addressing;
// entries are added or overwritten, never removed, for the module's life.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct CollisionPlane
{
    Vector3f normal;
    float distance; // dot(normal, p) + distance = 0 on the plane
};

class CollisionVoxelCache
{
  public:
    CollisionVoxelCache();
    // The key of a query at p moving along v, for cells of edge voxelSize (four times taller).
    static uint64_t Key(const Vector3f& p, const Vector3f& v, float voxelSize);
    void Insert(const Vector3f& p, const Vector3f& v, float voxelSize, const CollisionPlane& plane, int colliderID,
                int bodyID);
    bool Find(const Vector3f& p, const Vector3f& v, float voxelSize, CollisionPlane& plane, int& colliderID,
              int& bodyID) const;
    size_t Size() const { return m_Used; }

  private:
    struct Entry
    {
        uint64_t key;
        CollisionPlane plane;
        int32_t colliderID;
        int32_t bodyID;
        bool used;
    };
    void Grow();
    size_t Slot(uint64_t key) const;

    dynamic_array<Entry> m_Entries;
    size_t m_Used;
};
