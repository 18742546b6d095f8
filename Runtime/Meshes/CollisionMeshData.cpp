#include "Runtime/Meshes/CollisionMeshData.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const CollisionMeshKitHooks* g_KitHooks = nullptr;
}

void SetCollisionMeshKitHooks(const CollisionMeshKitHooks* hooks)
{
    g_KitHooks = hooks;
}

const CollisionMeshKitHooks* GetCollisionMeshKitHooks()
{
    return g_KitHooks;
}

void CollisionMeshData::MarkOutdated()
{
    if (m_ConvexMesh != nullptr || m_TriangleMesh != nullptr)
        m_Outdated = true;
}

void CollisionMeshData::Release()
{
    if (m_ConvexMesh == nullptr && m_TriangleMesh == nullptr)
        return;
    // Kit meshes exist only once the physics layer made them, and it installs the hooks first.
    if (g_KitHooks == nullptr)
        ErrorString("Collision meshes cannot be released: the physics kit is not running");
    else
    {
        if (m_TriangleMesh != nullptr)
            g_KitHooks->releaseTriangleMesh(m_TriangleMesh);
        if (m_ConvexMesh != nullptr)
            g_KitHooks->releaseConvexMesh(m_ConvexMesh);
    }
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}
