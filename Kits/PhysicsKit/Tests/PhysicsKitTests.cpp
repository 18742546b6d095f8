// The kit stand-in on its own: what it refuses, touch reports by actor-group
// pair flags, kinematic move targets and material combination.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <cstdlib>
#include <string>
#include <vector>
#include "Kits/PhysicsKit/NxPhysics.h"

namespace
{
// Runs the kit through its public header with real Bullet steps and checks what comes out. KitTest
// builds an SDK and a scene for each test and gives it an allocator, an error recorder and a touch
// log; its Box and Step helpers set up actors and advance time by 0.02 s. ContinuousTest adds
// continuous detection with a thin wall and a fast ball. The kit allows one SDK at a time, so a
// test has to release its own before the next begins. Error counts add up over a test, so an
// expected number includes the refusals provoked earlier in it.
class PlainAllocator : public NxUserAllocator
{
  public:
    void* mallocDEBUG(size_t size, const char*, int) override { return malloc(size); }
    void* mallocDEBUG(size_t size, const char*, int, const char*, int) override { return malloc(size); }
    void* malloc(size_t size) override
    {
        // The other malloc overloads all end here, so an allocation is counted once whichever of
        // them the kit calls.
        ++allocations;
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up:
        // 20 bytes become 32. Sixteen bytes suit the SIMD vectors inside Bullet's types.
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void* malloc(size_t size, int) override { return malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
    int allocations = 0;
};

// Collects errors and failed assertions in one list, so tests can compare how many complaints the
// kit has made.
class Recorder : public NxUserOutputStream
{
  public:
    void reportError(int, const char* message, const char*, int) override { errors.push_back(message); }
    NxAssertResponse reportAssertViolation(const char* message, const char*, int) override
    {
        errors.push_back(message);
        return NX_AR_CONTINUE;
    }
    void print(const char*) override {}
    std::vector<std::string> errors;
};

// What a test needs of one report, copied out because the pair is only lent to the callback. The
// number of points is enough; the points themselves are not kept.
struct Touch
{
    NxActor* a;
    NxActor* b;
    NxU32 events;
    size_t points;
};

class TouchLog : public NxUserContactReport
{
  public:
    void onContactNotify(NxContactPair& pair, NxU32 events) override
    {
        touches.push_back({pair.actors[0], pair.actors[1], events, pair.points.size()});
    }
    std::vector<Touch> touches;
};

class KitTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &allocator, &output, NxPhysicsSDKDesc(), nullptr);
        ASSERT_NE(sdk, nullptr);
        NxSceneDesc desc;
        // Replaces the default flags, which ask for a simulation thread and would make createScene
        // refuse.
        desc.flags = 64;
        desc.gravity = NxVec3(0, -10, 0);
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
        // With the variable method one simulate call is one Bullet step of the full time, which
        // the velocity and distance figures below count on. The first two values play no part in
        // it.
        scene->setTiming(1, 8, NX_TIMESTEP_VARIABLE);
        scene->setUserContactReport(&log);
    }
    void TearDown() override
    {
        // Without this the next creation would fail with NXCE_IN_USE_ERROR. The foundation has to
        // be released as well, since it outlives the SDK.
        sdk->release();
        NxGetFoundationSDK()->release();
    }

    // The half height is fixed at 0.5, so a box at y = -0.5 has its top at 0 and one at y = 0.5
    // rests exactly on it. A large halfWidth turns the lower one into a floor. Flags are added to
    // the body's defaults and have no effect on a static box.
    NxActor* Box(float y, bool dynamic, NxActorGroup group, NxU32 flags = 0, float halfWidth = 0.5f)
    {
        NxShapeDesc shape;
        shape.dimensions = NxVec3(halfWidth, 0.5f, halfWidth);
        NxBodyDesc body;
        body.mass = 1;
        body.massSpaceInertia = NxVec3(1, 1, 1);
        body.flags |= flags;
        NxActorDesc desc;
        desc.globalPose.t = NxVec3(0, y, 0);
        desc.body = dynamic ? &body : nullptr;
        desc.group = group;
        desc.shapes.push_back(&shape);
        return scene->createActor(desc);
    }

