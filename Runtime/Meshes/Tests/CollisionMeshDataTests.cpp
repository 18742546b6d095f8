#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

TEST(WeldVertices, QuadOfSixVerticesKeepsFour)
{
    dynamic_array<Vector3f> positions;
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 0),
                              Vector3f(1, 1, 0), Vector3f(0, 1, 0)})
        positions.push_back(p);
    dynamic_array<uint16_t> triangles, remap;
    for (uint16_t i : {0, 1, 2, 3, 4, 5})
        triangles.push_back(i);
    ASSERT_TRUE(WeldVertices(positions, triangles, remap));
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[3], Vector3f(0, 1, 0));
    EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // Nothing to merge: nothing changes.
    EXPECT_FALSE(WeldVertices(positions, triangles, remap));
    EXPECT_EQ(positions.size(), 4u);
}

TEST(CollisionData, ExtractionOfTrianglesStripsAndRefusals)
{
    Mesh* mesh = NewMesh();
    const Vector3f v[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0}};
    mesh->SetVertices(v, 5);
    mesh->SetSubMeshCount(2);
    const int32_t tri[3] = {4, 1, 2};
    const int32_t strip[4] = {0, 1, 2, 3};
    mesh->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles);
    mesh->SetSubMeshIndices(strip, 4, 1, kMeshTopologyTriangleStrip);
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> triangles, remap;
    ASSERT_TRUE(ExtractCollisionData(*mesh, positions, triangles, remap));
    EXPECT_EQ(positions.size(), 4u); // vertex 4 welded onto 0
    EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()),
              (std::vector<uint16_t>{0, 1, 2, 0, 1, 2, 2, 1, 3}));

    {
        mesh->SetSubMeshIndices(strip, 4, 1, kMeshTopologyLines);
        ReportCapture capture;
        EXPECT_FALSE(ExtractCollisionData(*mesh, positions, triangles, remap));
        EXPECT_EQ(capture.Count("Failed to extract collision data: non-triangle mesh."), 1);
    }
    {
        // A loaded index past the vertices.
        mesh->SetSubMeshIndices(strip, 3, 1, kMeshTopologyTriangles);
        const_cast<uint16_t&>(mesh->GetIndexBuffer()[4]) = 50;
        ReportCapture capture;
        EXPECT_FALSE(ExtractCollisionData(*mesh, positions, triangles, remap));
        EXPECT_EQ(capture.Count("Failed to extract collision data: the triangles reference vertices"), 1);
    }
    mesh->GetVertexDataForWriting().FreeData(); // what an unreadable mesh keeps
    {
        ReportCapture capture;
        EXPECT_FALSE(ExtractCollisionData(*mesh, positions, triangles, remap));
        EXPECT_EQ(capture.Count("CollisionMeshData couldn't be created because the mesh has been marked as "
                                "non-accessible"),
                  1);
    }
    DestroyObjectNow(mesh);
    Mesh* empty = NewMesh();
    EXPECT_FALSE(ExtractCollisionData(*empty, positions, triangles, remap));
    DestroyObjectNow(empty);
}

TEST(CollisionData, OutdatedOnlyWithKitMeshesAndReleasedThroughTheKit)
{
    static int released = 0;
    static const CollisionMeshKitHooks hooks = {[](NxTriangleMesh*) { released += 1; },
                                                [](NxConvexMesh*) { released += 10; }};
    CollisionMeshData data;
    data.MarkOutdated();
    EXPECT_FALSE(data.IsOutdated());
    SetCollisionMeshKitHooks(&hooks);
    data.SetKitMeshes(reinterpret_cast<NxConvexMesh*>(0x10), reinterpret_cast<NxTriangleMesh*>(0x20));
    data.MarkOutdated();
    EXPECT_TRUE(data.IsOutdated());
    data.Release();
    EXPECT_EQ(released, 11);
    EXPECT_EQ(data.GetTriangleMesh(), nullptr);
    data.Release();
    EXPECT_EQ(released, 11);
    SetCollisionMeshKitHooks(nullptr);
}
