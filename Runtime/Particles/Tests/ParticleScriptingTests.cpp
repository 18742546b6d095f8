// The managed ParticleSystem on the real runtime: the tree calls, the three
// internal calls, and collision messages reaching C# receivers.
#include "Runtime/Mono/Tests/TimedScriptComponentTest.h"
#include "Runtime/Particles/ParticleSystemBindings.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"

namespace
{
// Each test gets a fresh fixture, but the managed counter behind Received and ResetCounter is
// static and outlives it. SetUp therefore clears it, and tests read the native system directly to
// see what a managed call changed.
class ParticleScriptingTest : public TimedScriptComponentTest
{
  protected:
    void SetUp() override
    {
        EnsureParticleEngineStarted();
        m_Now = 0.02;
        TimedScriptComponentTest::SetUp();
        // The flag is a function static because a new fixture object is built for each test, and a
        // member would forget that the bindings are registered.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterParticleSystemBindings();
        }
        // Passing false also switches off the destroying receiver that an earlier test may have
        // left on.
        ResetCounter(false);
    }

    void TearDown() override
    {
        // Update jobs are finished before the base class tears down, so no job is still working on
        // a system while its objects go away.
        ParticleSystem::CompleteUpdateJobs();
        TimedScriptComponentTest::TearDown();
    }

    // An active game object with a stopped particle system.
    ParticleSystem* StoppedSystem(GameObject* go)
    {
        go->MakeActive();
        ParticleSystem* s = static_cast<ParticleSystem*>(
            CreateObjectOfClass(CLASS_ParticleSystem, 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(s);
        s->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // The zero-length Simulate leaves the system stopped whatever awaking did, so a later
        // IsPlaying can only come from the call under test.
        s->Simulate(0.0f, false);
        EXPECT_FALSE(s->IsPlaying());
        return s;
    }

    // The new object is not activated here: the caller does that, either directly or by passing
    // the object to StoppedSystem.
    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* go = MakeGameObject(name);
        go->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(), Transform::kWorldPositionStays);
        return go;
    }

    // A probe's static method: the exception class ("" when none) and the result.
    static std::string Call(const char* klass, const char* method, std::initializer_list<MonoObject*> objects,
                            MonoObject** result = nullptr, const float* number = nullptr, const int* flag = nullptr)
    {
        // Arguments are pushed in a fixed order, objects first, then the number, then the flag, so
        // a probe method must declare its parameters that way. A null number or flag means that
        // there is no such argument.
        return CallStatic(
            klass, method,
            [&](InvocationArgumentList& arguments) {
                // A null entry in the list is still pushed, which is how a test passes a null
                // receiver.
                for (MonoObject* o : objects)
                    arguments.PushObject(o);
                if (number != nullptr)
                    arguments.PushFloat(*number);
                if (flag != nullptr)
                    arguments.PushBoolean(*flag);
            },
            result);
    }

    static int Received()
    {
        MonoObject* result = nullptr;
        Call("ParticleCollisionCounter", "Received", {}, &result);
        // A call that gives no result reads as -1, so it cannot pass for a count of zero.
        return result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : -1;
    }

    static void ResetCounter(bool destroy)
    {
        const int flag = destroy ? 1 : 0;
        Call("ParticleCollisionCounter", "Reset", {}, nullptr, nullptr, &flag);
    }
};
} // namespace

TEST_F(ParticleScriptingTest, TheTreeCallsStopAtAChildWithoutASystem)
{
    // root (system) -> child (none) -> grandchild (system): only the root plays.
    GameObject* rootGO = MakeGameObject("Root");
    ParticleSystem* root = StoppedSystem(rootGO);
    GameObject* child = Child("Child", rootGO);
    // The middle object is made active by hand because it never goes through StoppedSystem; what
    // ends the walk is then its missing system and not an inactive object.
    child->MakeActive();
    ParticleSystem* grandchild = StoppedSystem(Child("Grandchild", child));
    EXPECT_EQ("", Call("ParticleProbe", "PlayTree", {ManagedWrapperOf(root)}));
    EXPECT_TRUE(root->IsPlaying());
    EXPECT_FALSE(grandchild->IsPlaying());

    // root -> a (system) -> b (system): all three, in that order.
    GameObject* a = Child("A", rootGO);
    ParticleSystem* aSystem = StoppedSystem(a);
    ParticleSystem* bSystem = StoppedSystem(Child("B", a));
    MonoObject* size = nullptr;
    EXPECT_EQ("", Call("ParticleProbe", "TreeSize", {ManagedWrapperOf(root)}, &size));
    EXPECT_EQ(3, *static_cast<int*>(mono_object_unbox(size))); // the root, A and B: Child ends only its own branch
    EXPECT_EQ("", Call("ParticleProbe", "TreeSize", {ManagedWrapperOf(aSystem)}, &size));
    // From A the walk only goes down, so it counts A and B and leaves out the root above.
    EXPECT_EQ(2, *static_cast<int*>(mono_object_unbox(size)));
    EXPECT_EQ("", Call("ParticleProbe", "PlayTree", {ManagedWrapperOf(aSystem)}));
    EXPECT_TRUE(aSystem->IsPlaying());
    EXPECT_TRUE(bSystem->IsPlaying());

    // Clearing the tree empties every system of it; the speed goes to the setting.
    aSystem->Emit(0.0f, 0.0f, 0, 5, 0);
    // Both systems hold five particles first, so the zero counts below are the work of ClearTree.
    bSystem->Emit(0.0f, 0.0f, 0, 5, 0);
    EXPECT_EQ("", Call("ParticleProbe", "ClearTree", {ManagedWrapperOf(aSystem)}));
    EXPECT_EQ(0u, aSystem->GetParticleCount());
    EXPECT_EQ(0u, bSystem->GetParticleCount());
    const float speed = 2.5f;
    EXPECT_EQ("", Call("ParticleProbe", "Speed", {ManagedWrapperOf(bSystem)}, nullptr, &speed));
    EXPECT_FLOAT_EQ(2.5f, bSystem->GetSettings().speed);
}