    void Step()
    {
        // Reports are queued by simulate and reach the log only through fetchResults.
        scene->simulate(0.02f);
        scene->fetchResults(1, true);
    }

    PlainAllocator allocator;
    Recorder output;
    TouchLog log;
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = nullptr;
};
} // namespace

TEST(PhysicsKit, OnlyItsOwnVersionStartsAndOnlyOneSDKAtATime)
{
    PlainAllocator allocator;
    Recorder output;
    int code = -1;
    // The refusal leaves no SDK behind, or the creation that follows could not succeed.
    EXPECT_EQ(nullptr, NxCreatePhysicsSDK(0x02080000, &allocator, &output, NxPhysicsSDKDesc(), &code));
    EXPECT_EQ(NXCE_WRONG_VERSION, code);
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &allocator, &output, NxPhysicsSDKDesc(), &code);
    ASSERT_NE(nullptr, sdk);
    EXPECT_EQ(nullptr, NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &allocator, &output, NxPhysicsSDKDesc(), &code));
    EXPECT_EQ(NXCE_IN_USE_ERROR, code);
    // A scene that wants a simulation thread of its own is refused.
    EXPECT_EQ(nullptr, sdk->createScene(NxSceneDesc()));
    EXPECT_GT(allocator.allocations, 0);
    sdk->release();
    NxGetFoundationSDK()->release();
    EXPECT_EQ(nullptr, NxGetFoundationSDK());
    // One error each for the wrong version, the second SDK and the threaded scene.
    EXPECT_EQ(3u, output.errors.size());
}

TEST_F(KitTest, TouchesAreReportedAsThePairFlagsOfTheActorGroupsAsk)
{
    // The pair (0, 0) is left unset on purpose: the box in group 0 touches the floor as well but
    // must stay silent.
    scene->setActorGroupPairFlags(0, 1, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH);
    scene->setActorGroupPairFlags(0, 2, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH);
    NxActor* floor = Box(-0.5f, false, 0, 0, 50);
    NxActor* quiet = Box(0.5f, true, 0);
    NxActor* starts = Box(0.5f, true, 1);
    NxActor* stays = Box(0.5f, true, 2);
    // The boxes are created in the same place and moved 5 apart before the first step, so they
    // touch the floor but not each other.
    quiet->setGlobalPosition(NxVec3(5, 0.5f, 0));
    starts->setGlobalPosition(NxVec3(10, 0.5f, 0));
    stays->setGlobalPosition(NxVec3(15, 0.5f, 0));
    auto count = [&](NxActor* actor, NxU32 event)
    {
        int n = 0;
        for (const Touch& t : log.touches)
            if ((t.a == actor || t.b == actor) && (t.events & event) != 0)
            {
                EXPECT_TRUE(t.a == floor || t.b == floor);
                ++n;
            }
        return n;
    };
    // The first step starts the touches and the other four continue them, so the fully flagged box
    // gets 1 + 4 reports. For group 1 the four continuing ones are masked away.
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(0, count(quiet, 0xFFFFFFFF));
    EXPECT_EQ(1, count(starts, NX_NOTIFY_ON_START_TOUCH));
    EXPECT_EQ(0, count(starts, NX_NOTIFY_ON_TOUCH));
    EXPECT_EQ(1, count(stays, NX_NOTIFY_ON_START_TOUCH));
    EXPECT_EQ(4, count(stays, NX_NOTIFY_ON_TOUCH));
    for (const Touch& t : log.touches)
    {
        // Only starting touches are checked for points, since an ended one is reported without
        // any.
        if (t.events & NX_NOTIFY_ON_START_TOUCH)
        {
            EXPECT_GT(t.points, 0u);
        }
    }
    // Lifted off the floor: the touches end.
    starts->setGlobalPosition(NxVec3(10, 5, 0));
    stays->setGlobalPosition(NxVec3(15, 5, 0));
    // One step is enough, because the end is found by comparing with the step before.
    Step();
    EXPECT_EQ(1, count(starts, NX_NOTIFY_ON_END_TOUCH));
    EXPECT_EQ(1, count(stays, NX_NOTIFY_ON_END_TOUCH));
}

