/*
 * Turns a mesh's vertices and indices into the physics kit's collision meshes. Geometry is
 * extracted, checked and welded, cooked by the kit into a stream, and the kit's mesh is then made
 * from that stream. The loading thread can stop at the stream, which waits in the object until
 * FinishPrecooked or a later Get call makes the mesh. Calls to the kit go through one shared table
 * of function pointers, so nothing can be cooked before it is installed, and kept meshes and
 * streams are released through it too.
 */
#include "Runtime/Meshes/CollisionMeshData.h"
#include <algorithm>
#include <cstring>
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The table is borrowed, not copied, so whoever installs it has to keep it alive until another
// table or null replaces it.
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
    // Comes before the early return, because precooked streams can be waiting while no kit mesh
    // exists yet.
    ReleaseStreams();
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
    // Cleared on both paths, so a second Release, such as the destructor's, finds nothing left to
    // do.
    m_TriangleMesh = nullptr;
    m_ConvexMesh = nullptr;
}

void CollisionMeshData::ReleaseStreams()
{
    if (m_TriangleStream == nullptr && m_ConvexStream == nullptr)
        return;
    if (g_KitHooks == nullptr)
        ErrorString("Precooked collision meshes cannot be released: the physics kit is not running");
    else
    {
        if (m_TriangleStream != nullptr)
            g_KitHooks->releaseStream(m_TriangleStream);
        if (m_ConvexStream != nullptr)
            g_KitHooks->releaseStream(m_ConvexStream);
    }
    m_TriangleStream = nullptr;
    m_ConvexStream = nullptr;
}

namespace
{
bool KitCooks()
{
    // A partly filled table counts as no kit: the cook and create steps below call these five
    // functions without testing them again.
    return g_KitHooks != nullptr && g_KitHooks->cookTriangleMesh != nullptr && g_KitHooks->cookConvexMesh != nullptr &&
           g_KitHooks->createTriangleMesh != nullptr && g_KitHooks->createConvexMesh != nullptr &&
           g_KitHooks->releaseStream != nullptr;
}

// The mesh's welded collision data cooked by the kit into a new stream;
// null when there is no data or the kit refuses it.
MemoryStream* CookCollisionStream(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int options)
{
    if (!KitCooks())
        return nullptr;
    dynamic_array<Vector3f> positions(kMemGeometryTemp);
    dynamic_array<uint16_t> triangles(kMemGeometryTemp), remap(kMemGeometryTemp);
    if (!ExtractCollisionData(mesh, positions, triangles, remap))
        return nullptr;
    // With options 0 the matrix is ignored altogether. It is applied after the weld, so points
    // that the matrix brings together stay separate vertices.
    if (options != 0)
        for (Vector3f& p : positions)
            p = matrix.MultiplyVector3(p);
    // The kit makes nothing of a lone triangle; the same triangle twice it takes.
    if (triangles.size() == 3)
        for (size_t k = 0; k < 3; ++k)
        {
            // Copied out first, since push_back may move the array and a reference into it would
            // dangle. The indices a, b, c become a, b, c, a, b, c.
            const uint16_t index = triangles[k];
            triangles.push_back(index);
        }
    static_assert(sizeof(Vector3f) == 12, "points are handed to the kit as packed floats");
    if (convex)
    {
        // Only points are handed over here; the flag has the kit compute the hull, so the
        // triangles play no part. Both descriptions point into the local arrays and are valid just
        // for the length of the cook call.
        NxConvexMeshDesc desc;
        desc.numVertices = NxU32(positions.size());
        desc.pointStrideBytes = 12;
        desc.points = positions.data();
        desc.flags = NX_CF_COMPUTE_CONVEX;
        return g_KitHooks->cookConvexMesh(desc);
    }
    NxTriangleMeshDesc desc;
    desc.numVertices = NxU32(positions.size());
    desc.numTriangles = NxU32(triangles.size() / 3);
    desc.pointStrideBytes = 12;
    // One triangle is three 16-bit indices, 6 bytes, which has to agree with the 16-bit flag
    // below.
    desc.triangleStrideBytes = 6;
    desc.points = positions.data();
    desc.triangles = triangles.data();
    // Options 4 both transforms the points and flips the normals; options 1 only transforms them.
    desc.flags = NX_MF_16_BIT_INDICES | ((options & 4) != 0 ? NX_MF_FLIPNORMALS : 0);
    desc.materialIndexStride = 0;
    desc.materialIndices = nullptr;
    desc.heightFieldVerticalAxis = 255;
    desc.heightFieldVerticalExtent = 0;
    desc.convexEdgeThreshold = 0.001f;
    return g_KitHooks->cookTriangleMesh(desc);
}

// The kit's mesh read from a cooked stream, which is freed.
void* MakeFromStream(MemoryStream* cooked, bool convex)
{
    // Callers must have seen KitCooks succeed. The void pointer has to be cast back to the type
    // that `convex` selected, as nothing checks it. The stream is used up even when the kit
    // returns null, so callers must clear their pointer to it.
    void* made = convex ? static_cast<void*>(g_KitHooks->createConvexMesh(*cooked))
                        : static_cast<void*>(g_KitHooks->createTriangleMesh(*cooked));
    g_KitHooks->releaseStream(cooked);
    return made;
}

const Matrix4x4f& IdentityMatrix()
{
    // A local static is initialised once even if two threads arrive together, which matters
    // because Precook runs on the loading thread.
    static const Matrix4x4f identity = [] {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }();
    return identity;
}
} // namespace

