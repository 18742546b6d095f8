// Rigid bodies stepped by the real kit: gravity, force modes, torques,
// frictions, bounciness, layers, interpolation, write-back order, kinematic
// control, actor groups, deactivation and root motion, each against answers
// computed here.
#include <functional>
#include <iterator>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
// The answers for falls and sliding use this value, and no test here sets gravity, so the scene's
// own gravity has to agree with it along -y.
const float kG = 9.81f;

Quaternionf AboutY(float degrees)
{
    // A quaternion holds the half angle, so degrees become radians with pi / 360 rather than pi /
    // 180. For 90 degrees, half is 0.785 and the result is (0, 0.707, 0, 0.707), with w last.
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(0, std::sin(half), 0, std::cos(half));
}

// The tolerance holds for each axis on its own, not for the distance between the points, so a
// failure names the component that is off.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A component whose scripts are said to handle the given messages.
class MessageFlagsComponent : public Component
{
  public:
    explicit MessageFlagsComponent(uint32_t bits) : Component(kMemBaseObject, kCreateObjectDefault), m_Bits(bits) {}
    // Borrows the recorder's class ID, which EnsurePhysicsEngineStarted has registered as a
    // component class, so no second test class needs registering.
    int GetClassIDOfInstance() const override { return MessageRecorder::kRecorderClassID; }
    uint32_t GetSupportedMessages() override { return m_Bits; }
    // Public and not const so that a test can change the reported bits on a live component and
    // then have the game object collect them again.
    uint32_t m_Bits;
};
} // namespace

// The expected heights assume that each step updates the velocity first and then moves the body by
// the new velocity. That gives g dt² (1 + 2 + ... + n), which is g dt² n (n + 1) / 2, and not the
// g t² / 2 of continuous motion.
TEST_F(PhysicsTest, ABodyFallsUnderGravityAsTheStepsAddUpAndStaysWithoutIt)
{
    Rigidbody* falling = MakeBody("Falling", 0, 10, 0);
    Rigidbody* floating = MakeBody("Floating", 5, 10, 0);
    floating->SetUseGravity(false);
    EXPECT_FLOAT_EQ(1.0f, falling->GetMass());
    for (int n : {1, 5, 20})
    {
        // The clock advances by one step length per step, so this is the number of steps already
        // run; adding 0.5 rounds a quotient that lands just under a whole number. For n = 20 it is
        // 5, and 15 more steps are run.
        const int before = int(m_Clock / double(kStep) + 0.5);
        Steps(n - before);
        EXPECT_NEAR(-kG * kStep * float(n), falling->GetVelocity().y, 1e-4f) << n;
        // For n = 5 the drop is 9.81 * 0.0004 * 15 = 0.0589, so the body is expected at about
        // 9.941.
        EXPECT_NEAR(10.0f - kG * kStep * kStep * float(n * (n + 1)) / 2.0f, WorldPosition(falling).y, 1e-4f) << n;
        ExpectNear(Vector3f(5, 10, 0), WorldPosition(floating), 1e-6f);
    }
}

TEST_F(PhysicsTest, ForceModesChangeTheVelocityByMassAndStepAndKinematicBodiesIgnoreThem)
{
    struct Case
    {
        int mode;
        float expected; // velocity along x after one step, mass 2
    } cases[] = {{2, 1.0f}, {1, 0.5f}, {0, 0.5f * kStep}, {5, kStep}, {3, 0.5f}, {4, 1.0f}};
    std::vector<Rigidbody*> bodies, kinematic;
    for (const Case& c : cases)
    {
        Rigidbody* body = MakeBody("Pushed", float(bodies.size()) * 5, 0, 0);
        body->SetUseGravity(false);
        body->SetMass(2);
        body->AddForce(Vector3f(1, 0, 0), c.mode);
        bodies.push_back(body);
        // Each kinematic body gets the same push and a torque as well, so that the linear and the
        // angular path are both checked for every mode.
        Rigidbody* fixed = MakeBody("Kinematic", float(kinematic.size()) * 5, 20, 0);
        fixed->SetKinematic(true);
        fixed->AddForce(Vector3f(1, 0, 0), c.mode);
        fixed->AddRelativeTorque(Vector3f(1, 0, 0), c.mode);
        kinematic.push_back(fixed);
    }
    // The forces are only queued up to here; one step applies them, so the velocities read below
    // hold exactly one application.
    Steps(1);
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        EXPECT_NEAR(cases[i].expected, bodies[i]->GetVelocity().x, 1e-5f) << "mode " << cases[i].mode;
        ExpectNear(Vector3f(0, 0, 0), kinematic[i]->GetVelocity(), 1e-6f);
        ExpectNear(Vector3f(0, 0, 0), kinematic[i]->GetAngularVelocity(), 1e-6f);
    }
}