TEST_F(KitTest, AKinematicActorReachesItsTargetInTheNextStepAndPushesDynamicOnes)
{
    NxActor* pusher = Box(0.5f, true, 0, NX_BF_KINEMATIC | NX_BF_DISABLE_GRAVITY);
    NxActor* pushed = Box(0.5f, true, 0, NX_BF_DISABLE_GRAVITY);
    // The pushed box's near face is at 0.7 and the pusher's at 0.5, a gap of 0.2. The move by 0.4
    // closes it and leaves an overlap of 0.2 to push with.
    pushed->setGlobalPosition(NxVec3(1.2f, 0.5f, 0));
    pusher->moveGlobalPosition(NxVec3(0.4f, 0.5f, 0));
    // A move target only takes effect in the next step.
    EXPECT_FLOAT_EQ(0.0f, pusher->getGlobalPosition().x);
    Step();
    EXPECT_FLOAT_EQ(0.4f, pusher->getGlobalPosition().x);
    // 0.4 units in 0.02 s make 20 units per second.
    EXPECT_NEAR(20.0f, pusher->getLinearVelocity().x, 1e-3f);
    Step();
    EXPECT_GT(pushed->getLinearVelocity().x, 0.1f);
    // No new target was given for the second step, so the pusher rests again.
    EXPECT_NEAR(0.0f, pusher->getLinearVelocity().x, 1e-4f);
    // Dynamic actors have no move targets.
    pushed->moveGlobalPosition(NxVec3(0, 0, 0));
    EXPECT_EQ(1u, output.errors.size());
}

TEST_F(KitTest, TheMassFollowsTheShapesAndItsCentreMovesTheActorFrameNot)
{
    NxShapeDesc left, right;
    // The right box's size is set again below: 1 × 1 × 1 on the left against 2 × 1 × 1 on the
    // right gives volumes 1 and 2.
    left.dimensions = right.dimensions = NxVec3(0.5f, 0.5f, 0.5f);
    left.localPose.t = NxVec3(-1, 0, 0);
    right.localPose.t = NxVec3(3, 0, 0);
    right.dimensions = NxVec3(1, 0.5f, 0.5f); // twice the volume
    NxBodyDesc body;
    body.mass = 1;
    NxActorDesc desc;
    desc.body = &body;
    desc.globalPose.t = NxVec3(0, 10, 0);
    desc.shapes = {&left, &right};
    NxActor* actor = scene->createActor(desc);
    // Density 0 with a total of 6 spreads the 6 by volume, 2 to the left box and 4 to the right.
    ASSERT_TRUE(actor->updateMassFromShapes(0, 6));
    EXPECT_FLOAT_EQ(6.0f, actor->getMass());
    // Centre of mass by volume: (-1 × 1 + 3 × 2) / 3.
    EXPECT_NEAR(5.0f / 3.0f, actor->getCMassLocalPose().t.x, 1e-5f);
    // The centre of mass has moved to 5/3, yet the actor's own position must read as it was set.
    // No step has run, so gravity has not changed y either.
    EXPECT_NEAR(0.0f, actor->getGlobalPosition().x, 1e-5f);
    EXPECT_NEAR(10.0f, actor->getGlobalPosition().y, 1e-5f);
    // Triggers carry no mass; without solid shapes nothing changes.
    NxBodyDesc bare;
    bare.mass = 2;
    NxActorDesc none;
    none.body = &bare;
    NxActor* empty = scene->createActor(none);
    EXPECT_FALSE(empty->updateMassFromShapes(0, 5));
    EXPECT_FLOAT_EQ(2.0f, empty->getMass());
    // A body without mass and without shapes is refused.
    bare.mass = 0;
    // The descriptor points at bare, so the changed mass reaches it without a new assignment. With
    // no density and no shapes there is nothing to compute a mass from.
    EXPECT_EQ(nullptr, scene->createActor(none));
}

