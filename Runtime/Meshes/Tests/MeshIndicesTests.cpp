/*
 * Checks how a mesh stores, refuses, repacks and reads back the index ranges of its submeshes, and
 * the bounds, vertex ranges and primitive counts it derives from them. The mesh tests first create
 * vertices, because an index is checked against the vertex count, then set indices and read back
 * either the raw 16-bit buffer or the expanded triangle list. Messages of refused calls are
 * counted through a capture. There is no fixture, so a test that makes a mesh also destroys it.
 * The last mesh test writes past the setters to imitate loaded data.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Meshes/MeshUtility.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Vertex i lies at (i, i squared, -i), so every vertex has its own place and the bounds show which
// ones were counted.
Mesh* MeshWithVertices(uint32_t n)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = Vector3f(float(i), float(i * i), -float(i));
    mesh->SetVertices(v.data(), n);
    return mesh;
}

// Gives the submesh as a triangle list, with quads and strips expanded; IndexBuffer below shows
// what is really stored, for all submeshes in a row.
std::vector<int32_t> Triangles(const Mesh& mesh, uint32_t submesh)
{
    dynamic_array<int32_t> out;
    mesh.GetSubMeshTriangles(out, submesh);
    return std::vector<int32_t>(out.begin(), out.end());
}

std::vector<uint16_t> IndexBuffer(const Mesh& mesh)
{
    return std::vector<uint16_t>(mesh.GetIndexBuffer().begin(), mesh.GetIndexBuffer().end());
}
} // namespace

TEST(MeshIndices, SetRefusalsAndAcceptances)
{
    const int32_t seven[7] = {0, 1, 2, 3, 4, 5, 6};
    // The mesh has eight vertices, 0 to 7, so 8 is the first index that must be refused.
    const int32_t outside[3] = {0, 1, 8};
    struct Case
    {
        const char* name;
        // Null is refused only together with a count above zero: null with a count of 0 is the
        // accepted way to empty a submesh.
        const int32_t* indices;
        uint32_t count, submesh;
        int topology;
        const char* message; // null: accepted
    } cases[] = {
        {"6 triangles", seven, 6, 0, kMeshTopologyTriangles, nullptr},
        {"7 triangles", seven, 7, 0, kMeshTopologyTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"7 lines", seven, 7, 0, kMeshTopologyLines, nullptr},
        {"bad submesh", seven, 3, 1, kMeshTopologyTriangles,
         "Failed setting triangles. Submesh index is out of bounds."},
        {"index = vertex count", outside, 3, 0, kMeshTopologyTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices."},
        {"null", nullptr, 3, 0, kMeshTopologyTriangles, "failed setting triangles. triangles is NULL"},
        {"empty", nullptr, 0, 0, kMeshTopologyTriangles, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = MeshWithVertices(8);
        const int32_t before[3] = {2, 1, 0};
        // Starts from points, a topology no case asks for, and from indices no case supplies. A
        // refusal that had changed either one would show.
        ASSERT_TRUE(mesh->SetSubMeshIndices(before, 3, 0, kMeshTopologyPoints));
        ReportCapture capture;
        const bool ok = mesh->SetSubMeshIndices(c.indices, c.count, c.submesh, c.topology);
        capture.Stop();
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(capture.Count(c.message), 1);
            EXPECT_EQ(IndexBuffer(*mesh), (std::vector<uint16_t>{2, 1, 0}));
            EXPECT_EQ(mesh->GetSubMesh(0).topology, kMeshTopologyPoints);
        }
        else
        {
            EXPECT_EQ(mesh->GetSubMesh(0).indexCount, c.count);
            EXPECT_EQ(mesh->GetSubMesh(0).topology, c.topology);
        }
        DestroyObjectNow(mesh);
    }
}

TEST(MeshIndices, RangesStayPackedBehindAChangedSubmesh)
{
    Mesh* mesh = MeshWithVertices(10);
    mesh->SetSubMeshCount(2);
    const int32_t a[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const int32_t b[3] = {9, 8, 7};
    ASSERT_TRUE(mesh->SetSubMeshIndices(a, 6, 0, kMeshTopologyTriangles));
    ASSERT_TRUE(mesh->SetSubMeshIndices(b, 3, 1, kMeshTopologyTriangles));
    // Offsets are in bytes: six 16-bit indices before it make 12.
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);

    // Shrinking submesh 0 to three indices must pull submesh 1 forward to byte 6, with no gap left
    // in the buffer.
    ASSERT_TRUE(mesh->SetSubMeshIndices(a, 3, 0, kMeshTopologyTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(IndexBuffer(*mesh), (std::vector<uint16_t>{0, 1, 2, 9, 8, 7}));

    // Growing goes the other way: nine indices push submesh 1 to byte 18, and its contents must
    // move along unharmed.
    ASSERT_TRUE(mesh->SetSubMeshIndices(a, 9, 0, kMeshTopologyTriangles));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 18u);
    EXPECT_EQ(Triangles(*mesh, 1), (std::vector<int32_t>{9, 8, 7}));
    EXPECT_EQ(*mesh->GetSubMeshIndexPointer(1), 9);
    DestroyObjectNow(mesh);
}

TEST(MeshIndices, VertexRangeBoundsAndCount)
{
    MeshMessageLog log;
    Mesh* mesh = MeshWithVertices(8);
    MeshUser user;
    // Added before the indices are set, so that the bounds message of that call is delivered and
    // logged.
    mesh->AddObjectUser(user.node);
    const int32_t indices[3] = {7, 3, 5};
    ASSERT_TRUE(mesh->SetSubMeshIndices(indices, 3, 0, kMeshTopologyTriangles));
    // The range runs from the lowest to the highest index used, 3 to 7, and so has 7 - 3 + 1 = 5
    // vertices, including 4 and 6, which no index names.
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 3u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 5u);
    // Positions (i, i*i, -i) for i = 3..7.
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB, AABB(Vector3f(5, 29, -5), Vector3f(2, 20, 2)));
    EXPECT_EQ(MeshMessageLog::Count("OnDidModifyMeshBounds"), 1);
    EXPECT_TRUE(mesh->AreIndicesDirty());

    // 1 -> 3 -> 1 submeshes.
    mesh->SetSubMeshCount(3);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    for (uint32_t s : {1u, 2u})
    {
        // New submeshes start empty behind the three existing indices, at 3 x 2 = 6 bytes.
        EXPECT_EQ(mesh->GetSubMesh(s).firstByte, 6u);
        EXPECT_EQ(mesh->GetSubMesh(s).topology, kMeshTopologyTriangles);
        EXPECT_EQ(mesh->GetSubMesh(s).indexCount, 0u);
    }
    ASSERT_TRUE(mesh->SetSubMeshIndices(indices, 3, 1, kMeshTopologyTriangles));
    EXPECT_EQ(mesh->GetIndexBuffer().size(), 6u);
    // Dropping submesh 1 also cuts its three indices off the end of the buffer.
    mesh->SetSubMeshCount(1);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(IndexBuffer(*mesh), (std::vector<uint16_t>{7, 3, 5}));

    struct Count
    {
        int topology;
        uint32_t n;
        int primitives;
    } counts[] = {{kMeshTopologyTriangles, 6, 2},     {kMeshTopologyTriangleStrip, 5, 3},
                  {kMeshTopologyTriangleStrip, 0, 0}, {kMeshTopologyTriangleStrip, 1, 0},
                  {kMeshTopologyQuads, 7, 2},         {kMeshTopologyLines, 5, 2},
                  {kMeshTopologyLineStrip, 0, 0},     {kMeshTopologyPoints, 4, 4}};
    // Incomplete primitives are not counted: seven quad indices hold one whole quad, so two
    // triangles, and five line indices hold two lines. A strip gives n - 2 triangles, but 0 and
    // not a negative number for n below 2.
    const int32_t many[7] = {0, 1, 2, 3, 4, 5, 6};
    for (const Count& c : counts)
    {
        ASSERT_TRUE(mesh->SetSubMeshIndices(many, c.n, 0, c.topology));
        EXPECT_EQ(mesh->CountTriangles(), c.primitives) << c.topology << " " << c.n;
    }
    DestroyObjectNow(mesh);
}

TEST(MeshIndices, TrianglesOfQuadsAndStrips)
{
    Mesh* mesh = MeshWithVertices(8);
    const int32_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(mesh->SetSubMeshIndices(quads, 8, 0, kMeshTopologyQuads));
    // A quad a, b, c, d splits into a, b, c and a, c, d.
    EXPECT_EQ(Triangles(*mesh, 0), (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // Six indices are one quad and a half; the loose pair 4, 5 is left out.
    ASSERT_TRUE(mesh->SetSubMeshIndices(quads, 6, 0, kMeshTopologyQuads));
    EXPECT_EQ(Triangles(*mesh, 0), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));

    // The repeated 2 makes the windows 1, 2, 2 and 2, 2, 3 degenerate, so they are dropped. The
    // last window, 2, 3, 4, is at odd position 3 and has its first two indices swapped to keep the
    // winding: 3, 2, 4.
    const int32_t strip[6] = {0, 1, 2, 2, 3, 4};
    ASSERT_TRUE(mesh->SetSubMeshIndices(strip, 6, 0, kMeshTopologyTriangleStrip));
    EXPECT_EQ(Triangles(*mesh, 0), (std::vector<int32_t>{0, 1, 2, 3, 2, 4}));
    dynamic_array<int32_t> stored;
    mesh->GetSubMeshIndices(stored, 0);
    // This getter returns the strip as stored, unexpanded.
    EXPECT_EQ(std::vector<int32_t>(stored.begin(), stored.end()), std::vector<int32_t>(strip, strip + 6));

    const int32_t lines[4] = {0, 1, 1, 2};
    mesh->SetSubMeshCount(2);
    ASSERT_TRUE(mesh->SetSubMeshIndices(lines, 4, 1, kMeshTopologyLines));
    dynamic_array<int32_t> all;
    mesh->GetAllTriangles(all);
    // Line indices are appended unchanged, so the result is not purely triangles when a mesh mixes
    // topologies.
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{0, 1, 2, 3, 2, 4, 0, 1, 1, 2}));

    ReportCapture capture;
    EXPECT_TRUE(Triangles(*mesh, 5).empty());
    // The array still holds the strip's six indices, so finding it empty proves that a failed read
    // clears it.
    mesh->GetSubMeshIndices(stored, 5);
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(capture.Count("Failed getting triangles. Submesh index is out of bounds."), 1);
    EXPECT_EQ(capture.Count("Failed getting indices. Submesh index is out of bounds."), 1);
    DestroyObjectNow(mesh);
}

TEST(TriangleStrips, CountAndExpand)
{
    const uint16_t a[6] = {0, 1, 2, 2, 3, 4};
    // Four windows of three, two of them degenerate.
    EXPECT_EQ(TriangleStripCount(a, 6), 2);
    uint16_t out16[6];
    ExpandTriangleStrip(a, 6, out16);
    EXPECT_EQ(std::vector<uint16_t>(out16, out16 + 6), (std::vector<uint16_t>{0, 1, 2, 3, 2, 4}));

    const int32_t b[4] = {0, 1, 2, 3};
    int32_t out32[6];
    ExpandTriangleStrip(b, 4, out32);
    // The second window, 1, 2, 3, is at an odd position and comes out as 2, 1, 3.
    EXPECT_EQ(std::vector<int32_t>(out32, out32 + 6), (std::vector<int32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(TriangleStripCount(b, 2), 0);

    dynamic_array<int32_t> list;
    // An entry already in the list shows that appending leaves earlier contents alone.
    list.push_back(99);
    AppendStripAsTriangles(a, 6, list);
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), (std::vector<int32_t>{99, 0, 1, 2, 3, 2, 4}));
}

TEST(MeshIndices, LoadedRangesPastTheBufferAreNeverRead)
{
    Mesh* mesh = MeshWithVertices(4);
    const int32_t tri[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles));
    // What a file may give: a range past the buffer and an index past the vertices.
    Mesh::IndexContainer& indices = const_cast<Mesh::IndexContainer&>(mesh->GetIndexBuffer());
    indices[2] = 40;
    SubMesh& sub = const_cast<SubMesh&>(mesh->GetSubMesh(0));
    sub.indexCount = 300;
    // The count of 300 is cut to the three indices in the buffer, but the values are passed on
    // unchecked, so 40 comes through and callers must allow for it.
    EXPECT_EQ(Triangles(*mesh, 0), (std::vector<int32_t>{0, 1, 40}));
    mesh->RecalculateBounds();
    // Only vertices 0 and 1, at (0, 0, 0) and (1, 1, -1), count towards the box; index 40 is
    // skipped.
    EXPECT_EQ(mesh->GetSubMesh(0).localAABB, AABB(Vector3f(0.5f, 0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)));
    mesh->RecalculateNormals(); // the one triangle names a vertex that does not exist: no normal from it
    StrideIterator<Vector3f> n = mesh->GetVertexData().ChannelIteratorAs<Vector3f>(kVertexChannelNormal);
    EXPECT_EQ(n[0], Vector3f(0, 0, 0));
    DestroyObjectNow(mesh);
}