TEST_F(PhysicsTest, ARelativeTorqueOnATurnedBoxSpinsItAboutTheWorldAxisOfItsInertia)
{
    Rigidbody* body = MakeBody("Spun", 0, 0, 0);
    body->SetUseGravity(false);
    // The mass is set before the shape is added. AddShape then updates the mass distribution, and
    // the check below makes sure that this changes the inertia but leaves the mass at 2.
    body->SetMass(2);
    const float hx = 1.0f, hy = 0.5f, hz = 0.25f;
    AddShape(body, BoxShape(hx, hy, hz));
    body->GetTransformPtr()->SetWorldRotation(AboutY(90));
    EXPECT_FLOAT_EQ(2.0f, body->GetMass());
    const Vector3f torque(1, 0, 2);
    // Mode 1 is an impulse, so the step length does not enter the expected spin: it is the torque
    // divided by the inertia, axis by axis.
    body->AddRelativeTorque(torque, 1);
    Steps(1);
    // Box inertia m/3 (b² + c²) about each local axis; the body's local x is
    // the world's -z, its local z the world's x.
    const float m = 2.0f;
    // With these sizes the inertia is about (0.208, 0.708, 0.833), so the local spin is (4.8, 0,
    // 2.4). The three extents differ so that a mixed-up axis changes the result.
    const Vector3f inertia(m / 3 * (hy * hy + hz * hz), m / 3 * (hx * hx + hz * hz), m / 3 * (hx * hx + hy * hy));
    const Vector3f local(torque.x / inertia.x, torque.y / inertia.y, torque.z / inertia.z);
    // The 90 degree turn takes the local (4.8, 0, 2.4) to the world's (2.4, 0, -4.8); the damping
    // of 0.999 then makes it about (2.398, 0, -4.795).
    const Vector3f world(local.z, local.y, -local.x);
    const float damping = 1.0f - 0.05f * kStep; // the default angular drag over one step
    ExpectNear(world * damping, body->GetAngularVelocity(), 1e-3f);
}

// Drag d keeps max(0, 1 - d dt) of the velocity in each fixed step, for a
// drag below 1 and far above it alike; the body moves by each step's kept
// velocity.
TEST_F(PhysicsTest, DragScalesTheVelocityOfEveryStepByOneMinusDragTimesTheStep)
{
    // Over a step of 0.02 these keep 0.998, 0.98, 0.9 and nothing of the velocity, the last being
    // the point where drag times step reaches 1.
    const float drags[] = {0.1f, 1.0f, 5.0f, 50.0f};
    const double speed = 10000.0; // fast enough that no body falls asleep
    std::vector<Rigidbody*> bodies;
    for (float drag : drags)
    {
        Rigidbody* body = MakeBody("Dragged", 0, float(bodies.size()) * 10, 0);
        body->SetUseGravity(false);
        body->SetDrag(drag);
        body->SetVelocity(Vector3f(float(speed), 0, 0));
        bodies.push_back(body);
    }
    std::vector<double> velocity(bodies.size(), speed), position(bodies.size(), 0.0);
    for (int step = 1; step <= 100; ++step)
    {
        Steps(1);
        // The expected values are carried forward step by step in double, so the reference gathers
        // far less rounding than the floats it is compared with.
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            // The velocity is damped before it moves the body, so this line has to come before the
            // position. With drag 5 the first step gives 9000 and then a move of 180. The max
            // keeps a larger drag from turning the velocity round.
            velocity[i] *= std::max(0.0, 1.0 - double(drags[i]) * double(kStep));
            position[i] += velocity[i] * double(kStep);
            // The relative part of the tolerance allows for float rounding at large values; the
            // fixed part is what remains for the body whose velocity drops to zero.
            ASSERT_NEAR(velocity[i], bodies[i]->GetVelocity().x, 1e-4 * velocity[i] + 1e-3)
                << "drag " << drags[i] << " step " << step;
            ASSERT_NEAR(position[i], WorldPosition(bodies[i]).x, 1e-4 * position[i] + 1e-3)
                << "drag " << drags[i] << " step " << step;
        }
    }
    // What the steps come to: drag 1 keeps 0.98^100 of the speed; 50 stops the body in its first step.
    EXPECT_NEAR(speed * std::pow(0.98, 100), bodies[1]->GetVelocity().x, 1e-3 * speed);
    EXPECT_EQ(0.0f, bodies[3]->GetVelocity().x);
    EXPECT_GT(WorldPosition(bodies[2]).x, 0.0f);
}

