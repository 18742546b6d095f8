// Contacts and triggers of real kit steps, and queued records, delivered to
// the game objects as collision, trigger and joint-break messages.
#include <algorithm>
#include "Runtime/Physics/CharacterControllerGlue.h"
#include "Runtime/Physics/CollisionMessages.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

namespace
{
// The owner of a kit joint, as a joint component would be.
class TestJoint : public Component, public JointOwner
{
  public:
    TestJoint() : Component(kMemBaseObject, kCreateObjectDefault) {}
    // Only raises a flag, so the joint test can see that the break callback calls this at once and
    // does not wait for the dispatch.
    void ForgetKitJoint() override { forgotten = true; }
    int GetOwnerInstanceID() const override { return GetInstanceID(); }
    bool forgotten = false;
};

class CollisionMessageTest : public PhysicsTest
{
  protected:
    void SetUp() override
    {
        // The recorded lines live in one list shared by all recorders, not in the fixture. Without
        // the clear, lines left by an earlier test would be counted in this one.
        PhysicsTest::SetUp();
        RecordedMessages().clear();
    }

    // The parent is set before the position, so the position given is a world position for a child
    // as well: the sensor asked for at x 0.5 stands at 0.5 wherever its parent is.
    GameObject* MakeObject(const char* name, const Vector3f& position, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        if (parent != nullptr)
            go->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(),
                                                          Transform::kWorldPositionStays);
        go->QueryComponent<Transform>()->SetWorldPosition(position);
        return go;
    }

    // The cast is unchecked: it relies on the class string of T naming exactly the component type
    // that gets added.
    template <class T> T* Add(GameObject& go) { return static_cast<T*>(AddComponentByName(go, T::GetClassStringStatic(), nullptr)); }

    // bits: 1 a script handles "OnCollisionStay", 2 "OnCollisionEnter" or "OnCollisionExit".
    void AddRecorder(GameObject& go, uint32_t bits)
    {
        // The recorder is built by hand, so it needs its own instance ID before it is attached.
        // The bits are set before RefreshSupportedMessages(), so that the object's supported
        // messages are worked out with them in place.
        MessageRecorder* recorder = RAROD_NEW(MessageRecorder, kMemBaseObject);
        AssignNewInstanceID(recorder);
        recorder->m_Bits = bits;
        go.AddComponentInternal(recorder);
        go.RefreshSupportedMessages();
    }

    // Compares whole lines, side or partner name included. A count of 0 for "side1" therefore says
    // nothing about the same message arriving as "side0".
    static int Count(const std::string& line)
    {
        return int(std::count(RecordedMessages().begin(), RecordedMessages().end(), line));
    }

    // A sphere body above a static floor, both with recorders.
    Rigidbody* DropBall(uint32_t ballBits, uint32_t floorBits, float x = 0, const char* ballName = "Ball")
    {
        // The box is 1 high and centred at -0.5, so its top lies at y = 0. The floor is made
        // before the ball on purpose: the tests expect the floor as side 0 and the ball as side 1.
        GameObject* floor = MakeObject("Floor", Vector3f(x, -0.5f, 0));
        Add<BoxCollider>(*floor)->SetSize(Vector3f(2, 1, 2));
        AddRecorder(*floor, floorBits);
        Rigidbody* ball = MakeBody(ballName, x, 1, 0);
        Add<SphereCollider>(ball->GetGameObject());
        AddRecorder(ball->GetGameObject(), ballBits);
        return ball;
    }
};
} // namespace

