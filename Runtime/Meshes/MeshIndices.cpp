// The mesh's index buffer and its submeshes.
#include <algorithm>
#include <cstring>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The indices of a submesh that lie inside the index buffer (loaded files
// may give ranges past its end).
size_t SubMeshIndexCount(const SubMesh& sub, size_t bufferIndices)
{
    // firstByte counts bytes and an index takes two. In a buffer of 12 indices, a submesh with
    // firstByte 18 and indexCount 6 starts at index 9 and has 3 left.
    const size_t first = sub.firstByte / 2;
    // Without this test the subtraction below would wrap to a huge unsigned count.
    if (first >= bufferIndices)
        return 0;
    return std::min<size_t>(sub.indexCount, bufferIndices - first);
}
} // namespace

// The caller must pass an existing submesh, since only an empty index buffer is caught here.
const uint16_t* Mesh::GetSubMeshIndexPointer(uint32_t submesh) const
{
    if (m_IndexBuffer.empty())
        return nullptr;
    return m_IndexBuffer.data() + m_SubMeshes[submesh].firstByte / 2;
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    // Values outside 0 to 31 are left out, because shifting a 32-bit value by them is undefined.
    for (const SubMesh& sub : m_SubMeshes)
        if (sub.topology >= 0 && sub.topology < 32)
            mask |= 1u << sub.topology;
    return mask;
}