TEST_F(PhysicsTest, ABoxSlidingWithProductFrictionStopsWhereTheKinematicsSay)
{
    // The two materials ask for different combine modes, 0 here and 2 on the box, and the product
    // is expected to win: 0.8 * 0.5 = 0.4.
    PhysicMaterial* floorMaterial = MakeMaterial(0.8f, 0, 0, 0);
    PhysicMaterial* boxMaterial = MakeMaterial(0.5f, 0, 2, 0);
    // The floor's centre is half its thickness below zero, which puts its top at y = 0; a box of
    // half height 0.25 placed at 0.25 then starts just touching it.
    MakeStatic(BoxShape(100, 0.5f, 100, 0, floorMaterial->GetMaterialIndex()), PoseAt(0, -0.5f, 0));
    Rigidbody* box = MakeBody("Slider", 0, 0.25f, 0);
    AddShape(box, BoxShape(0.5f, 0.25f, 0.5f, 0, boxMaterial->GetMaterialIndex()));
    Steps(10); // settle on the floor
    // Measured after settling, so that movement while the contact forms does not count towards the
    // sliding distance.
    const float startX = WorldPosition(box).x;
    const float speed = 4.0f;
    box->SetVelocity(Vector3f(speed, 0, 0));
    // At a deceleration of 0.4 * 9.81 the box stops after about 1.02 s, or 51 steps. The limit of
    // 300 only keeps a box that never stops from hanging the test.
    for (int i = 0; i < 300 && !box->IsSleeping() && Magnitude(box->GetVelocity()) > 1e-3f; ++i)
        Steps(1);
    // This is v² / (2 mu g) = 16 / 7.848, about 2.04. An average of the two frictions, 0.65, would
    // give about 1.25, far outside the 4 percent allowed.
    const float expected = speed * speed / (2.0f * 0.5f * 0.8f * kG);
    EXPECT_NEAR(expected, WorldPosition(box).x - startX, expected * 0.04f);
}

TEST_F(PhysicsTest, BouncinessIsClampedForTheKit)
{
    // A material over 1 bounces like 1, one below 0 like 0; the field keeps its value.
    MakeStatic(BoxShape(100, 0.5f, 100), PoseAt(0, -0.5f, 0));
    const float bounciness[] = {1.5f, 1.0f, -1.0f, 0.0f};
    std::vector<Rigidbody*> balls;
    for (float b : bounciness)
    {
        PhysicMaterial* material = MakeMaterial(0.5f, b, 0, 3);
        // The getter has to return the value as given, even 1.5 or -1, so the clamping may only
        // happen on the way to the kit.
        EXPECT_FLOAT_EQ(b, material->GetBounciness());
        // The balls start with their centres at 3 and touch the floor at 0.5. Spaced 10 apart,
        // they do not meet each other.
        Rigidbody* ball = MakeBody("Ball", float(balls.size()) * 10, 3, 0);
        AddShape(ball, SphereShape(0.5f, 0, material->GetMaterialIndex()));
        balls.push_back(ball);
    }
    std::vector<float> peak(balls.size(), 0.0f);
    std::vector<bool> bounced(balls.size(), false);
    for (int i = 0; i < 150; ++i)
    {
        Steps(1);
        for (size_t b = 0; b < balls.size(); ++b)
        {
            // Peaks count only once the ball has moved upwards, because otherwise the starting
            // height of 3 would be the peak of every ball, bouncing or not.
            bounced[b] = bounced[b] || balls[b]->GetVelocity().y > 0.5f;
            if (bounced[b])
                peak[b] = std::max(peak[b], WorldPosition(balls[b]).y);
        }
    }
    // Each clamped value is compared with the ball at the limit itself, 1.5 with 1 and -1 with 0,
    // so the test needs no exact bounce height from the kit.
    EXPECT_NEAR(peak[0], peak[1], 1e-3f);
    EXPECT_GT(peak[1], 2.0f);
    EXPECT_NEAR(peak[2], peak[3], 1e-3f);
    // A ball that never bounces keeps a peak of 0, which would pass on its own, so its final
    // height is checked too. At rest the centre is at the radius, 0.5.
    EXPECT_LT(std::max(peak[2], WorldPosition(balls[2]).y), 0.6f);
}

