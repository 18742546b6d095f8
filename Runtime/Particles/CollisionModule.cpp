// Particle collisions against the module's planes or the physics scene's
// colliders, and the voxel cache that answers the particles whose rays were
// not cast this frame.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/IRaycast.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Utilities/MurmurHash.h"

// ---------------------------------------------------------------------------
// CollisionVoxelCache

namespace
{
const uint64_t kVoxelSeed = 0xDEADBEEF186726FEull;

uint32_t DirectionClass(const Vector3f& v)
{
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax >= ay && ax >= az)
        return v.x > 0.0f ? 0u : 1u;
    if (ay >= az)
        return v.y > 0.0f ? 2u : 3u;
    return v.z > 0.0f ? 4u : 5u;
}
} // namespace

CollisionVoxelCache::CollisionVoxelCache() : m_Entries(kMemParticles), m_Used(0)
{
}

uint64_t CollisionVoxelCache::Key(const Vector3f& p, const Vector3f& v, float voxelSize)
{
    const int32_t cells[3] = {SaturatingInt32(std::floor(p.x / voxelSize)),
                              SaturatingInt32(std::floor(p.y / (4.0f * voxelSize))),
                              SaturatingInt32(std::floor(p.z / voxelSize))};
    const uint64_t hash = MurmurHash64A(cells, sizeof(cells), kVoxelSeed);
    return hash ^ uint64_t(DirectionClass(v));
}

size_t CollisionVoxelCache::Slot(uint64_t key) const
{
    const size_t mask = m_Entries.size() - 1;
    size_t i = size_t(key) & mask;
    while (m_Entries[i].used && m_Entries[i].key != key)
        i = (i + 1) & mask;
    return i;
}

void CollisionVoxelCache::Grow()
{
    dynamic_array<Entry> old(std::move(m_Entries));
    const size_t size = old.empty() ? 32 : old.size() * 2;
    m_Entries = dynamic_array<Entry>(kMemParticles);
    m_Entries.resize_initialized(size, Entry{0, CollisionPlane{}, 0, 0, false});
    for (const Entry& e : old)
        if (e.used)
            m_Entries[Slot(e.key)] = e;
}

void CollisionVoxelCache::Insert(const Vector3f& p, const Vector3f& v, float voxelSize, const CollisionPlane& plane,
                                 int colliderID, int bodyID)
{
    if (2 * (m_Used + 1) > m_Entries.size())
        Grow();
    if (m_Entries.empty())
        return;
    const uint64_t key = Key(p, v, voxelSize);
    Entry& e = m_Entries[Slot(key)];
    if (!e.used)
        ++m_Used;
    e = Entry{key, plane, colliderID, bodyID, true};
}

bool CollisionVoxelCache::Find(const Vector3f& p, const Vector3f& v, float voxelSize, CollisionPlane& plane,
                               int& colliderID, int& bodyID) const
{
    if (m_Entries.empty())
        return false;
    const Entry& e = m_Entries[Slot(Key(p, v, voxelSize))];
    if (!e.used)
        return false;
    plane = e.plane;
    colliderID = e.colliderID;
    bodyID = e.bodyID;
    return true;
}

// ---------------------------------------------------------------------------
// CollisionModule

namespace
{
struct CollisionResult
{
    CollisionPlane plane;
    bool fresh;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
    bool Hit() const { return plane.distance != FLT_MAX; }
};

struct CollisionParameters
{
    float bounceLoss;
    float energyLossOnCollision;
    float minKillSpeedSquared;
    float particleRadius;
    float dampenKeep;
    CollisionVoxelCache* cache;
    IRaycast* raycaster;
    int budget;
    size_t start;
    float voxelSize;
};

struct CollisionResults
{
    size_t rayCount = 0;
    size_t cachedCount = 0;
    size_t hitCount = 0;
    CollisionResult* results = nullptr;
};

const CollisionResult kNoCollision = {CollisionPlane{Vector3f(0, 0, 0), FLT_MAX}, false, -1, -1};

// One call's work: the parameters, the results and the particles they are for.
class CollisionPass
{
  public:
    CollisionPass(const CollisionModule& m, ParticleSystem& system, const ParticleSystemSettings& settings,
                  ParticleSystemState& state, ParticleArrays& p, const CollisionParameters& params)
        : m(m), system(system), settings(settings), state(state), p(p), params(params)
    {
    }

