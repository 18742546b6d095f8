// The managed Rigidbody and Physics driven by real C# on the real runtime: a
// script throws a body with an impulse and a relative torque, reads its
// velocity back, stops it and separates two layers.
#include <sstream>
#include <string>
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include <cmath>
#include <limits>
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Scripting/PhysicsBindings.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// Runs C# probes from a test assembly against live physics objects. Call and CallCollision invoke
// static probe methods directly, while Watch attaches behaviours whose received messages gather in
// a managed log that TakeWatchLog empties and ParseWatchLog splits up.
class PhysicsScriptingTest : public PhysicsTest
{
  protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // Kept for the whole process: the bindings are registered and the assembly opened by the
        // first test that gets here, and later tests reuse the image. A failed open leaves it
        // null, so the next test tries again.
        static MonoImage* image = nullptr;
        if (image == nullptr)
        {
            SharedLoadedManager();
            // Comes before any probe runs, since the scripts' internal calls are looked up by the
            // names registered here.
            RegisterPhysicsBindings();
            const std::string path = TestManagedFolder() + "/PhysicsTestScripts.dll";
            MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
            ASSERT_NE(nullptr, assembly) << path;
            image = mono_assembly_get_image(assembly);
        }
        SharedLoadedManager();
        m_Image = image;
        m_Probe = mono_class_from_name(image, "", "PhysicsProbe");
        ASSERT_NE(nullptr, m_Probe);
        m_CollisionProbe = mono_class_from_name(image, "", "CollisionProbe");
        ASSERT_NE(nullptr, m_CollisionProbe);
    }

    // The probe's static method: its result, or the thrown exception's class.
    MonoObject* Call(const char* name, std::vector<void*> args, std::string* exception = nullptr,
                     MonoClass* probe = nullptr)
    {
        // The method is found by name and argument count alone, so two probe overloads with the
        // same count could not be told apart.
        MonoMethod* method = mono_class_get_method_from_name(probe ? probe : m_Probe, name, int(args.size()));
        EXPECT_NE(nullptr, method) << name;
        MonoObject* thrown = nullptr;
        // The arguments follow Mono's convention: an object reference is passed as itself, a
        // float, int or vector as the address of its value. An exception lands in thrown instead
        // of unwinding through the test.
        MonoObject* result = mono_runtime_invoke(method, nullptr, args.data(), &thrown);
        const std::string kind = thrown != nullptr ? mono_class_get_name(mono_object_get_class(thrown)) : "";
        // A caller that passes a string expects to inspect the exception and gets its class name,
        // empty if none was thrown. Without the string, a throw fails the test.
        if (exception != nullptr)
            *exception = kind;
        else
            EXPECT_EQ("", kind) << name;
        return result;
    }

    MonoObject* CallCollision(const char* name, std::vector<void*> args)
    {
        return Call(name, std::move(args), nullptr, m_CollisionProbe);
    }

    std::vector<float> Floats(MonoObject* array)
    {
        std::vector<float> out;
        // The array must hold floats, as its elements are read raw. A null result gives an empty
        // vector, which ExpectFloats then reports as a size mismatch.
        MonoArray* values = reinterpret_cast<MonoArray*>(array);
        for (uintptr_t i = 0; values != nullptr && i < mono_array_length(values); ++i)
            out.push_back(mono_array_get(values, float, i));
        return out;
    }

    template <class T> T* AddTo(GameObject& go)
    {
        return static_cast<T*>(AddComponentByName(go, T::GetClassStringStatic(), nullptr));
    }

    GameObject* MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        // Placed before components are added, so a collider added later by the caller is created
        // at its final position.
        go->QueryComponent<Transform>()->SetWorldPosition(position);
        return go;
    }

    void TearDown() override
    {
        // The base teardown goes first, so the scripts made by Watch outlive whatever it takes
        // down.
        PhysicsTest::TearDown();
        for (MonoScript* script : m_Scripts)
            DestroyObjectNow(script);
    }

    // A behaviour of the test scripts' class on the game object.
    MonoBehaviour* Watch(GameObject& go, const char* className)
    {
        MonoClass* klass = mono_class_from_name(m_Image, "", className);
        EXPECT_NE(nullptr, klass) << className;
        MonoScript* script = MonoScript::CreateForClass(klass);
        m_Scripts.push_back(script);
        EngineString error;
        // The script is handed over with the class ID because CLASS_MonoBehaviour alone does not
        // say which managed class the behaviour should run.
        Component* behaviour = ProduceAndAttachComponent(go, CLASS_MonoBehaviour, script, &error);
        EXPECT_NE(nullptr, behaviour) << error.c_str();
        return static_cast<MonoBehaviour*>(behaviour);
    }

    // The watchers' entries since the last call.
    std::string TakeWatchLog()
    {
        MonoClass* log = mono_class_from_name(m_Image, "", "WatchLog");
        MonoObject* text = mono_runtime_invoke(mono_class_get_method_from_name(log, "Take", 0), nullptr, nullptr, nullptr);
        // A null text becomes "?", which ParseWatchLog turns into an entry named "?.?:". The
        // comparison then fails visibly, where an empty string would look like a quiet step.
        return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
    }

    MonoImage* m_Image = nullptr;
    MonoClass* m_Probe = nullptr;
    MonoClass* m_CollisionProbe = nullptr;
    std::vector<MonoScript*> m_Scripts;
};

