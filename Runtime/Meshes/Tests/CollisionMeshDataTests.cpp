/*
 * Checks how a mesh becomes collision data: duplicate vertices are welded, submeshes are flattened
 * into one 16-bit triangle list, and the result goes to the physics kit for cooking. The cooking
 * tests put hooks in place of the kit; the mesh calls them, they write into the shared
 * RecordingCooker, and the test reads that back. A triangle mesh counts 1 and a convex one 10, so
 * a sum of 11 means one of each. The hooks are global, so whoever installs them sets them back to
 * null.
 */
#include <gtest/gtest.h>
#include <limits>
#include <vector>
#include "Kits/PhysicsKit/NxPhysics.h"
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
    // Corners 3 and 4 repeat 0 and 2, so vertex 5 moves down to 3 and the second triangle becomes
    // 0, 2, 3.
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions[3], Vector3f(0, 1, 0));
    EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // Nothing to merge: nothing changes.
    EXPECT_FALSE(WeldVertices(positions, triangles, remap));
    EXPECT_EQ(positions.size(), 4u);

    // A corrupt file's vertices all one NaN: they weld into one, so the
    // hash chain they share is never walked from end to end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is unequal to itself, so a merge into one vertex shows that the match does not rest on
    // comparing floats with ==.
    dynamic_array<Vector3f> same(65535, Vector3f(nan, 0, nan), kMemGeometryTemp);
    dynamic_array<uint16_t> corners;
    for (uint16_t i : {0, 1, 65534})
        corners.push_back(i);
    ASSERT_TRUE(WeldVertices(same, corners, remap));
    EXPECT_EQ(same.size(), 1u);
    EXPECT_EQ(std::vector<uint16_t>(corners.begin(), corners.end()), (std::vector<uint16_t>{0, 0, 0}));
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
    // Vertex 4 has become 0 in the first triangle. The strip 0 1 2 3 gives 0 1 2 and then 2 1 3,
    // the second one swapped to keep the winding.
    EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()),
              (std::vector<uint16_t>{0, 1, 2, 0, 1, 2, 2, 1, 3}));

    {
        // Submesh 0 still holds triangles; a single submesh of lines is enough to refuse the whole
        // mesh.
        mesh->SetSubMeshIndices(strip, 4, 1, kMeshTopologyLines);
        ReportCapture capture;
        EXPECT_FALSE(ExtractCollisionData(*mesh, positions, triangles, remap));
        EXPECT_EQ(capture.Count("Failed to extract collision data: non-triangle mesh."), 1);
    }
    {
        // A loaded index past the vertices.
        mesh->SetSubMeshIndices(strip, 3, 1, kMeshTopologyTriangles);
        // Written straight into the buffer, so SetSubMeshIndices never sees the 50, which lies
        // past the five vertices.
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
    // The counter is static so that the lambdas need no capture and can convert to plain function
    // pointers.
    static const CollisionMeshKitHooks hooks = {[](NxTriangleMesh*) { released += 1; },
                                                [](NxConvexMesh*) { released += 10; },
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr,
                                                nullptr};
    CollisionMeshData data;
    // With no kit meshes there is nothing to go outdated, so the mark does not stick.
    data.MarkOutdated();
    EXPECT_FALSE(data.IsOutdated());
    SetCollisionMeshKitHooks(&hooks);
    // Made-up addresses that only need to be non-null: the release hooks count calls and never
    // look behind the pointer.
    data.SetKitMeshes(reinterpret_cast<NxConvexMesh*>(0x10), reinterpret_cast<NxTriangleMesh*>(0x20));
    data.MarkOutdated();
    EXPECT_TRUE(data.IsOutdated());
    data.Release();
    EXPECT_EQ(released, 11);
    EXPECT_EQ(data.GetTriangleMesh(), nullptr);
    // A second release finds nothing left and must not reach the hooks again.
    data.Release();
    EXPECT_EQ(released, 11);
    SetCollisionMeshKitHooks(nullptr);
}