TEST_F(CollisionMessageTest, ABallLandingStayingAndKickedAwayGetsEnterStayAndExitOnBothSides)
{
    // Only the ball asks for messages; the floor has no bits. The floor's lines are still expected
    // below, because one interested side is enough for the pair to be recorded and delivered to
    // both.
    Rigidbody* ball = DropBall(3, 0);
    int steps = 0;
    // Stops right after the step that delivers the enter, so no number of steps for the fall is
    // built in. The limit of 100 ends the loop when no contact ever comes, and the assert then
    // fails.
    while (Count("Ball.OnCollisionEnter:side1") == 0 && steps < 100)
    {
        Steps(1);
        ++steps;
    }
    ASSERT_LT(steps, 100);
    // The floor's actor is older: it is side 0.
    EXPECT_EQ(1, Count("Floor.OnCollisionEnter:side0"));
    // Cleared after the landing step, so the ten steps that follow must give exactly ten stays on
    // each side, one per step, and no second enter.
    RecordedMessages().clear();
    Steps(10);
    EXPECT_EQ(10, Count("Ball.OnCollisionStay:side1"));
    EXPECT_EQ(10, Count("Floor.OnCollisionStay:side0"));
    EXPECT_EQ(0, Count("Ball.OnCollisionEnter:side1"));
    EXPECT_NEAR(0.5f, WorldPosition(ball).y, 0.02f);

    RecordedMessages().clear();
    // The push has to lift the ball off the floor within the three steps below, as the exit is
    // expected in them.
    ball->AddForce(Vector3f(0, 20, 0), 2);
    Steps(3);
    EXPECT_EQ(1, Count("Ball.OnCollisionExit:side1"));
    EXPECT_EQ(1, Count("Floor.OnCollisionExit:side0"));
    // Apart, nothing more.
    RecordedMessages().clear();
    Steps(2);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(CollisionMessageTest, NoContactRecordsWhenNeitherSideHandlesACollisionMessage)
{
    DropBall(0, 0, 0, "Quiet");
    // Enter and exit only: no stays.
    DropBall(2, 0, 10, "Loud");
    // Both balls fall from the same height, so the enter of "Loud" also proves that 60 steps are
    // enough to land. Without it the zero counts for "Quiet" could just mean that it was still
    // falling. The floors are 2 wide and 10 apart, so neither ball meets the other's floor.
    Steps(60);
    EXPECT_EQ(0, Count("Quiet.OnCollisionEnter:side1"));
    EXPECT_EQ(0, Count("Quiet.OnCollisionStay:side1"));
    EXPECT_EQ(1, Count("Loud.OnCollisionEnter:side1"));
    EXPECT_EQ(0, Count("Loud.OnCollisionStay:side1"));
}

TEST_F(CollisionMessageTest, ARecordOfStartAndPersistingTouchDeliversEnterThenStayToBothSides)
{
    GameObject* a = MakeObject("A", Vector3f(0, 0, 0));
    GameObject* b = MakeObject("B", Vector3f(5, 0, 0));
    // Neither side has any bits, yet both get messages below: interest is checked when a contact
    // is recorded, not when a queued record is dispatched.
    AddRecorder(*a, 0);
    AddRecorder(*b, 0);
    ContactRecord record{};
    // Both events sit in one record. The enter must reach both sides before the first stay does.
    // No step is run and the boxes are 5 apart, so the lines can come from this record only.
    record.events = NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH;
    record.collider[0] = Add<BoxCollider>(*a);
    record.collider[1] = Add<BoxCollider>(*b);
    m_Manager->GetContactQueue().push_back(record);
    m_Manager->DispatchQueuedMessages();
    const std::vector<std::string> expected = {"A.OnCollisionEnter:side0", "B.OnCollisionEnter:side1",
                                               "A.OnCollisionStay:side0", "B.OnCollisionStay:side1"};
    EXPECT_EQ(expected, RecordedMessages());
    EXPECT_TRUE(m_Manager->GetContactQueue().empty());
}

TEST_F(CollisionMessageTest, ATriggerChildOfABodyGetsEnterStayAndExitOnItsOwnAndTheParentsGameObject)
{
    GameObject* block = MakeObject("Block", Vector3f(0, 0, 0));
    Add<BoxCollider>(*block);
    AddRecorder(*block, 0);
    Rigidbody* parent = MakeBody("Parent", 0, 0, 0);
    parent->SetUseGravity(false);
    AddRecorder(parent->GetGameObject(), 0);
    GameObject* sensor = MakeObject("Sensor", Vector3f(0.5f, 0, 0), &parent->GetGameObject());
    BoxCollider* trigger = Add<BoxCollider>(*sensor);
    trigger->SetIsTrigger(true);
    AddRecorder(*sensor, 0);

    Steps(1);
    // The order is part of the check: the trigger's object, then the other collider's object, then
    // the object of the trigger's body. Block is told about Sensor, the collider it touched, and
    // not about Parent.
    const std::vector<std::string> enter = {"Sensor.OnTriggerEnter:Block", "Block.OnTriggerEnter:Sensor",
                                            "Parent.OnTriggerEnter:Block"};
    EXPECT_EQ(enter, RecordedMessages());
    RecordedMessages().clear();
    Steps(2);
    EXPECT_EQ(2, Count("Sensor.OnTriggerStay:Block"));
    EXPECT_EQ(2, Count("Parent.OnTriggerStay:Block"));
    EXPECT_EQ(2, Count("Block.OnTriggerStay:Sensor"));
    // The trigger does not push: the body stays where it was put.
    EXPECT_NEAR(0.0f, WorldPosition(parent).x, 1e-6f);

    RecordedMessages().clear();
    // The move carries the child along to x = 10.5, clear of the block. The next step must give
    // the exits alone, without one more stay.
    parent->GetTransformPtr()->SetWorldPosition(Vector3f(10, 0, 0));
    Steps(1);
    const std::vector<std::string> exit = {"Sensor.OnTriggerExit:Block", "Block.OnTriggerExit:Sensor",
                                           "Parent.OnTriggerExit:Block"};
    EXPECT_EQ(exit, RecordedMessages());
}

TEST_F(CollisionMessageTest, ABrokenJointTellsItsGameObjectTheForceThenItsComponentIsDestroyed)
{
    GameObject* hinge = MakeObject("Hinge", Vector3f(0, 0, 0));
    AddRecorder(*hinge, 0);
    TestJoint* owner = RAROD_NEW(TestJoint, kMemBaseObject);
    AssignNewInstanceID(owner);
    hinge->AddComponentInternal(owner);
    // Kept because the dispatch destroys the component. After it the pointer dangles, and only a
    // lookup by ID can tell that the object is gone.
    const int id = owner->GetInstanceID();

    NxJoint joint;
    // TestJoint has two bases and userData is a void pointer, so the cast must pick the JointOwner
    // part. Storing the plain TestJoint pointer could give an address that is wrong when read back
    // as a JointOwner.
    joint.userData = static_cast<JointOwner*>(owner);
    NxUserNotify* notify = GetPhysicsScene()->getUserNotify();
    ASSERT_NE(nullptr, notify);
    EXPECT_TRUE(notify->onJointBreak(250, joint));
    // Read before the dispatch, while the component still exists.
    EXPECT_TRUE(owner->forgotten);
    // A joint without an owner is queued with no component: nothing happens.
    NxJoint orphan;
    notify->onJointBreak(10, orphan);
    m_Manager->DispatchQueuedMessages();
    EXPECT_EQ(std::vector<std::string>{"Hinge.OnJointBreak:250"}, RecordedMessages());
    EXPECT_EQ(nullptr, FindObjectByInstanceID(id));
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

TEST_F(CollisionMessageTest, AControllerHitIsRecordedOnlyWhenItsOwnersGameObjectHandlesTheMessage)
{
    GameObject* wall = MakeObject("Wall", Vector3f(0, 0, 0));
    BoxCollider* box = Add<BoxCollider>(*wall);
    GameObject* walker = MakeObject("Walker", Vector3f(0, 0, -2));
    NxController controller;
    controller.userData = static_cast<Component*>(walker->QueryComponent<Transform>());
    NxControllerShapeHit hit;
    hit.controller = &controller;
    hit.shape = box->GetShape();
    // The position and length are exact in binary, so they can be compared exactly after the
    // conversion to float.
    hit.worldPos.x = 0.25;
    hit.worldPos.z = -0.5;
    hit.worldNormal = NxVec3(0, 0, -1);
    hit.dir = NxVec3(0, 0, 1);
    hit.length = 0.125f;
    ControllerHitReport& report = ControllerHitReport::Get();
    // The report is one shared instance. It is emptied here and again at the end, so hits don't
    // pass from one test to another.
    report.ClearHits();
    // Nothing on the walker takes "OnControllerColliderHit" yet.
    EXPECT_EQ(NX_ACTION_NONE, report.onShapeHit(hit));
    EXPECT_TRUE(report.GetHits().empty());
    // The same hit is sent again and only the recorder is new, so the single record below must
    // come from the second call.
    AddRecorder(*walker, 0);
    EXPECT_EQ(NX_ACTION_NONE, report.onShapeHit(hit));
    ASSERT_EQ(1u, report.GetHits().size());
    const ControllerHit& record = report.GetHits()[0];
    EXPECT_EQ(box, record.collider);
    EXPECT_EQ(Vector3f(0.25f, 0, -0.5f), record.point);
    EXPECT_EQ(Vector3f(0, 0, -1), record.normal);
    EXPECT_EQ(Vector3f(0, 0, 1), record.motionDirection);
    EXPECT_FLOAT_EQ(0.125f, record.motionLength);
    NxControllersHit other;
    other.controller = &controller;
    EXPECT_EQ(NX_ACTION_NONE, report.onControllerHit(other));
    EXPECT_EQ(1u, report.GetHits().size());
    report.ClearHits();
}
