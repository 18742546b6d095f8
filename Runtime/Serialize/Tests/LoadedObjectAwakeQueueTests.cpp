/*
 * Checks how LoadedObjectAwakeQueue sorts objects into queues by class and in which order it
 * awakes them. The fakes report through their onAwake hook, which appends the instance ID to one
 * shared list, and the tests compare that list with the expected order. The fixture empties the
 * list and the table of script orders before a test and afterwards destroys by ID what the test
 * made. Freshly loaded objects have to be added and then registered in the object map before they
 * are awoken by instance ID; the tests with live objects go straight from adding to awaking.
 */
#include <gtest/gtest.h>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"

namespace
{
// A function-local static lives as long as the program, so the list carries over from test to test
// until SetUp clears it.
std::vector<int>& AwakeOrder()
{
    static std::vector<int> order;
    return order;
}
std::map<int, int>& ExecutionOrders()
{
    static std::map<int, int> orders;
    return orders;
}
void RecordAwake(FakeObject& o)
{
    AwakeOrder().push_back(o.GetInstanceID());
}
// An ID without an entry counts as order 0 and so ties with a script given 0 outright. Using find
// instead of the index operator keeps a lookup from adding entries.
int FakeExecutionOrder(Object& behaviour)
{
    auto it = ExecutionOrders().find(behaviour.GetInstanceID());
    return it == ExecutionOrders().end() ? 0 : it->second;
}

class AwakeQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        AwakeOrder().clear();
        ExecutionOrders().clear();
    }
    void TearDown() override
    {
        // The order function is a global setting; left in place it would sort the scripts of the
        // next test too. TearDown also runs when an ASSERT has ended the test early.
        SetScriptExecutionOrderFunction(nullptr);
        // Looks the objects up again by ID, because a stored pointer would dangle once a test has
        // destroyed its object, as the victim test does.
        for (int id : m_Objects)
            DestroyObjectNowLocked(FindObjectByInstanceIDUnlocked(id));
    }
    // A loaded object: numbered but not yet in the map.
    FakeObject* Loaded(int classID, int instanceID)
    {
        FakeObject* o = RAROD_NEW(FakeObject, kMemBaseObject, classID);
        // The ID is chosen by the test, which lets it set the ID order against the order of Add.
        o->SetInstanceID(instanceID);
        o->onAwake = &RecordAwake;
        m_Objects.push_back(o->GetInstanceID());
        return o;
    }
    FakeObject* Live(int classID)
    {
        FakeObject* o = MakeLiveFake(classID);
        o->onAwake = &RecordAwake;
        m_Objects.push_back(o->GetInstanceID());
        return o;
    }
    std::vector<int> m_Objects; // by ID: a test may destroy some itself
};
} // namespace

TEST_F(AwakeQueueTest, QueueByKind)
{
    struct Case
    {
        int classID;
        int queue;
    } cases[] = {
        {CLASS_QualitySettings, 0}, {CLASS_RenderSettings, 0}, {CLASS_GameManager, 0},
        {CLASS_Texture2D, 1},       {CLASS_Shader, 1},         {CLASS_EditorExtension, 1}, {7, 1},
        {CLASS_Rigidbody, 2},       {CLASS_GameObject, 3},     {CLASS_Transform, 3},       {CLASS_Animation, 3},
        {156, 4},                   {CLASS_MonoBehaviour, 5},
    };
    // The class ID is streamed so that a failure names its row, and EXPECT lets the remaining rows
    // run.
    for (const Case& c : cases)
        EXPECT_EQ(LoadedObjectAwakeQueue::QueueIndexForClassID(c.classID), c.queue) << c.classID;
}

TEST_F(AwakeQueueTest, ALoadedBatchAwakesManagersTexturesRigidbodiesTransformsThenScripts)
{
    // Added in a scrambled order; the IDs run against the kinds, so neither
    // the order of Add nor the IDs alone would give the kind order.
    FakeObject* script = Loaded(CLASS_MonoBehaviour, 20002);
    FakeObject* transform = Loaded(CLASS_Transform, 20004);
    FakeObject* quality = Loaded(CLASS_QualitySettings, 20010);
    FakeObject* body = Loaded(CLASS_Rigidbody, 20006);
    FakeObject* texture = Loaded(CLASS_Texture2D, 20008);
    FakeObject* texture2 = Loaded(CLASS_Texture2D, 20000);

    LoadedObjectAwakeQueue queue(kMemSerializationTemp);
    queue.Reserve(6);
    for (FakeObject* o : {script, transform, quality, body, texture, texture2})
        queue.Add(*o);
    // Add alone does not make an object findable; only the registration on the next line does.
    EXPECT_EQ(FindObjectByInstanceID(20002), nullptr);
    queue.RegisterAllInObjectMap();
    EXPECT_EQ(FindObjectByInstanceID(20002), script);
    EXPECT_EQ(script->GetCachedClassID(), CLASS_MonoBehaviour);

    queue.AwakeAllByInstanceID(kDidLoadThreadedAndIntegrated);
    // By queue: 20010 is the manager, 20000 and 20008 are textures in ascending ID, 20006 the
    // rigidbody, 20004 the transform and 20002 the script.
    EXPECT_EQ(AwakeOrder(), (std::vector<int>{20010, 20000, 20008, 20006, 20004, 20002}));
    // Comparing with the plain number also pins the value of the mode passed in, not just that it
    // arrives.
    EXPECT_EQ(quality->lastAwakeMode, 3);

    // The level-load road: managers first and cleared, then the rest.
    AwakeOrder().clear();
    queue.AwakeQueueByInstanceID(LoadedObjectAwakeQueue::kManagerQueue, kDidLoadThreadedAndIntegrated);
    queue.ClearQueue(LoadedObjectAwakeQueue::kManagerQueue);
    // Awaking does not empty a queue, so this second pass still finds the other five entries.
    // Without ClearQueue the manager would awake again here.
    queue.AwakeAllByInstanceID(kDidLoadThreadedAndIntegrated);
    EXPECT_EQ(AwakeOrder(), (std::vector<int>{20010, 20000, 20008, 20006, 20004, 20002}));
    // One awake came from the full pass and one from the manager queue alone; a third would mean
    // the cleared entry was still there.
    EXPECT_EQ(quality->awakeCount, 2);

    queue.Clear();
    for (int q = 0; q < LoadedObjectAwakeQueue::kMaxQueues; ++q)
        EXPECT_TRUE(queue.GetQueue(q).empty());
}