void* Mesh::CookPhysicsMesh(bool convex, const Matrix4x4f& matrix, int options) const
{
    MemoryStream* cooked = CookCollisionStream(*this, convex, matrix, options);
    // A null stream also covers absent hooks, so MakeFromStream is reached only with the kit
    // there. The result is not kept in the mesh: it belongs to the caller.
    return cooked == nullptr ? nullptr : MakeFromStream(cooked, convex);
}

NxTriangleMesh* CollisionMeshData::GetTriangleMesh(Mesh& mesh)
{
    // Returned even while the outdated flag is set; nothing here cooks again because of a change,
    // so callers that care ask IsOutdated.
    if (m_TriangleMesh != nullptr)
        return m_TriangleMesh;
    if (m_TriangleStream != nullptr && KitCooks())
    {
        // Precooked, but the load's awake did not make it.
        m_TriangleMesh = static_cast<NxTriangleMesh*>(MakeFromStream(m_TriangleStream, false));
        // MakeFromStream has freed the stream, and keeping the pointer would free it a second time
        // in ReleaseStreams. If no mesh came out, the next call finds no stream and cooks from the
        // mesh itself.
        m_TriangleStream = nullptr;
        return m_TriangleMesh;
    }
    // A failure stores null, so a later call tries the whole cook again.
    m_TriangleMesh = static_cast<NxTriangleMesh*>(mesh.CookPhysicsMesh(false, IdentityMatrix(), 0));
    return m_TriangleMesh;
}

NxConvexMesh* CollisionMeshData::GetConvexMesh(Mesh& mesh)
{
    if (m_ConvexMesh != nullptr)
        return m_ConvexMesh;
    if (m_ConvexStream != nullptr && KitCooks())
    {
        // The flag must be true here, matching the cast to the convex type.
        m_ConvexMesh = static_cast<NxConvexMesh*>(MakeFromStream(m_ConvexStream, true));
        m_ConvexStream = nullptr;
        return m_ConvexMesh;
    }
    m_ConvexMesh = static_cast<NxConvexMesh*>(mesh.CookPhysicsMesh(true, IdentityMatrix(), 0));
    return m_ConvexMesh;
}

void CollisionMeshData::Precook(const Mesh& mesh)
{
    const int flags = mesh.GetMeshUsageFlags();
    // A load into a mesh that still waits for its awake replaces what it waited with.
    if ((flags & 4) != 0)
    {
        // Each kind is cooked separately, so usage flags 6 extract and weld the geometry twice. A
        // cook that gives null still replaces the waiting stream, leaving none from the earlier
        // load.
        MemoryStream* cooked = CookCollisionStream(mesh, false, IdentityMatrix(), 0);
        if (m_TriangleStream != nullptr)
            g_KitHooks->releaseStream(m_TriangleStream);
        m_TriangleStream = cooked;
    }
    if ((flags & 2) != 0)
    {
        MemoryStream* cooked = CookCollisionStream(mesh, true, IdentityMatrix(), 0);
        if (m_ConvexStream != nullptr)
            g_KitHooks->releaseStream(m_ConvexStream);
        m_ConvexStream = cooked;
    }
}