TEST_F(PhysicsTest, FrictionDirectionsShorterThanATenthAreIsotropic)
{
    struct Case
    {
        Vector3f direction;
        NxVec3 kit;
        bool anisotropic;
    } cases[] = {{Vector3f(0, 2, 0), NxVec3(0, 1, 0), true},
                 {Vector3f(0, 0.05f, 0), NxVec3(0, 0, 0), false},
                 {Vector3f(3, 0, 4), NxVec3(0.6f, 0, 0.8f), true}};
    // The kit should receive a unit vector, so (3, 0, 4) of length 5 becomes (0.6, 0, 0.8). The
    // 0.05 vector is below the limit and gives a zero direction with the anisotropic flag off.
    for (const Case& c : cases)
    {
        PhysicMaterial* material = MakeMaterial(0.4f, 0, 0, 0);
        material->SetFrictionDirection2(c.direction);
        // MakeMaterial has already woken the material before the direction was set, so it is woken
        // once more before the kit's side is read.
        material->AwakeAfterLoad(kDefaultAwakeFromLoad);
        const NxVec3 d = material->GetKitMaterial()->getDirOfAnisotropy();
        EXPECT_NEAR(c.kit.x, d.x, 1e-6f);
        EXPECT_NEAR(c.kit.y, d.y, 1e-6f);
        EXPECT_NEAR(c.kit.z, d.z, 1e-6f);
        EXPECT_EQ(c.anisotropic, (material->GetKitMaterial()->getFlags() & NX_MF_ANISOTROPIC) != 0);
    }
}

TEST_F(PhysicsTest, AnIgnoredLayerPairLetsABodyFallThroughTheFloor)
{
    MakeStatic(BoxShape(100, 0.5f, 100, 5), PoseAt(0, -0.5f, 0));
    Rigidbody* ignored = MakeBody("Layer3", 0, 1, 0);
    AddShape(ignored, BoxShape(0.5f, 0.5f, 0.5f, 3));
    // The control: a body on layer 2 above the same floor shows that only the pair of 3 and 5 is
    // ignored, not the whole of layer 5.
    Rigidbody* resting = MakeBody("Layer2", 5, 1, 0);
    AddShape(resting, BoxShape(0.5f, 0.5f, 0.5f, 2));
    // The pair is ignored after the shapes exist but before any step, so no contact has formed
    // between them yet.
    m_Manager->IgnoreLayerCollision(3, 5, true);
    Steps(100);
    // A free fall of 100 steps drops about 19.8 units, so -5 is passed with plenty to spare, while
    // the resting box stays with its centre 0.5 above the floor top.
    EXPECT_LT(WorldPosition(ignored).y, -5.0f);
    EXPECT_NEAR(0.5f, WorldPosition(resting).y, 0.05f);
}

TEST_F(PhysicsTest, InterpolationShowsThePreviousPoseWhenAStepLandsOnTheFrameTime)
{
    Rigidbody* body = MakeBody("Interpolated", 0, 10, 0);
    body->SetInterpolation(1);
    Steps(3);
    // GetPosition gives the physics pose and WorldPosition the Transform's. With interpolation on
    // the two differ, and this test is about that difference.
    const float before = body->GetPosition().y;
    Steps(1);
    EXPECT_LT(body->GetPosition().y, before);
    EXPECT_FLOAT_EQ(before, WorldPosition(body).y);

    // Half a step later the Transform is half-way; the next frame's first
    // step starts from the physics pose again.
    const float now = body->GetPosition().y;
    // Steps leaves the clock one step past the last frame, so the clock minus kStep is the time of
    // the last step. Adding 0.01 lands half a step later, when no step is due and only the
    // interpolation runs.
    EXPECT_EQ(0, Frame(m_Clock - double(kStep) + 0.01));
    EXPECT_NEAR(before * 0.5f + now * 0.5f, WorldPosition(body).y, 1e-4f);
    m_Manager->RestoreBodyTransforms();
    EXPECT_FLOAT_EQ(now, WorldPosition(body).y);
}

