/*
 * Finds the closest non-trigger hit for each segment of a batch. RaycastBatch puts one box around
 * the whole batch, and CollectShapes asks the scene once for the shapes in it and caches their
 * bounds. Each segment is then compared with those bounds, and RaycastShapes casts only against
 * shapes whose box it may touch. The member lock is taken around the kit queries, not for the
 * whole batch, so workers can interleave.
 */
#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Math/ModuleSlots.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
PhysXRaycast* g_Raycaster = nullptr;
const float kGrowth = 1e-5f;

// Gives flat boxes some thickness: a segment along x has a box of zero height and depth, which
// becomes 2e-5 in each.
NxBounds3 Grown(const NxBounds3& box)
{
    NxBounds3 out;
    out.min = box.min - NxVec3(kGrowth, kGrowth, kGrowth);
    out.max = box.max + NxVec3(kGrowth, kGrowth, kGrowth);
    return out;
}

NxBounds3 Enclose(const Vector3f& a, const Vector3f& b)
{
    NxBounds3 box;
    box.min = NxVec3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    box.max = NxVec3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return box;
}

// Releases the lock on every way out.
struct LockScope
{
    explicit LockScope(SemaphoreLock& lock) : m_Lock(lock) { m_Lock.Acquire(); }
    ~LockScope() { m_Lock.Release(); }
    SemaphoreLock& m_Lock;
};
} // namespace

PhysXRaycast* GetPhysicsRaycaster()
{
    return g_Raycaster;
}

void SetPhysicsRaycaster(PhysXRaycast* raycaster)
{
    g_Raycaster = raycaster;
    // Both pointers change together, so the module slot does not keep a raycaster that Destroy has
    // deleted.
    SetPhysicsRaycastModule(raycaster); // the particle collisions' seam
}

void PhysXRaycast::Create()
{
    if (g_Raycaster == nullptr)
        SetPhysicsRaycaster(new PhysXRaycast);
}

void PhysXRaycast::Destroy()
{
    delete g_Raycaster;
    SetPhysicsRaycaster(nullptr);
}

NxU32 PhysXRaycast::CollectShapes(const NxBounds3& box, bool staticOnly, int layerMask, NxShape** shapes,
                                  NxBounds3* bounds)
{
    NxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return 0;
    // Held until the bounds are read as well, since getWorldBounds also goes to the kit.
    LockScope lock(m_Lock);
    // The caller's two arrays must hold kMaxShapes entries; at most that many shapes take part in
    // a batch.
    const NxU32 count =
        scene->overlapAABBShapes(box, staticOnly ? NX_STATIC_SHAPES : NX_ALL_SHAPES, kMaxShapes, shapes, NxU32(layerMask));
    for (NxU32 i = 0; i < count; ++i)
    {
        shapes[i]->getWorldBounds(bounds[i]);
        bounds[i] = Grown(bounds[i]);
    }
    return count;
}

bool PhysXRaycast::RaycastShapes(const RaycastSegment& segment, NxShape** shapes, const NxBounds3* bounds,
                                 NxU32 count, RaycastBatchHit& best)
{
    const Vector3f span = segment.end - segment.start;
    const float length = Magnitude(span);
    // Written as a negated comparison so that a NaN length is refused too, and the division below
    // never sees a length near zero.
    if (!(length > 1e-6f))
        return false;
    NxRay ray;
    ray.orig = NxVec3(segment.start.x, segment.start.y, segment.start.z);
    const Vector3f direction = span / length;
    ray.dir = NxVec3(direction.x, direction.y, direction.z);
    const NxBounds3 rayBox = Grown(Enclose(segment.start, segment.end));
    // Infinity lets the first valid hit win. Squared distances order hits the same way as
    // distances and need no square root.
    float bestSquared = INFINITY;
    bool found = false;
    for (NxU32 i = 0; i < count; ++i)
    {
        if (!rayBox.intersects(bounds[i]))
            continue;
        NxRaycastHit hit;
        bool met;
        {
            LockScope lock(m_Lock);
            met = shapes[i]->raycast(ray, length, NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL, hit, false);
        }
        if (!met)
            continue;
        const Vector3f point(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z);
        const float squared = SqrMagnitude(point - segment.start);
        Collider* collider = static_cast<Collider*>(shapes[i]->userData);
        // Triggers and shapes without a collider are skipped before bestSquared changes, so they
        // do not hide a solid shape behind them.
        if (!(squared < bestSquared) || collider == nullptr || collider->GetIsTrigger())
            continue;
        bestSquared = squared;
        found = true;
        best.point = point;
        best.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        best.colliderInstanceID = collider->GetInstanceID();
        Rigidbody* body = static_cast<Rigidbody*>(shapes[i]->getActor().userData);
        // A collider without a Rigidbody reports its own ID as the body.
        best.bodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
    }
    return found;
}

size_t PhysXRaycast::RaycastBatch(const dynamic_array<RaycastSegment>& segments, RaycastBatchHit* hits, int layerMask,
                                  bool staticOnly)
{
    if (segments.empty())
        return 0;
    // Starts from the first segment's box, which is why an empty batch has to return earlier.
    NxBounds3 batch = Enclose(segments[0].start, segments[0].end);
    for (const RaycastSegment& segment : segments)
    {
        const NxBounds3 own = Enclose(segment.start, segment.end);
        batch.min = NxVec3(std::min(batch.min.x, own.min.x), std::min(batch.min.y, own.min.y),
                           std::min(batch.min.z, own.min.z));
        batch.max = NxVec3(std::max(batch.max.x, own.max.x), std::max(batch.max.y, own.max.y),
                           std::max(batch.max.z, own.max.z));
    }
    std::vector<NxShape*> shapes(kMaxShapes);
    std::vector<NxBounds3> bounds(kMaxShapes);
    const NxU32 count = CollectShapes(Grown(batch), staticOnly, layerMask, shapes.data(), bounds.data());
    size_t written = 0;
    for (size_t i = 0; i < segments.size(); ++i)
    {
        // A cheap box test first, so segments far from the collected shapes skip the setup in
        // RaycastShapes.
        const NxBounds3 own = Enclose(segments[i].start, segments[i].end);
        bool any = false;
        for (NxU32 s = 0; s < count && !any; ++s)
            any = own.intersects(bounds[s]);
        if (!any)
            continue;
        RaycastBatchHit best{};
        if (RaycastShapes(segments[i], shapes.data(), bounds.data(), count, best))
        {
            best.segmentIndex = int32_t(i);
            // Hits are packed: if only segment 2 of three hits, hits[0] has segmentIndex 2. The
            // caller's array needs room for one hit per segment.
            hits[written++] = best;
        }
    }
    return written;
}