TEST_F(ParticleScriptingTest, ANullOrDestroyedReceiverRaisesNullReference)
{
    const float speed = 1.0f;
    EXPECT_EQ("NullReferenceException", Call("ParticleProbe", "Speed", {nullptr}, nullptr, &speed));
    EXPECT_EQ("NullReferenceException", Call("ParticleProbe", "Play", {nullptr}));
    GameObject* go = MakeGameObject("Gone");
    ParticleSystem* s = StoppedSystem(go);
    MonoObject* managed = ManagedWrapperOf(s);
    // The handle keeps the managed object alive after its native system is destroyed. It is not
    // pinned, so the object is fetched from the handle again for each call.
    uint32_t handle = mono_gchandle_new(managed, false);
    DestroyGameObjectForTest(go);
    EXPECT_EQ("NullReferenceException", Call("ParticleProbe", "Play", {mono_gchandle_get_target(handle)}));
    EXPECT_EQ("NullReferenceException", Call("ParticleProbe", "PlayTree", {mono_gchandle_get_target(handle)}));
    mono_gchandle_free(handle);
}

TEST_F(ParticleScriptingTest, CollisionEventsReachBothGameObjectsOnceAPair)
{
    GameObject* effect = MakeGameObject("Effect");
    GameObject* wall = MakeGameObject("Wall");
    AddScript(effect, Script("ParticleCollisionCounter"));
    AddScript(wall, Script("ParticleCollisionCounter"));
    wall->MakeActive();
    ParticleSystem* s = StoppedSystem(effect);
    s->Play();
    s->GetCollisionModule().collisionMessages = true;
    ParticleArrays& p = s->GetParticles();
    p.SetCollisionEventsEnabled(true);
    // An event names what was hit by the instance ID of the wall's Transform, not of its game
    // object.
    const int collider = wall->QueryComponent<Transform>()->GetInstanceID();
    // Both events name the same collider, so they form one pair: one message for each of the two
    // receivers makes 2, where one per event would make 4.
    for (int k = 0; k < 2; ++k)
        p.CollectingEvents().push_back(
            ParticleCollisionEvent{Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), collider, collider});
    ParticleSystem::FinishFrameUpdate();
    EXPECT_EQ(2, Received()); // one to the wall, one to the effect
    // The next frame has nothing new to deliver.
    ParticleSystem::FinishFrameUpdate();
    // The counter was not reset in between, so an unchanged 2 means that the delivered events were
    // not sent again.
    EXPECT_EQ(2, Received());
}

TEST_F(ParticleScriptingTest, AReceiverThatDestroysTheSystemLeavesTheWalkClean)
{
    GameObject* wall = MakeGameObject("Wall");
    // Only the wall carries a counter, so each of the three systems adds one message and not two.
    AddScript(wall, Script("ParticleCollisionCounter"));
    wall->MakeActive();
    const int collider = wall->QueryComponent<Transform>()->GetInstanceID();
    std::vector<ParticleSystem*> systems;
    for (const char* name : {"First", "Second", "Third"})
    {
        GameObject* go = MakeGameObject(name);
        ParticleSystem* s = StoppedSystem(go);
        s->Play();
        s->GetCollisionModule().collisionMessages = true;
        s->GetParticles().SetCollisionEventsEnabled(true);
        s->GetParticles().CollectingEvents().push_back(
            ParticleCollisionEvent{Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), collider, collider});
        systems.push_back(s);
    }
    ASSERT_EQ(3, ParticleSystem::GetActiveSystemCount());
    // The wall's receiver destroys each effect that hits it.
    ResetCounter(true);
    // Each message destroys a system while the frame is still going through the active ones. A
    // count of 3 shows that no system was skipped as the list shrank.
    ParticleSystem::FinishFrameUpdate();
    EXPECT_EQ(3, Received());
    EXPECT_EQ(0, ParticleSystem::GetActiveSystemCount());
}