// Without this rule the next interpolation would blend the two poses from before the move and pull
// the Transform back to near y = 10, undoing the script's change.
TEST_F(PhysicsTest, ABodyMovedByAScriptIsNotInterpolatedUntilTheNextStep)
{
    Rigidbody* body = MakeBody("Moved", 0, 10, 0);
    body->SetInterpolation(1);
    Steps(3);
    body->GetTransformPtr()->SetWorldPosition(Vector3f(7, 7, 7));
    // Setting the Transform has to move the physics body at once, without waiting for a step.
    ExpectNear(Vector3f(7, 7, 7), body->GetPosition(), 1e-5f);
    EXPECT_EQ(0, Frame(m_Clock - double(kStep) + 0.01));
    ExpectNear(Vector3f(7, 7, 7), WorldPosition(body), 1e-5f);
}

TEST_F(PhysicsTest, ExtrapolationMovesAndTurnsByTheVelocitiesOverTheTimeSinceTheStep)
{
    Rigidbody* body = MakeBody("Extrapolated", 0, 0, 0);
    body->SetInterpolation(2);
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(1, 2, 0));
    // The spin is set on the kit's actor directly, as a velocity in world space about y.
    body->GetActor()->setAngularVelocity(NxVec3(0, 3, 0));
    Steps(2);
    const Vector3f position = body->GetPosition();
    const Quaternionf rotation = body->GetRotation();
    const Vector3f velocity = body->GetVelocity();
    const Vector3f w = body->GetAngularVelocity();
    const double d = 0.013;
    // 0.013 is less than the step of 0.02, so no step runs and the frame only extrapolates from
    // the last one.
    EXPECT_EQ(0, Frame(m_Clock - double(kStep) + d));
    // Both times are rounded to float before they are subtracted, so dt is near 0.013 but not
    // exactly it; the position and the rotation below use the same dt.
    const float dt = float(float(m_Clock - double(kStep) + d) - float(m_Time->GetFixedTime()));
    ExpectNear(position + velocity * dt, WorldPosition(body), 1e-5f);
    // Rotation: (w / |w| sin(h), cos(h)) with h = |w| dt / 2, times the body's.
    const double speed = std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
    const double h = speed * dt * 0.5;
    const Quaternionf delta(float(w.x / speed * std::sin(h)), float(w.y / speed * std::sin(h)),
                            float(w.z / speed * std::sin(h)), float(std::cos(h)));
    // The delta stands on the left because the angular velocity is in world space; on the right it
    // would turn about the body's own axes.
    const Quaternionf expected = delta * rotation;
    const Quaternionf shown = body->GetTransformPtr()->GetWorldRotation();
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(1.0f, std::fabs(Dot(expected, shown)), 1e-6f);
}

TEST_F(PhysicsTest, ParentsAreWrittenBeforeTheirChildren)
{
    GameObject* parent = CreateGameObjectWithComponents("Parent", "Transform", nullptr);
    // TearDown destroys in reverse order of this list, so the child, added after its parent, goes
    // first.
    m_Objects.push_back(parent->GetInstanceID());
    parent->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 10, 0));
    // The child's body is made first.
    Rigidbody* child = MakeBody("Child", 2, 10, 0, parent);
    // The parent's body is added after the child's, so writing back in creation order would set
    // the child first. The parent's own write would then carry the child along by 3 * 0.02 = 0.06
    // in each step, and the last check would fail.
    Rigidbody* body = static_cast<Rigidbody*>(AddComponentByName(*parent, "Rigidbody", nullptr));
    body->SetVelocity(Vector3f(3, 0, 0));
    Steps(5);
    ExpectNear(body->GetPosition(), WorldPosition(body), 1e-5f);
    ExpectNear(child->GetPosition(), WorldPosition(child), 1e-5f);
}

