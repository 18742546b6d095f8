/*
 * Turns a triangle list into one long strip. Adjacency::Build sorts the edges of the faces so that
 * two faces sharing an edge come together, and links them. Compute then goes through the faces
 * from the least linked up, ComputeBestStrip grows a strip both ways from each face not yet tagged
 * in m_Tags, and ConnectAllStrips glues the collected strips together with degenerate triangles.
 * Init must succeed before Compute. GetMeshTriangleStrip runs all this on a submesh, while
 * SetMeshTriangleStrip goes the other way and stores a strip as triangles.
 */
#include "Runtime/Meshes/Stripifier.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshUtility.h"

namespace
{
// No real link can equal this: edge numbers stop at 2, so bits 30 and 31 are never both set.
const uint32_t kNoLink = 0xffffffffu;
const uint32_t kFaceMask = 0x3fffffffu;
const uint32_t kFirstBlockBytes = 4096;
} // namespace

// --- block array -------------------------------------------------------------

void StripBlockArray::Append(uint32_t value)
{
    // A full block is left alone and a larger one is added, so stored values are never copied. The
    // first holds 1024 values, the second 2048.
    if (m_Blocks.empty() || m_Blocks.back().used == m_Blocks.back().capacity)
    {
        const uint32_t bytes = m_Blocks.empty() ? kFirstBlockBytes : m_Blocks.back().capacity * 4 * 2;
        Block block{static_cast<uint32_t*>(RAROD_MALLOC(kMemGeometryTemp, bytes)), bytes / 4, 0};
        m_Blocks.push_back(block);
    }
    Block& last = m_Blocks.back();
    last.values[last.used++] = value;
    ++m_Count;
}

void StripBlockArray::Collapse(dynamic_array<uint32_t>& out) const
{
    out.clear();
    if (m_Count == 0)
        return;
    out.resize_uninitialized(m_Count);
    uint32_t at = 0;
    for (const Block& block : m_Blocks)
    {
        std::memcpy(out.data() + at, block.values, block.used * sizeof(uint32_t));
        at += block.used;
    }
}

void StripBlockArray::Clear()
{
    for (Block& block : m_Blocks)
        RAROD_FREE(kMemGeometryTemp, block.values);
    m_Blocks.clear();
    m_Count = 0;
}

// --- radix sort --------------------------------------------------------------