// One watcher entry: "name.Message:other[:velocity y:contacts:normal y:own collider]".
struct WatchEntry
{
    std::string receiver, message, other;
    float velocityY = 0, normalY = 0;
    // Stays -1 for entries without contact details, which keeps them apart from a collision that
    // reports zero contacts.
    int contacts = -1;
    std::string ownCollider;
};

std::vector<WatchEntry> ParseWatchLog(const std::string& log)
{
    // An empty log gives no entries, and a trailing comma adds none. An item between two commas
    // must not be empty, since parts[0] is read without a check.
    std::vector<WatchEntry> entries;
    std::stringstream all(log);
    std::string item;
    while (std::getline(all, item, ','))
    {
        std::vector<std::string> parts;
        std::stringstream fields(item);
        for (std::string part; std::getline(fields, part, ':');)
            parts.push_back(part);
        WatchEntry entry;
        const size_t dot = parts[0].find('.');
        entry.receiver = parts[0].substr(0, dot);
        entry.message = parts[0].substr(dot + 1);
        entry.other = parts.size() > 1 ? parts[1] : "";
        // Six fields mean a collision with its details, as in
        // "Ball.OnCollisionEnter:Floor:3:1:1:Ball". Shorter items, such as trigger messages, keep
        // the defaults. A "-" in place of the normal is read as 0.
        if (parts.size() == 6)
        {
            entry.velocityY = std::stof(parts[2]);
            entry.contacts = std::stoi(parts[3]);
            entry.normalY = parts[4] == "-" ? 0 : std::stof(parts[4]);
            entry.ownCollider = parts[5];
        }
        entries.push_back(entry);
    }
    return entries;
}

std::vector<std::string> Names(const std::vector<WatchEntry>& entries)
{
    std::vector<std::string> names;
    for (const WatchEntry& e : entries)
        names.push_back(e.receiver + "." + e.message + ":" + e.other);
    return names;
}

void ExpectFloats(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance)
{
    // A size mismatch leaves this helper before the loop, so actual is not indexed past its end.
    // The calling test itself carries on.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << i;
}
} // namespace

TEST_F(PhysicsScriptingTest, AScriptThrowsABodyAndReadsItsVelocityBack)
{
    Rigidbody* body = MakeBody("Thrown", 0, 1, 0);
    const float hx = 0.5f, hy = 0.25f, hz = 1.0f;
    AddShape(body, BoxShape(hx, hy, hz));
    MonoObject* managed = ManagedWrapperOf(body);
    ASSERT_NE(nullptr, managed);
    float forward = 4, spin = 0.5f;
    // The wrapper goes in as the object, the two floats by address.
    Call("Throw", {managed, &forward, &spin});
    // Forces act at the next step.
    float speed = *static_cast<float*>(mono_object_unbox(Call("ForwardSpeed", {managed})));
    EXPECT_FLOAT_EQ(0.0f, speed);
    Steps(1);
    speed = *static_cast<float*>(mono_object_unbox(Call("ForwardSpeed", {managed})));
    // An impulse of 4 along z changes the speed by 4 divided by the mass. The box turns about x at
    // the same time, which does not alter the centre's velocity.
    EXPECT_NEAR(forward / body->GetMass(), speed, 1e-5f);
    EXPECT_NEAR(body->GetVelocity().z, speed, 1e-7f);
    // The relative torque about the body's x, through the box's inertia
    // m/3 (b² + c²), less one step of the angular drag.
    const float inertia = body->GetMass() / 3.0f * (hy * hy + hz * hz);
    // With half sizes 0.25 and 1 the inertia is m/3 · 1.0625, about 0.354 m, so a spin impulse of
    // 0.5 gives about 1.41 radians a second at mass 1. The drag of 0.05 a second, taken to the
    // power of the step length, removes roughly a thousandth of that.
    EXPECT_NEAR(spin / inertia * std::pow(1.0f - 0.05f, kStep), body->GetAngularVelocity().x, 1e-4f);

    Call("Stop", {managed});
    EXPECT_TRUE(body->GetIsKinematic());
    EXPECT_FLOAT_EQ(0.0f, body->GetVelocity().z);
    // A kinematic body ignores the throw.
    Call("Throw", {managed, &forward, &spin});
    // The step is needed for the check to mean something: a force waits for the next step, so the
    // velocity would read 0 before it either way.
    Steps(1);
    EXPECT_FLOAT_EQ(0.0f, body->GetVelocity().z);
}