TEST_F(PhysicsTest, AKinematicBodyMovedByItsTransformIsNotWrittenBackUntilItIsDynamicAgain)
{
    Rigidbody* body = MakeBody("Carried", 0, 5, 0);
    body->SetKinematic(true);
    body->GetTransformPtr()->SetWorldPosition(Vector3f(0, 6, 0));
    // Moving a kinematic body through its Transform makes the Transform the one in charge, and
    // this flag holds back the write from physics.
    EXPECT_TRUE(body->IsMovedByTransform());
    // The move is given to the kit's actor, past the Rigidbody, and is carried out by the
    // following steps. The body and its Transform part on purpose: x = 3 for one, 0 for the other.
    body->GetActor()->moveGlobalPosition(NxVec3(3, 6, 0));
    Steps(2);
    ExpectNear(Vector3f(3, 6, 0), body->GetPosition(), 1e-5f);
    ExpectNear(Vector3f(0, 6, 0), WorldPosition(body), 1e-6f);
    // Turning the body dynamic clears the flag, so the next step writes the physics pose back and
    // the Transform jumps to x = 3.
    body->SetKinematic(false);
    EXPECT_FALSE(body->IsMovedByTransform());
    Steps(1);
    ExpectNear(body->GetPosition(), WorldPosition(body), 1e-6f);
    EXPECT_NEAR(3.0f, WorldPosition(body).x, 1e-4f);
}

TEST_F(PhysicsTest, TheActorGroupFollowsTheCollisionMessagesOfTheGameObject)
{
    struct Case
    {
        uint32_t bits;
        int group;
    } cases[] = {{0x1, 2}, {0x2, 1}, {0x3, 2}, {0x0, 0}, {0x40, 0}};
    for (const Case& c : cases)
    {
        Rigidbody* body = MakeBody("Grouped");
        GameObject& go = body->GetGameObject();
        MessageFlagsComponent* scripts = RAROD_NEW(MessageFlagsComponent, kMemBaseObject, c.bits);
        // The component is built by hand rather than by class name, since it needs its bits, so it
        // is given an instance ID before it joins the game object.
        AssignNewInstanceID(scripts);
        go.AddComponentInternal(scripts);
        go.RefreshSupportedMessages();
        EXPECT_EQ(c.group, body->GetActor()->getGroup()) << c.bits;
        // The flags recombine when the scripts change.
        scripts->m_Bits = 0;
        go.RefreshSupportedMessages();
        EXPECT_EQ(0, body->GetActor()->getGroup());
    }
}

TEST_F(PhysicsTest, DeactivationParksTheBodyWithItsVelocityAndActivationContinuesTheFall)
{
    Rigidbody* body = MakeBody("Parked", 0, 10, 0);
    Steps(5);
    const Vector3f velocity = body->GetVelocity();
    const Vector3f position = WorldPosition(body);
    body->GetGameObject().SetActiveFromScript(false);
    // The velocity has to outlive leaving the main scene: it is read both while the body is parked
    // and after it returns.
    EXPECT_FALSE(body->IsInMainScene());
    ExpectNear(velocity, body->GetVelocity(), 1e-6f);
    // These steps advance the clock but not the parked body, so the fall afterwards must not
    // include them.
    Steps(5);
    ExpectNear(position, WorldPosition(body), 1e-6f);
    body->GetGameObject().SetActiveFromScript(true);
    EXPECT_TRUE(body->IsInMainScene());
    ExpectNear(velocity, body->GetVelocity(), 1e-6f);
    Steps(1);
    EXPECT_NEAR(velocity.y - kG * kStep, body->GetVelocity().y, 1e-4f);
    // The fall goes on as if this were its sixth step: the velocity goes from -0.981 to -1.177 and
    // the height from 9.941 to 9.918.
    EXPECT_NEAR(position.y + (velocity.y - kG * kStep) * kStep, WorldPosition(body).y, 1e-4f);
}