bool Mesh::CheckIndicesInRange(uint32_t vertexCount, const uint16_t* indices, size_t count) const
{
    // A null pointer means the mesh's own whole index buffer, and the count passed in is then
    // ignored.
    if (indices == nullptr)
    {
        indices = m_IndexBuffer.data();
        count = m_IndexBuffer.size();
    }
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

bool IsKnownMeshTopology(int topology)
{
    switch (topology)
    {
    case kMeshTopologyTriangles:
    case kMeshTopologyTriangleStrip:
    case kMeshTopologyQuads:
    case kMeshTopologyLines:
    case kMeshTopologyLineStrip:
    case kMeshTopologyPoints:
        return true;
    default:
        return false;
    }
}

bool Mesh::SetSubMeshIndices(const int32_t* indices, uint32_t count, uint32_t submesh, int topology)
{
    return SetIndicesWithOptions(indices, count, submesh, topology, kMeshIndicesOutdateCollision);
}

// All checks run before the first write, so a refused call leaves the indices and submeshes
// untouched. The new indices then replace the submesh's old range, later submeshes are moved, and
// the range and bounds derived from the indices are refreshed.
bool Mesh::SetIndicesWithOptions(const void* indices, uint32_t n, uint32_t s, int topology, int options)
{
    WaitOnCpuFence();
    if (indices == nullptr && n > 0)
    {
        ReportError("failed setting triangles. triangles is NULL");
        return false;
    }
    if (s >= GetSubMeshCount())
    {
        ReportError("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (!IsKnownMeshTopology(topology))
    {
        ReportError(FormatToString("Failed setting indices. The topology %d is not a mesh topology.", topology).c_str());
        return false;
    }
    // Only plain triangle lists are held to a multiple; other topologies are accepted with any
    // count.
    if (topology == kMeshTopologyTriangles && n % 3 != 0)
    {
        ReportError("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    const bool shortIndices = (options & kMeshIndicesAreUInt16) != 0;
    // Reads either input width as unsigned. A negative 32-bit index becomes a huge value and so
    // fails the same range test as one that is too large.
    auto indexAt = [&](uint32_t i) -> uint32_t {
        return shortIndices ? static_cast<const uint16_t*>(indices)[i]
                            : uint32_t(static_cast<const int32_t*>(indices)[i]);
    };
    for (uint32_t i = 0; i < n; ++i)
        if (indexAt(i) >= GetVertexCount())
        {
            ReportError("Failed setting triangles. Some indices are referencing out of bounds vertices.");
            return false;
        }

    // Resize the submesh's range in place; what lies behind it moves.
    SubMesh& sub = m_SubMeshes[s];
    // Start and old length are clipped to the buffer, so a stored range past its end cannot make
    // the moves below run outside it.
    const size_t first = std::min<size_t>(sub.firstByte / 2, m_IndexBuffer.size());
    const size_t oldCount = std::min<size_t>(sub.indexCount, m_IndexBuffer.size() - first);
    const size_t total = m_IndexBuffer.size();
    if (n < oldCount)
    {
        // When shrinking, the tail moves down before the resize cuts it off. With 18 indices, a
        // submesh at 6 going from 6 to 3 moves the six indices at 12 down to 9 and leaves 15.
        uint16_t* base = m_IndexBuffer.data();
        std::memmove(base + first + n, base + first + oldCount, (total - first - oldCount) * 2);
        m_IndexBuffer.resize_uninitialized(total - (oldCount - n));
    }
    else if (n > oldCount)
    {
        // When growing, the buffer is enlarged first to make room for the tail, and the base
        // pointer is taken afterwards because the resize may move the storage.
        m_IndexBuffer.resize_uninitialized(total + (n - oldCount));
        uint16_t* base = m_IndexBuffer.data();
        std::memmove(base + first + n, base + first + oldCount, (total - first - oldCount) * 2);
        std::memset(base + first + oldCount, 0, (n - oldCount) * 2);
    }
    sub.firstByte = uint32_t(first * 2);
    sub.indexCount = n;
    sub.topology = topology;
    // Lays the later submeshes end to end: after one that starts at byte 0 with 6 indices, the
    // next starts at byte 12. This relies on submeshes being stored in buffer order without gaps.
    for (uint32_t k = s + 1; k < GetSubMeshCount(); ++k)
        m_SubMeshes[k].firstByte = m_SubMeshes[k - 1].firstByte + 2 * m_SubMeshes[k - 1].indexCount;
    uint16_t* out = m_IndexBuffer.data() + first;
    for (uint32_t i = 0; i < n; ++i)
        out[i] = uint16_t(indexAt(i));

    // Must follow the copy, as both calls read the new indices from the buffer.
    RecalculateSubMeshVertexRange(s);
    RecalculateSubMeshBounds(s);
    NotifyBoundsChanged();
    if (options & kMeshIndicesOutdateCollision)
        m_CollisionMesh.MarkOutdated();
    MarkChanged(0, true);
    return true;
}

void Mesh::SetSubMeshCount(uint32_t k)
{
    WaitOnCpuFence();
    const uint32_t current = GetSubMeshCount();
    if (k == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
    }
    else if (k < current)
    {
        // Cuts the buffer where the first dropped submesh starts, which keeps the remaining ranges
        // whole as long as submeshes lie in order.
        m_IndexBuffer.resize_uninitialized(std::min<size_t>(m_SubMeshes[k].firstByte / 2, m_IndexBuffer.size()));
        m_SubMeshes.resize_uninitialized(k);
    }
    else if (k > current)
    {
        SubMesh added;
        // Added submeshes start at the end of the buffer, so filling one later pushes no existing
        // indices aside.
        added.firstByte = uint32_t(m_IndexBuffer.size() * 2);
        for (uint32_t i = current; i < k; ++i)
            m_SubMeshes.push_back(added);
        RecalculateBoundsNoNotify();
        NotifyBoundsChanged();
    }
}

void Mesh::RecalculateSubMeshVertexRange(uint32_t s)
{
    SubMesh& sub = m_SubMeshes[s];
    const size_t n = SubMeshIndexCount(sub, m_IndexBuffer.size());
    // With no indices there is no smallest or largest element to dereference.
    if (n == 0)
    {
        sub.firstVertex = 0;
        sub.vertexCount = 0;
        return;
    }
    const uint16_t* indices = m_IndexBuffer.data() + sub.firstByte / 2;
    const auto range = std::minmax_element(indices, indices + n);
    sub.firstVertex = *range.first;
    // The range is inclusive at both ends: indices 4, 7, 5 give firstVertex 4 and vertexCount 4,
    // even though vertex 6 is not used.
    sub.vertexCount = uint32_t(*range.second) - *range.first + 1;
}

void Mesh::RecalculateSubMeshBounds(uint32_t s)
{
    SubMesh& sub = m_SubMeshes[s];
    const size_t n = SubMeshIndexCount(sub, m_IndexBuffer.size());
    StrideIterator<Vector3f> positions = m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    MinMaxAABB box;
    bool any = false;
    if (!positions.IsNull())
    {
        const uint16_t* indices = m_IndexBuffer.data() + sub.firstByte / 2;
        for (size_t i = 0; i < n; ++i)
        {
            // Indices past the vertices are passed over rather than read, and a submesh left with
            // no usable position gets the zero box.
            if (indices[i] >= GetVertexCount())
                continue;
            box.Encapsulate(positions[indices[i]]);
            any = true;
        }
    }
    sub.localAABB = any ? AABB(box.GetCenter(), box.GetExtent()) : ZeroAABB;
}

// Replaces the contents of out, also on failure. Strips and quads are expanded into separate
// triangles, while other topologies, lines and points included, come out as their plain indices.
void Mesh::GetSubMeshTriangles(dynamic_array<int32_t>& out, uint32_t s) const
{
    out.resize_uninitialized(0);
    if (s >= GetSubMeshCount())
    {
        ReportError("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& sub = m_SubMeshes[s];
    const int n = int(SubMeshIndexCount(sub, m_IndexBuffer.size()));
    if (n == 0)
        return;
    const uint16_t* indices = m_IndexBuffer.data() + sub.firstByte / 2;
    if (sub.topology == kMeshTopologyQuads)
    {
        // Each quad a b c d gives a b c and a c d. One or two or three indices left over at the
        // end are dropped.
        for (int q = 0; q + 3 < n; q += 4)
        {
            const int32_t a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
            for (int32_t v : {a, b, c, a, c, d})
                out.push_back(v);
        }
    }
    else if (sub.topology == kMeshTopologyTriangleStrip)
        AppendStripAsTriangles(indices, n, out);
    else
        for (int i = 0; i < n; ++i)
            out.push_back(indices[i]);
}

void Mesh::GetAllTriangles(dynamic_array<int32_t>& out) const
{
    out.resize_uninitialized(0);
    dynamic_array<int32_t> one(kMemGeometryTemp);
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        // GetSubMeshTriangles empties its output first, so each submesh goes through a scratch
        // array and is then appended.
        GetSubMeshTriangles(one, s);
        const size_t old = out.size();
        out.resize_uninitialized(old + one.size());
        if (!one.empty())
            std::memcpy(out.data() + old, one.data(), one.size() * sizeof(int32_t));
    }
}

// Gives the indices as stored, without turning strips or quads into triangles.
void Mesh::GetSubMeshIndices(dynamic_array<int32_t>& out, uint32_t s) const
{
    out.resize_uninitialized(0);
    if (s >= GetSubMeshCount())
    {
        ReportError("Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    const SubMesh& sub = m_SubMeshes[s];
    const size_t n = SubMeshIndexCount(sub, m_IndexBuffer.size());
    const uint16_t* indices = m_IndexBuffer.data() + sub.firstByte / 2;
    out.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = indices[i];
}

int Mesh::CountTriangles() const
{
    int total = 0;
    // A negative primitive count is taken as 0, so that it cannot lower the sum of the other
    // submeshes.
    for (const SubMesh& sub : m_SubMeshes)
        total += std::max(0, PrimitiveCountForTopology(sub.topology, int(sub.indexCount)));
    return total;
}