TEST_F(PhysicsScriptingTest, ScriptsSeparateLayersAndNullBodiesThrow)
{
    int a = 8, b = 9;
    Call("SeparateLayers", {&a, &b});
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(8, 9));
    // Asked with the layers swapped, to show that the pair is ignored in both orders.
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(9, 8));
    {
        LogCapture log;
        // 32 is refused, so the upper end of the range named in the message is exclusive.
        int outside = 32;
        Call("SeparateLayers", {&outside, &b});
        EXPECT_EQ(1, log.Count("layer numbers must be between 0 and 32"));
    }
    std::string exception;
    float forward = 1, spin = 1;
    // The null first argument becomes the receiver of the internal call, and the conversion there
    // raises the exception.
    Call("Throw", {nullptr, &forward, &spin}, &exception);
    EXPECT_EQ("NullReferenceException", exception);
    Rigidbody* body = MakeBody("Gone");
    MonoObject* managed = ManagedWrapperOf(body);
    // The handle keeps the managed object alive and, being pinned, at the same address, so the raw
    // pointer is still good after the native body is destroyed. What fails afterwards is the link
    // to the native side, not the managed reference.
    uint32_t pin = mono_gchandle_new(managed, true);
    DestroyObjectChecked(&body->GetGameObject(), true);
    Call("ForwardSpeed", {managed}, &exception);
    EXPECT_EQ("NullReferenceException", exception);
    mono_gchandle_free(pin);
}

TEST_F(PhysicsScriptingTest, ScriptRaycastsMeetTheSphereWhereGeometrySaysAndMissWhereTheyMust)
{
    SphereCollider* sphere = AddTo<SphereCollider>(*MakeObject("Sphere", Vector3f(0, 0, 5)));
    sphere->SetRadius(1);
    // The direction has length 2 on purpose: the distances expected below come out right only if
    // the binding normalises it.
    Vector3f origin(0.6f, 0, 0), along(0, 0, 2), zero(0, 0, 0);
    float infinite = std::numeric_limits<float>::infinity(), near = 3;
    int all = -1, none = 0;
    const float depth = std::sqrt(1 - 0.36f);
    // The floats are the hit flag, point, normal and distance. At x = 0.6 the unit sphere's
    // surface lies sqrt(1 - 0.36) = 0.8 before its centre, so the ray meets it at z = 4.2 with
    // normal (0.6, 0, -0.8).
    ExpectFloats({1, 0.6f, 0, 5 - depth, 0.6f, 0, -depth, 5 - depth},
                 Floats(CallCollision("Ray", {&origin, &along, &infinite, &all})), 1e-4f);
    // A reach of 3 ends short of 4.2, and the hit keeps its zeros because a miss writes nothing
    // but the null collider.
    ExpectFloats({0, 0, 0, 0, 0, 0, 0, 0}, Floats(CallCollision("Ray", {&origin, &along, &near, &all})), 0);

    MonoObject* managed = ManagedWrapperOf(sphere);
    EXPECT_EQ(managed, CallCollision("RayCollider", {&origin, &along, &infinite, &all}));
    // A zero direction is turned away by the length check before the scene is asked; a mask of 0
    // is a proper cast that matches no layer.
    EXPECT_EQ(nullptr, CallCollision("RayCollider", {&origin, &zero, &infinite, &all}));
    EXPECT_EQ(nullptr, CallCollision("RayCollider", {&origin, &along, &infinite, &none}));
    // A static collider has no body.
    EXPECT_EQ(nullptr, CallCollision("RayBody", {&origin, &along}));

    auto colliderRay = [&]() { return *static_cast<MonoBoolean*>(mono_object_unbox(CallCollision("ColliderRay", {managed, &origin, &along, &infinite}))); };
    EXPECT_TRUE(colliderRay());
    MonoBoolean off = 0;
    CallCollision("Enable", {managed, &off});
    // Disabling drops the shape but keeps the component, so the cast that follows answers false
    // instead of throwing.
    EXPECT_EQ(nullptr, sphere->GetShape());
    EXPECT_FALSE(colliderRay());
}

