// Mesh colliders over the real kit: a ball resting on a two-triangle floor,
// ray hits with their triangle and barycentric coordinates, and who owns the
// kit mesh (shared with the Mesh or cooked privately) through scale changes,
// mesh changes, the mesh's destruction, reloads and disabling.
#include <cmath>
#include <map>
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// A 10 x 10 square at y = 0 as two triangles: (0, 1, 2) and (0, 2, 3).
const Vector3f kQuad[4] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};

class MeshColliderTest : public PhysicsTest
{
  protected:
    void TearDown() override
    {
        // The base fixture goes first, so that the meshes are still there while it takes down its
        // own objects.
        PhysicsTest::TearDown();
        // A test may already have destroyed its mesh, as one below does. The stored pointer then
        // serves only as a map key, and the lookup by instance ID decides whether there is still
        // something to destroy.
        for (Mesh* mesh : m_Meshes)
            if (FindObjectByInstanceID(m_MeshIDs[mesh]) != nullptr)
                DestroyObjectNow(mesh);
    }

    Mesh* NewQuad()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The triangles share the edge from corner 0 to corner 2, the line x = z. Points with x >
        // z lie in triangle 0, those with x < z in triangle 1.
        const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetVertices(kQuad, 4);
        mesh->SetSubMeshIndices(triangles, 6, 0, kMeshTopologyTriangles);
        m_Meshes.push_back(mesh);
        m_MeshIDs[mesh] = mesh->GetInstanceID();
        return mesh;
    }

    GameObject* MakeObject(const char* name, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Transform* transform = go->QueryComponent<Transform>();
        if (parent != nullptr)
            transform->ChangeParent(parent->QueryComponent<Transform>(), Transform::kWorldPositionStays);
        // Set after the parent, so the position is a world position for children too. The
        // parenting keeps the world scale as well, which matters to the scale test.
        transform->SetWorldPosition(position);
        return go;
    }

    // A filter with the mesh, then the collider, which takes the filter's mesh.
    MeshCollider* MakeMeshCollider(Mesh* mesh, const Vector3f& position = Vector3f(0, 0, 0),
                                   GameObject* parent = nullptr)
    {
        GameObject* go = MakeObject("Ground", position, parent);
        static_cast<MeshFilter*>(AddComponentByName(*go, "MeshFilter", nullptr))->SetMesh(mesh);
        return static_cast<MeshCollider*>(AddComponentByName(*go, "MeshCollider", nullptr));
    }

    static Transform& TransformOf(Component* c) { return *c->GetGameObject().QueryComponent<Transform>(); }

    // Tests this collider's shape alone, whatever else is in the scene. The ray starts at y = 10,
    // so the hit distance is 10 minus the height of the surface, and a surface above 10 is missed.
    static bool HitsDown(MeshCollider* collider, float x, float z, RaycastHit& hit)
    {
        return collider->RaycastShape(Ray{Vector3f(x, 10, z), Vector3f(0, -1, 0)}, 100, hit);
    }

    // Reads the points of the kit mesh itself, which don't include the position of the shape. A
    // scale cooked into the mesh therefore shows directly: the quad gives 5 unscaled and 15 at an
    // x scale of 3. A mesh without points gives -1e30.
    static float MaxX(const NxTriangleMesh* mesh)
    {
        float m = -1e30f;
        for (const NxVec3& p : mesh->points())
            m = std::max(m, p.x);
        return m;
    }

    std::vector<Mesh*> m_Meshes;
    // Holds the IDs taken while the meshes were alive, since a destroyed mesh can't be asked for
    // its own.
    std::map<Mesh*, int> m_MeshIDs;
};
} // namespace