namespace
{
// An octahedron of the half size a about the origin.
NxCCDSkeleton* Octahedron(NxPhysicsSDK* sdk, float a)
{
    // Point 0 is the bottom, 1 to 4 go round the middle and 5 is the top. The first four triangles
    // join the ring to the bottom, the last four to the top.
    const float points[] = {0, -a, 0, -a, 0, 0, 0, 0, -a, a, 0, 0, 0, 0, a, 0, a, 0};
    const NxU32 triangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    NxSimpleTriangleMesh mesh;
    mesh.numVertices = 6;
    mesh.numTriangles = 8;
    mesh.points = points;
    mesh.triangles = triangles;
    return sdk->createCCDSkeleton(mesh);
}

class ContinuousTest : public KitTest
{
  protected:
    void SetUp() override
    {
        // The base has to run first, since sdk is null until then. The parameter is 0 by default,
        // which leaves the sweep off.
        KitTest::SetUp();
        sdk->setParameter(NX_CONTINUOUS_CD, 1);
    }

    // A thin wall of thickness 0.05 across x = 0.
    NxActor* Wall(bool dynamic = false, NxU32 shapeFlags = 0, NxCollisionGroup group = 0)
    {
        NxShapeDesc shape;
        shape.dimensions = NxVec3(0.025f, 2, 2);
        shape.shapeFlags = shapeFlags;
        shape.group = group;
        NxBodyDesc body;
        body.mass = 1;
        body.massSpaceInertia = NxVec3(1, 1, 1);
        // A wall with a body is made kinematic so that neither gravity nor the ball moves it.
        body.flags |= NX_BF_KINEMATIC;
        NxActorDesc desc;
        desc.body = dynamic ? &body : nullptr;
        desc.shapes.push_back(&shape);
        return scene->createActor(desc);
    }

    // A sphere of radius 0.1 at x = -1 flying at 100 units per second
    // towards +x: 2 units a step, so no step finds it touching the wall.
    NxActor* Ball(NxCCDSkeleton* skeleton, NxU32 shapeFlags = 0)
    {
        NxShapeDesc shape;
        shape.type = NX_SHAPE_SPHERE;
        shape.radius = 0.1f;
        shape.ccdSkeleton = skeleton;
        shape.shapeFlags = shapeFlags;
        NxBodyDesc body;
        body.mass = 1;
        body.massSpaceInertia = NxVec3(1, 1, 1);
        body.flags |= NX_BF_DISABLE_GRAVITY;
        body.linearVelocity = NxVec3(100, 0, 0);
        NxActorDesc desc;
        // Undisturbed, the centre goes from -1.03 to 0.97 and on to 2.97. The wall lies between
        // the first two positions, so without a sweep no step sees a contact.
        desc.globalPose.t = NxVec3(-1.03f, 0, 0);
        desc.body = &body;
        desc.shapes.push_back(&shape);
        return scene->createActor(desc);
    }

    // A negative result means the ball was held in front of the wall; undisturbed it would be near
    // 9 after five steps.
    float XAfterSteps(NxActor* ball, int steps = 5)
    {
        for (int i = 0; i < steps; ++i)
            Step();
        return ball->getGlobalPosition().x;
    }
};
} // namespace

