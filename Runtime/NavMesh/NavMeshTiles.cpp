/*
 * Walks the raw bytes of a navigation tile and refuses it at the first count, index or coordinate
 * found not to fit. The order matters: the header's fields come first, then the size of the
 * sections they imply, and only then are pointers made into the data and followed. Refuse writes
 * the reason and gives the false that the check returns. InitNavMeshWithCheckedTile runs that
 * check before it lets Detour have the data.
 */
#include "Runtime/NavMesh/NavMeshTiles.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Detour lays a tile out as these sections, each padded to 4 bytes.
uint64_t Align4(uint64_t n)
{
    // Adding 3 and clearing the two low bits rounds up: 5 becomes 8, and 8 stays 8.
    return (n + 3) & ~uint64_t(3);
}

bool Finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool Refuse(std::string* reason, const char* why)
{
    if (reason != nullptr)
        *reason = why;
    return false;
}
} // namespace

bool CheckNavMeshTile(const unsigned char* data, int size, std::string* reason)
{
    // The header's size is cast to int so that a negative size is refused as well; in an unsigned
    // comparison it would pass.
    if (data == nullptr || size < int(sizeof(dtMeshHeader)))
        return Refuse(reason, "the tile is shorter than its header");
    // The data is Detour's, 4-byte aligned; a copy keeps the checks to what is read.
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC)
        return Refuse(reason, "the tile's magic is wrong");
    if (h.version != DT_NAVMESH_VERSION)
        return Refuse(reason, "the tile's version is not Detour's");
    const int counts[] = {h.polyCount,       h.vertCount,   h.maxLinkCount,    h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
    // Signs come before sizes: widened to uint64_t below, a count of -1 would turn into a huge
    // number.
    for (int count : counts)
        if (count < 0)
            return Refuse(reason, "a count of the tile is negative");
    // Polygons store their indices in 16 bits. Off-mesh polygons come last, so 10 polygons with a
    // base of 8 leave room for 2 connections; subtracting a base already known to be in range
    // cannot overflow.
    if (h.polyCount > 0xFFFF || h.vertCount > 0xFFFF || h.offMeshBase < 0 || h.offMeshBase > h.polyCount ||
        h.offMeshConCount > h.polyCount - h.offMeshBase)
        return Refuse(reason, "the tile's polygon counts do not add up");
    if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3) || !std::isfinite(h.walkableHeight) ||
        !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb) || !std::isfinite(h.bvQuantFactor))
        return Refuse(reason, "a value of the tile's header is not a finite number");
    // The finite check went first because a comparison with NaN is false and would let it through
    // here.
    for (int i = 0; i < 3; ++i)
        if (h.bmin[i] > h.bmax[i])
            return Refuse(reason, "the tile's bounds are inverted");

    // In 64 bits neither the products nor their sum can wrap, whatever the counts.
    const uint64_t header = Align4(sizeof(dtMeshHeader));
    const uint64_t verts = Align4(uint64_t(h.vertCount) * 3 * sizeof(float));
    const uint64_t polys = Align4(uint64_t(h.polyCount) * sizeof(dtPoly));
    const uint64_t links = Align4(uint64_t(h.maxLinkCount) * sizeof(dtLink));
    const uint64_t detailMeshes = Align4(uint64_t(h.detailMeshCount) * sizeof(dtPolyDetail));
    const uint64_t detailVerts = Align4(uint64_t(h.detailVertCount) * 3 * sizeof(float));
    const uint64_t detailTris = Align4(uint64_t(h.detailTriCount) * 4);
    const uint64_t bvTree = Align4(uint64_t(h.bvNodeCount) * sizeof(dtBVNode));
    const uint64_t offMeshCons = Align4(uint64_t(h.offMeshConCount) * sizeof(dtOffMeshConnection));
    if (header + verts + polys + links + detailMeshes + detailVerts + detailTris + bvTree + offMeshCons > uint64_t(size))
        return Refuse(reason, "the tile's sections run past its data");

    const unsigned char* at = data + header;
    const float* vertData = reinterpret_cast<const float*>(at);
    at += verts;
    const dtPoly* polyData = reinterpret_cast<const dtPoly*>(at);
    // Links are stepped over: Detour fills them itself when the tile is added.
    at += polys + links;
    const dtPolyDetail* detailData = reinterpret_cast<const dtPolyDetail*>(at);
    at += detailMeshes;
    const float* detailVertData = reinterpret_cast<const float*>(at);
    at += detailVerts;
    const unsigned char* detailTriData = at;
    at += detailTris;
    const dtBVNode* bvData = reinterpret_cast<const dtBVNode*>(at);
    at += bvTree;
    const dtOffMeshConnection* offMeshData = reinterpret_cast<const dtOffMeshConnection*>(at);

    if (!Finite(vertData, h.vertCount * 3) || !Finite(detailVertData, h.detailVertCount * 3))
        return Refuse(reason, "a vertex of the tile is not a finite number");
    // Every ground polygon has its detail mesh, found by its index.
    if (h.detailMeshCount < h.offMeshBase)
        return Refuse(reason, "the tile's detail meshes are fewer than its polygons");
    for (int i = 0; i < h.polyCount; ++i)
    {
        const dtPoly& p = polyData[i];
        const bool offMesh = p.getType() == DT_POLYTYPE_OFFMESH_CONNECTION;
        if (p.getType() > DT_POLYTYPE_OFFMESH_CONNECTION || offMesh != (i >= h.offMeshBase))
            return Refuse(reason, "a polygon of the tile has the wrong type for its place");
        if (offMesh ? p.vertCount != 2 : p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON)
            return Refuse(reason, "a polygon of the tile has a wrong number of vertices");
        for (int j = 0; j < p.vertCount; ++j)
        {
            if (p.verts[j] >= h.vertCount)
                return Refuse(reason, "a polygon's vertex is outside the tile");
            // A neighbour is numbered from 1, with 0 for none, so n equal to polyCount still names
            // the last polygon. With DT_EXT_LINK set, the low byte is a side of the tile instead,
            // 0 to 7.
            const unsigned short n = p.neis[j];
            if (n != 0 && (n & DT_EXT_LINK) == 0 && n > h.polyCount)
                return Refuse(reason, "a polygon's neighbour is outside the tile");
            if ((n & DT_EXT_LINK) != 0 && (n & 0xFF) > 7)
                return Refuse(reason, "a polygon's border side is not one of the eight");
        }
        // detailMeshCount may be no more than offMeshBase, so detailData[i] could lie past its
        // section for these.
        if (offMesh)
            continue;
        const dtPolyDetail& d = detailData[i];
        // Widened first, as a base near the 32-bit limit plus a count would wrap to a small sum.
        if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
            return Refuse(reason, "a detail mesh runs outside the tile");
        for (int t = 0; t < d.triCount; ++t)
        {
            // Four bytes a triangle: three vertex indices and a flag byte. Indices below
            // p.vertCount are the polygon's own vertices, later ones its detail vertices; 4 and 2
            // of them allow 0 to 5.
            const unsigned char* tri = detailTriData + (size_t(d.triBase) + size_t(t)) * 4;
            for (int k = 0; k < 3; ++k)
                if (tri[k] >= p.vertCount + d.vertCount)
                    return Refuse(reason, "a detail triangle's vertex is outside its mesh");
        }
    }
    for (int i = 0; i < h.bvNodeCount; ++i)
    {
        // A negative index skips ahead by its size: at node 2, -3 leads to 5, which a tree of 5
        // nodes accepts as its end.
        const int index = bvData[i].i;
        // A leaf names its polygon; an inner node how many nodes to skip.
        if (index >= 0 ? index >= h.polyCount : int64_t(i) - int64_t(index) > h.bvNodeCount)
            return Refuse(reason, "a bounding-volume node is outside the tile");
    }
    for (int i = 0; i < h.offMeshConCount; ++i)
    {
        const dtOffMeshConnection& c = offMeshData[i];
        if (c.poly < h.offMeshBase || c.poly >= h.polyCount || !Finite(c.pos, 6) || !std::isfinite(c.rad) || c.rad < 0)
            return Refuse(reason, "an off-mesh connection of the tile is wrong");
    }
    return true;
}

dtStatus InitNavMeshWithCheckedTile(dtNavMesh& mesh, unsigned char* data, int size, int flags)
{
    if (!CheckNavMeshTile(data, size))
        return DT_FAILURE | DT_INVALID_PARAM;
    return mesh.init(data, size, flags);
}