TEST_F(MeshColliderTest, ABallRestsOnTheTrianglesAndRaysReportTheTriangleAndItsCoordinates)
{
    Mesh* mesh = NewQuad();
    MeshCollider* ground = MakeMeshCollider(mesh);
    ASSERT_NE(ground->GetShape(), nullptr);
    EXPECT_TRUE(ground->GetShape()->isTriangleMesh());
    EXPECT_EQ(ground->GetBuiltFromMeshID(), mesh->GetInstanceID());

    // The ball comes down at x = z = 1, right on the edge shared by both triangles. It must come
    // to rest there without falling through or being pushed sideways.
    Rigidbody* ball = MakeBody("Ball", 1, 2, 1);
    static_cast<SphereCollider*>(AddComponentByName(ball->GetGameObject(), "SphereCollider", nullptr))->SetRadius(0.5f);
    Steps(100);
    EXPECT_NEAR(WorldPosition(ball).y, 0.5f, 0.03f);
    EXPECT_NEAR(WorldPosition(ball).x, 1.0f, 0.01f);

    // p = (1 - u - v) a + u b + v c, solved by hand for each triangle.
    struct Case
    {
        float x, z;
        uint32_t face;
        float u, v;
    };
    // First case: z = -5 + 10v = -3 gives v = 0.2, and x = -5 + 10(u + v) = 2 gives u = 0.5.
    // Second case: x = -5 + 10u = -2 gives u = 0.3, and z = -5 + 10(u + v) = 3 gives v = 0.5.
    const Case cases[] = {{2, -3, 0, 0.5f, 0.2f}, {-2, 3, 1, 0.3f, 0.5f}};
    for (const Case& c : cases)
    {
        RaycastHit hit;
        ASSERT_TRUE(HitsDown(ground, c.x, c.z, hit));
        EXPECT_EQ(hit.faceID, c.face);
        EXPECT_NEAR(hit.u, c.u, 1e-4f);
        EXPECT_NEAR(hit.v, c.v, 1e-4f);
        EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
        EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
        EXPECT_EQ(hit.collider, ground);
    }
    // The quad ends at x = 5, so a ray at x = 6 passes beside it.
    RaycastHit miss;
    EXPECT_FALSE(HitsDown(ground, 6, 0, miss));
    // The scene's raycast meets the same triangle.
    NxRay ray;
    // The same point as the second case above, so face 1 and u = 0.3 are expected again.
    ray.orig = NxVec3(-2, 10, 3);
    ray.dir = NxVec3(0, -1, 0);
    NxRaycastHit sceneHit;
    ASSERT_EQ(GetPhysicsScene()->raycastClosestShape(ray, NX_STATIC_SHAPES, sceneHit), ground->GetShape());
    EXPECT_EQ(sceneHit.faceID, 1u);
    EXPECT_NEAR(sceneHit.u, 0.3f, 1e-4f);
}

TEST_F(MeshColliderTest, UnscaledCollidersShareTheMeshsKitMeshAndScaledOnesCookTheirOwn)
{
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    Mesh* mesh = NewQuad();
    // Taken before the first collider is made. The checks below use differences only, as the SDK
    // may already hold other meshes.
    const NxU32 before = sdk.getNbTriangleMeshes();
    MeshCollider* a = MakeMeshCollider(mesh);
    // Unit scales all the way up count as unscaled.
    GameObject* unitParent = MakeObject("UnitParent", Vector3f(0, 3, 0));
    TransformOf(unitParent->QueryComponent<Transform>()).SetLocalScale(Vector3f(1, 1, 1));
    MeshCollider* b = MakeMeshCollider(mesh, Vector3f(0, 3, 0), unitParent);
    ASSERT_NE(a->GetShape(), nullptr);
    ASSERT_NE(b->GetShape(), nullptr);
    EXPECT_TRUE(a->IsShared());
    EXPECT_TRUE(b->IsShared());
    EXPECT_EQ(a->GetShape()->getTriangleMesh(), mesh->GetSharedTrianglePhysicsMesh());
    EXPECT_EQ(b->GetShape()->getTriangleMesh(), a->GetShape()->getTriangleMesh());
    // Two colliders but one more kit mesh: the second one reuses what was cooked for the first.
    EXPECT_EQ(sdk.getNbTriangleMeshes(), before + 1);

    // Releasing one leaves the other's shape and the shared mesh.
    DestroyObjectChecked(a, true);
    // From here on the pointer to the first collider dangles; only the second one may be used.
    ASSERT_NE(b->GetShape(), nullptr);
    RaycastHit hit;
    EXPECT_TRUE(HitsDown(b, 0, 0, hit));
    EXPECT_EQ(sdk.getNbTriangleMeshes(), before + 1);

    // Scale 2 on an ancestor: a private copy at that scale, released with the shape.
    GameObject* bigParent = MakeObject("BigParent", Vector3f(0, 6, 0));
    bigParent->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider* scaled = MakeMeshCollider(mesh, Vector3f(0, 6, 0), bigParent);
    // Keeping the world scale at 1 under a parent of 2 left a local scale of 0.5. With a local
    // scale of 1 the total becomes 2, and the quad's edge moves from 5 to 10.
    TransformOf(scaled).SetLocalScale(Vector3f(1, 1, 1)); // parenting kept the world scale at 1
    ASSERT_NE(scaled->GetShape(), nullptr);
    EXPECT_FALSE(scaled->IsShared());
    EXPECT_EQ(MaxX(scaled->GetShape()->getTriangleMesh()), 10.0f);
    // One is the shared mesh, still in use by the second collider, the other the private copy.
    EXPECT_EQ(sdk.getNbTriangleMeshes(), before + 2);
    // Disabling drops the shape and with it the private copy. The shared mesh stays, so the count
    // falls by one only.
    scaled->SetEnabled(false);
    EXPECT_EQ(scaled->GetShape(), nullptr);
    EXPECT_EQ(sdk.getNbTriangleMeshes(), before + 1);
}

