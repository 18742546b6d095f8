// Colliders on static and rigid bodies stepped by the real kit: resting and
// rolling, kit dimensions under scale, poses inside bodies, moving between
// bodies and static actors, triggers, layers, bad sizes and raycasts, each
// against answers computed here.
#include <cmath>
#include <limits>
#include <thread>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

namespace
{
// A tolerance of 0 asks for exact equality in every component.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

Vector3f FromNx(const NxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Builds small scenes out of empty game objects with single colliders. Object IDs go into the base
// fixture's list, so objects made some other way have to be recorded or destroyed by the test
// itself.
class ColliderTest : public PhysicsTest
{
  protected:
    GameObject* MakeObject(const char* name, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Transform* transform = go->QueryComponent<Transform>();
        if (parent != nullptr)
            transform->ChangeParent(parent->QueryComponent<Transform>(), Transform::kWorldPositionStays);
        // Set after the parent, so the position given is in world space whether or not there is
        // one.
        transform->SetWorldPosition(position);
        return go;
    }

    template <class T> T* Add(GameObject* go)
    {
        return static_cast<T*>(AddComponentByName(*go, T::GetClassStringStatic(), nullptr));
    }

    BoxCollider* MakeFloor(const Vector3f& size = Vector3f(20, 1, 20))
    {
        // With the default height of 1 the top of the floor is at y = 0, which makes a resting
        // body's height easy to state. Another height moves the top to half of it less 0.5.
        BoxCollider* floor = Add<BoxCollider>(MakeObject("Floor", Vector3f(0, -0.5f, 0)));
        floor->SetSize(size);
        return floor;
    }

    static Ray RayAlong(const Vector3f& origin, const Vector3f& direction)
    {
        // The direction may have any length except zero, which would divide by zero.
        return Ray{origin, direction / Magnitude(direction)};
    }
};
} // namespace

TEST_F(ColliderTest, ASphereBodyComesToRestOnAStaticBoxFloorAndRollsWhenPushed)
{
    BoxCollider* floor = MakeFloor();
    ASSERT_NE(nullptr, floor->GetShape());
    EXPECT_EQ(nullptr, floor->FindAttachedRigidbody());
    // A collider without a body above it gets an actor of its own, and that actor is static.
    EXPECT_FALSE(floor->GetShape()->getActor().isDynamic());

    Rigidbody* ball = MakeBody("Ball", 0, 2, 0);
    SphereCollider* sphere = Add<SphereCollider>(&ball->GetGameObject());
    ASSERT_NE(nullptr, sphere->GetShape());
    EXPECT_EQ(ball, sphere->FindAttachedRigidbody());
    EXPECT_FLOAT_EQ(0.5f, sphere->GetShape()->getRadius());
    Steps(100);
    // The floor's top is at 0, so the centre rests one radius above it. The margin allows for the
    // slight overlap or gap of a resting contact.
    EXPECT_NEAR(0.5f, WorldPosition(ball).y, 0.02f);
    EXPECT_NEAR(0.0f, ball->GetVelocity().y, 0.05f);

    // Pushed along x it rolls: the spin matches the speed over the radius.
    ball->AddForce(Vector3f(2, 0, 0), 2);
    Steps(50);
    EXPECT_GT(WorldPosition(ball).x, 1.0f);
    EXPECT_NEAR(0.5f, WorldPosition(ball).y, 0.02f);
    // Rolling without slipping along +x turns the ball clockwise about z, hence the minus sign: at
    // 2 units a second and radius 0.5 the spin is -4.
    EXPECT_NEAR(-ball->GetVelocity().x / 0.5f, ball->GetAngularVelocity().z, 0.1f);
}

TEST_F(ColliderTest, ABoxBodyRestsFlatOnTheFloorWithItsHalfHeightAbove)
{
    MakeFloor();
    Rigidbody* crate = MakeBody("Crate", 0, 3, 0);
    BoxCollider* box = Add<BoxCollider>(&crate->GetGameObject());
    // Half of the height 0.4 is the 0.2 expected below, so the test fails if the full size is
    // passed to the kit as a half size.
    box->SetSize(Vector3f(1, 0.4f, 1));
    Steps(100);
    EXPECT_NEAR(0.2f, WorldPosition(crate).y, 0.02f);
}

TEST_F(ColliderTest, KitDimensionsFollowTheLossyScale)
{
    GameObject* boxObject = MakeObject("Box", Vector3f(0, 0, 0));
    boxObject->QueryComponent<Transform>()->SetLocalScale(Vector3f(1, -2, 0.5f));
    BoxCollider* box = Add<BoxCollider>(boxObject);
    box->SetSize(Vector3f(2, 4, 6));
    // The kit takes half sizes, scaled by the magnitude of each axis: 2·1/2 = 1, 4·2/2 = 4 and
    // 6·0.5/2 = 1.5. The negative y scale must not produce a negative dimension.
    ExpectNear(Vector3f(1, 4, 1.5f), FromNx(box->GetShape()->getDimensions()), 1e-6f);

    struct SphereCase
    {
        Vector3f scale;
        // The default radius 0.5 grows with the largest axis, so a scale of (1, 3, 2) gives 1.5. A
        // scale of zero ends at the small positive minimum instead of a radius of 0.
        float expected;
    } spheres[] = {{Vector3f(1, 3, 2), 1.5f}, {Vector3f(0, 0, 0), 1e-5f}};
    for (const SphereCase& c : spheres)
    {
        GameObject* go = MakeObject("Sphere", Vector3f(10, 0, 0));
        go->QueryComponent<Transform>()->SetLocalScale(c.scale);
        SphereCollider* sphere = Add<SphereCollider>(go);
        ASSERT_NE(nullptr, sphere->GetShape());
        EXPECT_FLOAT_EQ(c.expected, sphere->GetShape()->getRadius());
    }

    struct CapsuleCase
    {
        float radius, height;
        int direction;
        Vector3f scale;
        // The kit's height runs between the hemisphere centres: 2 - 2·0.5 = 1 in the first row. In
        // the second, 0.5 - 1 is negative and becomes the minimum. In the third the radius grows
        // to 1.5 but the height does not grow with it, so 2 - 3 ends at the minimum as well.
        float kitRadius, kitHeight;
    } capsules[] = {{0.5f, 2, 1, Vector3f(1, 1, 1), 0.5f, 1},
                    {0.5f, 0.5f, 1, Vector3f(1, 1, 1), 0.5f, 1e-5f},
                    {0.5f, 2, 0, Vector3f(3, 1, 1), 1.5f, 1e-5f}};
    for (const CapsuleCase& c : capsules)
    {
        GameObject* go = MakeObject("Capsule", Vector3f(20, 0, 0));
        go->QueryComponent<Transform>()->SetLocalScale(c.scale);
        CapsuleCollider* capsule = Add<CapsuleCollider>(go);
        capsule->SetRadius(c.radius);
        capsule->SetHeight(c.height);
        capsule->SetDirection(c.direction);
        EXPECT_FLOAT_EQ(c.kitRadius, capsule->GetShape()->getRadius()) << c.height;
        EXPECT_FLOAT_EQ(c.kitHeight, capsule->GetShape()->getHeight()) << c.height;
    }

    // A scale change reaches the live shape.
    boxObject->QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
    ExpectNear(Vector3f(2, 4, 6), FromNx(box->GetShape()->getDimensions()), 1e-6f);
}

TEST_F(ColliderTest, WorldBoundsOfCapsuleSphereAndBoxAndAPointWithoutAShape)
{
    GameObject* go = MakeObject("Capsule", Vector3f(0, 0, 0));
    CapsuleCollider* capsule = Add<CapsuleCollider>(go);
    capsule->SetHeight(2);
    AABB bounds = capsule->GetBounds();
    ExpectNear(Vector3f(0, 0, 0), bounds.GetCenter(), 1e-6f);
    // Height 2 counts the hemispheres, so the capsule reaches 1 along its own axis and one radius
    // along the other two.
    ExpectNear(Vector3f(0.5f, 1, 0.5f), bounds.GetExtent(), 1e-5f);

    capsule->SetDirection(2);
    // Direction 2 lays the long axis along z, and the bounds follow without the shape being remade
    // by the test.
    ExpectNear(Vector3f(0.5f, 0.5f, 1), capsule->GetBounds().GetExtent(), 1e-5f);

    SphereCollider* sphere = Add<SphereCollider>(MakeObject("Sphere", Vector3f(3, 4, 5)));
    sphere->SetCenter(Vector3f(0, 1, 0));
    // The centre offset (0, 1, 0) is added to the position (3, 4, 5).
    ExpectNear(Vector3f(3, 5, 5), sphere->GetBounds().GetCenter(), 1e-5f);
    ExpectNear(Vector3f(0.5f, 0.5f, 0.5f), sphere->GetBounds().GetExtent(), 1e-6f);

    BoxCollider* box = Add<BoxCollider>(MakeObject("Box", Vector3f(-2, 0, 0)));
    box->SetSize(Vector3f(2, 4, 6));
    ExpectNear(Vector3f(-2, 0, 0), box->GetBounds().GetCenter(), 1e-4f);
    ExpectNear(Vector3f(1, 2, 3), box->GetBounds().GetExtent(), 0.05f);

    box->SetEnabled(false);
    // Without a shape the bounds shrink to the Transform's position with no extent. The comparison
    // is exact because no kit geometry is involved.
    ExpectNear(Vector3f(-2, 0, 0), box->GetBounds().GetCenter(), 0);
    ExpectNear(Vector3f(0, 0, 0), box->GetBounds().GetExtent(), 0);
}

TEST_F(ColliderTest, AChildColliderJoinsTheParentsBodyPosedWithoutScale)
{
    Rigidbody* body = MakeBody("Body", 1, 0, 0);
    Transform* bodyTransform = body->GetTransformPtr();
    bodyTransform->SetLocalScale(Vector3f(2, 2, 2));
    GameObject* child = MakeObject("Child", Vector3f(3, 1, 0), &body->GetGameObject());
    // Reparenting kept the child's world size, so its local scale is set back to 1 here to give it
    // the parent's factor of 2 in world space.
    child->QueryComponent<Transform>()->SetLocalScale(Vector3f(1, 1, 1));
    SphereCollider* sphere = Add<SphereCollider>(child);
    sphere->SetCenter(Vector3f(0, 0.5f, 0));
    ASSERT_NE(nullptr, sphere->GetShape());
    // The child brings no actor of its own; its shape hangs on the parent body's actor.
    EXPECT_EQ(body->GetActor(), &sphere->GetShape()->getActor());
    // The centre scales with the child's Transform (lossy scale 2), the pose does not.
    ExpectNear(Vector3f(2, 2, 0), FromNx(sphere->GetShape()->getLocalPose().t), 1e-5f);
    // The default radius 0.5 times the lossy scale 2.
    EXPECT_FLOAT_EQ(1.0f, sphere->GetShape()->getRadius());

    // On the body's own game object the pose is the centre alone.
    BoxCollider* own = Add<BoxCollider>(&body->GetGameObject());
    own->SetCenter(Vector3f(0, 1, 0));
    // The centre (0, 1, 0) doubled by the body's own scale, with no offset between the two objects
    // to add.
    ExpectNear(Vector3f(0, 2, 0), FromNx(own->GetShape()->getLocalPose().t), 1e-5f);
}

TEST_F(ColliderTest, CollidersMoveBetweenBodiesAndStaticActorsWithTheHierarchy)
{
    Rigidbody* first = MakeBody("First", 0, 10, 0);
    Rigidbody* second = MakeBody("Second", 10, 10, 0);
    first->SetUseGravity(false);
    second->SetUseGravity(false);
    GameObject* child = MakeObject("Child", Vector3f(0, 11, 0), &first->GetGameObject());
    BoxCollider* box = Add<BoxCollider>(child);
    EXPECT_EQ(first, box->FindAttachedRigidbody());

    child->QueryComponent<Transform>()->ChangeParent(second->GetTransformPtr(), Transform::kWorldPositionStays);
    EXPECT_EQ(second, box->FindAttachedRigidbody());
    // The shape must have left the old body's actor; a leftover would keep colliding at the old
    // place.
    EXPECT_EQ(0u, first->GetActor()->getNbShapes());
    // The child stays at (0, 11, 0) in the world, which seen from the second body at (10, 10, 0)
    // is (-10, 1, 0).
    ExpectNear(Vector3f(-10, 1, 0), FromNx(box->GetShape()->getLocalPose().t), 1e-5f);

    // A removed body hands its colliders on: here to a static actor.
    const NxU32 actors = GetPhysicsScene()->getNbActors();
    // Destroys the component alone. The game object and the child under it live on, so the
    // collider has to find a new home.
    DestroyObjectChecked(second, true);
    ASSERT_NE(nullptr, box->GetShape());
    EXPECT_EQ(nullptr, box->FindAttachedRigidbody());
    // The count is unchanged because one actor went with the body and one static actor came for
    // the collider.
    EXPECT_EQ(actors, GetPhysicsScene()->getNbActors());
    ExpectNear(Vector3f(0, 11, 0), box->GetBounds().GetCenter(), 1e-4f);

    // Disabling releases the static actor; enabling makes a new one.
    box->SetEnabled(false);
    EXPECT_EQ(nullptr, box->GetShape());
    EXPECT_EQ(actors - 1, GetPhysicsScene()->getNbActors());
    box->SetEnabled(true);
    EXPECT_NE(nullptr, box->GetShape());
    EXPECT_EQ(actors, GetPhysicsScene()->getNbActors());
}

TEST_F(ColliderTest, ATriggerLeavesTheMassAloneAndAStaticActorsGroupFollowsTheScripts)
{
    Rigidbody* body = MakeBody("Body", 0, 0, 0);
    body->SetMass(3);
    GameObject* child = MakeObject("Trigger", Vector3f(5, 0, 0), &body->GetGameObject());
    BoxCollider* trigger = Add<BoxCollider>(child);
    trigger->SetIsTrigger(true);
    trigger->ReCreate();
    // Masking with both bits and expecting just the trigger bit also shows that raycasts are not
    // turned off on the shape.
    EXPECT_EQ(NxU32(NX_TRIGGER_ENABLE), trigger->GetShape()->getFlags() & (NxU32(NX_TRIGGER_ENABLE) | NxU32(NX_SF_DISABLE_RAYCASTING)));
    // Only a trigger in the body: its centre of mass stays at the body's origin.
    EXPECT_FLOAT_EQ(3.0f, body->GetMass());
    ExpectNear(Vector3f(0, 0, 0), FromNx(body->GetActor()->getCMassLocalPose().t), 1e-6f);

    BoxCollider* solid = Add<BoxCollider>(&body->GetGameObject());
    ExpectNear(Vector3f(0, 0, 0), FromNx(body->GetActor()->getCMassLocalPose().t), 1e-6f);
    solid->SetCenter(Vector3f(2, 0, 0));
    // The solid box is the only shape that counts towards the mass, so the centre of mass moves
    // the full way to x = 2. If the trigger at x = 5 counted, it would end up further out.
    ExpectNear(Vector3f(2, 0, 0), FromNx(body->GetActor()->getCMassLocalPose().t), 1e-5f);

    BoxCollider* wall = MakeFloor();
    // Ending with 0 shows that the group also goes back once no message is supported any more.
    for (uint32_t bits : {1u, 2u, 0u})
    {
        wall->SetSupportedMessages(bits);
        EXPECT_EQ(bits == 1 ? 2 : (bits == 2 ? 1 : 0), wall->GetShape()->getActor().getGroup()) << bits;
    }
}

TEST_F(ColliderTest, ALayerChangeIntoAnIgnoredPairLetsTheBodyFallThrough)
{
    BoxCollider* floor = MakeFloor();
    Rigidbody* ball = MakeBody("Ball", 0, 2, 0);
    Add<SphereCollider>(&ball->GetGameObject());
    // The pair is ignored before the ball changes layer, so the layer change by itself has to take
    // the ball out of contact with the floor.
    m_Manager->IgnoreLayerCollision(0, 8, true);
    ball->GetGameObject().SetLayerIndex(8);
    // The live shape's group follows the layer at once, without a step or a new shape.
    EXPECT_EQ(8, ball->GetActor()->getShapes()[0]->getGroup());
    Steps(60);
    // On a solid floor the ball would stop at 0.5, so anything under -1 means it went through.
    EXPECT_LT(WorldPosition(ball).y, -1.0f);
    EXPECT_EQ(0, floor->GetShape()->getGroup());
}

TEST_F(ColliderTest, AnIllegalSizeIsReportedAndLeavesNoShape)
{
    GameObject* go = MakeObject("Bad", Vector3f(0, 0, 0));
    BoxCollider* box = Add<BoxCollider>(go);
    // Counted while the box still has its static actor, which is why the check at the end expects
    // one fewer.
    const NxU32 actors = GetPhysicsScene()->getNbActors();
    // Disabled first, so the bad size is met when the shape is created rather than applied to a
    // live one.
    box->SetEnabled(false);
    box->SetSize(Vector3f(std::numeric_limits<float>::quiet_NaN(), 1, 1));
    LogCapture log;
    box->SetEnabled(true);
    EXPECT_EQ(1, log.Count("This collider has some illegal parameters. Choose 'Reset' in the component popup menu "
                           "to fix it."));
    EXPECT_EQ(nullptr, box->GetShape());
    // The failed attempt must not leave an empty static actor behind in the scene.
    EXPECT_EQ(actors - 1, GetPhysicsScene()->getNbActors());
}

TEST_F(ColliderTest, RaycastsHitTheNearestColliderAtTheAnalyticPoint)
{
    SphereCollider* sphere = Add<SphereCollider>(MakeObject("Sphere", Vector3f(0, 0, 5)));
    sphere->SetRadius(1);
    BoxCollider* behind = Add<BoxCollider>(MakeObject("Behind", Vector3f(0, 0, 10)));
    behind->GetGameObject().SetLayerIndex(3);

    // From (0.6, 0, 0) along z: the sphere's surface at z = 5 - sqrt(1 - 0.36).
    const float depth = std::sqrt(1.0f - 0.36f);
    RaycastHit hit{};
    ASSERT_TRUE(m_Manager->RaycastClosest(RayAlong(Vector3f(0.6f, 0, 0), Vector3f(0, 0, 1)), 100, hit, -1));
    EXPECT_EQ(sphere, hit.collider);
    ExpectNear(Vector3f(0.6f, 0, 5 - depth), hit.point, 1e-3f);
    ExpectNear(Vector3f(0.6f, 0, -depth), hit.normal, 1e-3f);
    EXPECT_NEAR(5 - depth, hit.distance, 1e-3f);

    // The sphere's near surface is at z = 4, so a reach of 3 falls short. A mask of 0 matches no
    // layer, and a mask with bit 3 alone looks past the sphere to the box on layer 3.
    struct Case
    {
        float distance;
        int mask;
        Collider* expected;
    } cases[] = {{std::numeric_limits<float>::infinity(), -1, sphere},
                 {3.0f, -1, nullptr},
                 {100, 0, nullptr},
                 {100, 1 << 3, behind}};
    for (const Case& c : cases)
    {
        RaycastHit h{};
        const bool found = m_Manager->RaycastClosest(RayAlong(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), c.distance, h, c.mask);
        EXPECT_EQ(c.expected != nullptr, found) << c.distance << " " << c.mask;
        // The collider is read only after a hit, because a miss makes no promise about what the
        // struct holds.
        EXPECT_EQ(c.expected, found ? h.collider : nullptr);
        EXPECT_EQ(c.expected != nullptr, m_Manager->RaycastAny(RayAlong(Vector3f(0, 0, 0), Vector3f(0, 0, 1)),
                                                               c.distance, c.mask));
    }
    // From a million units away an infinite distance really has to reach that far. Only the
    // collider is compared, since neighbouring floats of that size are already 0.0625 apart.
    RaycastHit far{};
    ASSERT_TRUE(m_Manager->RaycastClosest(RayAlong(Vector3f(0, 0, -1e6f), Vector3f(0, 0, 1)),
                                          std::numeric_limits<float>::infinity(), far, -1));
    EXPECT_EQ(sphere, far.collider);

    // One collider alone, and a disabled one answers false.
    RaycastHit own{};
    // Asks the one box and so passes the sphere standing in front of it. Its near face is at 10 -
    // 0.5 = 9.5.
    EXPECT_TRUE(behind->RaycastShape(RayAlong(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100, own));
    EXPECT_NEAR(9.5f, own.distance, 1e-3f);
    behind->SetEnabled(false);
    EXPECT_FALSE(behind->RaycastShape(RayAlong(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 100, own));
}

TEST_F(ColliderTest, AFlareIsHiddenOnlyByCollidersOnLayersItDoesNotIgnore)
{
    ASSERT_NE(CameraManagerInstanceUnchecked(), nullptr);
    CameraManagerInstance().SetWindowRect(Rectf(0, 0, 64, 64));
    GameObject* eye = MakeObject("Eye", Vector3f(0, 0, 0));
    Camera* camera = Add<Camera>(eye);
    CameraManagerInstance().SetCurrentCamera(camera);
    FlareManager& flares = FlareManager::Get();
    flares.AddCamera(*camera);

    // A light's flare ignores layers 1 and 2. Each flare has a box in front
    // of it; the left one's box is on ignored layer 2, the right one's on 4.
    struct Case
    {
        float x;
        int boxLayer;
        float brightness;
    } cases[] = {{-2, 2, 1.0f}, {2, 4, 0.0f}};
    std::vector<int> slots;
    for (const Case& c : cases)
    {
        // At half the flare's x and half its depth, each box sits in the middle of the line from
        // the eye to its own flare. The boxes span x from -1.5 to -0.5 and from 0.5 to 1.5, so
        // neither blocks the other's flare.
        Add<BoxCollider>(MakeObject("Box", Vector3f(c.x * 0.5f, 0, 5)))->GetGameObject().SetLayerIndex(
            uint32_t(c.boxLayer));
        slots.push_back(flares.AddFlare());
        // The last argument is the mask of ignored layers: 6 has bits 1 and 2 set. Layer 2 is
        // therefore looked through, while layer 4 hides the flare.
        flares.UpdateFlare(slots.back(), nullptr, Vector3f(c.x, 0, 10), false, 1.0f, ColorRGBAf(1, 1, 1, 1), 1u, 6u);
    }
    // Long enough to fade all the way in.
    for (int frame = 0; frame < 40; ++frame)
        flares.UpdateBrightness();
    const std::vector<float>& brightness = *flares.GetBrightness(*camera);
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(cases[i].brightness, brightness[size_t(slots[i])]) << "the box on layer " << cases[i].boxLayer;

    // The flare and camera managers outlive the test, so whatever was added to them is taken out
    // again.
    for (int slot : slots)
        flares.DeleteFlare(slot);
    flares.RemoveCamera(*camera);
    CameraManagerInstance().SetCurrentCamera(nullptr);
}

TEST_F(ColliderTest, ANonPositiveRayDistanceIsRefusedByTheKit)
{
    Add<SphereCollider>(MakeObject("Sphere", Vector3f(0, 0, 5)));
    LogCapture log;
    RaycastHit hit{};
    // The zero distance goes through to the kit unchanged, and its refusal comes back as a miss
    // plus one logged error.
    EXPECT_FALSE(m_Manager->RaycastClosest(RayAlong(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), 0, hit, -1));
    EXPECT_EQ(1, log.Count("Scene::raycastClosestShape: The maximum distance must be greater than zero!"));
}

TEST_F(ColliderTest, BatchSegmentsReportTheSolidBehindATriggerInSegmentOrder)
{
    BoxCollider* trigger = Add<BoxCollider>(MakeObject("Trigger", Vector3f(0, 0, 2)));
    trigger->SetIsTrigger(true);
    trigger->ReCreate();
    BoxCollider* wall = Add<BoxCollider>(MakeObject("Wall", Vector3f(0, 0, 5)));
    ASSERT_NE(nullptr, GetPhysicsRaycaster());

    dynamic_array<RaycastSegment> segments;
    segments.push_back(RaycastSegment{0, Vector3f(0, 0, 0), Vector3f(0, 0, 10)});
    segments.push_back(RaycastSegment{0, Vector3f(20, 0, 0), Vector3f(20, 0, 1)}); // meets nothing
    // Runs backwards from behind the wall, so it meets the far face at z = 5.5. The first segment
    // goes through the trigger at 2 and stops at the near face, 4.5.
    segments.push_back(RaycastSegment{0, Vector3f(0.25f, 0.25f, 8), Vector3f(0.25f, 0.25f, 0)});
    segments.push_back(RaycastSegment{0, Vector3f(0, 0, 0), Vector3f(0, 0, 0)}); // too short
    // Room for one hit per segment, the most a batch with one result each can produce.
    std::vector<RaycastBatchHit> hits(segments.size());
    // The hits are packed at the front and the return value counts them. The segment index is what
    // links a hit to its segment: hits[1] belongs to segment 2 because segment 1 met nothing.
    ASSERT_EQ(2u, GetPhysicsRaycaster()->RaycastBatch(segments, hits.data(), -1, false));
    EXPECT_EQ(0, hits[0].segmentIndex);
    ExpectNear(Vector3f(0, 0, 4.5f), hits[0].point, 1e-4f);
    ExpectNear(Vector3f(0, 0, -1), hits[0].normal, 1e-5f);
    EXPECT_EQ(wall->GetInstanceID(), hits[0].colliderInstanceID);
    // A static collider has no body, so its own ID stands in for the body's.
    EXPECT_EQ(wall->GetInstanceID(), hits[0].bodyInstanceID);
    EXPECT_EQ(2, hits[1].segmentIndex);
    ExpectNear(Vector3f(0.25f, 0.25f, 5.5f), hits[1].point, 1e-4f);
    EXPECT_EQ(0u, GetPhysicsRaycaster()->RaycastBatch(segments, hits.data(), 0, false));

    // Workers batching at once get the serial answers.
    std::vector<RaycastBatchHit> a(segments.size()), b(segments.size());
    size_t na = 0, nb = 0;
    // Each thread writes to its own hits and count and only reads the shared segments. The counts
    // are read after both joins, and it is the last of the 200 runs that is compared.
    std::thread first([&] { for (int i = 0; i < 200; ++i) na = GetPhysicsRaycaster()->RaycastBatch(segments, a.data(), -1, false); });
    std::thread second([&] { for (int i = 0; i < 200; ++i) nb = GetPhysicsRaycaster()->RaycastBatch(segments, b.data(), -1, false); });
    first.join();
    second.join();
    ASSERT_EQ(2u, na);
    ASSERT_EQ(2u, nb);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(hits[i].segmentIndex, a[i].segmentIndex);
        // Compared with no tolerance: the same query has to give the same bits on whichever thread
        // it runs.
        ExpectNear(hits[i].point, a[i].point, 0);
        ExpectNear(hits[i].point, b[i].point, 0);
    }
}

namespace
{
std::vector<Vector3f> SkeletonPoints(const Collider* collider)
{
    std::vector<Vector3f> points;
    // A shape without a skeleton gives an empty list, which the tests use to tell that there is
    // none.
    if (NxCCDSkeleton* skeleton = collider->GetShape()->getCCDSkeleton())
        for (const NxVec3& p : skeleton->points())
            points.push_back(FromNx(p));
    return points;
}

void ExpectPoints(const std::vector<Vector3f>& expected, const std::vector<Vector3f>& actual)
{
    // The points are compared in order, so a skeleton with the same points in another sequence
    // fails.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ExpectNear(expected[i], actual[i], 1e-6f);
}
} // namespace

TEST_F(ColliderTest, ContinuousModesStopAFastBallAtAThinWallWithTheHalfSizeSkeleton)
{
    BoxCollider* wall = Add<BoxCollider>(MakeObject("Wall", Vector3f(0, 0, 0)));
    wall->SetSize(Vector3f(0.05f, 4, 4));
    const NxU32 skeletonsBefore = GetPhysicsSDK()->getNbCCDSkeletons();
    // Mode 0 has no skeleton and lets the ball through; modes 1 and 2 both stop it at the static
    // wall. Mode 2 alone also sets the flag for continuous checks between moving bodies.
    struct Row
    {
        int mode;
        bool passes;
        size_t skeletonPoints;
        bool dynamicFlag;
    } rows[] = {{0, true, 0, false}, {1, false, 6, false}, {2, false, 6, true}};
    for (const Row& row : rows)
    {
        // 100 units a second is 2 units a step: no step finds it touching.
        Rigidbody* ball = MakeBody("Ball", -1.03f, 0, 0);
        // Without gravity the ball keeps to the x axis. It goes from -1.03 to 0.97 in one step,
        // while the wall is only 0.05 thick and the ball's radius 0.1, so neither position
        // overlaps the wall.
        ball->SetUseGravity(false);
        ball->SetCollisionDetectionMode(row.mode);
        SphereCollider* sphere = Add<SphereCollider>(&ball->GetGameObject());
        // The skeleton stays as the shape was made: remade at the new radius.
        sphere->SetRadius(0.1f);
        sphere->ReCreate();
        ASSERT_NE(nullptr, sphere->GetShape());
        const std::vector<Vector3f> points = SkeletonPoints(sphere);
        EXPECT_EQ(row.skeletonPoints, points.size()) << row.mode;
        // Six points, one each way along the axes, at 0.05: half the radius of 0.1.
        if (!points.empty())
            ExpectPoints({{0, -0.05f, 0}, {-0.05f, 0, 0}, {0, 0, -0.05f}, {0.05f, 0, 0}, {0, 0, 0.05f}, {0, 0.05f, 0}},
                         points);
        EXPECT_EQ(row.dynamicFlag, sphere->GetShape()->getFlag(NX_SF_DYNAMIC_DYNAMIC_CCD)) << row.mode;
        ball->SetVelocity(Vector3f(100, 0, 0));
        Steps(5);
        // The wall is centred at 0, so after five steps the sign of x alone tells which side the
        // ball ended on.
        EXPECT_EQ(row.passes, WorldPosition(ball).x > 0) << row.mode;
        // Clears the way for the next row's ball, which starts at the same spot, and gives its
        // skeleton back before the final count.
        DestroyObjectChecked(&ball->GetGameObject(), true);
    }
    // Each skeleton went with its shape.
    EXPECT_EQ(skeletonsBefore, GetPhysicsSDK()->getNbCCDSkeletons());
}

TEST_F(ColliderTest, BoxAndCapsuleSkeletonsFollowTheirTablesAndAModeChangeRemakesThem)
{
    Rigidbody* body = MakeBody("Body", 0, 10, 0);
    body->SetCollisionDetectionMode(1);
    BoxCollider* box = Add<BoxCollider>(&body->GetGameObject());
    box->SetSize(Vector3f(2, 4, 6));
    // The skeleton is made with the shape: remade at the new size.
    box->ReCreate();
    // The size (2, 4, 6) gives half sizes (1, 2, 3), and the skeleton's corners sit at half of
    // those.
    const float a = 0.5f, b = 1, c = 1.5f;
    ExpectPoints({{a, -b, -c}, {a, -b, c}, {a, b, -c}, {a, b, c}, {-a, -b, -c}, {-a, -b, c}, {-a, b, -c}, {-a, b, c}},
                 SkeletonPoints(box));
    // Two triangles for each of the six faces.
    EXPECT_EQ(12u, box->GetShape()->getCCDSkeleton()->getNbTriangles());

    Rigidbody* other = MakeBody("Capsule", 5, 10, 0);
    other->SetCollisionDetectionMode(1);
    CapsuleCollider* capsule = Add<CapsuleCollider>(&other->GetGameObject());
    capsule->SetHeight(2);
    capsule->ReCreate();
    // Kit radius 0.5 and height 1, halved.
    const float r = 0.25f, h = 0.5f;
    // From bottom to top: a pole, a ring of four, another ring of four and a pole. The rings lie
    // at y = -0.5 and 0.5, the poles a further 0.25 out.
    ExpectPoints({{0, -r - h, 0}, {-r, -h, 0}, {0, -h, -r}, {r, -h, 0}, {0, -h, r}, {-r, h, 0}, {0, h, -r}, {r, h, 0},
                  {0, h, r}, {0, r + h, 0}},
                 SkeletonPoints(capsule));
    // Four triangles at each cap and eight around the side.
    EXPECT_EQ(16u, capsule->GetShape()->getCCDSkeleton()->getNbTriangles());

    const NxU32 skeletons = GetPhysicsSDK()->getNbCCDSkeletons();
    // The mode change remakes the shape at once, without a ReCreate from the test. The count falls
    // by one only, as the other body's box keeps its skeleton.
    other->SetCollisionDetectionMode(0);
    EXPECT_EQ(nullptr, capsule->GetShape()->getCCDSkeleton());
    EXPECT_EQ(skeletons - 1, GetPhysicsSDK()->getNbCCDSkeletons());
}

TEST_F(ColliderTest, ThePrimitiveFactorysCapsuleGetsHeightTwo)
{
    GameObject* capsuleObject;
    {
        // The mesh and renderer classes are not in this executable.
        LogCapture log;
        capsuleObject = CreatePrimitiveGameObject(kPrimitiveCapsule);
    }
    ASSERT_NE(nullptr, capsuleObject);
    // The factory made this object, not MakeObject, so its ID has to be recorded by hand for the
    // fixture.
    m_Objects.push_back(capsuleObject->GetInstanceID());
    CapsuleCollider* capsule = capsuleObject->QueryComponent<CapsuleCollider>();
    ASSERT_NE(nullptr, capsule);
    EXPECT_FLOAT_EQ(2.0f, capsule->GetHeight());
    ASSERT_NE(nullptr, capsule->GetShape());
    // Between the hemisphere centres: 2 less twice the radius 0.5.
    EXPECT_FLOAT_EQ(1.0f, capsule->GetShape()->getHeight());
}

TEST_F(ColliderTest, NewCollidersFitTheDrawnOrFilteredMeshAndOtherwiseTakeTheirDefaults)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Given as centre and extent, so the mesh measures (2, 4, 6) and sits one unit up.
    const AABB meshBounds(Vector3f(0, 1, 0), Vector3f(1, 2, 3));
    mesh->SetBounds(meshBounds);
    // Filter and renderer are added before any collider, because a new collider takes its size
    // from them at the moment it is added.
    auto meshObject = [&](const char* name, const Vector3f& scale, bool rendererEnabled)
    {
        GameObject* go = MakeObject(name, Vector3f(5, 0, 0));
        go->QueryComponent<Transform>()->SetLocalScale(scale);
        Add<MeshFilter>(go)->SetMesh(mesh);
        Add<MeshRenderer>(go)->SetEnabled(rendererEnabled);
        return go;
    };
    // A disabled renderer: the filter's mesh. An enabled one under a
    // non-uniform scale: its bounds brought back into the Transform's space,
    // which are the mesh's again.
    for (GameObject* go : {meshObject("Filtered", Vector3f(1, 1, 1), false), meshObject("Drawn", Vector3f(2, 1, 0.5f), true)})
    {
        SCOPED_TRACE(go->GetName());
        AABB fitted;
        ASSERT_TRUE(ColliderFitBounds(*go, fitted));
        ExpectNear(meshBounds.GetCenter(), fitted.GetCenter(), 1e-5f);
        // In the second case the scale (2, 1, 0.5) makes the drawn extent (2, 2, 1.5); dividing it
        // by the scale gives (1, 2, 3) back.
        ExpectNear(meshBounds.GetExtent(), fitted.GetExtent(), 1e-5f);
        BoxCollider* box = Add<BoxCollider>(go);
        // The box takes the full size, twice the extent.
        ExpectNear(Vector3f(2, 4, 6), box->GetSize(), 1e-5f);
        ExpectNear(Vector3f(0, 1, 0), box->GetCenter(), 1e-5f);
        SphereCollider* sphere = Add<SphereCollider>(go);
        // The sphere takes the largest of the three extents, here z.
        EXPECT_NEAR(3.0f, sphere->GetRadius(), 1e-5f);
        ExpectNear(Vector3f(0, 1, 0), sphere->GetCenter(), 1e-5f);
        CapsuleCollider* capsule = Add<CapsuleCollider>(go);
        // The capsule stands along y: its height is twice the y extent of 2, and its radius the
        // larger of the x and z extents.
        EXPECT_NEAR(4.0f, capsule->GetHeight(), 1e-5f);
        EXPECT_NEAR(3.0f, capsule->GetRadius(), 1e-5f);
        EXPECT_EQ(1, capsule->GetDirection());
    }

    GameObject* bare = MakeObject("Bare", Vector3f(-5, 0, 0));
    AABB none;
    // Without a mesh there is nothing to fit, and the false answer leaves each new collider with
    // its defaults.
    EXPECT_FALSE(ColliderFitBounds(*bare, none));
    BoxCollider* box = Add<BoxCollider>(bare);
    ExpectNear(Vector3f(1, 1, 1), box->GetSize(), 0);
    ExpectNear(Vector3f(1, 1, 1) * 0.5f, FromNx(box->GetShape()->getDimensions()), 0);
    EXPECT_FLOAT_EQ(0.5f, Add<SphereCollider>(bare)->GetRadius());
    CapsuleCollider* capsule = Add<CapsuleCollider>(bare);
    EXPECT_FLOAT_EQ(0.5f, capsule->GetRadius());
    EXPECT_FLOAT_EQ(1.0f, capsule->GetHeight());
    // The mesh was created directly and is not in the fixture's list, so it is destroyed here.
    DestroyObjectNow(mesh);
}

TEST_F(ColliderTest, ASkeletonWhoseShapeCannotBeMadeGoesBackAtOnce)
{
    Rigidbody* body = MakeBody("Body", 0, 10, 0);
    body->SetCollisionDetectionMode(1);
    BoxCollider* box = Add<BoxCollider>(&body->GetGameObject());
    ASSERT_NE(nullptr, box->GetShape());
    const NxU32 skeletons = GetPhysicsSDK()->getNbCCDSkeletons();
    box->SetEnabled(false);
    // Disabling releases the shape and its skeleton together, which sets the level that the failed
    // attempt must come back to.
    EXPECT_EQ(skeletons - 1, GetPhysicsSDK()->getNbCCDSkeletons());
    // The NaN is in the centre, not in the size, so the kit refuses the shape over its pose.
    box->SetCenter(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    LogCapture log;
    box->SetEnabled(true);
    EXPECT_EQ(1, log.Count("Invalid parameter because it was infinity or nan."));
    EXPECT_EQ(nullptr, box->GetShape());
    // One more than this would mean that the skeleton built for the refused shape was kept with no
    // shape to own it.
    EXPECT_EQ(skeletons - 1, GetPhysicsSDK()->getNbCCDSkeletons());
}