TEST_F(PhysicsTest, RootMotionMovesKinematicAndDynamicBodiesAsTheAnimatorAsks)
{
    m_Time->ApplyFrameTime(0.05); // inverse delta time 20
    Rigidbody* kinematic = MakeBody("Kinematic", 1, 2, 3);
    kinematic->SetKinematic(true);
    // A kinematic body adds the position delta, 1 + 0.5 = 1.5, and takes the given rotation as it
    // is. The message carries only the address of this record, so it must outlive the send.
    RootMotionData motion{Vector3f(0.5f, 0, 0), AboutY(90), 0.5f, false};
    MessageData data(kMessageParameterRootMotion, reinterpret_cast<intptr_t>(&motion));
    kinematic->GetGameObject().SendMessage(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.didApply);
    ExpectNear(Vector3f(1.5f, 2, 3), kinematic->GetPosition(), 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(Dot(AboutY(90), kinematic->GetRotation())), 1e-6f);
    // Root motion must not count as a move by the Transform, which would stop the body from being
    // written back.
    EXPECT_FALSE(kinematic->IsMovedByTransform());

    Rigidbody* dynamic = MakeBody("Dynamic", 0, 0, 0);
    dynamic->GetTransformPtr()->SetWorldRotation(AboutY(90));
    dynamic->SetVelocity(Vector3f(0, -3, 1));
    RootMotionData walk{Vector3f(0.1f, 0, 0.2f), AboutY(180), 0.5f, false};
    MessageData walkData(kMessageParameterRootMotion, reinterpret_cast<intptr_t>(&walk));
    dynamic->GetGameObject().SendMessage(kAnimatorMoveBuiltin, walkData);
    EXPECT_TRUE(walk.didApply);
    // With R the 90° turn about y: L = Rᵀ(delta × 20), V = Rᵀ v, L.y mixes
    // in V.y by the gravity weight, the velocity becomes R L.
    auto rotate = [](const Vector3f& v, float sign) { return Vector3f(sign * v.z, v.y, -sign * v.x); };
    Vector3f local = rotate(Vector3f(0.1f, 0, 0.2f) * 20.0f, -1);
    const Vector3f v = rotate(Vector3f(0, -3, 1), -1);
    // In numbers, the wanted velocity (2, 0, 4) is (-4, 0, 2) in the body's frame and the old one
    // (-1, -3, 0). Mixing y half and half gives -1.5, and turning back gives (2, -1.5, 4): only
    // the vertical part keeps some of the old velocity.
    local.y = 0.5f * local.y + 0.5f * v.y;
    ExpectNear(rotate(local, 1), dynamic->GetVelocity(), 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(Dot(AboutY(180), dynamic->GetRotation())), 1e-5f);
    // A handled record moves nothing more.
    const Vector3f after = kinematic->GetPosition();
    // Sends the first record again, whose didApply is already true; without that check the body
    // would move another 0.5 along x.
    kinematic->GetGameObject().SendMessage(kAnimatorMoveBuiltin, data);
    ExpectNear(after, kinematic->GetPosition(), 1e-7f);
}

// Uses no fixture: the bodies have no game object and no managers are set up, so only the engine
// start is needed and each object is destroyed by hand.
TEST(Rigidbody, TheConsistencyCheckRaisesBadMassesAndTheFieldsRoundTrip)
{
    EnsurePhysicsEngineStarted();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float mass;
        float expected;
    } cases[] = {{0, 1e-7f}, {-1, 1e-7f}, {2, 2},
                 // The setter keeps the mass it had for one that is not a number, and holds one too heavy.
                 {nan, 1}, {3e38f, 1e9f}};
    for (const Case& c : cases)
    {
        Rigidbody* body =
            static_cast<Rigidbody*>(CreateObjectOfClass(CLASS_Rigidbody, 0, kMemBaseObject, kCreateObjectDefault));
        body->SetMass(c.mass);
        body->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expected, body->GetMassField());
        dynamic_array<uint8_t> bytes;
        body->SetDrag(0.5f);
        body->SetAngularDrag(0.25f);
        body->SetInterpolation(2);
        body->SetConstraints(0x14);
        body->SetCollisionDetectionMode(1);
        body->SetUseGravity(false);
        ASSERT_TRUE(WriteObjectToMemory(*body, bytes, 0));
        Rigidbody* copy =
            static_cast<Rigidbody*>(CreateObjectOfClass(CLASS_Rigidbody, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
        // The check runs again on the copy, because a mass that was already corrected must come
        // through a second check unchanged.
        copy->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expected, copy->GetMassField());
        EXPECT_FLOAT_EQ(0.5f, copy->GetDrag());
        EXPECT_FLOAT_EQ(0.25f, copy->GetAngularDrag());
        EXPECT_EQ(2, copy->GetInterpolation());
        EXPECT_EQ(0x14, copy->GetConstraints());
        EXPECT_EQ(1, copy->GetCollisionDetectionMode());
        EXPECT_FALSE(copy->GetUseGravity());
        DestroyObjectNow(copy);
        DestroyObjectNow(body);
    }
}