// The hit is written whole after the collider's managed object is made, so a
// hit held in a heap object's field names the collider and the right point.
TEST_F(PhysicsScriptingTest, ARaycastIntoAFieldMakesTheCollidersObjectFirstThenWritesTheHit)
{
    // The wrapper for this box is not requested until after the cast, at the last check. Asking
    // for it here would create it early and the test would no longer cover a cast that has to make
    // it.
    BoxCollider* box = AddTo<BoxCollider>(*MakeObject("Fresh", Vector3f(0, 0, 10)));
    box->SetSize(Vector3f(2, 2, 2));
    Vector3f origin(0.5f, 0.25f, 0), along(0, 0, 1);
    MonoArray* result = reinterpret_cast<MonoArray*>(CallCollision("RayIntoField", {&origin, &along}));
    ASSERT_NE(nullptr, result);
    ASSERT_EQ(5u, mono_array_length(result));
    // The elements are boxed: the hit flag, the point's x, y and z, then the collider itself. A
    // box of size 2 centred at z = 10 has its near face at 9.
    auto item = [&](int i) { return mono_array_get(result, MonoObject*, i); };
    EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(item(0))));
    EXPECT_FLOAT_EQ(0.5f, *static_cast<float*>(mono_object_unbox(item(1))));
    EXPECT_FLOAT_EQ(0.25f, *static_cast<float*>(mono_object_unbox(item(2))));
    EXPECT_NEAR(9.0f, *static_cast<float*>(mono_object_unbox(item(3))), 1e-4f);
    EXPECT_EQ(ManagedWrapperOf(box), item(4));
}

TEST_F(PhysicsScriptingTest, TheManagedCollisionShowsTheOtherSideToEachReceiver)
{
    GameObject* wall = MakeObject("Wall", Vector3f(0, 0, 0));
    BoxCollider* wallBox = AddTo<BoxCollider>(*wall);
    Rigidbody* body = MakeBody("Thrown", 5, 0, 0);
    BoxCollider* bodyBox = AddTo<BoxCollider>(body->GetGameObject());

    // Filled in by hand, so no step is run. Body 0 stays null from the initialiser because the
    // wall is static, and the second point lacks a collider on side 1 to show how a missing one
    // arrives.
    ContactRecord record{};
    record.events = NX_NOTIFY_ON_START_TOUCH;
    record.rigidbody[1] = body;
    record.collider[0] = wallBox;
    record.collider[1] = bodyBox;
    record.relativeVelocity = Vector3f(1, 2, 3);
    record.points.push_back(ContactPointEntry{{wallBox, bodyBox}, Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0)});
    record.points.push_back(ContactPointEntry{{wallBox, nullptr}, Vector3f(0.5f, 1, 0), Vector3f(0, 1, 0)});

    record.side = false;
    MonoObject* seenByWall = CreateManagedCollision(record);
    // The numbers are the relative velocity, the contact count and the two normals. The wall is
    // side 0, so its velocity is negated and its normals are left alone.
    ExpectFloats({-1, -2, -3, 2, 1, 0, 0, 0, 1, 0}, Floats(CallCollision("Numbers", {seenByWall})), 0);
    EXPECT_EQ(ManagedWrapperOf(&body->GetGameObject()), CallCollision("Other", {seenByWall}));
    int index = 0;
    EXPECT_EQ(ManagedWrapperOf(wallBox), CallCollision("ThisCollider", {seenByWall, &index}));

    record.side = true;
    MonoObject* seenByBody = CreateManagedCollision(record);
    // For side 1 the velocity is kept and both normals flip. Negating a zero gives -0, which still
    // equals 0 at a tolerance of zero.
    ExpectFloats({1, 2, 3, 2, -1, 0, 0, 0, -1, 0}, Floats(CallCollision("Numbers", {seenByBody})), 0);
    // A static collider's game object is its own.
    EXPECT_EQ(ManagedWrapperOf(wall), CallCollision("Other", {seenByBody}));
    int first = 0, second = 1;
    EXPECT_EQ(ManagedWrapperOf(bodyBox), CallCollision("ThisCollider", {seenByBody, &first}));
    // The second point holds null on the body's side, and the script sees null rather than an
    // exception.
    EXPECT_EQ(nullptr, CallCollision("ThisCollider", {seenByBody, &second}));
}