void CollisionMeshData::FinishPrecooked(int awakeMode)
{
    // Runs before the streams are turned into meshes, so it judges only meshes that existed before
    // this load, not the ones made below.
    if ((awakeMode & kDidLoadFromDisk) == 0)
        MarkOutdated();
    if ((awakeMode & kDidLoadThreaded) != 0)
        MakeFromStreams();
}

void CollisionMeshData::MakeFromStreams()
{
    // Without a working kit the streams are left in place, and a later Get call can still use
    // them.
    if (!HasPrecookedStreams() || !KitCooks())
        return;
    if (m_TriangleStream != nullptr)
    {
        // The slot owns its mesh, so the old one is released before the pointer is overwritten.
        if (m_TriangleMesh != nullptr)
            g_KitHooks->releaseTriangleMesh(m_TriangleMesh);
        m_TriangleMesh = static_cast<NxTriangleMesh*>(MakeFromStream(m_TriangleStream, false));
        m_TriangleStream = nullptr;
    }
    if (m_ConvexStream != nullptr)
    {
        if (m_ConvexMesh != nullptr)
            g_KitHooks->releaseConvexMesh(m_ConvexMesh);
        m_ConvexMesh = static_cast<NxConvexMesh*>(MakeFromStream(m_ConvexStream, true));
        m_ConvexStream = nullptr;
    }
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
    // Unsigned arithmetic wraps harmlessly. Masking the top bit makes 0 and -0 share a bucket:
    // their bits differ by 0x80000000, and multiplying that by the odd 11 or 17 still changes only
    // the top bit. SameComponent then finds them equal and they weld.
    const uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7fffffffu;
    return (h ^ (h >> 22) ^ (h >> 12)) & tableMask;
}

// Equal as floats, or as bits: the same NaN, which no float equals, would
// otherwise never weld, and a mesh of them would walk one chain quadratically.
bool SameComponent(float a, float b)
{
    return a == b || FloatBits(a) == FloatBits(b);
}

const uint32_t kEndOfChain = 0xffffffffu;
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& triangles,
                  dynamic_array<uint16_t>& remap)
{
    const uint32_t n = uint32_t(positions.size());
    // The smallest power of two not below n, so that tableSize - 1 works as a bit mask: 5 vertices
    // give 8 buckets, and none give a single bucket.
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
        // A copy, because positions is compacted while it is read. Since kept never exceeds j, no
        // vertex is overwritten before its turn. Positions A, B, A, C give remap 0, 1, 0, 2 and
        // leave A, B, C.
        const Vector3f p = positions[j];
        const uint32_t bucket = WeldBucket(p, tableSize - 1);
        uint32_t match = kEndOfChain;
        // The chains hold new indices, below kept, so positions[k] is already in its final place.
        for (uint32_t k = heads[bucket]; k != kEndOfChain; k = links[k])
            if (SameComponent(positions[k].x, p.x) && SameComponent(positions[k].y, p.y) &&
                SameComponent(positions[k].z, p.z))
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
    // With nothing merged, remap is the identity and the triangles are right as they are.
    if (kept == n)
        return false;
    positions.resize_uninitialized(kept);
    // Each index must be below the old vertex count, which ExtractCollisionData checks first. In
    // the example above triangle 0, 2, 3 becomes 0, 0, 2; such collapsed triangles are kept.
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
        // The range is cut to what the buffer holds: with 9 indices, firstByte 12 and indexCount
        // 6, first is 6 and count is 3. A start past the end gives 0.
        const int count = first < buffer.size() ? int(std::min<size_t>(sub.indexCount, buffer.size() - first)) : 0;
        const uint16_t* indices = buffer.data() + first;
        const size_t old = triangles.size();
        if (sub.topology == kMeshTopologyTriangles)
        {
            triangles.resize_uninitialized(old + count);
            // An empty buffer may have a null pointer, which memcpy must not be given even for
            // zero bytes.
            if (count > 0)
                std::memcpy(triangles.data() + old, indices, size_t(count) * 2);
        }
        else if (sub.topology == kMeshTopologyTriangleStrip)
        {
            // The space is left uninitialised, so the count has to match what ExpandTriangleStrip
            // writes, three indices per triangle.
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
    // The return value does not matter here, as the arrays are ready whether or not anything
    // merged.
    WeldVertices(positions, triangles, remap);
    return true;
}