const uint32_t* RadixSorter::Sort(const int32_t* keys, uint32_t count)
{
    // Chaining continues only over sorts of the same keys; a different count
    // starts from fresh ranks so no rank points past the keys.
    if (count != m_LastCount || m_Ranks.size() < count)
    {
        m_Ranks.resize_uninitialized(count);
        m_NextRanks.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
    }
    m_LastCount = count;
    if (count == 0)
        return m_Ranks.data();

    // The counts do not depend on key order, so one pass serves all four bytes. It also walks the
    // keys by current rank to see whether sorting can be skipped.
    uint32_t histogram[4][256];
    std::memset(histogram, 0, sizeof(histogram));
    bool sorted = true;
    int32_t previous = keys[m_Ranks[0]];
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t key = uint32_t(keys[i]);
        for (int b = 0; b < 4; ++b)
            ++histogram[b][(key >> (8 * b)) & 0xff];
        const int32_t inOrder = keys[m_Ranks[i]];
        sorted &= inOrder >= previous;
        previous = inOrder;
    }
    if (sorted)
        return m_Ranks.data();

    uint32_t negatives = 0;
    for (int bucket = 128; bucket < 256; ++bucket)
        negatives += histogram[3][bucket];

    uint32_t offsets[256];
    for (int b = 0; b < 4; ++b)
    {
        const uint32_t* h = histogram[b];
        const uint32_t firstBucket = (uint32_t(keys[0]) >> (8 * b)) & 0xff;
        if (h[firstBucket] == count)
            continue; // every key shares this byte
        if (b < 3)
        {
            offsets[0] = 0;
            for (int bucket = 1; bucket < 256; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + h[bucket - 1];
        }
        else
        {
            // In the top byte, buckets 128 to 255 are the negative keys, so they go first and
            // bucket 0 follows them. For keys 5, -1 and 0, negatives is 1: -1 lands at position 0,
            // while 0 and 5 fill positions 1 and 2.
            offsets[128] = 0;
            for (int bucket = 129; bucket < 256; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + h[bucket - 1];
            offsets[0] = negatives;
            for (int bucket = 1; bucket < 128; ++bucket)
                offsets[bucket] = offsets[bucket - 1] + h[bucket - 1];
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            // Reading the ranks in their present order keeps keys with equal bytes in that order.
            // Without this the later passes would undo the earlier ones.
            const uint32_t index = m_Ranks[i];
            const uint32_t bucket = (uint32_t(keys[index]) >> (8 * b)) & 0xff;
            m_NextRanks[offsets[bucket]++] = index;
        }
        std::swap(m_Ranks, m_NextRanks);
    }
    return m_Ranks.data();
}

// --- adjacency ---------------------------------------------------------------

namespace
{
int EdgeNumber(const AdjacentFace& face, uint32_t p, uint32_t q)
{
    const uint32_t* k = face.vertex;
    auto is = [&](uint32_t x, uint32_t y) { return (x == p && y == q) || (x == q && y == p); };
    if (is(k[0], k[1]))
        return 0;
    if (is(k[0], k[2]))
        return 1;
    if (is(k[1], k[2]))
        return 2;
    return -1;
}
} // namespace

bool Adjacency::Link(uint32_t a, uint32_t b, uint32_t p, uint32_t q)
{
    const int ea = EdgeNumber(m_Faces[a], p, q);
    const int eb = EdgeNumber(m_Faces[b], p, q);
    if (ea < 0 || eb < 0)
        return false;
    // Each side stores the other face with that face's edge number. Face 5 met at its edge 2
    // becomes 5 | (2 << 30), or 0x80000005.
    m_Faces[a].link[ea] = b | (uint32_t(eb) << 30);
    m_Faces[b].link[eb] = a | (uint32_t(ea) << 30);
    return true;
}

bool Adjacency::Build(const uint32_t* faces, uint32_t faceCount)
{
    m_Faces.resize_uninitialized(faceCount);
    const uint32_t edgeCount = faceCount * 3;
    dynamic_array<int32_t> smaller(kMemGeometryTemp), larger(kMemGeometryTemp), owner(kMemGeometryTemp);
    smaller.resize_uninitialized(edgeCount);
    larger.resize_uninitialized(edgeCount);
    owner.resize_uninitialized(edgeCount);
    static const int kEdgeCorners[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (uint32_t f = 0; f < faceCount; ++f)
    {
        AdjacentFace& face = m_Faces[f];
        for (int k = 0; k < 3; ++k)
        {
            face.vertex[k] = faces[3 * f + k];
            face.link[k] = kNoLink;
        }
        for (int e = 0; e < 3; ++e)
        {
            const uint32_t p = face.vertex[kEdgeCorners[e][0]], q = face.vertex[kEdgeCorners[e][1]];
            smaller[3 * f + e] = int32_t(std::min(p, q));
            larger[3 * f + e] = int32_t(std::max(p, q));
            owner[3 * f + e] = int32_t(f);
        }
    }
    // The least important key is sorted first, so the final order is by larger vertex, then
    // smaller, then face, and equal edges lie side by side. The order points into the sorter's own
    // array, so the sorter must outlive the loop below.
    RadixSorter sorter;
    sorter.Sort(owner.data(), edgeCount);
    sorter.Sort(smaller.data(), edgeCount);
    const uint32_t* order = sorter.Sort(larger.data(), edgeCount);

    // The loop runs one step past the last edge to close the final run. A run of one is a border
    // edge and keeps kNoLink, two are linked, and three or more fail the build.
    uint32_t runStart = 0;
    for (uint32_t i = 1; i <= edgeCount; ++i)
    {
        const bool sameEdge = i < edgeCount && smaller[order[i]] == smaller[order[runStart]] &&
                              larger[order[i]] == larger[order[runStart]];
        if (sameEdge)
            continue;
        const uint32_t run = i - runStart;
        if (run >= 3)
            return false;
        if (run == 2)
        {
            const uint32_t a = order[runStart], b = order[runStart + 1];
            if (!Link(uint32_t(owner[a]), uint32_t(owner[b]), uint32_t(smaller[a]), uint32_t(larger[a])))
                return false;
        }
        runStart = i;
    }
    return true;
}

// --- strips ------------------------------------------------------------------

bool Stripifier::Init(const uint32_t* triangles, uint32_t faceCount)
{
    // Reset first, so that after a refused or failed Init, Compute returns false instead of using
    // the adjacency.
    m_Ready = false;
    m_StripLengths.Clear();
    m_StripIndices.Clear();
    if (faceCount == 0 || faceCount > kFaceMask)
        return false;
    m_Ready = m_Adjacency.Build(triangles, faceCount);
    return m_Ready;
}

// Grows a strip from a face entered over the edge a-b and returns its vertex count, the number of
// recorded faces plus two. Each face is tagged on entry, so the walk must end. Faces {0,1,2} and
// {2,1,3} started at 0, 1 with parity 0 give 0, 1, 2, 3.
uint32_t Stripifier::TrackStrip(uint32_t face, uint32_t a, uint32_t b, int parity, int32_t* strip, int32_t* faces,
                                uint8_t* tags) const
{
    const dynamic_array<AdjacentFace>& all = m_Adjacency.Faces();
    strip[0] = int32_t(a);
    strip[1] = int32_t(b);
    uint32_t i = 2;
    uint32_t recorded = 0;
    for (;;)
    {
        const AdjacentFace& f = all[face];
        uint32_t d = f.vertex[0];
        for (int k = 0; k < 3; ++k)
            if (f.vertex[k] != a && f.vertex[k] != b)
                d = f.vertex[k];
        strip[i++] = int32_t(d);
        faces[recorded++] = int32_t(face);
        tags[face] = 1;

        const int edge = EdgeNumber(f, b, d);
        if (edge < 0 || f.link[edge] == kNoLink)
            break;
        const uint32_t next = f.link[edge] & kFaceMask;
        if (tags[next])
            break;
        // Taken only when wound with the strip: the edge runs d to b (parity 0) or b to d (parity 1).
        const uint32_t* k = all[next].vertex;
        const uint32_t from = parity == 0 ? d : b, to = parity == 0 ? b : d;
        const bool wound = (k[0] == from && k[1] == to) || (k[1] == from && k[2] == to) || (k[2] == from && k[0] == to);
        if (!wound)
            break;
        // Triangles in a strip alternate in winding, so the edge direction expected above flips
        // with each step.
        parity ^= 1;
        a = b;
        b = d;
        face = next;
    }
    return i;
}

// Tries the face in three rotations, each leaving through a different edge, and appends the
// longest strip, the first one on a tie. Returns the number of faces covered, without any
// degenerate triangle.
uint32_t Stripifier::ComputeBestStrip(uint32_t face)
{
    const uint32_t faceCount = uint32_t(m_Adjacency.Faces().size());
    const uint32_t* k = m_Adjacency.Faces()[face].vertex;
    const uint32_t starts[3][2] = {{k[0], k[1]}, {k[2], k[0]}, {k[1], k[2]}};

    dynamic_array<int32_t> strips[3], faces[3];
    uint32_t forward[3], totals[3];
    dynamic_array<uint8_t> tags(kMemGeometryTemp);
    for (int j = 0; j < 3; ++j)
    {
        strips[j].set_label(kMemGeometryTemp);
        faces[j].set_label(kMemGeometryTemp);
        // Both directions share one set of tags, so a strip has at most faceCount + 2 vertices;
        // the winding fix below can add one more.
        strips[j].resize_initialized(faceCount + 5, -1);
        faces[j].resize_initialized(faceCount + 2, -1);
        // Each trial gets its own copy, so faces of the losing strips stay free.
        tags = m_Tags;
        int32_t* s = strips[j].data();
        int32_t* fb = faces[j].data();
        const uint32_t e = TrackStrip(face, starts[j][0], starts[j][1], 0, s, fb, tags.data());
        // For a start of a, b with third corner d, the reversed strip ends in d, b, a. The second
        // walk starts from d, b, rewrites those three entries and carries on past them, extending
        // the strip at its other end. Read backwards the face has the opposite winding, hence
        // parity 1.
        std::reverse(s, s + e);
        std::reverse(fb, fb + (e - 2));
        const uint32_t g =
            TrackStrip(face, uint32_t(s[e - 3]), uint32_t(s[e - 2]), 1, s + (e - 3), fb + (e - 3), tags.data());
        forward[j] = e;
        // The starting face's three vertices are in both counts: e = 5 and g = 4 give 6 vertices,
        // or 4 faces.
        totals[j] = e + g - 3;
    }
    int best = 0;
    for (int j = 1; j < 3; ++j)
        if (totals[j] > totals[best])
            best = j;

    const uint32_t total = totals[best];
    const uint32_t e = forward[best];
    for (uint32_t i = 0; i + 2 < total; ++i)
        m_Tags[uint32_t(faces[best][i])] = 1;

    // Keep the first face's winding.
    dynamic_array<int32_t>& s = strips[best];
    uint32_t length = total;
    int32_t* first = s.data();
    // The starting face is now triangle e - 3 and reads backwards, which is right only at an odd
    // place, so an odd e needs mending. With one or two triangles, swapping the second and third
    // vertices is enough.
    if (e & 1)
    {
        if (total == 3 || total == 4)
            std::swap(first[1], first[2]);
        else
        {
            // Once reversed, the starting face is triangle total - e and reads forwards, so that
            // number must be even. With e = 5, a total of 7 gives 2 and is fine; a total of 6
            // gives 1, and the first vertex is doubled to shift everything one place.
            std::reverse(first, first + total);
            if ((total - e) & 1)
            {
                std::memmove(first + 1, first, total * sizeof(int32_t));
                ++length;
            }
        }
    }
    for (uint32_t i = 0; i < length; ++i)
        m_StripIndices.Append(uint32_t(first[i]));
    m_StripLengths.Append(length);
    return total - 2;
}

// Each strip must begin at an even position to keep its winding. Two joining vertices do after an
// even length, but an odd one needs a third. Strips 0 1 2 and 3 4 5 become 0 1 2 2 3 3 3 4 5, the
// second starting at position 6.
void Stripifier::ConnectAllStrips(StripifierResult& result) const
{
    dynamic_array<uint32_t> lengths(kMemGeometryTemp), indices(kMemGeometryTemp);
    m_StripLengths.Collapse(lengths);
    m_StripIndices.Collapse(indices);
    dynamic_array<uint32_t>& out = result.indices;
    out.resize_uninitialized(0);
    uint32_t at = 0;
    for (size_t k = 0; k < lengths.size(); ++k)
    {
        const uint32_t* s = indices.data() + at;
        const uint32_t n = lengths[k];
        at += n;
        uint32_t from = 0;
        if (k > 0)
        {
            const bool odd = (out.size() & 1) != 0;
            out.push_back(out.back());
            out.push_back(s[0]);
            if (odd)
            {
                // The strip already opens with a doubled vertex, so the s[0] just pushed stands in
                // for its first copy.
                if (n > 1 && s[0] == s[1])
                    from = 1;
                else
                    out.push_back(s[0]);
            }
        }
        for (uint32_t i = from; i < n; ++i)
            out.push_back(s[i]);
    }
    result.stripCount = 1;
    result.lengths.resize_uninitialized(1);
    result.lengths[0] = uint32_t(out.size());
}

bool Stripifier::Compute(StripifierResult& result)
{
    if (!m_Ready)
        return false;
    const dynamic_array<AdjacentFace>& faces = m_Adjacency.Faces();
    const uint32_t faceCount = uint32_t(faces.size());
    dynamic_array<int32_t> connectivity(kMemGeometryTemp);
    connectivity.resize_uninitialized(faceCount);
    for (uint32_t f = 0; f < faceCount; ++f)
    {
        int32_t links = 0;
        for (int e = 0; e < 3; ++e)
            links += faces[f].link[e] != kNoLink;
        connectivity[f] = links;
    }
    RadixSorter sorter;
    const uint32_t* order = sorter.Sort(connectivity.data(), faceCount);

    // Shrunk to nothing first, so that a repeated Compute also starts with every tag at 0.
    m_Tags.resize_initialized(0);
    m_Tags.resize_initialized(faceCount, 0);
    m_StripLengths.Clear();
    m_StripIndices.Clear();
    uint32_t covered = 0;
    for (uint32_t i = 0; i < faceCount && covered < faceCount; ++i)
        if (!m_Tags[order[i]])
            covered += ComputeBestStrip(order[i]);
    ConnectAllStrips(result);
    return true;
}

bool TrianglesToStrip(const int32_t* triangles, uint32_t indexCount, dynamic_array<int32_t>& out)
{
    // Emptied before any check, so a failure leaves no indices; GetMeshTriangleStrip relies on
    // this when it ignores the result.
    out.resize_uninitialized(0);
    const uint32_t faceCount = indexCount / 3;
    if (triangles == nullptr || faceCount == 0)
        return false;
    Stripifier stripifier;
    StripifierResult result;
    if (!stripifier.Init(reinterpret_cast<const uint32_t*>(triangles), faceCount) || !stripifier.Compute(result))
        return false;
    out.resize_uninitialized(result.indices.size());
    for (size_t i = 0; i < result.indices.size(); ++i)
        out[i] = int32_t(result.indices[i]);
    return true;
}

void GetMeshTriangleStrip(const Mesh& mesh, uint32_t submesh, dynamic_array<int32_t>& out)
{
    dynamic_array<int32_t> triangles(kMemGeometryTemp);
    mesh.GetSubMeshTriangles(triangles, submesh);
    TrianglesToStrip(triangles.data(), uint32_t(triangles.size()), out);
}

// A null strip still replaces the submesh's indices, with an empty list.
void SetMeshTriangleStrip(Mesh& mesh, const int32_t* strip, uint32_t count, uint32_t submesh)
{
    dynamic_array<int32_t> triangles(kMemGeometryTemp);
    if (strip != nullptr)
        AppendStripAsTriangles(strip, int(count), triangles);
    mesh.SetSubMeshIndices(triangles.data(), uint32_t(triangles.size()), submesh, kMeshTopologyTriangles);
}