TEST_F(PhysicsScriptingTest, ABallLandingOnAFloorTellsBothScriptsEnterStayAndExitWithTheOtherSide)
{
    GameObject* floor = MakeObject("Floor", Vector3f(0, -0.5f, 0));
    BoxCollider* floorBox = AddTo<BoxCollider>(*floor);
    floorBox->SetSize(Vector3f(20, 1, 20));
    Watch(*floor, "CollisionWatcher");
    // A script that handles "OnCollisionStay" puts the static actor in group 2.
    EXPECT_EQ(2, floorBox->GetShape()->getActor().getGroup());
    Rigidbody* ball = MakeBody("Ball", 0, 0.6f, 0);
    AddTo<SphereCollider>(ball->GetGameObject());
    Watch(ball->GetGameObject(), "CollisionWatcher");
    // Throws away anything logged during setup, so the loop below starts from an empty log.
    TakeWatchLog();

    std::vector<WatchEntry> entries;
    // Stops at the first step that logs something, which leaves exactly the landing's messages in
    // entries. The floor's top is at y = 0 and the ball of radius 0.5 starts at 0.6, so it has 0.1
    // to fall.
    for (int i = 0; i < 20 && entries.empty(); ++i)
    {
        Steps(1);
        entries = ParseWatchLog(TakeWatchLog());
    }
    // Each side sees the other's velocity less its own, and the normals of
    // the two sides are opposite.
    auto expectLanding = [&](const char* message)
    {
        ASSERT_EQ((std::vector<std::string>{std::string("Floor.") + message + ":Ball",
                                             std::string("Ball.") + message + ":Floor"}),
                  Names(entries));
        const float v = ball->GetVelocity().y;
        // The floor does not move, so the velocity it is told is the ball's own, and the ball is
        // told the negative of that.
        EXPECT_NEAR(v, entries[0].velocityY, 1e-6f);
        EXPECT_NEAR(-v, entries[1].velocityY, 1e-6f);
        EXPECT_EQ(1, entries[0].contacts);
        EXPECT_EQ(1, entries[1].contacts);
        // Which way the engine points the normal is left open; only its length along y and the
        // opposite signs are fixed.
        EXPECT_NEAR(1.0f, std::fabs(entries[0].normalY), 1e-4f);
        EXPECT_FLOAT_EQ(-entries[0].normalY, entries[1].normalY);
        EXPECT_EQ("Floor", entries[0].ownCollider);
        EXPECT_EQ("Ball", entries[1].ownCollider);
    };
    expectLanding("OnCollisionEnter");
    for (int i = 0; i < 3; ++i)
    {
        Steps(1);
        entries = ParseWatchLog(TakeWatchLog());
        expectLanding("OnCollisionStay");
    }
    // Kicked up: the touch ends on both sides, then nothing more.
    ball->AddForce(Vector3f(0, 6, 0), 2);
    std::vector<std::string> names;
    // The touch may last a little after the kick, so stays are filtered out. A second landing
    // within these steps would add an enter and fail the comparison.
    for (int i = 0; i < 5; ++i)
    {
        Steps(1);
        for (const std::string& name : Names(ParseWatchLog(TakeWatchLog())))
            if (name.find("Stay") == std::string::npos)
                names.push_back(name);
    }
    EXPECT_EQ((std::vector<std::string>{"Floor.OnCollisionExit:Ball", "Ball.OnCollisionExit:Floor"}), names);
}

