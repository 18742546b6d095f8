#include "Runtime/Meshes/CollisionMeshData.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshUtility.h"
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

namespace
{
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

uint32_t WeldBucket(const Vector3f& p, uint32_t tableMask)
{
    const uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7fffffffu;
    return (h ^ (h >> 22) ^ (h >> 12)) & tableMask;
}

const uint32_t kEndOfChain = 0xffffffffu;
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                  dynamic_array<uint16_t>& remap)
{
    const uint32_t n = uint32_t(positions.size());
    uint32_t tableSize = 1;
    while (tableSize < n)
        tableSize <<= 1;
    dynamic_array<uint32_t> heads(tableSize, kEndOfChain, kMemGeometryTemp);
    dynamic_array<uint32_t> links(kMemGeometryTemp);
    links.resize_uninitialized(n);
    remap.resize_uninitialized(n);
    uint32_t kept = 0;
    for (uint32_t j = 0; j < n; ++j)
    {
        const Vector3f p = positions[j];
        const uint32_t bucket = WeldBucket(p, tableSize - 1);
        uint32_t match = kEndOfChain;
        for (uint32_t k = heads[bucket]; k != kEndOfChain; k = links[k])
            if (positions[k].x == p.x && positions[k].y == p.y && positions[k].z == p.z)
            {
                match = k;
                break;
            }
        if (match != kEndOfChain)
        {
            remap[j] = uint16_t(match);
            continue;
        }
        remap[j] = uint16_t(kept);
        positions[kept] = p;
        links[kept] = heads[bucket];
        heads[bucket] = kept;
        ++kept;
    }
    if (kept == n)
        return false;
    positions.resize_uninitialized(kept);
    for (uint16_t& index : triangles)
        index = remap[index];
    return true;
}

bool ExtractCollisionData(const Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                          dynamic_array<uint16_t>& remap)
{
    const uint32_t n = mesh.GetVertexCount();
    if (n == 0 || !mesh.GetVertexData().HasChannel(kVertexChannelVertex))
        return false;
    if (!mesh.HasVertexBytes())
    {
        RAROD_REPORT("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible",
                     kLogModeError, mesh.GetInstanceID());
        return false;
    }
    positions.resize_uninitialized(n);
    mesh.CopyVertices(positions.data());
    triangles.resize_uninitialized(0);
    const Mesh::IndexContainer& buffer = mesh.GetIndexBuffer();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMesh(s);
        const size_t first = sub.firstByte / 2;
        const int count = first < buffer.size() ? int(std::min<size_t>(sub.indexCount, buffer.size() - first)) : 0;
        const uint16_t* indices = buffer.data() + first;
        const size_t old = triangles.size();
        if (sub.topology == kMeshTopologyTriangles)
        {
            triangles.resize_uninitialized(old + count);
            if (count > 0)
                std::memcpy(triangles.data() + old, indices, size_t(count) * 2);
        }
        else if (sub.topology == kMeshTopologyTriangleStrip)
        {
            triangles.resize_uninitialized(old + 3 * size_t(TriangleStripCount(indices, count)));
            ExpandTriangleStrip(indices, count, triangles.data() + old);
        }
        else
        {
            RAROD_REPORT("Failed to extract collision data: non-triangle mesh.", kLogModeError, mesh.GetInstanceID());
            return false;
        }
    }
    // Loaded indices are not checked against the vertices; the weld's remap must not be read past its end.
    for (uint16_t index : triangles)
        if (index >= n)
        {
            RAROD_REPORT("Failed to extract collision data: the triangles reference vertices the mesh does not have.",
                         kLogModeError, mesh.GetInstanceID());
            return false;
        }
    WeldVertices(positions, triangles, remap);
    return true;
}
