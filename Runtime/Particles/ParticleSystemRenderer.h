#pragma once
// The particle system renderer (class 199, renderer kind 8): draws the
// particles of the system on its game object, and of the child systems that
// have no renderer of their own, as quads in view space or as copies of up to
// four meshes; sorts them, limits their size against the screen and hands
// runs of renderers with one material pass to one dynamic-buffer chunk.
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class ParticleSystem;
class ParticleArrays;

enum ParticleSortMode
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortYoungestFirst = 2,
    kParticleSortOldestFirst = 3
};

class ParticleSystemRenderer : public Renderer
{
    RAROD_DECLARE_CLASS(ParticleSystemRenderer, Renderer)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    enum
    {
        kMaxMeshes = 4
    };

    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void UpdateLocalBounds() override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const ChannelBindings& channels) override;
    float SortDepthBias() const override { return m_SortingFudge; }

    const AABB& GetLocalAABB() const { return m_LocalBounds; }
    // The local box carried by the effective transform's world rotation and position.
    AABB GetWorldAABB();
    using BaseRenderer::GetWorldAABB;
    void SetLocalAABB(const AABB& box);
    void CacheMeshes();
    // The usable cached meshes, in order up to the first that is gone, empty or
    // was given fewer vertices than its cached indices reach.
    int GetUsableMeshes(Mesh* out[kMaxMeshes]) const;
    int GetCachedMeshCount() const { return m_CachedMeshCount; }
    const dynamic_array<uint16_t>& GetCachedIndices(int slot) const { return m_CachedIndices[slot]; }

    bool MergesInDrawBatches() const override { return m_RenderMode != kParticleRenderMesh; }
    // The batch path of the draw-call batcher (renderer kind 8).
    static void RenderBatch(const BatchInstance* entries, size_t count, const ChannelBindings& channels);
    // Draws system with its children: into chunk when given (a batch), else in chunks of its own.
    static void DrawParticles(ParticleSystem& system, ParticleSystemRenderer& renderer,
                              const ChannelBindings& channels, ParticleVertex* chunk, size_t count);
    // Installs the hooks the particle systems call and the batcher's kind-8 path.
    static void InstallHooks();

    int m_RenderMode;
    int m_SortMode;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    PPtr<Mesh> m_Mesh[kMaxMeshes];

  private:
    // The cache keeps references, not pointers: a destroyed mesh resolves to null.
    PPtr<Mesh> m_CachedMeshes[kMaxMeshes];
    uint32_t m_CachedMaxIndex[kMaxMeshes];
    dynamic_array<uint16_t> m_CachedIndices[kMaxMeshes];
    int m_CachedMeshCount;
    AABB m_LocalBounds;
};

// The system and the child systems its renderer draws (those without a renderer of their own).
size_t CountParticlesWithChildren(ParticleSystem& system);
void EnableRotationAxisWithChildren(ParticleSystem& system);
// The box (simulation space of local systems, the renderer's space of world ones) of them all.
AABB ComputeBoundsWithChildren(ParticleSystem& system, ParticleSystemRenderer& renderer);
// Copies them one after the other into particles (world space) and runs each
// one's render-time modules on its range of arrays.
void GatherParticlesWithChildren(ParticleSystem& system, ParticleArrays& particles, ParticleRenderArrays& arrays,
                                 size_t total, bool withRotationAxis);
// Sorts the particles (and the render arrays when given) by the mode's key.
void SortParticles(const Matrix4x4f& matrix, ParticleArrays& particles, int sortMode, ParticleRenderArrays* arrays);
