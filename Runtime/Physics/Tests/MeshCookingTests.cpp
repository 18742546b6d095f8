// Collision meshes cooked from engine meshes by the kit: on first request,
// ahead on a loading thread, refused, and given back when the kit stops.
#include <thread>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

namespace
{
// A unit cube as drawn: four corners a face, 24 vertices that weld to 8.
Mesh* NewCube()
{
    // CreateObjectOfClass returns a plain Object pointer, hence the cast. The caller has to end
    // the mesh with DestroyObjectNow, as each test here does.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    std::vector<Vector3f> v;
    std::vector<int32_t> tri;
    // Each axis and side gives one face of four corners, so 3 * 2 * 4 = 24 vertices, and no corner
    // is shared between faces.
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-0.5f, 0.5f})
        {
            // Taken before the four corners are pushed, so the indices below are relative to this
            // face. The second face has base 4 and gives 4, 5, 7 and 4, 7, 6.
            const int base = int(v.size());
            for (float a : {-0.5f, 0.5f})
                for (float b : {-0.5f, 0.5f})
                {
                    float p[3];
                    p[axis] = side;
                    // The two other axes follow in cyclic order: for axis 2, a goes to p[0] and b
                    // to p[1].
                    p[(axis + 1) % 3] = a;
                    p[(axis + 2) % 3] = b;
                    v.push_back(Vector3f(p[0], p[1], p[2]));
                }
            for (int i : {0, 1, 3, 0, 3, 2})
                tri.push_back(base + i);
        }
    mesh->SetVertices(v.data(), v.size());
    mesh->SetSubMeshIndices(tri.data(), tri.size(), 0, kMeshTopologyTriangles);
    return mesh;
}

// One triangle in the plane y = 0. Its three vertices are enough for a triangle mesh and one short
// of a hull. The caller destroys it.
Mesh* NewTriangle()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const Vector3f v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const int32_t tri[3] = {0, 1, 2};
    mesh->SetVertices(v, 3);
    mesh->SetSubMeshIndices(tri, 3, 0, kMeshTopologyTriangles);
    return mesh;
}
} // namespace

TEST_F(PhysicsTest, MeshesCookIntoTheKitsTriangleAndConvexMeshesOnce)
{
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    // Later checks compare against these counts, so meshes the SDK already holds do not matter.
    const NxU32 triangleMeshes = sdk.getNbTriangleMeshes(), convexMeshes = sdk.getNbConvexMeshes();
    Mesh* cube = NewCube();
    LogCapture log;
    NxTriangleMesh* triangles = cube->GetSharedTrianglePhysicsMesh();
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(triangles->getCount(), 8u);
    // Six faces of two triangles each: welding removes vertices but no triangles.
    EXPECT_EQ(triangles->getTriangleCount(), 12u);
    EXPECT_FALSE(triangles->flippedNormals());
    // A cube corner has 0.5 on every axis, so the sum is 1.5. These values are exact in binary,
    // which allows a comparison without tolerance.
    for (const NxVec3& p : triangles->points())
        EXPECT_EQ(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 1.5f);
    NxConvexMesh* hull = cube->GetSharedConvexPhysicsMesh();
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getCount(), 8u);
    // A second request must hand out the same pointers. The SDK counts below confirm that two
    // requests of a kind made only one mesh.
    EXPECT_EQ(cube->GetSharedTrianglePhysicsMesh(), triangles);
    EXPECT_EQ(cube->GetSharedConvexPhysicsMesh(), hull);
    EXPECT_EQ(sdk.getNbTriangleMeshes(), triangleMeshes + 1);
    EXPECT_EQ(sdk.getNbConvexMeshes(), convexMeshes + 1);

    // Scaled and flipped for a collider of its own; the shared one stays.
    Matrix4x4f scale;
    scale.SetIdentity();
    // Only y is scaled: a corner at 0.5 ends at 0.5 * 4 = 2.0, whichever corner comes first.
    scale.Get(1, 1) = 4;
    NxTriangleMesh* scaled = static_cast<NxTriangleMesh*>(cube->CookPhysicsMesh(false, scale, 4));
    ASSERT_NE(scaled, nullptr);
    EXPECT_TRUE(scaled->flippedNormals());
    EXPECT_EQ(std::fabs(scaled->points()[0].y), 2.0f);
    // CookPhysicsMesh hands its result to the caller. Without this release the triangle mesh count
    // would still be one too high after the shared meshes go.
    sdk.releaseTriangleMesh(*scaled);

    // Release gives back both shared meshes while the Mesh itself lives on.
    cube->GetCollisionMeshData().Release();
    EXPECT_EQ(cube->GetCollisionMeshData().GetTriangleMesh(), nullptr);
    EXPECT_EQ(sdk.getNbTriangleMeshes(), triangleMeshes);
    EXPECT_EQ(sdk.getNbConvexMeshes(), convexMeshes);
    EXPECT_TRUE(log.Empty()) << log.Output();
    DestroyObjectNow(cube);
}