    void FindPlaneCollisions(size_t from)
    {
        for (size_t i = from; i < p.Count(); ++i)
        {
            out.results[i] = kNoCollision;
            for (int k = 0; k < state.collisionPlaneCount; ++k)
            {
                const CollisionPlane& plane = state.collisionPlanes[k];
                if (Dot(plane.normal, p.position[i]) + plane.distance <= params.particleRadius)
                {
                    out.results[i] = CollisionResult{plane, false, 0, 0};
                    ++out.hitCount;
                    break;
                }
            }
        }
    }

    void FindWorldCollisions(size_t from, float dt)
    {
        const size_t count = p.Count();
        const bool cached = params.cache != nullptr;
        size_t first = from, last = count;
        if (cached)
        {
            first = std::min(params.start, count);
            last = std::min<size_t>(count, first + size_t(std::max(0, params.budget)));
        }
        out.rayCount = last - first;
        for (size_t i = from; i < count; ++i)
            out.results[i] = kNoCollision;
        dynamic_array<RaycastSegment> rays(kMemParticlesTemp);
        rays.resize_uninitialized(out.rayCount);
        const float L = std::max(params.voxelSize, 4.0f * params.voxelSize);
        for (size_t i = first; i < last; ++i)
        {
            RaycastSegment& ray = rays[i - first];
            ray.userWord = uint32_t(i);
            ray.start = StartOfStep(i, dt);
            ray.end = p.position[i];
            if (cached)
            {
                const Vector3f d = ray.end - ray.start;
                const float length = Magnitude(d);
                ray.end = length > 0.0f ? ray.start + d * (L / length) : ray.start;
            }
            out.results[i].fresh = !cached;
            if (settings.moveWithTransform)
            {
                ray.start = state.localToWorld.MultiplyPoint3(ray.start);
                ray.end = state.localToWorld.MultiplyPoint3(ray.end);
            }
        }
        if (!rays.empty())
        {
            dynamic_array<RaycastBatchHit> hits(kMemParticlesTemp);
            hits.resize_uninitialized(rays.size());
            const size_t n = std::min(rays.size(), params.raycaster->RaycastBatch(rays, hits.data(),
                                                                                int(m.collidesWith.m_Bits), cached));
            for (size_t h = 0; h < n; ++h)
            {
                RaycastBatchHit hit = hits[h];
                if (hit.segmentIndex < 0 || size_t(hit.segmentIndex) >= rays.size())
                    continue;
                const RaycastSegment& ray = rays[size_t(hit.segmentIndex)];
                if (settings.moveWithTransform)
                {
                    hit.point = state.worldToLocal.MultiplyPoint3(hit.point);
                    hit.normal = state.worldToLocal.MultiplyVector3(hit.normal);
                }
                CollisionResult& r = out.results[ray.userWord];
                r.plane = CollisionPlane{hit.normal, -Dot(hit.normal, hit.point)};
                r.colliderInstanceID = hit.colliderInstanceID;
                r.bodyInstanceID = hit.bodyInstanceID;
                if (cached)
                    params.cache->Insert(ray.start, ray.end - ray.start, params.voxelSize, r.plane,
                                         hit.colliderInstanceID, hit.bodyInstanceID);
            }
        }
        if (cached)
        {
            LookupCachedCollisions(from, first, dt);
            LookupCachedCollisions(last, count, dt);
            out.cachedCount = (first - from) + (count - last);
        }
    }

    void LookupCachedCollisions(size_t from, size_t to, float dt)
    {
        for (size_t i = from; i < to; ++i)
        {
            out.results[i] = kNoCollision;
            Vector3f origin = StartOfStep(i, dt);
            Vector3f position = p.position[i];
            if (settings.moveWithTransform)
            {
                origin = state.localToWorld.MultiplyPoint3(origin);
                position = state.localToWorld.MultiplyPoint3(position);
            }
            CollisionResult& r = out.results[i];
            if (!params.cache->Find(origin, position - origin, params.voxelSize, r.plane, r.colliderInstanceID,
                                    r.bodyInstanceID))
                r = kNoCollision;
        }
    }