TEST_F(ContinuousTest, SkeletonsAreCheckedSizedAndHeldByTheirShapes)
{
    NxSimpleTriangleMesh empty;
    EXPECT_EQ(nullptr, sdk->createCCDSkeleton(empty));
    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // Index 3 points past the last of the three vertices, 0 to 2.
    const NxU32 outside[] = {0, 1, 3};
    NxSimpleTriangleMesh bad;
    bad.numVertices = 3;
    bad.numTriangles = 1;
    bad.points = points;
    bad.triangles = outside;
    EXPECT_EQ(nullptr, sdk->createCCDSkeleton(bad));
    const NxU16 shortIndices[] = {0, 1, 2};
    bad.triangles = shortIndices;
    bad.flags = NX_MF_16_BIT_INDICES;
    // Three indices of two bytes each make up one triangle.
    bad.triangleStrideBytes = 6;
    NxCCDSkeleton* triangle = sdk->createCCDSkeleton(bad);
    ASSERT_NE(nullptr, triangle);
    // The 16-bit input is widened to 32-bit indices.
    EXPECT_EQ((std::vector<NxU32>{0, 1, 2}), triangle->indices());
    // Flat: the smallest half extent is 0.
    EXPECT_FLOAT_EQ(0.0f, triangle->sweptRadius());
    // One error for the empty mesh and one for the bad index; the corrected mesh adds none.
    EXPECT_EQ(2u, output.errors.size());

    NxCCDSkeleton* skeleton = Octahedron(sdk, 0.05f);
    ASSERT_NE(nullptr, skeleton);
    EXPECT_EQ(6u, skeleton->getNbVertices());
    EXPECT_EQ(8u, skeleton->getNbTriangles());
    EXPECT_FLOAT_EQ(0.05f, skeleton->sweptRadius());
    NxActor* ball = Ball(skeleton);
    EXPECT_EQ(skeleton, ball->getShapes()[0]->getCCDSkeleton());
    EXPECT_EQ(1u, skeleton->getReferenceCount());
    // Refused with a third error while the ball's shape holds a reference, so this skeleton and
    // the flat triangle both remain.
    sdk->releaseCCDSkeleton(*skeleton);
    EXPECT_EQ(3u, output.errors.size());
    EXPECT_EQ(2u, sdk->getNbCCDSkeletons());
    // Releasing the shape gives up its reference, after which both skeletons can go without
    // another error.
    ball->releaseShape(*ball->getShapes()[0]);
    EXPECT_EQ(0u, skeleton->getReferenceCount());
    sdk->releaseCCDSkeleton(*skeleton);
    sdk->releaseCCDSkeleton(*triangle);
    EXPECT_EQ(0u, sdk->getNbCCDSkeletons());
    EXPECT_EQ(3u, output.errors.size());
}

TEST_F(ContinuousTest, AFastBallPassesAThinWallUnlessItsSkeletonIsSwept)
{
    Wall();
    // Without a skeleton, and with the detection switched off, it tunnels.
    EXPECT_GT(XAfterSteps(Ball(nullptr)), 5.0f);
    NxCCDSkeleton* skeleton = Octahedron(sdk, 0.05f);
    // The skeleton alone is not enough: the parameter has to be on as well.
    sdk->setParameter(NX_CONTINUOUS_CD, 0);
    EXPECT_GT(XAfterSteps(Ball(skeleton)), 5.0f);
    sdk->setParameter(NX_CONTINUOUS_CD, 1);
    // Swept: it stops where the swept sphere meets the wall's face (its
    // centre 0.05 before x = -0.025, less Bullet's allowed penetration of
    // 0.04), and the contact keeps it there.
    NxActor* ball = Ball(skeleton);
    Step();
    // The swept radius is the skeleton's 0.05, not the sphere's 0.1: -0.025 - 0.05 + 0.04 =
    // -0.035.
    EXPECT_NEAR(-0.035f, ball->getGlobalPosition().x, 0.002f);
    // Ten more steps check that the ordinary contact takes over from the sweep: the ball neither
    // slips through nor is flung back to where it came from, and its 100 units per second are
    // gone.
    const float x = XAfterSteps(ball, 10);
    EXPECT_LT(x, -0.025f);
    EXPECT_GT(x, -1.0f);
    EXPECT_LT(ball->getLinearVelocity().x, 1.0f);
}