TEST_F(PhysicsTest, ALoneTriangleCooksTwiceAndAHullOfThreePointsIsRefused)
{
    Mesh* triangle = NewTriangle();
    NxTriangleMesh* mesh = triangle->GetSharedTrianglePhysicsMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getCount(), 3u);
    EXPECT_EQ(mesh->getTriangleCount(), 2u);
    // The triangle is stored twice with the same indices in the same order, and its vertices are
    // not doubled.
    EXPECT_EQ(std::vector<NxU32>(mesh->indices()), (std::vector<NxU32>{0, 1, 2, 0, 1, 2}));
    {
        // The capture covers only the hull request, so the one message counted comes from it.
        LogCapture log;
        EXPECT_EQ(triangle->GetSharedConvexPhysicsMesh(), nullptr);
        EXPECT_EQ(log.Count("a convex mesh needs at least four vertices"), 1);
    }
    DestroyObjectNow(triangle); // its triangle mesh goes back to the kit
}

TEST_F(PhysicsTest, CollisionMeshesPrecookedOnALoadingThreadAreMadeByTheThreadedAwake)
{
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    const NxU32 triangleMeshes = sdk.getNbTriangleMeshes(), convexMeshes = sdk.getNbConvexMeshes();
    Mesh* cube = NewCube();
    // Both kinds are asked for here. With 2 alone, further down, only the convex mesh is made.
    cube->SetMeshUsageFlags(4 | 2);
    std::thread loading([cube] { cube->AwakeOnLoadingThread(); });
    // The join has to come before the data is looked at, since nothing else orders the two
    // threads.
    loading.join();
    CollisionMeshData& data = cube->GetCollisionMeshData();
    EXPECT_TRUE(data.HasPrecookedStreams());
    // The loading thread leaves only cooked streams. The SDK count stays put until the awake below
    // turns them into meshes and drops them.
    EXPECT_EQ(sdk.getNbTriangleMeshes(), triangleMeshes);

    cube->AwakeAfterLoad(kDidLoadThreadedAndIntegrated);
    EXPECT_FALSE(data.HasPrecookedStreams());
    ASSERT_NE(data.GetTriangleMesh(), nullptr);
    ASSERT_NE(data.GetConvexMesh(), nullptr);
    EXPECT_EQ(data.GetTriangleMesh()->getTriangleCount(), 12u);
    EXPECT_EQ(data.GetConvexMesh()->getCount(), 8u);
    EXPECT_FALSE(data.IsOutdated());
    EXPECT_EQ(sdk.getNbTriangleMeshes(), triangleMeshes + 1);

    // Loaded again, only the convex kind asked for: what existed goes
    // outdated (no bit 1) and stays, the convex mesh is made.
    Mesh* other = NewCube();
    NxTriangleMesh* before = other->GetSharedTrianglePhysicsMesh();
    other->SetMeshUsageFlags(2);
    other->AwakeOnLoadingThread();
    other->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_EQ(other->GetCollisionMeshData().GetTriangleMesh(), before);
    EXPECT_NE(other->GetCollisionMeshData().GetConvexMesh(), nullptr);
    EXPECT_TRUE(other->GetCollisionMeshData().IsOutdated());
    DestroyObjectNow(other);
    DestroyObjectNow(cube);
    // The baseline was taken before either cube existed, so both have to be destroyed before the
    // counts can match.
    EXPECT_EQ(sdk.getNbTriangleMeshes(), triangleMeshes);
    EXPECT_EQ(sdk.getNbConvexMeshes(), convexMeshes);
}

// This test stops the kit itself, so it runs without the fixture and starts the engine by hand.
TEST(PhysicsKitStartup, StoppingTheKitTakesBackEveryMeshsCollisionMeshes)
{
    EnsurePhysicsEngineStarted();
    Mesh* cube = NewCube();
    ASSERT_NE(cube->GetSharedTrianglePhysicsMesh(), nullptr);
    cube->SetMeshUsageFlags(2);
    // The cube now holds a finished triangle mesh and a cooked stream still waiting, so the
    // shutdown has both to take back.
    cube->AwakeOnLoadingThread();
    {
        LogCapture log;
        PhysicsManager::ShutdownPhysicsKit();
        EXPECT_EQ(cube->GetCollisionMeshData().GetTriangleMesh(), nullptr);
        EXPECT_FALSE(cube->GetCollisionMeshData().HasPrecookedStreams());
        // Without the kit nothing is cooked, and nothing is said.
        EXPECT_EQ(cube->GetSharedConvexPhysicsMesh(), nullptr);
        EXPECT_TRUE(log.Empty()) << log.Output();
    }
    // The mesh outlives the restart and can cook again with the new kit.
    PhysicsManager::InitPhysicsKit();
    ASSERT_NE(GetPhysicsScene(), nullptr);
    EXPECT_NE(cube->GetSharedConvexPhysicsMesh(), nullptr);
    DestroyObjectNow(cube);
}