    void ProcessCollisions(size_t from, bool world, float dt)
    {
        const float e = world ? 0.00001f : params.particleRadius;
        for (size_t i = from; i < p.Count();)
        {
            const CollisionResult& r = out.results[i];
            if (!r.Hit())
            {
                ++i;
                continue;
            }
            const Vector3f n = r.plane.normal;
            const float d = r.plane.distance;
            const Vector3f u = p.velocity[i] + p.moduleVelocity[i];
            Vector3f P;
            if (world)
            {
                const Vector3f s = u * dt;
                const float I = Dot(n, s);
                const Vector3f prev = p.position[i] - s;
                if (!r.fresh)
                {
                    if (I >= 0.0f)
                    {
                        ++i;
                        continue;
                    }
                    const float g = -(Dot(n, prev) + d) / I;
                    if (!(g >= 0.0f && g <= 1.0f))
                    {
                        ++i;
                        continue;
                    }
                    P = prev + s * g + n * e;
                }
                else
                {
                    // Fresh from a ray: the hit lies on the path already.
                    const float g = I != 0.0f ? -(Dot(n, prev) + d) / I : 0.0f;
                    P = prev + s * g + n * e;
                }
            }
            else
            {
                const float dist = Dot(n, p.position[i]) + d;
                const float m = Dot(n, u);
                if (dist > e || m == 0.0f)
                {
                    ++i;
                    continue;
                }
                const float g = -(dist - e) / m;
                P = p.position[i] + u * g;
            }
            CollideParticle(i, P, n, r, u);
            const Vector3f after = p.velocity[i] + p.moduleVelocity[i];
            if (p.lifetime[i] < 0.0f || SqrMagnitude(after) < params.minKillSpeedSquared)
            {
                out.results[i] = out.results[p.Count() - 1];
                system.KillParticle(p, i); // the last particle, now in slot i, is examined next
                continue;
            }
            ++i;
        }
    }

    void CollideParticle(size_t i, const Vector3f& P, const Vector3f& n, const CollisionResult& r, const Vector3f& v)
    {
        const float A = params.bounceLoss, W = params.dampenKeep;
        Vector3f q = p.position[i] - P;
        q = (q - n * (2.0f * Dot(q, n))) * W;
        p.position[i] = P + q - n * (A * Dot(n, q));
        Vector3f V = (v - n * (2.0f * Dot(n, v))) * W;
        V = V - n * (A * Dot(n, V));
        p.velocity[i] = V - p.moduleVelocity[i];
        for (int k = 0; k < state.collisionSubEmitterCount; ++k)
        {
            float accumulator[2] = {0.0f, 0.0f};
            system.EmitSubEmitterEvent(accumulator, state.collisionSubEmitters[k], 1, k, p, i, 0.0f, 0.0001f, 1.0f);
        }
        p.lifetime[i] -= p.startLifetime[i] * params.energyLossOnCollision;
        if (!p.HasCollisionEvents() || r.colliderInstanceID == 0)
            return;
        ParticleCollisionEvent event{P, n, v, r.colliderInstanceID, r.bodyInstanceID};
        if (settings.moveWithTransform)
        {
            event.intersection = state.localToWorld.MultiplyPoint3(P);
            event.normal = state.localToWorld.MultiplyVector3(n);
            event.velocity = state.localToWorld.MultiplyVector3(v);
        }
        p.CollectingEvents().push_back(event);
    }

    Vector3f StartOfStep(size_t i, float dt) const
    {
        return p.position[i] - (p.velocity[i] + p.moduleVelocity[i]) * dt;
    }

    const CollisionModule& m;
    ParticleSystem& system;
    const ParticleSystemSettings& settings;
    ParticleSystemState& state;
    ParticleArrays& p;
    const CollisionParameters& params;
    CollisionResults out;
};
} // namespace

CollisionModule::CollisionModule()
    : ParticleSystemModule(false), type(0), dampen(0.0f), bounce(1.0f), energyLossOnCollision(0.0f),
      minKillSpeed(0.0f), particleRadius(0.01f), quality(0), voxelSize(0.5f), collisionMessages(false)
{
    collidesWith.m_Bits = 0xFFFFFFFFu;
}