TEST_F(ContinuousTest, TheSweepHonoursTriggersGroupsAndTheDynamicFlag)
{
    NxCCDSkeleton* skeleton = Octahedron(sdk, 0.05f);
    // One wall and ball setup with the outcome expected of it; what names the row if the check
    // fails.
    struct Row
    {
        const char* what;
        bool dynamicWall;
        NxU32 wallFlags;
        NxCollisionGroup wallGroup;
        NxU32 ballFlags;
        bool stops;
    };
    const Row rows[] = {
        {"a trigger wall", false, NX_TRIGGER_ENABLE, 0, 0, false},
        {"an ignored group pair", false, 0, 5, 0, false},
        {"a kinematic wall, static sweeps only", true, 0, 0, 0, false},
        {"a kinematic wall, dynamic sweeps too", true, 0, 0, NX_SF_DYNAMIC_DYNAMIC_CCD, true},
    };
    // The ball's shape stays in the default group 0, so this concerns only the row whose wall is
    // in group 5.
    scene->setGroupCollisionFlag(0, 5, false);
    for (const Row& row : rows)
    {
        NxActor* wall = Wall(row.dynamicWall, row.wallFlags, row.wallGroup);
        NxActor* ball = Ball(skeleton, row.ballFlags);
        EXPECT_EQ(row.stops, XAfterSteps(ball) < 0) << row.what;
        // Both must go before the next row, or an old wall would stop the next ball.
        scene->releaseActor(*ball);
        scene->releaseActor(*wall);
    }
}

TEST(PhysicsKit, TheControllerManagerLivesInItsAllocatorsMemory)
{
    PlainAllocator allocator;
    EXPECT_EQ(nullptr, NxCreateControllerManager(nullptr));
    NxControllerManager* manager = NxCreateControllerManager(&allocator);
    ASSERT_NE(nullptr, manager);
    // The single allocation shows that the manager itself lies in the given allocator's memory.
    EXPECT_EQ(1, allocator.allocations);
    EXPECT_EQ(&allocator, &manager->allocator());
    EXPECT_EQ(0u, manager->getNbControllers());
    NxReleaseControllerManager(manager);
    // Releasing null is allowed and does nothing.
    NxReleaseControllerManager(nullptr);
}

// Every way a number reaches a body refuses one that is not finite, with an
// error, and leaves the body and the one it rests on finite.
TEST_F(KitTest, ValuesThatAreNotFiniteAreRefusedWhereTheyEnterABody)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    NxActor* floor = Box(-0.5f, false, 0, 0, 50);
    NxActor* below = Box(0.5f, true, 0);
    // The upper box stands on the lower one, so a bad value in it could spread through their
    // contact to the box below.
    NxActor* above = Box(1.5f, true, 0);
    ASSERT_TRUE(floor && below && above);
    NxMat34 pose;
    pose.t = NxVec3(0, nan, 0);
    // Each entry makes exactly one refused call, so the number of errors must equal the number of
    // entries.
    const std::function<void()> calls[] = {
        [&] { above->setLinearVelocity(NxVec3(nan, 0, 0)); },
        [&] { above->setAngularVelocity(NxVec3(0, inf, 0)); },
        [&] { above->addForce(NxVec3(0, -inf, 0), NX_FORCE, true); },
        [&] { above->addTorque(NxVec3(nan, 0, 0), NX_IMPULSE, true); },
        [&] { above->setMass(inf); },
        [&] { above->setMassSpaceInertiaTensor(NxVec3(nan, 1, 1)); },
        [&] { above->setGlobalPose(pose); },
    };
    for (const auto& call : calls)
        call();
    EXPECT_EQ(std::size(calls), output.errors.size());
    // Comes after the error count, so only its effect is tested: the bodies must still be finite
    // after the steps below.
    above->setLinearDamping(nan);
    for (int i = 0; i < 20; ++i)
        Step();
    for (NxActor* body : {below, above})
    {
        const NxVec3 p = body->getGlobalPosition(), v = body->getLinearVelocity(), w = body->getAngularVelocity();
        // A single NaN or infinity in position or velocity would show up here, as either one
        // carries on through the later steps.
        for (float x : {p.x, p.y, p.z, v.x, v.y, v.z, w.x, w.y, w.z})
            EXPECT_TRUE(std::isfinite(x));
        EXPECT_TRUE(std::isfinite(body->getMass()));
    }
}