TEST_F(PhysicsTest, BodiesSleepBelowTheSleepVelocitiesAndSleepersAreNotWrittenBack)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    Rigidbody* slow = MakeBody("Slow");
    slow->SetUseGravity(false);
    slow->SetVelocity(Vector3f(0.1f, 0, 0));
    // Ten steps are 0.2 s, still within the wake-up time, so a body below the sleep velocity is
    // not asleep yet.
    Steps(10);
    EXPECT_FALSE(slow->IsSleeping());
    Steps(30); // past the 0.4 s wake-up time below 0.15 m/s
    EXPECT_TRUE(slow->IsSleeping());
    const Vector3f parked = WorldPosition(slow);
    // Moves the sleeper in the kit only. Its Transform staying put over the next steps shows that
    // sleeping bodies are skipped when poses are written back.
    slow->GetActor()->setGlobalPosition(NxVec3(4, 4, 4));
    Steps(2);
    ExpectNear(parked, WorldPosition(slow), 1e-6f);

    // The kit keeps the sleep velocity squared: below 0.05 m/s a body at 0.1 stays awake.
    sdk->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.05f * 0.05f);
    slow->GetActor()->wakeUp();
    slow->SetVelocity(Vector3f(0.1f, 0, 0));
    Steps(40);
    EXPECT_FALSE(slow->IsSleeping());
    EXPECT_NEAR(0.1f, slow->GetVelocity().x, 1e-4f);
    // The parameter belongs to the SDK, which outlives this test, so the usual value is put back
    // for the tests that follow.
    sdk->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, 0.15f * 0.15f);
}

// A body given a velocity, force, torque or mass that is not finite or far out
// of range, resting on a neighbour on the floor: both stay finite.
TEST_F(PhysicsTest, HostileVelocitiesForcesTorquesAndMassesLeaveTheBodiesFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MakeStatic(BoxShape(1000, 0.5f, 1000), PoseAt(0, -0.5f, 0));
    const std::function<void(Rigidbody&)> hostile[] = {
        [&](Rigidbody& b) { b.SetVelocity(Vector3f(nan, 0, 0)); },
        [&](Rigidbody& b) { b.SetVelocity(Vector3f(0, -3e38f, 0)); },
        [&](Rigidbody& b) { b.AddForce(Vector3f(0, nan, 0), 0); },
        [&](Rigidbody& b) { b.AddForce(Vector3f(0, -inf, 0), 1); },
        [&](Rigidbody& b) { b.AddForce(Vector3f(3e38f, -3e38f, 3e38f), 2); },
        [&](Rigidbody& b) { b.AddRelativeTorque(Vector3f(inf, 0, nan), 0); },
        [&](Rigidbody& b) { b.AddRelativeTorque(Vector3f(3e38f, 0, 0), 1); },
        [&](Rigidbody& b) { b.SetMass(3e38f); },
        [&](Rigidbody& b) { b.SetMass(nan); },
        [&](Rigidbody& b) { b.SetDrag(nan); b.SetAngularDrag(-inf); },
    };
    std::vector<std::pair<Rigidbody*, Rigidbody*>> stacks;
    for (size_t i = 0; i < std::size(hostile); ++i)
    {
        // Each case has its own stack 10 units from the next. The lower box rests on the floor and
        // the upper one on it, their faces meeting at y = 1.
        Rigidbody* below = MakeBody("Below", float(i) * 10, 0.5f, 0);
        AddShape(below, BoxShape(0.5f, 0.5f, 0.5f));
        Rigidbody* above = MakeBody("Above", float(i) * 10, 1.5f, 0);
        AddShape(above, BoxShape(0.5f, 0.5f, 0.5f));
        stacks.emplace_back(below, above);
    }
    // Two steps let the contacts form first, so that a bad value on the upper box can reach the
    // lower one through them.
    Steps(2);
    for (size_t i = 0; i < stacks.size(); ++i)
        hostile[i](*stacks[i].second);
    // One second of stepping gives a value that is not finite time to spread through the contacts,
    // which is why both boxes of a stack are checked.
    Steps(50);
    for (size_t i = 0; i < stacks.size(); ++i)
        for (Rigidbody* body : {stacks[i].first, stacks[i].second})
        {
            EXPECT_TRUE(IsFinite(WorldPosition(body))) << i;
            EXPECT_TRUE(IsFinite(body->GetVelocity())) << i;
            EXPECT_TRUE(IsFinite(body->GetAngularVelocity())) << i;
            // The upper limit matters for the case that sets a mass of 3e38: that number is
            // finite, so only the bound of 1e9 shows it was held.
            EXPECT_TRUE(std::isfinite(body->GetMass()) && body->GetMass() <= 1e9f) << i;
        }
}
