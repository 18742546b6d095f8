/*
 * Turns the live particles of a system and its renderer-less children into geometry, and keeps the
 * bounds and cached mesh data this needs. Loading fills the mesh cache; hooks let the particle
 * systems query the render mode and stretch scales and push new bounds. Drawing starts in Render
 * for one renderer or RenderBatch for a run of them; both complete the update jobs, count the
 * particles and pass that count to DrawParticles. There the particles are sorted, given their
 * render-time colors and sizes, and written as quads or handed on as mesh copies. The count sizes
 * the buffers, so particles must not change between counting and drawing.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(ParticleSystemRenderer, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

namespace
{
// Null when the component has no game object or the object has no particle system; callers treat
// both as nothing to do.
ParticleSystem* SystemOf(const Component& c)
{
    GameObject* go = c.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

// Calls f(system, transform) for the system and, depth first, every child
// system without a renderer of its own (a child with one is skipped with its subtree).
template <class F> void ForEachDrawnSystem(ParticleSystem& system, F&& f)
{
    // A lambda cannot easily call itself, so the recursion lives in a local struct. The callback
    // travels by reference, which lets totals and offsets captured by the caller build up over the
    // whole walk.
    struct Walk
    {
        static void Visit(Transform* t, F& f)
        {
            for (int c = 0; t != nullptr && c < t->GetChildrenCount(); ++c)
            {
                Transform* child = t->GetChildPtr(c);
                GameObject* go = child != nullptr ? child->GetGameObjectPtr() : nullptr;
                // Tested before the child's system is looked up, so a child with its own renderer
                // is not drawn twice, once here and once by that renderer.
                if (go == nullptr || go->FindComponentDerivedFrom(CLASS_ParticleSystemRenderer) != nullptr)
                    continue;
                if (ParticleSystem* s = go->QueryComponent<ParticleSystem>())
                    f(*s);
                // Runs for a child without a particle system too, so a plain grouping object does
                // not hide the systems below it.
                Visit(child, f);
            }
        }
    };
    f(system);
    GameObject* go = system.GetGameObjectPtr();
    Walk::Visit(go != nullptr ? go->QueryComponent<Transform>() : nullptr, f);
}

void LocalToWorldNoScale(ParticleSystem& system, Matrix4x4f& out)
{
    // Set first, so a system without a transform gets the identity and its particles stay where
    // their own coordinates put them.
    out.SetIdentity();
    GameObject* go = system.GetGameObjectPtr();
    if (Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        t->GetLocalToWorldMatrixNoScale(out);
}

Camera* CurrentCamera()
{
    CameraManager* cameras = CameraManagerInstanceUnchecked();
    return cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
}

// The renderer hooks the particle systems call.
int HookRenderMode(Component& renderer)
{
    // The cast is unchecked: the hooks rely on being called with a ParticleSystemRenderer. The
    // same holds for the two hooks below.
    return static_cast<ParticleSystemRenderer&>(renderer).m_RenderMode;
}

void HookStretchScales(Component& renderer, float& velocityScale, float& lengthScale)
{
    const ParticleSystemRenderer& r = static_cast<ParticleSystemRenderer&>(renderer);
    velocityScale = r.m_VelocityScale;
    lengthScale = r.m_LengthScale;
}

// Ignores the state it is handed and measures the renderer's own system with its children again,
// because the renderer has one box for all it draws.
void HookSetBounds(Component& renderer, const ParticleSystemState&, bool)
{
    ParticleSystemRenderer& r = static_cast<ParticleSystemRenderer&>(renderer);
    if (ParticleSystem* system = SystemOf(r))
        r.SetLocalAABB(ComputeBoundsWithChildren(*system, r));
}
} // namespace

void ParticleSystemRenderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
    InstallHooks();
}

// Hands function pointers to the particle systems and to the batcher, so both reach this renderer
// through them. Until this has run, neither has these entry points from here.
void ParticleSystemRenderer::InstallHooks()
{
    ParticleRendererHooks hooks;
    hooks.renderMode = &HookRenderMode;
    hooks.stretchScales = &HookStretchScales;
    hooks.setBounds = &HookSetBounds;
    SetParticleRendererHooks(hooks);
    SetRendererBatchPath(kRendererParticleSystem, &ParticleSystemRenderer::RenderBatch);
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererParticleSystem), m_RenderMode(kParticleRenderBillboard),
      m_SortMode(kParticleSortNone), m_MaxParticleSize(0.5f), m_CameraVelocityScale(0.0f), m_VelocityScale(0.0f),
      m_LengthScale(2.0f), m_SortingFudge(0.0f), m_NormalDirection(1.0f), m_CachedMeshCount(0),
      m_LocalBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
    // The index arrays are replaced by ones labelled for particle memory, since array members
    // cannot be given the label one by one in the initializer list.
    for (int k = 0; k < kMaxMeshes; ++k)
    {
        m_CachedMaxIndex[k] = 0;
        m_CachedIndices[k] = dynamic_array<uint16_t>(kMemParticles);
    }
    // Stays off until UpdateSceneRegistration finds a particle system on the same object.
    SetVisibleFlag(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
}

// Repeats the constructor's values, so a changed default has to be changed in both places. The
// mesh cache is left alone here; CacheMeshes rebuilds it from the references.
void ParticleSystemRenderer::SetDefaults()
{
    Super::SetDefaults();
    m_RenderMode = kParticleRenderBillboard;
    m_SortMode = kParticleSortNone;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    for (PPtr<Mesh>& m : m_Mesh)
        m = PPtr<Mesh>();
    m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

template <class TransferFunction> void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_SortMode, "m_SortMode");
    // The first mesh has no number in its name, so the names cannot be built from the index. The
    // table must hold kMaxMeshes entries in slot order.
    static const char* const kNames[kMaxMeshes] = {"m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
    for (int k = 0; k < kMaxMeshes; ++k)
        transfer.Transfer(m_Mesh[k], kNames[k]);
    // Values just read may be out of range and are clamped at once; writing leaves the fields
    // untouched.
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also catches NaN, which fails every comparison and so becomes 0. The
    // normal direction is treated alike and then capped: -2 becomes 0 and 3 becomes 1.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (!(m_NormalDirection >= 0.0f))
        m_NormalDirection = 0.0f;
    m_NormalDirection = std::min(m_NormalDirection, 1.0f);
}

void ParticleSystemRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    CacheMeshes();
}

// Rebuilds the cache that drawing reads in place of m_Mesh, so a change to m_Mesh shows up only
// after this runs. All slots are emptied first, which keeps entries of an earlier, longer set from
// surviving. Usable meshes are then packed to the front: with references 0 and 2 valid and 1
// empty, they land in slots 0 and 1.
void ParticleSystemRenderer::CacheMeshes()
{
    m_CachedMeshCount = 0;
    for (int k = 0; k < kMaxMeshes; ++k)
    {
        m_CachedMeshes[k] = PPtr<Mesh>();
        m_CachedIndices[k].clear();
        m_CachedMaxIndex[k] = 0;
    }
    for (int k = 0; k < kMaxMeshes; ++k)
    {
        Mesh* mesh = m_Mesh[k].Resolve();
        // Just one index list is kept per mesh, so a mesh with no submesh or several is passed
        // over without taking a slot.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        // The slot is taken before the topology test, so a mesh of lines or points still counts as
        // cached, but its empty list makes GetUsableMeshes stop there.
        const int slot = m_CachedMeshCount++;
        m_CachedMeshes[slot] = PPtr<Mesh>(mesh);
        const int topology = mesh->GetSubMesh(0).topology;
        if (topology != kMeshTopologyTriangles && topology != kMeshTopologyTriangleStrip)
            continue; // no triangles: an empty list
        dynamic_array<int32_t> triangles(kMemParticlesTemp);
        mesh->GetSubMeshTriangles(triangles, 0);
        dynamic_array<uint16_t>& list = m_CachedIndices[slot];
        list.resize_uninitialized(triangles.size());
        uint32_t largest = 0;
        for (size_t i = 0; i < triangles.size(); ++i)
        {
            list[i] = uint16_t(triangles[i]);
            largest = std::max<uint32_t>(largest, list[i]);
        }
        // Kept so a later check costs one comparison instead of a scan: a largest index of 23
        // needs a mesh of at least 24 vertices.
        m_CachedMaxIndex[slot] = largest;
    }
}

int ParticleSystemRenderer::GetUsableMeshes(Mesh* out[kMaxMeshes]) const
{
    int n = 0;
    for (int k = 0; k < m_CachedMeshCount; ++k)
    {
        Mesh* mesh = m_CachedMeshes[k].Resolve();
        // Checked at every draw because the mesh can be destroyed or given other vertices after
        // caching. Stopping, rather than skipping, keeps out[k] paired with m_CachedIndices[k],
        // which DrawParticles relies on.
        if (mesh == nullptr || mesh->GetVertexCount() == 0 || m_CachedIndices[k].empty() ||
            m_CachedMaxIndex[k] >= mesh->GetVertexCount())
            break;
        out[n++] = mesh;
    }
    return n;
}

// The base class is told first, then the system, which has its own reaction to being seen or
// culled. BecameInvisible mirrors this.
void ParticleSystemRenderer::BecameVisible()
{
    BaseRenderer::BecameVisible();
    if (ParticleSystem* system = SystemOf(*this))
        system->BecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    BaseRenderer::BecameInvisible();
    if (ParticleSystem* system = SystemOf(*this))
        system->BecameInvisible();
}

void ParticleSystemRenderer::UpdateLocalBounds()
{
    m_TransformInfo.localAABB = m_LocalBounds;
}

AABB ParticleSystemRenderer::GetWorldAABB()
{
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::identity();
    if (Transform* t = EffectiveTransform())
        t->GetWorldPositionAndRotation(position, rotation);
    AABB out;
    // Only position and rotation are applied, in line with the scale-free matrix used to place
    // local particles when drawing.
    TransformAABBByPose(m_LocalBounds, position, rotation, out);
    return out;
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    Transform* transform = EffectiveTransform();
    // The matrix is fetched again only after the transform changed, whereas both boxes below are
    // refreshed on each call, since particles move while the transform stands still.
    if (m_TransformDirty && transform != nullptr)
    {
        info.transformType = transform->GetLocalToWorldMatrix(info.worldMatrix);
        info.invScale = 1.0f;
    }
    UpdateLocalBounds();
    info.worldAABB = GetWorldAABB();
}

void ParticleSystemRenderer::SetLocalAABB(const AABB& box)
{
    m_LocalBounds = box;
    // Storing the box alone does not refresh the world box; the queued update lets the transform
    // info pick it up.
    SetQueuedForUpdate(true);
}

void ParticleSystemRenderer::UpdateSceneRegistration()
{
    // Visibility follows from having a system. Without one the renderer also leaves the update
    // queue, as there are no particle bounds to keep current.
    if (SystemOf(*this) != nullptr)
    {
        SetVisibleFlag(true);
        MarkBoundsDirty();
    }
    else
        SetQueuedForUpdate(false);
    Super::UpdateSceneRegistration();
}

void ParticleSystemRenderer::Render(int, const ChannelBindings& channels)
{
    // Must precede the count: a running job could still add or remove particles, and drawing may
    // reorder the system's arrays in place.
    ParticleSystem::CompleteUpdateJobs();
    ParticleSystem* system = SystemOf(*this);
    if (system == nullptr)
        return;
    const size_t count = CountParticlesWithChildren(*system);
    if (count > 0)
        DrawParticles(*system, *this, channels, nullptr, count);
}

// ---------------------------------------------------------------------------
// Systems with their children

size_t CountParticlesWithChildren(ParticleSystem& system)
{
    size_t n = 0;
    ForEachDrawnSystem(system, [&](ParticleSystem& s) { n += s.GetParticleCount(); });
    return n;
}

void EnableRotationAxisWithChildren(ParticleSystem& system)
{
    ForEachDrawnSystem(system, [](ParticleSystem& s) {
        // Both the live and the pending arrays get the axis, so the two keep the same set of
        // fields.
        s.GetParticles().EnableRotationAxis();
        s.GetPendingParticles().EnableRotationAxis();
    });
}

// Unites the boxes in the renderer's local frame. A local system's box is taken as it is, while a
// world-space one is first carried through the inverse of the renderer's position and rotation,
// because GetWorldAABB will apply that pose again.
AABB ComputeBoundsWithChildren(ParticleSystem& system, ParticleSystemRenderer& renderer)
{
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::identity();
    if (Transform* t = renderer.EffectiveTransform())
        t->GetWorldPositionAndRotation(position, rotation);
    bool first = true;
    Vector3f lo(0, 0, 0), hi(0, 0, 0);
    ForEachDrawnSystem(system, [&](ParticleSystem& s) {
        const ParticleSystemState& state = s.GetState();
        AABB box;
        box.FromMinMax(state.boundsMin, state.boundsMax);
        if (!s.GetSettings().moveWithTransform)
        {
            const AABB world = box;
            InverseTransformAABBByPose(world, position, rotation, box);
        }
        // The first box replaces the zero start values; merging with them would stretch the result
        // to the origin. For boxes spanning 2 to 3 and 5 to 6 on one axis the result is 2 to 6,
        // not 0 to 6. The return leaves just the callback, and the walk goes on.
        if (first)
        {
            lo = box.GetMin();
            hi = box.GetMax();
            first = false;
            return;
        }
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], box.GetMin()[k]);
            hi[k] = std::max(hi[k], box.GetMax()[k]);
        }
    });
    AABB out;
    out.FromMinMax(lo, hi);
    return out;
}

void GatherParticlesWithChildren(ParticleSystem& system, ParticleArrays& out, ParticleRenderArrays& arrays,
                                 size_t total, bool withRotationAxis)
{
    size_t at = 0;
    ForEachDrawnSystem(system, [&](ParticleSystem& s) {
        ParticleArrays& p = s.GetParticles();
        // Caps the copy at the room left, so a total smaller than the real count truncates instead
        // of writing past the buffers. As at never exceeds total, the unsigned subtraction cannot
        // wrap.
        const size_t n = std::min(p.Count(), total - at);
        if (n == 0)
            return;
        Matrix4x4f m;
        LocalToWorldNoScale(s, m);
        const bool local = s.GetSettings().moveWithTransform;
        for (size_t i = 0; i < n; ++i)
        {
            const size_t j = at + i;
            // Positions take the full matrix, while velocities and axes are directions and must
            // not pick up the translation.
            out.position[j] = local ? m.MultiplyPoint3(p.position[i]) : p.position[i];
            out.velocity[j] = local ? m.MultiplyVector3(p.velocity[i]) : p.velocity[i];
            out.moduleVelocity[j] = local ? m.MultiplyVector3(p.moduleVelocity[i]) : p.moduleVelocity[i];
            out.rotation[j] = p.rotation[i];
            out.size[j] = p.size[i];
            out.color[j] = p.color[i];
            out.randomSeed[j] = p.randomSeed[i];
            out.lifetime[j] = p.lifetime[i];
            out.startLifetime[j] = p.startLifetime[i];
            if (withRotationAxis && out.HasRotationAxis())
            {
                // A system without stored axes falls back to z, so the output holds a defined axis
                // for every copied particle.
                const Vector3f axis = p.HasRotationAxis() ? p.rotationAxis[i] : Vector3f(0, 0, 1);
                out.rotationAxis[j] = local ? m.MultiplyVector3(axis) : axis;
            }
        }
        // Runs per system because each has its own modules. With 100 particles in the parent and
        // 50 in a child, the child's call covers 100 to 150 of 150.
        s.ApplyRenderModules(arrays.color, arrays.size, arrays.frame, at, at + n, total);
        at += n;
    });
}

// Works in place: integer keys are sorted first, then the particles are moved once their final
// places are known, so the many fields of a particle are not dragged through the sort. Equal keys
// may end up in either order, as std::sort is not stable.
void SortParticles(const Matrix4x4f& matrix, ParticleArrays& p, int sortMode, ParticleRenderArrays* arrays)
{
    const size_t n = p.Count();
    if (n < 2 || sortMode == kParticleSortNone)
        return;
    struct Pair
    {
        uint32_t index;
        int key;
    };
    dynamic_array<Pair> pairs(kMemParticlesTemp);
    pairs.resize_uninitialized(n);
    // The row that yields view-space z. Its translation is left out because it would shift all
    // keys by the same amount and leave the order unchanged.
    const Vector3f row(matrix.Get(2, 0), matrix.Get(2, 1), matrix.Get(2, 2));
    for (size_t i = 0; i < n; ++i)
    {
        float key = 0.0f;
        const float age = p.startLifetime[i] - p.lifetime[i];
        if (sortMode == kParticleSortByDistance)
            key = 40000.0f * Dot(p.position[i], row);
        else if (sortMode == kParticleSortYoungestFirst)
            key = 40000.0f * age;
        else if (sortMode == kParticleSortOldestFirst)
            key = -40000.0f * age;
        // Integer keys give the sort a consistent order even for a NaN, which becomes 0. The
        // factor 40000 keeps fine differences: depths of -3 and -2 give -120000 and -80000, so -3
        // comes first. Beyond roughly 53687 units the keys saturate and tie.
        pairs[i] = Pair{uint32_t(i), SaturatingInt32(key)};
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
    // target[i]: where the particle now at i goes; then follow the cycles.
    dynamic_array<uint32_t> target(kMemParticlesTemp);
    target.resize_uninitialized(n);
    for (size_t k = 0; k < n; ++k)
        target[pairs[k].index] = uint32_t(k);
    // Each swap puts one particle in its final place, so fewer than n swaps are made. For target
    // {1, 2, 0}, swapping 0 with 1 leaves {2, 1, 0}, and swapping 0 with 2 leaves {0, 1, 2}. The
    // render arrays must take the same swaps or colors would end up on other particles.
    for (size_t i = 0; i < n; ++i)
        while (target[i] != i)
        {
            const size_t j = target[i];
            p.Swap(i, j);
            if (arrays != nullptr)
            {
                std::swap(arrays->color[i], arrays->color[j]);
                std::swap(arrays->size[i], arrays->size[j]);
                if (arrays->frame != nullptr)
                    std::swap(arrays->frame[i], arrays->frame[j]);
            }
            std::swap(target[i], target[j]);
        }
}

// ---------------------------------------------------------------------------
// Drawing

void ParticleSystemRenderer::DrawParticles(ParticleSystem& system, ParticleSystemRenderer& r,
                                           const ChannelBindings& channels, ParticleVertex* chunk, size_t total)
{
    const int mode = r.m_RenderMode;
    if (mode < kParticleRenderBillboard || mode > kParticleRenderMesh)
        return; // no shape of its own: nothing is drawn
    GfxDevice& device = CurrentGfxDevice();
    const Matrix4x4f V = device.ViewMatrix();
    ParticleArrays& own = system.GetParticles();
    // Equal counts mean the children add nothing, so the system's arrays can be used directly
    // instead of a gathered copy.
    const bool ownBuffer = total == own.Count();
    if (mode == kParticleRenderMesh)
        EnableRotationAxisWithChildren(system);

    // Stays the identity for world-space particles and for gathered ones, which are already
    // converted to world space; applying the transform again would move them twice.
    Matrix4x4f W = Matrix4x4f::Identity();
    if (ownBuffer && system.GetSettings().moveWithTransform)
        LocalToWorldNoScale(system, W);

    dynamic_array<ColorRGBA32> colors(kMemParticlesTemp);
    dynamic_array<float> sizes(kMemParticlesTemp);
    colors.resize_uninitialized(total);
    sizes.resize_uninitialized(total);
    ParticleRenderArrays arrays;
    arrays.color = colors.data();
    arrays.size = sizes.data();

    ParticleArrays gathered;
    uint8_t* block = nullptr;
    ParticleArrays* particles = &own;
    if (ownBuffer)
    {
        // Here sorting comes before the render modules, so colors and sizes are produced in sorted
        // order and need no swapping. In the gathered branch the modules have already run, so the
        // sort receives the arrays as well.
        if (r.m_SortMode != kParticleSortNone)
            SortParticles(V * W, own, r.m_SortMode, nullptr);
        system.ApplyRenderModules(arrays.color, arrays.size, arrays.frame, 0, total, total);
    }
    else
    {
        // One block sized for the largest possible particle holds all gathered fields; it belongs
        // to this function and is freed at the end.
        block = static_cast<uint8_t*>(LabelledAllocateAligned(total * ParticleArrays::MaxBytesPerParticle(), 16,
                                                              kMemParticlesTemp, 0, __FILE__, __LINE__));
        if (block == nullptr)
            return;
        if (mode == kParticleRenderMesh)
            gathered.EnableRotationAxis();
        gathered.AssignExternal(block, total, total);
        GatherParticlesWithChildren(system, gathered, arrays, total, mode == kParticleRenderMesh);
        if (r.m_SortMode != kParticleSortNone)
            SortParticles(V, gathered, r.m_SortMode, &arrays);
        particles = &gathered;
    }

    QuadGenerationParams q;
    q.viewMatrix = V;
    InvertAffineMatrix(V, q.inverseView);
    q.modelView = V * W;
    if (Camera* camera = CurrentCamera())
    {
        const float width = camera->ViewWidthAtFarPlane();
        if (camera->GetOrthographic())
            q.sizeOffset = width * r.m_MaxParticleSize;
        else
            q.sizeSlope = -(width * r.m_MaxParticleSize) / camera->GetFar();
        q.cameraVelocity = V.MultiplyVector3(camera->GetVelocity());
    }
    else
        q.sizeOffset = FLT_MAX; // no camera to measure the screen with: no limit
    system.GetUVTiles(q.tilesX, q.tilesY);
    // For 4 by 2 tiles a tile spans 0.25 by 0.5 of the texture, and there are 8 frames.
    q.invTilesX = 1.0f / float(q.tilesX);
    q.invTilesY = 1.0f / float(q.tilesY);
    q.tileCount = float(q.tilesX * q.tilesY);
    q.hasFrames = arrays.frame != nullptr;
    q.cameraVelocityScale = r.m_CameraVelocityScale;
    q.velocityScale = r.m_VelocityScale;
    q.lengthScale = r.m_LengthScale;
    SetupQuadAxesAndNormals(q, mode, r.m_NormalDirection, r.m_CachedMeshCount > 0);

    if (mode == kParticleRenderMesh)
    {
        Mesh* meshes[kMaxMeshes];
        const int n = r.GetUsableMeshes(meshes);
        MeshParticleSource sources[kMaxMeshes];
        for (int k = 0; k < n; ++k)
        {
            Mesh& mesh = *meshes[k];
            MeshParticleSource& s = sources[k];
            s.vertexCount = mesh.GetVertexCount();
            auto channel = [&](int c, const uint8_t*& base, uint32_t& stride) {
                const StrideIterator<uint8_t> it = mesh.ChannelIterator(c);
                base = it.pointer;
                stride = it.stride;
            };
            channel(kVertexChannelVertex, s.position, s.positionStride);
            channel(kVertexChannelNormal, s.normal, s.normalStride);
            channel(kVertexChannelTangent, s.tangent, s.tangentStride);
            channel(kVertexChannelTexCoord0, s.uv, s.uvStride);
            channel(kVertexChannelColor, s.color, s.colorStride);
            // Points into the renderer's cache without copying, so the cache must not be rebuilt
            // before the draw below is done.
            s.indices = r.m_CachedIndices[k].data();
            s.indexCount = uint32_t(r.m_CachedIndices[k].size());
        }
        if (n > 0 && sources[0].position != nullptr)
            DrawMeshParticles(sources, n, *particles, arrays, V, W, channels);
        // Puts back the view matrix in case mesh drawing replaced it, so later draws start from
        // the camera's view.
        device.LoadViewMatrix(V);
    }
    else if (chunk != nullptr)
        GenerateQuads(mode, q, *particles, arrays, 0, total, chunk);
    else
    {
        DynamicVBO& buffer = device.SharedDynamicBuffer();
        // Splits the particles into runs that fit one dynamic chunk, at four vertices each.
        // Sorting was done over the whole set, so the order holds across chunk borders.
        for (size_t begin = 0; begin < total; begin += kMaxParticlesPerChunk)
        {
            const size_t end = std::min(total, begin + size_t(kMaxParticlesPerChunk));
            void* vertices = nullptr;
            if (!buffer.TakeChunk(kParticleVertexChannels, uint32_t(4 * (end - begin)), 0, kChunkQuads, &vertices,
                                  nullptr) ||
                vertices == nullptr)
                break; // the rest waits for the next frame
            GenerateQuads(mode, q, *particles, arrays, begin, end, static_cast<ParticleVertex*>(vertices));
            buffer.ReleaseChunk(uint32_t(4 * (end - begin)), 0);
            // The quads are already in view space, so the view must not be applied again; it is
            // restored right after the draw.
            device.LoadViewMatrix(Matrix4x4f::Identity());
            buffer.DrawChunk(channels);
            device.LoadViewMatrix(V);
        }
    }
    // Filled in by the render modules when the system has animation frames, and owned by this
    // function from then on.
    if (arrays.frame != nullptr)
        LabelledFree(arrays.frame, kMemParticlesTemp);
    if (block != nullptr)
        LabelledFree(block, kMemParticlesTemp);
}

// Collects consecutive quad renderers until the next would overflow a chunk, then writes them all
// into one chunk and draws it once. Entries without a renderer or system are dropped.
void ParticleSystemRenderer::RenderBatch(const BatchInstance* entries, size_t count, const ChannelBindings& channels)
{
    ParticleSystem::CompleteUpdateJobs();
    struct Entry
    {
        ParticleSystemRenderer* renderer;
        ParticleSystem* system;
        size_t particles;
    };
    dynamic_array<Entry> group(kMemParticlesTemp);
    size_t groupCount = 0;
    GfxDevice& device = CurrentGfxDevice();
    auto drawGroup = [&]() {
        if (group.empty())
            return;
        const Matrix4x4f V = device.ViewMatrix();
        // A system too large for one chunk is split by DrawParticles itself. It is bound to be
        // alone in its group, because the loop below flushes before adding anything that would
        // pass the limit.
        if (group.size() == 1 && groupCount > size_t(kMaxParticlesPerChunk))
            DrawParticles(*group[0].system, *group[0].renderer, channels, nullptr, group[0].particles);
        else if (groupCount > 0)
        {
            DynamicVBO& buffer = device.SharedDynamicBuffer();
            void* vertices = nullptr;
            if (buffer.TakeChunk(kParticleVertexChannels, uint32_t(4 * groupCount), 0, kChunkQuads, &vertices,
                                 nullptr) &&
                vertices != nullptr)
            {
                ParticleVertex* at = static_cast<ParticleVertex*>(vertices);
                for (const Entry& e : group)
                {
                    if (e.particles == 0)
                        continue;
                    // With a chunk given, DrawParticles writes vertices and leaves the draw call
                    // to this function. The entries lie back to back: after one of 10 particles
                    // the next starts at vertex 40.
                    DrawParticles(*e.system, *e.renderer, channels, at, e.particles);
                    at += 4 * e.particles;
                }
                buffer.ReleaseChunk(uint32_t(4 * groupCount), 0);
                device.LoadViewMatrix(Matrix4x4f::Identity());
                buffer.DrawChunk(channels);
                // A single renderer saves no draw call and is not reported as a batch. A quad
                // counts as 2 triangles and 4 vertices.
                if (group.size() > 1)
                    device.AddBatchStats(int(2 * groupCount), int(4 * groupCount), int(group.size()));
                device.LoadViewMatrix(V);
            }
        }
        group.clear();
        groupCount = 0;
    };
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemRenderer* r = static_cast<ParticleSystemRenderer*>(entries[i].renderer);
        ParticleSystem* system = r != nullptr ? SystemOf(*r) : nullptr;
        if (system == nullptr)
            continue;
        // The same range test as in DrawParticles. Counting an undrawable mode as 0 keeps vertices
        // from being reserved that nothing would write.
        const bool drawable = r->m_RenderMode >= kParticleRenderBillboard && r->m_RenderMode <= kParticleRenderMesh;
        const size_t n = drawable ? CountParticlesWithChildren(*system) : 0;
        if (!group.empty() && groupCount + n > size_t(kMaxParticlesPerChunk))
            drawGroup();
        // Mesh particles draw in chunks of their own.
        if (r->m_RenderMode == kParticleRenderMesh)
        {
            if (n > 0)
                DrawParticles(*system, *r, channels, nullptr, n);
            continue;
        }
        group.push_back(Entry{r, system, n});
        groupCount += n;
    }
    // The loop flushes only when a group would overflow, so the last group is still waiting here.
    drawGroup();
}