namespace
{
// A cooker that writes down what it is handed and makes stand-in pointers;
// `refuse` makes it turn every description down.
struct RecordingCooker
{
    // One call to the cooker. The descriptions only point at their arrays, so points and indices
    // are copied out for checks made after the call has returned.
    struct Cooked
    {
        bool convex;
        NxTriangleMeshDesc triangles;
        NxConvexMeshDesc hull;
        std::vector<Vector3f> points;
        std::vector<uint16_t> indices;
    };
    // The hooks are function pointers with no context argument, so they and the tests meet in this
    // one instance.
    static RecordingCooker& Get()
    {
        static RecordingCooker cooker;
        return cooker;
    }
    std::vector<Cooked> cooked;
    int made = 0, streamsReleased = 0, meshesReleased = 0;
    bool refuse = false;
    // Only the addresses of these bytes are used, as non-null pointers that differ between
    // triangles and hull.
    uint8_t stream[2], mesh[2];

    static MemoryStream* CookTriangles(const NxTriangleMeshDesc& desc)
    {
        Cooked c{false, desc, {}, {}, {}};
        const Vector3f* p = static_cast<const Vector3f*>(desc.points);
        // Reads the points as packed Vector3f without looking at pointStrideBytes;
        // DescriptionsHandedToTheKit checks the strides separately.
        c.points.assign(p, p + desc.numVertices);
        const uint16_t* t = static_cast<const uint16_t*>(desc.triangles);
        c.indices.assign(t, t + 3 * desc.numTriangles);
        // Recorded before the refusal is decided, so refused calls appear in the list as well.
        Get().cooked.push_back(c);
        return Get().refuse ? nullptr : reinterpret_cast<MemoryStream*>(&Get().stream[0]);
    }
    static MemoryStream* CookHull(const NxConvexMeshDesc& desc)
    {
        Cooked c{true, {}, desc, {}, {}};
        const Vector3f* p = static_cast<const Vector3f*>(desc.points);
        c.points.assign(p, p + desc.numVertices);
        Get().cooked.push_back(c);
        return Get().refuse ? nullptr : reinterpret_cast<MemoryStream*>(&Get().stream[1]);
    }
};

const CollisionMeshKitHooks kRecordingHooks = {
    [](NxTriangleMesh*) { RecordingCooker::Get().meshesReleased += 1; },
    [](NxConvexMesh*) { RecordingCooker::Get().meshesReleased += 10; },
    &RecordingCooker::CookTriangles,
    &RecordingCooker::CookHull,
    [](MemoryStream&) {
        RecordingCooker::Get().made += 1;
        return reinterpret_cast<NxTriangleMesh*>(&RecordingCooker::Get().mesh[0]);
    },
    [](MemoryStream&) {
        RecordingCooker::Get().made += 10;
        return reinterpret_cast<NxConvexMesh*>(&RecordingCooker::Get().mesh[1]);
    },
    [](MemoryStream*) { RecordingCooker::Get().streamsReleased += 1; }};

class CookingTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The instance outlives each test, so the records, the counts and the refuse switch are
        // reset here.
        RecordingCooker::Get() = RecordingCooker();
        SetCollisionMeshKitHooks(&kRecordingHooks);
        m_Quad = NewMesh();
        // Six corners, two of them twice: welding leaves four.
        const Vector3f v[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        const int32_t tri[6] = {0, 1, 2, 3, 4, 5};
        m_Quad->SetVertices(v, 6);
        m_Quad->SetSubMeshIndices(tri, 6, 0, kMeshTopologyTriangles);
    }
    void TearDown() override
    {
        // The mesh goes before the hooks do, so that any release during its destruction still
        // reaches the recorder.
        DestroyObjectNow(m_Quad);
        SetCollisionMeshKitHooks(nullptr);
    }
    RecordingCooker& Cooker() { return RecordingCooker::Get(); }
    Mesh* m_Quad = nullptr;
};
} // namespace