void CollisionModule::CheckConsistency()
{
    auto clamp = [](float& v, float hi) {
        if (!(v >= 0.0f))
            v = 0.0f;
        if (v > hi)
            v = hi;
    };
    clamp(dampen, 1.0f);
    clamp(energyLossOnCollision, 1.0f);
    clamp(bounce, 2.0f);
    particleRadius = std::max(0.01f, particleRadius);
}

void CollisionModule::PreparePlanes(const ParticleSystemSettings& settings, ParticleSystemState& state) const
{
    ReleasePlanes(state);
    const Matrix4x4f M = settings.moveWithTransform ? state.worldToLocal : Matrix4x4f::Identity();
    Transform* transforms[6];
    int count = 0;
    for (const PPtr<Object>& reference : planes)
    {
        Component* c = dynamic_cast<Component*>(reference.Resolve());
        GameObject* go = c != nullptr ? c->GetGameObjectPtr() : nullptr;
        if (Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
            transforms[count++] = t;
    }
    if (count == 0)
        return;
    state.collisionPlanes = static_cast<CollisionPlane*>(
        LabelledAllocateAligned(sizeof(CollisionPlane) * size_t(count), 16, kMemParticles, 0, __FILE__, __LINE__));
    if (state.collisionPlanes == nullptr)
        return;
    for (int k = 0; k < count; ++k)
    {
        Vector3f position;
        Quaternionf rotation;
        transforms[k]->GetWorldPositionAndRotation(position, rotation);
        Vector3f n = M.MultiplyVector3(RotateVectorByQuat(rotation, Vector3f(0, 1, 0)));
        const float d = -Dot(n, M.MultiplyPoint3(position));
        float inverseLength = 0.0f;
        n = NormalizeRobustInvLength(n, inverseLength);
        state.collisionPlanes[k] = CollisionPlane{n, d * inverseLength};
    }
    state.collisionPlaneCount = count;
}

void CollisionModule::ReleasePlanes(ParticleSystemState& state)
{
    if (state.collisionPlanes != nullptr)
        LabelledFree(state.collisionPlanes, kMemParticles);
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
}

void CollisionModule::Update(ParticleSystem& system, const ParticleSystemSettings& settings,
                             ParticleSystemState& state, ParticleArrays& p, size_t from, float dt)
{
    const size_t n = p.Count();
    if (from >= n)
        return;
    p.SetCollisionEventsEnabled(collisionMessages);
    CollisionParameters params;
    params.bounceLoss = 1.0f - bounce;
    params.energyLossOnCollision = energyLossOnCollision;
    params.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    params.particleRadius = particleRadius;
    params.dampenKeep = 1.0f - dampen;
    params.cache = quality >= 1 ? &voxelCache : nullptr;
    params.raycaster = GetPhysicsRaycastModule();
    params.budget = state.raycastBudget;
    const size_t start = size_t(std::max(0, state.raycastStart));
    params.start = start < n ? std::max(start, from) : from;
    params.voxelSize = voxelSize;

    CollisionPass pass(*this, system, settings, state, p, params);
    pass.out.results = static_cast<CollisionResult*>(
        LabelledAllocateAligned(sizeof(CollisionResult) * n, 16, kMemParticles, 0, __FILE__, __LINE__));
    if (pass.out.results == nullptr)
        return;
    const bool world = type != 0;
    if (!world)
        pass.FindPlaneCollisions(from);
    else if (params.raycaster != nullptr)
        pass.FindWorldCollisions(from, dt);
    const int rays = int(std::min<size_t>(pass.out.rayCount, INT_MAX));
    state.raycastStart = int(std::min<int64_t>(int64_t(params.budget) + int64_t(params.start), INT_MAX));
    state.raycastBudget = params.budget > rays ? params.budget - rays : 0;
    if (pass.out.rayCount + pass.out.cachedCount + pass.out.hitCount != 0)
    {
        pass.ProcessCollisions(from, world, dt);
        if (p.HasCollisionEvents())
        {
            dynamic_array<ParticleCollisionEvent>& events = p.CollectingEvents();
            std::stable_sort(events.begin(), events.end(),
                             [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
                                 return a.bodyInstanceID < b.bodyInstanceID;
                             });
        }
    }
    LabelledFree(pass.out.results, kMemParticles);
}