TEST_F(AwakeQueueTest, WithinAQueueByAscendingInstanceID)
{
    LoadedObjectAwakeQueue queue(kMemSerializationTemp);
    for (int id : {9, 3, 5})
        queue.Add(*Loaded(CLASS_Mesh, id));
    queue.RegisterAllInObjectMap();
    queue.AwakeQueueByInstanceID(LoadedObjectAwakeQueue::kAssetQueue, kDidLoadThreadedAndIntegrated);
    EXPECT_EQ(AwakeOrder(), (std::vector<int>{3, 5, 9}));
}

namespace
{
// Held as an ID, not a pointer, so that the hook can ask whether the object still exists. A test
// sets it before awaking.
int g_Victim;
// Destroys another entry while the queue is being walked, which is the case the walk has to
// survive.
void DestroyVictim(FakeObject& o)
{
    AwakeOrder().push_back(o.GetInstanceID());
    if (Object* victim = FindObjectByInstanceIDUnlocked(g_Victim))
        DestroyObjectNowLocked(victim);
}
} // namespace

TEST_F(AwakeQueueTest, AnEntryDestroyedBeforeItsTurnIsSkipped)
{
    LoadedObjectAwakeQueue queue(kMemSerializationTemp);
    FakeObject* killer = Loaded(CLASS_Texture2D, 31002);
    // Replaces the recording hook set by Loaded; DestroyVictim records its own ID, so the killer
    // still shows up in the list.
    killer->onAwake = &DestroyVictim;
    FakeObject* victim = Loaded(CLASS_Texture2D, 31004);
    FakeObject* after = Loaded(CLASS_Texture2D, 31006);
    // The killer has the lowest ID of the three textures and runs first: 31002 destroys 31004,
    // whose turn is passed over, and 31006 still gets its own.
    g_Victim = victim->GetInstanceID();
    for (FakeObject* o : {after, victim, killer})
        queue.Add(*o);
    queue.RegisterAllInObjectMap();
    queue.AwakeAllByInstanceID(kDidLoadThreadedAndIntegrated);
    EXPECT_EQ(AwakeOrder(), (std::vector<int>{31002, 31006}));
}

TEST_F(AwakeQueueTest, ExecutionOrderSortsOnlyScriptsAndKeepsInsertionOrderElsewhere)
{
    SetScriptExecutionOrderFunction(&FakeExecutionOrder);
    FakeObject* late = Live(CLASS_MonoBehaviour);
    FakeObject* early = Live(CLASS_MonoBehaviour);
    FakeObject* tieLow = Live(CLASS_MonoBehaviour);
    FakeObject* tieHigh = Live(CLASS_MonoBehaviour);
    FakeObject* componentB = Live(CLASS_Transform);
    FakeObject* componentA = Live(CLASS_MeshFilter);
    ExecutionOrders()[late->GetInstanceID()] = 0;
    ExecutionOrders()[early->GetInstanceID()] = -100;
    ExecutionOrders()[tieLow->GetInstanceID()] = 50;
    ExecutionOrders()[tieHigh->GetInstanceID()] = 50;
    // Instance IDs fall as objects are made: tieHigh has the lower ID.
    ASSERT_LT(tieHigh->GetInstanceID(), tieLow->GetInstanceID());

    LoadedObjectAwakeQueue queue(kMemSerializationTemp);
    // tieHigh goes in before tieLow, so plain insertion order would give the opposite of what is
    // expected for the tie.
    for (FakeObject* o : {tieHigh, late, componentA, tieLow, early, componentB})
        queue.Add(*o);
    queue.AwakeAllByExecutionOrder(kActivateAwakeFromLoad);
    // Components in insertion order; scripts by order, equal orders the greater ID first.
    EXPECT_EQ(AwakeOrder(), (std::vector<int>{componentA->GetInstanceID(), componentB->GetInstanceID(),
                                              early->GetInstanceID(), late->GetInstanceID(), tieLow->GetInstanceID(),
                                              tieHigh->GetInstanceID()}));
    EXPECT_EQ(late->lastAwakeMode, 8);
}

TEST_F(AwakeQueueTest, WithoutScriptOrdersEqualOrdersGoByDescendingID)
{
    // IDs fall as objects are made, so a has the greater ID. It is added last and still awakes
    // first, as no order function is set and both scripts tie.
    FakeObject* a = Live(CLASS_MonoBehaviour);
    FakeObject* b = Live(CLASS_MonoBehaviour);
    LoadedObjectAwakeQueue queue(kMemSerializationTemp);
    queue.Add(*b);
    queue.Add(*a);
    queue.AwakeAllByExecutionOrder(kInstantiateOrCreateFromCodeAwakeFromLoad);
    EXPECT_EQ(AwakeOrder(), (std::vector<int>{a->GetInstanceID(), b->GetInstanceID()}));
}