TEST_F(PhysicsScriptingTest, StaticGroupsAndMessagesFollowTheMethodsTheScriptsHave)
{
    // One row for each group: a script with a stay handler gives 2, one that handles touches
    // without stay gives 1, and one without collision handlers gives 0.
    struct Row
    {
        const char* floor;
        const char* ball;
        const char* script;
        int group;
    } rows[] = {{"Stays", "B1", "CollisionWatcher", 2}, {"Touches", "B2", "TouchWatcher", 1},
                {"Deaf", "B3", "TriggerWatcher", 0}};
    float x = 0;
    for (const Row& row : rows)
    {
        GameObject* floor = MakeObject(row.floor, Vector3f(x, -0.5f, 0));
        BoxCollider* box = AddTo<BoxCollider>(*floor);
        box->SetSize(Vector3f(4, 1, 4));
        Watch(*floor, row.script);
        EXPECT_EQ(row.group, box->GetShape()->getActor().getGroup()) << row.script;
        AddTo<SphereCollider>(MakeBody(row.ball, x, 0.55f, 0)->GetGameObject());
        // The floors are 4 wide and 10 apart, so each ball can meet only its own.
        x += 10;
    }
    TakeWatchLog();
    // The balls land in the same step; from then on every step is a stay for
    // the floor that handles it, and nothing for the others.
    int landed = -1;
    const int steps = 15;
    for (int i = 0; i < steps; ++i)
    {
        Steps(1);
        const std::vector<std::string> names = Names(ParseWatchLog(TakeWatchLog()));
        if (landed < 0 && !names.empty())
        {
            landed = i;
            // Only the floors carry watchers, hence one entry per pair, in the order the floors
            // were made. The third floor stays silent because its script handles triggers alone.
            EXPECT_EQ((std::vector<std::string>{"Stays.OnCollisionEnter:B1", "Touches.OnCollisionEnter:B2"}), names);
        }
        else if (landed >= 0)
        {
            EXPECT_EQ(std::vector<std::string>{"Stays.OnCollisionStay:B1"}, names) << i;
        }
    }
    EXPECT_GE(landed, 0);
    // Landing at index 9 at the latest leaves at least five later steps in which the stay messages
    // were checked.
    EXPECT_LT(landed, steps - 5);
}

TEST_F(PhysicsScriptingTest, ABallFallingThroughATriggerTellsBothScriptsEnterStayAndExit)
{
    GameObject* gate = MakeObject("Gate", Vector3f(0, 0, 0));
    BoxCollider* gateBox = AddTo<BoxCollider>(*gate);
    gateBox->SetSize(Vector3f(4, 1, 4));
    gateBox->SetIsTrigger(true);
    Watch(*gate, "TriggerWatcher");
    // The gate reaches from y = -0.5 to 0.5. A ball of radius 0.25 starting at 1.5 touches it
    // after falling 0.75 and is clear of it after 2.25, which has to fit in the 40 steps.
    Rigidbody* ball = MakeBody("Ball", 0, 1.5f, 0);
    AddTo<SphereCollider>(ball->GetGameObject())->SetRadius(0.25f);
    Watch(ball->GetGameObject(), "TriggerWatcher");
    TakeWatchLog();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
    {
        Steps(1);
        for (const std::string& name : Names(ParseWatchLog(TakeWatchLog())))
            names.push_back(name);
    }
    // Two enters, two exits and at least one pair of stays. It also has to hold before the
    // iterators below are formed.
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ((std::vector<std::string>{"Gate.OnTriggerEnter:Ball", "Ball.OnTriggerEnter:Gate"}),
              std::vector<std::string>(names.begin(), names.begin() + 2));
    EXPECT_EQ((std::vector<std::string>{"Gate.OnTriggerExit:Ball", "Ball.OnTriggerExit:Gate"}),
              std::vector<std::string>(names.end() - 2, names.end()));
    // Walks the pairs between the enters and the exits. Writing i + 2 < size avoids subtracting
    // from an unsigned size and keeps names[i + 1] in range.
    for (size_t i = 2; i + 2 < names.size(); i += 2)
    {
        EXPECT_EQ("Gate.OnTriggerStay:Ball", names[i]);
        EXPECT_EQ("Ball.OnTriggerStay:Gate", names[i + 1]);
    }
    // It fell through: triggers collide with nothing.
    EXPECT_LT(WorldPosition(ball).y, -1.0f);
}