TEST_F(MeshColliderTest, AScaleChangeRecooksAndAMoveOnlyMovesTheShape)
{
    NxPhysicsSDK& sdk = *GetPhysicsSDK();
    Mesh* mesh = NewQuad();
    MeshCollider* collider = MakeMeshCollider(mesh);
    // Counted after the collider was made, so the shared mesh is already included.
    const NxU32 shared = sdk.getNbTriangleMeshes();
    NxTriangleMesh* first = collider->GetShape()->getTriangleMesh();

    TransformOf(collider).SetWorldPosition(Vector3f(20, 1, 0));
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetShape()->getTriangleMesh(), first);
    RaycastHit hit;
    // The quad now spans x from 15 to 25 at y = 1. A shape left at the origin would end at 5 and
    // miss this ray.
    ASSERT_TRUE(HitsDown(collider, 24, 0, hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);

    TransformOf(collider).SetLocalScale(Vector3f(3, 1, 1));
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_FALSE(collider->IsShared());
    // The x scale of 3 is cooked into the points: 5 * 3 = 15. Around x = 20 the quad now spans 5
    // to 35, which is why the ray at 34 hits.
    EXPECT_EQ(MaxX(collider->GetShape()->getTriangleMesh()), 15.0f);
    // The shared mesh is still counted although this collider has left it. It must survive, as the
    // way back to unit scale expects the very same pointer.
    EXPECT_EQ(sdk.getNbTriangleMeshes(), shared + 1);
    EXPECT_TRUE(HitsDown(collider, 34, 0, hit));
    // Back to unit scale: the shared mesh again, the private one released.
    TransformOf(collider).SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_TRUE(collider->IsShared());
    EXPECT_EQ(collider->GetShape()->getTriangleMesh(), first);
    EXPECT_EQ(sdk.getNbTriangleMeshes(), shared);
}

TEST_F(MeshColliderTest, AfterTheMeshChangesNewCollidersCookPrivatelyAndOldShapesKeepTheirs)
{
    Mesh* mesh = NewQuad();
    MeshCollider* old = MakeMeshCollider(mesh);
    NxTriangleMesh* kept = old->GetShape()->getTriangleMesh();
    Vector3f moved[4];
    for (int i = 0; i < 4; ++i)
        moved[i] = kQuad[i] * 2.0f;
    mesh->SetVertices(moved, 4);
    // New vertices must not pull the kit mesh from under a shape that uses it. The old collider
    // keeps its mesh with the old edge at 5 until it is built again.
    EXPECT_EQ(old->GetShape()->getTriangleMesh(), kept);
    EXPECT_EQ(MaxX(kept), 5.0f);

    MeshCollider* fresh = MakeMeshCollider(mesh, Vector3f(0, 2, 0));
    ASSERT_NE(fresh->GetShape(), nullptr);
    // The scale is 1 here, so being unscaled is not enough for sharing: the vertices have changed
    // since the shared mesh was cooked. The private copy has the new edge, 5 * 2 = 10.
    EXPECT_FALSE(fresh->IsShared());
    EXPECT_EQ(MaxX(fresh->GetShape()->getTriangleMesh()), 10.0f);
}

TEST_F(MeshColliderTest, DestroyingTheMeshReleasesEveryColliderShapeAndAReloadFollowsConvex)
{
    Mesh* mesh = NewQuad();
    MeshCollider* a = MakeMeshCollider(mesh);
    MeshCollider* b = MakeMeshCollider(mesh, Vector3f(0, 2, 0));
    ASSERT_TRUE(a->IsInMeshUserList());

    // Toggling convex and reloading swaps the triangle shape for a hull.
    b->SetConvexField(true);
    // Sets off the rebuild: the shape is checked only after this reload, not after the setter
    // alone.
    b->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(b->GetShape(), nullptr);
    EXPECT_TRUE(b->GetShape()->isConvexMesh());
    // The hull is shared through the mesh as well, apart from the triangle form. One collider now
    // holds each kind, so destroying the mesh has to release both.
    EXPECT_EQ(b->GetShape()->getConvexMesh(), mesh->GetSharedConvexPhysicsMesh());

    DestroyObjectNow(mesh);
    EXPECT_EQ(a->GetShape(), nullptr);
    EXPECT_EQ(b->GetShape(), nullptr);
    // The collider must also leave the mesh's user list, or it would stay linked to a mesh that no
    // longer exists.
    EXPECT_FALSE(a->IsInMeshUserList());
    // Nothing to build from now: a move tries again and makes nothing.
    TransformOf(a).SetWorldPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(a->GetShape(), nullptr);
}

