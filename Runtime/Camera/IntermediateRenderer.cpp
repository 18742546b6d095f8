/*
 * Takes short-lived drawables from a shared pool and keeps their link to a mesh. The constructor
 * works out the world box at once, so UpdateTransformInfo only repeats the same sum. SetMesh,
 * ForgetMesh and the destructor unlink the mesh node first, so a mesh's user list keeps no
 * renderer that has left it or died.
 */
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
MemoryPool* g_Pool = nullptr;
constexpr int kBubbleSize = 65536;

RegisterRuntimeInitializeAndCleanup s_PoolCallbacks(&IntermediateRenderer::CreatePool, &IntermediateRenderer::DestroyPool);
} // namespace

void IntermediateRenderer::CreatePool()
{
    if (g_Pool == nullptr)
        g_Pool = RAROD_NEW(MemoryPool, kMemPoolAlloc, false, "IntermediateRenderer",
                           int(sizeof(IntermediateRenderer) + kIntermediateRendererExtraBytes), kBubbleSize, kMemPoolAlloc);
}

void IntermediateRenderer::DestroyPool()
{
    RAROD_DELETE(g_Pool, kMemPoolAlloc);
    // The null lets operator delete skip blocks that outlive the pool, and lets CreatePool make a
    // new one.
    g_Pool = nullptr;
}

void* IntermediateRenderer::operator new(size_t size)
{
    // Covers an allocation made before the start-up callback has run.
    if (g_Pool == nullptr)
        CreatePool();
    void* block = g_Pool->Allocate(size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void IntermediateRenderer::operator delete(void* block)
{
    if (g_Pool != nullptr)
        g_Pool->Deallocate(block);
}

IntermediateRenderer::IntermediateRenderer(RendererKind kind, int layer, const Matrix4x4f& matrix,
                                           const AABB& localBounds)
    : BaseRenderer(kind), m_Mesh(nullptr), m_MeshNode(this)
{
    m_Node.renderer = this;
    m_Node.layer = layer;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.localAABB = localBounds;
    TransformBoxByMatrix(localBounds, matrix, m_TransformInfo.worldAABB);
    ClearDirtyFlags();
}

IntermediateRenderer::~IntermediateRenderer()
{
    m_MeshNode.RemoveFromList();
}

void IntermediateRenderer::SetMesh(Mesh* mesh)
{
    // Leave the old mesh's list first, because the single node can belong to one list at a time.
    m_MeshNode.RemoveFromList();
    m_Mesh = mesh;
    if (mesh != nullptr)
        mesh->AddIntermediateUser(m_MeshNode);
}

void IntermediateRenderer::ForgetMesh()
{
    m_MeshNode.RemoveFromList();
    m_Mesh = nullptr;
}

void IntermediateRenderer::UpdateTransformInfo()
{
    // Placed once when made; nothing moves it.
    TransformBoxByMatrix(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}