TEST_F(CookingTest, DescriptionsHandedToTheKit)
{
    NxTriangleMesh* triangles = m_Quad->GetSharedTrianglePhysicsMesh();
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(m_Quad->GetSharedTrianglePhysicsMesh(), triangles); // kept, not cooked again
    ASSERT_EQ(Cooker().cooked.size(), 1u);
    // A reference into the vector, good only until the next cook, which may move the records.
    const NxTriangleMeshDesc& t = Cooker().cooked[0].triangles;
    EXPECT_EQ(t.numVertices, 4u);
    EXPECT_EQ(t.numTriangles, 2u);
    EXPECT_EQ(t.pointStrideBytes, 12u);
    EXPECT_EQ(t.triangleStrideBytes, 6u);
    EXPECT_EQ(t.flags, NxU32(NX_MF_16_BIT_INDICES));
    EXPECT_EQ(t.materialIndexStride, 0u);
    EXPECT_EQ(t.materialIndices, nullptr);
    EXPECT_EQ(t.heightFieldVerticalAxis, 255u);
    EXPECT_EQ(t.heightFieldVerticalExtent, 0.0f);
    EXPECT_EQ(t.convexEdgeThreshold, 0.001f);
    EXPECT_EQ(Cooker().cooked[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // One triangle mesh was made, and its stream was freed rather than kept beside it.
    EXPECT_EQ(Cooker().made, 1);
    EXPECT_EQ(Cooker().streamsReleased, 1);

    ASSERT_NE(m_Quad->GetSharedConvexPhysicsMesh(), nullptr);
    ASSERT_EQ(Cooker().cooked.size(), 2u);
    EXPECT_TRUE(Cooker().cooked[1].convex);
    EXPECT_EQ(Cooker().cooked[1].hull.numVertices, 4u);
    EXPECT_EQ(Cooker().cooked[1].hull.pointStrideBytes, 12u);
    EXPECT_EQ(Cooker().cooked[1].hull.flags, NxU32(NX_CF_COMPUTE_CONVEX));

    // With options the positions go through the 3x3 part only; option 4 flips.
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[0] = 2; // x doubled
    m.m_Data[12] = 5; // a translation, never applied
    // Corner 2 is (1, 1, 0). Doubling x gives (2, 1, 0); had the translation been applied, x would
    // be 7.
    EXPECT_NE(m_Quad->CookPhysicsMesh(false, m, 4), nullptr);
    EXPECT_EQ(Cooker().cooked[2].triangles.flags, NxU32(NX_MF_16_BIT_INDICES | NX_MF_FLIPNORMALS));
    EXPECT_EQ(Cooker().cooked[2].points[2], Vector3f(2, 1, 0));
    // With options 0 the matrix is not applied at all, so the corner keeps its place.
    m_Quad->CookPhysicsMesh(false, m, 0);
    EXPECT_EQ(Cooker().cooked[3].points[2], Vector3f(1, 1, 0));
    EXPECT_EQ(Cooker().cooked[3].triangles.flags, NxU32(NX_MF_16_BIT_INDICES));

    m_Quad->GetCollisionMeshData().Release();
    // One shared triangle mesh and one shared convex mesh. The two meshes from CookPhysicsMesh do
    // not belong to the collision data, so its release leaves them out.
    EXPECT_EQ(Cooker().meshesReleased, 11);
}

TEST_F(CookingTest, OneTriangleGoesTwiceAndRefusalsGiveNull)
{
    const int32_t one[3] = {0, 1, 2};
    m_Quad->SetSubMeshIndices(one, 3, 0, kMeshTopologyTriangles);
    ASSERT_NE(m_Quad->GetSharedTrianglePhysicsMesh(), nullptr);
    EXPECT_EQ(Cooker().cooked[0].triangles.numTriangles, 2u);
    EXPECT_EQ(Cooker().cooked[0].indices, (std::vector<uint16_t>{0, 1, 2, 0, 1, 2}));

    Mesh* other = NewMesh();
    const Vector3f v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    other->SetVertices(v, 3);
    other->SetSubMeshIndices(one, 3, 0, kMeshTopologyTriangles);
    // A refusal is quiet: both getters give null, nothing is logged, and made stays at the 1 from
    // the quad above.
    Cooker().refuse = true;
    {
        LogCapture log;
        EXPECT_EQ(other->GetSharedTrianglePhysicsMesh(), nullptr);
        EXPECT_EQ(other->GetSharedConvexPhysicsMesh(), nullptr);
        EXPECT_TRUE(log.Empty()) << log.Output();
    }
    EXPECT_EQ(Cooker().made, 1);
    // Lines give no collision data: the extraction's error, nothing cooked.
    other->SetSubMeshIndices(one, 2, 0, kMeshTopologyLines);
    const size_t cookedBefore = Cooker().cooked.size();
    {
        LogCapture log;
        EXPECT_EQ(other->GetSharedTrianglePhysicsMesh(), nullptr);
        EXPECT_EQ(log.Count("Failed to extract collision data: non-triangle mesh."), 1);
    }
    // The cooker still refuses, so the null alone would prove little; the unchanged record shows
    // that it was never asked.
    EXPECT_EQ(Cooker().cooked.size(), cookedBefore);
    DestroyObjectNow(other);
}

TEST_F(CookingTest, PrecookedStreamsBecomeKitMeshesByTheAwakeMode)
{
    // Both flags together cook a triangle stream and a convex stream, but no kit mesh is made from
    // them yet.
    m_Quad->SetMeshUsageFlags(4 | 2);
    m_Quad->AwakeOnLoadingThread();
    EXPECT_EQ(Cooker().cooked.size(), 2u);
    EXPECT_EQ(Cooker().made, 0);
    EXPECT_TRUE(m_Quad->GetCollisionMeshData().HasPrecookedStreams());

    // Loaded from disk on the main thread: the streams wait for first use.
    m_Quad->GetCollisionMeshData().FinishPrecooked(kDidLoadFromDisk);
    EXPECT_EQ(Cooker().made, 0);
    EXPECT_NE(m_Quad->GetSharedTrianglePhysicsMesh(), nullptr);
    EXPECT_EQ(Cooker().made, 1);
    EXPECT_EQ(Cooker().cooked.size(), 2u); // made from the kept stream, not cooked again

    // Without bit 1 existing data goes outdated; bit 2 makes the meshes from
    // the streams and frees them, replacing what was there.
    m_Quad->SetMeshUsageFlags(4);
    m_Quad->AwakeOnLoadingThread(); // the convex stream still waits: 2 streams
    m_Quad->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_TRUE(m_Quad->GetCollisionMeshData().IsOutdated());
    EXPECT_FALSE(m_Quad->GetCollisionMeshData().HasPrecookedStreams());
    // The 1 from before, plus 1 for the new triangle mesh and 10 for the convex one.
    EXPECT_EQ(Cooker().made, 12);
    EXPECT_EQ(Cooker().meshesReleased, 1); // the replaced triangle mesh
    // The first triangle stream went when its mesh was made; the new triangle stream and the
    // waiting convex one have now followed.
    EXPECT_EQ(Cooker().streamsReleased, 3);
    EXPECT_NE(m_Quad->GetCollisionMeshData().GetConvexMesh(), nullptr);

    m_Quad->GetCollisionMeshData().ClearOutdated();
    // In this mode the data is not marked outdated, although kit meshes exist.
    m_Quad->GetCollisionMeshData().FinishPrecooked(kDidLoadThreadedAndIntegrated);
    EXPECT_FALSE(m_Quad->GetCollisionMeshData().IsOutdated());

    // Streams never turned into meshes are freed with the data.
    m_Quad->AwakeOnLoadingThread();
    m_Quad->GetCollisionMeshData().Release();
    // The usage flags are still 4, so one more stream was cooked and then freed unused, 3 + 1. The
    // two meshes add 1 and 10 to the earlier 1.
    EXPECT_EQ(Cooker().streamsReleased, 4);
    EXPECT_EQ(Cooker().meshesReleased, 12);
}