TEST_F(MeshColliderTest, ADisabledColliderKeepsNoShapeWhateverItsTransformDoes)
{
    Mesh* mesh = NewQuad();
    MeshCollider* collider = MakeMeshCollider(mesh);
    collider->SetEnabled(false);
    EXPECT_EQ(collider->GetShape(), nullptr);
    // On an enabled collider a move or a scale change updates or recooks the shape. Here neither
    // may bring one back.
    TransformOf(collider).SetWorldPosition(Vector3f(3, 0, 0));
    TransformOf(collider).SetLocalScale(Vector3f(2, 2, 2));
    EXPECT_EQ(collider->GetShape(), nullptr);
    collider->SetEnabled(true);
    ASSERT_NE(collider->GetShape(), nullptr);
    // The shape is built from the transform as it is now. The scale of 2 set while disabled
    // counts, so the mesh is a private one.
    EXPECT_FALSE(collider->IsShared());
}

TEST_F(MeshColliderTest, ATriangleMeshInAMovingBodyIsRefusedAndAConvexOneFalls)
{
    Mesh* mesh = NewQuad();
    // The body is there before the collider is added, so the shape would go to a moving actor.
    // That is the case the kit refuses for triangle meshes.
    Rigidbody* body = MakeBody("Falling", 0, 5, 0);
    GameObject& go = body->GetGameObject();
    static_cast<MeshFilter*>(AddComponentByName(go, "MeshFilter", nullptr))->SetMesh(mesh);
    // Must exist before the collider is added, because the refusal is logged during that call.
    LogCapture log;
    MeshCollider* collider = static_cast<MeshCollider*>(AddComponentByName(go, "MeshCollider", nullptr));
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_TRUE(log.Count("triangle-mesh shape needs a static or kinematic actor") > 0);
    collider->SetConvexField(true);
    // Switching off and on builds the shape again, this time with the convex flag set. The body
    // can then take it.
    collider->SetEnabled(false);
    collider->SetEnabled(true);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->GetShape()->isConvexMesh());
    Steps(10);
    EXPECT_LT(WorldPosition(body).y, 5.0f);
}

TEST_F(MeshColliderTest, TheFileFormHoldsTheFlagsAlignedAndTheMeshReference)
{
    Mesh* mesh = NewQuad();
    MeshCollider* collider = MakeMeshCollider(mesh);
    collider->SetConvexField(true);
    collider->SetSmoothSphereCollisionsField(true);
    TypeTree tree;
    BuildObjectTypeTree(*collider, tree, 0);
    std::vector<std::string> fields, types;
    for (const TypeTree& child : tree.m_Children)
    {
        fields.push_back(child.m_Name.c_str());
        types.push_back(child.m_Type.c_str());
    }
    // The order of the fields is checked too, so moving one in the transfer code fails here. The
    // reference to the mesh comes last, which the check of types.back() relies on.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_GameObject", "m_Material", "m_IsTrigger", "m_Enabled",
                                                 "m_SmoothSphereCollisions", "m_Convex", "m_Mesh"}));
    EXPECT_EQ(types.back(), "PPtr<Mesh>");
    EXPECT_EQ(tree.m_Version, 2);
    // Child 5, counted from 0, is m_Convex, the last flag before the mesh reference.
    EXPECT_NE(std::next(tree.m_Children.begin(), 5)->m_MetaFlag & 0x4000u, 0u);

    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*collider, bytes, 0));
    // A bare object without a game object, filled only by the read. It is in none of the fixture's
    // lists, so the test destroys it itself.
    MeshCollider* copy =
        static_cast<MeshCollider*>(CreateObjectOfClass(CLASS_MeshCollider, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_TRUE(copy->GetConvex());
    EXPECT_TRUE(copy->GetSmoothSphereCollisions());
    // The reference is compared by instance ID: the copy must point to the same mesh, not to a
    // duplicate of it.
    EXPECT_EQ(copy->GetMeshRef().GetInstanceID(), mesh->GetInstanceID());
    DestroyObjectNow(copy);
}
