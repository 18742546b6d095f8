/*
 * Tests of the object model: how objects get instance IDs, enter the map, are found by ID or
 * class, resolve through references or a loader, and leave listeners, managed twins and manager
 * slots behind cleanly. Each ObjectTest case first registers the engine classes, then makes fakes
 * whose IDs the fixture keeps and destroys at the end. The ID counter, the map, the installed
 * loader, the managed bindings and the manager slots belong to the whole process, so a test that
 * counts objects takes a baseline first, and one that searches by class filters out objects it did
 * not make.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentObjectLoader.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// An object made without Make is not tracked: the test must push its ID to m_Made or destroy it
// itself. An ID whose object is already gone may stay in the list, since the tear-down then passes
// on the null the lookup returns.
class ObjectTest : public testing::Test
{
protected:
    void SetUp() override { EnsureEngineClassesRegistered(); }
    void TearDown() override
    {
        // By ID: a test may have destroyed some of its objects itself.
        for (int id : m_Made)
            DestroyObjectNowLocked(FindObjectByInstanceIDUnlocked(id));
        // The loader is process-wide, so it is taken out here; otherwise a miss in a later test
        // would still ask it.
        SetPersistentObjectLoader(nullptr);
    }
    // The ID is read after MakeLiveFake has numbered the object and entered it in the map; the
    // tear-down depends on both.
    FakeObject* Make(int classID)
    {
        FakeObject* o = MakeLiveFake(classID);
        m_Made.push_back(o->GetInstanceID());
        return o;
    }
    std::vector<int> m_Made;
};

// The persistent manager's side: hands out positive IDs from 2 upward and
// makes the object on the first load.
class FakeLoader : public PersistentObjectLoader
{
public:
    // Steps by 2, so the IDs are 2, 4, 6 and so on. Even IDs keep the halving in
    // InstanceIDToLocalReference exact.
    int NewFileID()
    {
        m_Highest += 2;
        return m_Highest;
    }
    // Every request is counted, also one that is refused, so loadCalls tells how often a lookup
    // went past the map. The default creation mode enters the object in the map, which is why a
    // second Resolve of the same ID does not come here again.
    Object* LoadObjectNow(int instanceID) override
    {
        ++loadCalls;
        if (instanceID > m_Highest)
            return nullptr;
        return CreateObjectOfClass(CLASS_EditorExtension, instanceID, kMemBaseObject, kCreateObjectDefault);
    }
    // The object made in this mode has its ID and class but is not in the map; whoever called must
    // enter it there before a lookup by ID can find it.
    Object* ReadObjectOnLoadingThread(int instanceID) override
    {
        ++threadReads;
        return CreateObjectOfClass(CLASS_EditorExtension, instanceID, kMemBaseObject, kCreateObjectFromNonMainThread);
    }
    // Tests the range only, without loading. With m_Highest still 0 it refuses every ID.
    bool CanLoadObject(int instanceID) override { return instanceID > 0 && instanceID <= m_Highest; }
    // Keeps every detached ID in call order, but only the last call's markDestroyed.
    void DetachObjectFromFile(int instanceID, bool markDestroyed) override
    {
        detached.push_back(instanceID);
        detachMarked = markDestroyed;
    }
    // There is one file, number 0, and the path ID is half the instance ID: 2 becomes path 1, and
    // LocalReferenceToInstanceID turns 1 back into 2. An odd ID would not survive the round trip.
    void InstanceIDToLocalReference(int instanceID, int& fileID, int& pathID) override
    {
        fileID = 0;
        pathID = instanceID / 2;
    }
    int LocalReferenceToInstanceID(int, int pathID) override { return pathID * 2; }
    void LockMain() override { m_Main.Lock(); }
    void UnlockMain() override { m_Main.Unlock(); }

    int loadCalls = 0;
    int threadReads = 0;
    std::vector<int> detached;
    bool detachMarked = false;

protected:
    Mutex m_Main;
    // Both the last ID handed out and the upper bound for what can be loaded.
    int m_Highest = 0;
};
} // namespace

TEST_F(ObjectTest, RunTimeInstanceIDsStartAtMinus12AndJumpAfterTheClamp)
{
    // The counter is process-wide: the steps run in a process started for
    // them alone, whatever ran before in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process of EXPECT_EXIT, where a failed expectation would not reach the
    // parent. The steps therefore assert nothing and print their six numbers for the parent to
    // match.
    const auto steps = [] {
        const int start = GetInstanceIDCounter();
        Object* a = CreateObjectOfClass(CLASS_EditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
        Object* b = CreateObjectOfClass(CLASS_EditorExtension, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
        // The IDs are read while the objects live; a and b are destroyed further down, before the
        // line is printed.
        const int ids[2] = {a->GetInstanceID(), b->GetInstanceID()};
        ClampInstanceIDCounter();
        Object* c = CreateObjectOfClass(CLASS_EditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
        const int clamped = c->GetInstanceID();
        // Destroying an object gives no ID back, and the loop below relies on that: each create
        // and destroy moves the counter down by 2, so from -10002 it takes 4999 rounds to reach
        // -20000.
        for (Object* o : {a, b, c})
            DestroyObjectNowLocked(o);
        // Run down to -20000: a clamp then changes nothing.
        while (GetInstanceIDCounter() > -20000)
            DestroyObjectNowLocked(CreateObjectOfClass(CLASS_EditorExtension, 0, kMemBaseObject, kCreateObjectDefault));
        const int low = GetInstanceIDCounter();
        ClampInstanceIDCounter();
        Object* d = CreateObjectOfClass(CLASS_EditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
        // Goes to stderr because that is the stream EXPECT_EXIT matches its pattern against.
        std::fprintf(stderr, "%d %d %d %d %d %d\n", start, ids[0], ids[1], clamped, low, d->GetInstanceID());
        DestroyObjectNowLocked(d);
        // Leaves without running static destructors or exit handlers, which could print more and
        // break the match up to the end of the output.
        std::_Exit(0);
    };
    // The counter is lowered before it is used: from -10 the first two objects get -12 and -14.
    // The clamp moves it from -14 to -10000, so the third gets -10002. At -20000 the clamp leaves
    // it alone and the last object gets -20002.
    EXPECT_EXIT(steps(), testing::ExitedWithCode(0), "^-10 -12 -14 -10002 -20000 -20002\n$");
}

TEST_F(ObjectTest, CreateObjectOfClassRefusesAbstractAndUnknownClasses)
{
    // Both baselines are compared at the end: a refused creation must use up no instance ID and
    // leave no object in the map.
    int before = GetInstanceIDCounter();
    int live = GetLiveObjectCount();
    {
        LogCapture quiet;
        // Abstract classes are mixed with numbers that have no class record, among them 7, which
        // lies between registered IDs. The int casts give the list a single element type, which
        // its deduction needs.
        for (int classID : {int(CLASS_GameManager), int(CLASS_Object), 7, int(CLASS_NamedObject), -3, 5000})
            EXPECT_EQ(CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault), nullptr) << classID;
        // These refusals must stay without the message that a concrete class lacking a factory
        // logs below.
        EXPECT_EQ(quiet.Count("cannot be made"), 0);
    }
    // A concrete class whose subsystem has not given it a factory yet makes
    // nothing either, and says so.
    LogCapture log;
    EXPECT_EQ(CreateObjectOfClass(CLASS_Camera, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(log.Count("Objects of class Camera (class ID 20) cannot be made yet"), 1);
    EXPECT_EQ(GetInstanceIDCounter(), before);
    EXPECT_EQ(GetLiveObjectCount(), live);
}

TEST_F(ObjectTest, CreationModesAndTheFlagsWord)
{
    Object* made = CreateObjectOfClass(CLASS_EditorExtension, 0, kMemResource, kCreateObjectDefault);
    ASSERT_NE(made, nullptr);
    m_Made.push_back(made->GetInstanceID());
    EXPECT_EQ(made->GetInstanceID() % 2, 0);
    EXPECT_LT(made->GetInstanceID(), 0);
    EXPECT_EQ(made->GetMemoryLabel(), kMemResource);
    EXPECT_EQ(made->GetCachedClassID(), CLASS_EditorExtension);
    EXPECT_STREQ(made->GetRegisteredClassName(), "EditorExtension");
    // The whole word of a fresh object: the memory label in the lowest bits, the class ID from bit
    // 20 upward, and nothing set between them.
    EXPECT_EQ(made->GetFlagsWord(), uint32_t(kMemResource) | (uint32_t(CLASS_EditorExtension) << 20));
    EXPECT_EQ(FindObjectByInstanceID(made->GetInstanceID()), made);

    // Only the low four bits are kept: 0xFD is 1111 1101 in binary, so 0xD remains. The upper bits
    // must not spill into neighbouring fields of the word, which is why bit 14, the label and the
    // class ID are checked after both setters.
    made->SetHideFlags(0xFD);
    EXPECT_EQ(made->GetHideFlags(), 0xDu);
    made->SetPersistentFlag(true);
    EXPECT_TRUE(made->IsPersistent());
    EXPECT_EQ(made->GetFlagsWord() & (1u << 14), 0u);
    EXPECT_EQ(made->GetMemoryLabel(), kMemResource);
    EXPECT_EQ(made->GetCachedClassID(), CLASS_EditorExtension);
    made->SetPersistentFlag(false);
    made->SetHideFlags(0);
    // With both fields set back, the word equals that of the fresh object, so each setter changed
    // nothing beyond its own bits.
    EXPECT_EQ(made->GetFlagsWord(), uint32_t(kMemResource) | (uint32_t(CLASS_EditorExtension) << 20));

    // Loading-thread creation with an ID: numbered and classed, but not entered.
    Object* loaded = CreateObjectOfClass(CLASS_EditorExtension, 5000, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 5000);
    EXPECT_EQ(loaded->GetCachedClassID(), CLASS_EditorExtension);
    EXPECT_EQ(FindObjectByInstanceID(5000), nullptr);
    // Entering the object is a separate step after loading-thread creation. It has to come before
    // the end of the test, as the tear-down finds objects through the map and would otherwise
    // leave this one alive.
    RegisterObjectInMapLocked(loaded);
    m_Made.push_back(loaded->GetInstanceID());
    EXPECT_EQ(FindObjectByInstanceIDUnlocked(5000), loaded);
}

TEST_F(ObjectTest, EnumerationByClass)
{
    FakeObject* go = Make(CLASS_GameObject);
    FakeObject* transform = Make(CLASS_Transform);
    FakeObject* collider = Make(CLASS_BoxCollider);
    FakeObject* texture = Make(CLASS_Texture2D);
    std::vector<int> mine = {go->GetInstanceID(), transform->GetInstanceID(), collider->GetInstanceID(),
                             texture->GetInstanceID()};
    // Other tests or the engine may have live objects too. The filter keeps the order of the
    // result, so the order can still be compared.
    auto onlyMine = [&](const dynamic_array<int>& ids) {
        std::vector<int> r;
        for (int id : ids)
            if (std::find(mine.begin(), mine.end(), id) != mine.end())
                r.push_back(id);
        return r;
    };

    dynamic_array<int> components;
    FindInstanceIDsOfClass(CLASS_Component, &components, true);
    // Ascending by signed ID, so the newer object comes first: if the transform has -14, the
    // collider made after it has -16. The game object and the texture are not components and stay
    // out.
    EXPECT_EQ(onlyMine(components), (std::vector<int>{collider->GetInstanceID(), transform->GetInstanceID()}));

    dynamic_array<int> all;
    int count = FindInstanceIDsOfClass(CLASS_Object, &all, true);
    EXPECT_EQ(count, GetLiveObjectCount());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(onlyMine(all).size(), 4u);
    // A null list asks for the count alone.
    EXPECT_EQ(FindInstanceIDsOfClass(CLASS_Object, nullptr, true), count);

    dynamic_array<Object*> textures;
    FindObjectsOfClass(CLASS_Texture, &textures, true);
    // The search is for the base class Texture and must also find a Texture2D. Only membership is
    // checked, as textures made elsewhere may be in the list.
    EXPECT_NE(std::find(textures.begin(), textures.end(), texture), textures.end());
    EXPECT_EQ(std::find(textures.begin(), textures.end(), go), textures.end());
}

// Lookups by class answer from the live objects of each class: every object
// in the map and no other, however objects come and go and whatever took an
// ID over.
TEST_F(ObjectTest, LookupsByClassFindExactlyTheObjectsInTheMap)
{
    // Used round robin, so an index tells the class: 0, 4, 8 are textures, 1, 5, 9 game objects,
    // and so on.
    const int classes[] = {CLASS_Texture2D, CLASS_GameObject, CLASS_Transform, CLASS_MeshFilter};
    std::vector<Object*> live;
    for (int i = 0; i < 40; ++i)
        live.push_back(Make(classes[i % 4]));
    // Destroyed from the middle, the ends and in a run: every place in a list.
    for (int i : {39, 0, 17, 18, 19, 4, 21})
    {
        DestroyObjectNowLocked(live[i]);
        // The slot stays as a null instead of being erased, so that the later indices, 5 below
        // included, still mean the same objects.
        live[i] = nullptr;
    }
    for (int i = 0; i < 6; ++i)
        live.push_back(Make(classes[i % 4]));
    // An ID entered again for another object: only the newer object has it.
    Object* replaced = live[5];
    // Slot 5 held a game object and the taker is a texture, so the ID changes class as well as
    // owner: it must leave the results for the one class and appear in those for the other. The
    // taker needs its ID before it is registered, because the map is keyed by it.
    FakeObject* taker = RAROD_NEW(FakeObject, kMemBaseObject, CLASS_Texture2D);
    taker->SetInstanceID(replaced->GetInstanceID());
    RegisterObjectWithCachedClass(taker);
    live[5] = taker;
    RegisterObjectInMapLocked(taker); // twice: still one entry

    // The replaced object is let through on purpose. It is no longer in live, so if a lookup still
    // returned it, the result would differ from the expected list.
    auto mine = [&](const dynamic_array<Object*>& found) {
        std::vector<Object*> r;
        for (Object* o : found)
            if (std::find(live.begin(), live.end(), o) != live.end() || o == replaced)
                r.push_back(o);
        return r;
    };
    // Worked out from the test's own list and the class hierarchy, without the map, then sorted by
    // ID like the sorted lookup.
    auto expected = [&](int classID) {
        std::vector<Object*> r;
        for (Object* o : live)
            if (o != nullptr && o->IsDerivedFromClassID(classID))
                r.push_back(o);
        std::sort(r.begin(), r.end(), [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        return r;
    };
    // Taken once, unsorted, as the reference for map order. The comparison in the loop holds only
    // as long as nothing enters or leaves the map in between.
    dynamic_array<Object*> everything;
    EXPECT_EQ(FindObjectsOfClass(CLASS_Object, &everything, false), GetLiveObjectCount());
    for (int classID : {CLASS_Object, CLASS_Texture, CLASS_Texture2D, CLASS_Component, CLASS_Transform, CLASS_GameObject})
    {
        SCOPED_TRACE(classID);
        dynamic_array<Object*> sorted, unsorted;
        const int count = FindObjectsOfClass(classID, &sorted, true);
        EXPECT_EQ(FindObjectsOfClass(classID, &unsorted, false), count);
        EXPECT_EQ(FindObjectsOfClass(classID, nullptr, false), count);
        EXPECT_EQ(mine(sorted), expected(classID));
        // Unsorted: the same objects, in the order the whole map gives them.
        std::vector<Object*> inMapOrder;
        for (Object* o : everything)
            if (o->IsDerivedFromClassID(classID))
                inMapOrder.push_back(o);
        EXPECT_EQ(std::vector<Object*>(unsorted.begin(), unsorted.end()), inMapOrder);
        dynamic_array<int> ids;
        EXPECT_EQ(FindInstanceIDsOfClass(classID, &ids, true), count);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], sorted[i]->GetInstanceID());
    }
    // The replaced object was never unregistered: it goes without touching
    // the map, which the taker's own destruction then leaves.
    DestroyObjectWithoutUnregistering(replaced);
}

// Follows a reference through its cases: null, unknown, live, destroyed, and loaded on demand. The
// loader's call count shows which of them went past the map.
TEST_F(ObjectTest, PPtrResolution)
{
    FakeLoader loader;
    SetPersistentObjectLoader(&loader);

    EXPECT_EQ(PPtr<Object>().Resolve(), nullptr);
    EXPECT_EQ(PPtr<Object>::FromInstanceID(-999998).Resolve(), nullptr);
    EXPECT_EQ(loader.loadCalls, 0); // neither 0 nor a negative ID asks the persistent manager

    FakeObject* live = Make(CLASS_Transform);
    PPtr<Object> ref(live);
    EXPECT_EQ(ref.Resolve(), live);
    EXPECT_EQ(PPtr<EditorExtension>::FromInstanceID(live->GetInstanceID()).Resolve(), nullptr); // not an EditorExtension

    EXPECT_TRUE(ref == live);
    EXPECT_TRUE(ref != nullptr);
    EXPECT_TRUE(ref == PPtr<Object>::FromInstanceID(live->GetInstanceID()));
    int id = live->GetInstanceID();
    // The reference keeps its ID after the object dies, but resolves again at each use. It
    // therefore compares equal to null while GetInstanceID still returns the old number.
    DestroyObjectNowLocked(live);
    EXPECT_EQ(ref.Resolve(), nullptr);
    EXPECT_TRUE(ref == nullptr);
    EXPECT_TRUE(ref.IsNull());
    EXPECT_EQ(ref.GetInstanceID(), id);

    // File-backed objects get positive IDs from the persistent manager and load on a miss.
    int fileID = loader.NewFileID();
    EXPECT_EQ(fileID, 2);
    PPtr<EditorExtension> fileRef = PPtr<EditorExtension>::FromInstanceID(fileID);
    // Availability is answered without loading: the load count is still 1 after the Resolve calls
    // that follow.
    EXPECT_TRUE(IsObjectAvailable(fileID));
    EditorExtension* loaded = fileRef.Resolve();
    ASSERT_NE(loaded, nullptr);
    m_Made.push_back(loaded->GetInstanceID());
    EXPECT_EQ(loaded->GetInstanceID(), 2);
    // The first Resolve entered the object in the map, so this one finds it there and the loader
    // is not asked again.
    EXPECT_EQ(fileRef.Resolve(), loaded);
    EXPECT_EQ(loader.loadCalls, 1);
    // 98 is positive, so the loader is asked, but it lies above the highest ID handed out, 2, and
    // the loader returns null. It comes after the check of loadCalls because the refused request
    // counts too.
    EXPECT_EQ(PPtr<Object>::FromInstanceID(98).Resolve(), nullptr);
    EXPECT_FALSE(IsObjectAvailable(98));

    // Destroying a file-backed object detaches it from its file.
    loaded->SetPersistentFlag(true);
    // FakeLoader does not set the persistent flag, so the test has just set it by hand; the
    // destruction then reports ID 2 to the loader exactly once, marked as destroyed.
    DestroyObjectFully(loaded);
    EXPECT_EQ(loader.detached, std::vector<int>{2});
    EXPECT_TRUE(loader.detachMarked);
    EXPECT_EQ(FindObjectByInstanceID(2), nullptr);
}

TEST_F(ObjectTest, TaggedPointerResolvesOnFirstUse)
{
    FakeObject* target = Make(CLASS_GameObject);
    TaggedObjectPointer<Object> tagged;
    tagged.SetInstanceID(target->GetInstanceID());
    EXPECT_TRUE(tagged.IsUnresolved());
    // One word holds either an ID or a pointer. An unresolved ID is stored plus 1: the IDs are
    // even, so -12 becomes -11, and the odd word cannot be mistaken for an aligned object address.
    // Resolve replaces it with the address.
    EXPECT_EQ(tagged.GetWord(), intptr_t(target->GetInstanceID()) + 1);
    EXPECT_EQ(tagged.GetInstanceID(), target->GetInstanceID());
    EXPECT_EQ(tagged.Resolve(), target);
    EXPECT_FALSE(tagged.IsUnresolved());
    EXPECT_EQ(tagged.GetWord(), reinterpret_cast<intptr_t>(target));
    EXPECT_EQ(tagged.GetInstanceID(), target->GetInstanceID());

    TaggedObjectPointer<Object> none;
    EXPECT_EQ(none.Resolve(), nullptr);
    EXPECT_EQ(none.GetInstanceID(), 0);

    // An ID that does not resolve becomes null for good.
    TaggedObjectPointer<Object> gone;
    gone.SetInstanceID(-999996);
    // Unlike PPtr, which keeps its ID and can look it up again, the word is overwritten with 0
    // here, so an object entered later under -999996 would not be found through it.
    EXPECT_EQ(gone.Resolve(), nullptr);
    EXPECT_EQ(gone.GetWord(), 0);
}

namespace
{
struct EventLog
{
    std::vector<std::pair<int, int>> calls; // (tag, code)
    bool stillInMapDuringDestroy = false;
};
// Callbacks are plain functions and reach the log through this pointer. It must point at a live
// log before any event fires and is reset when the test ends.
EventLog* g_Events;

// The user data is a small number cast to a pointer, never dereferenced; it tells which
// registration was called. For the destroy event the sender is looked up by its own ID, to show
// that it can still be found.
void RecordEvent(void* userData, Object* sender, int code)
{
    g_Events->calls.push_back({int(reinterpret_cast<intptr_t>(userData)), code});
    if (code == kWillDestroyEvent)
        g_Events->stillInMapDuringDestroy = FindObjectByInstanceIDUnlocked(sender->GetInstanceID()) == sender;
}

// Changes the list from inside the walk that is calling it.
void RemoveSelf(void* userData, Object* sender, int code)
{
    g_Events->calls.push_back({int(reinterpret_cast<intptr_t>(userData)), code});
    sender->RemoveEventCallback(&RemoveSelf, userData);
}
} // namespace

TEST_F(ObjectTest, EventLists)
{
    EventLog log;
    g_Events = &log;
    FakeObject* renderer = Make(CLASS_MeshRenderer);
    void* one = reinterpret_cast<void*>(1);
    void* two = reinterpret_cast<void*>(2);
    renderer->AddEventCallback(&RecordEvent, one);
    renderer->AddEventCallback(&RecordEvent, two);
    renderer->AddEventCallback(&RecordEvent, one);
    renderer->InvokeEvents(kRendererBecameVisibleEvent);
    // The sequence 1, 2, 1 reads the same both ways and says nothing about direction. The next
    // check does: with 1 then 2 left in the list, 2 is called first, so the newest entry runs
    // first.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 0}}));

    // Removing a pair added twice removes only the most recent entry.
    renderer->RemoveEventCallback(&RecordEvent, one);
    // A pair that was never added is ignored; the two entries checked below are still there.
    renderer->RemoveEventCallback(&RecordEvent, reinterpret_cast<void*>(3));
    log.calls.clear();
    renderer->InvokeEvents(kRendererBecameInvisibleEvent);
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{2, 1}, {1, 1}}));

    // A callback may remove its own entry while the list is being walked.
    renderer->AddEventCallback(&RemoveSelf, reinterpret_cast<void*>(7));
    log.calls.clear();
    renderer->InvokeEvents(kRendererBecameVisibleEvent);
    // RemoveSelf was added last and so runs first. Its removal must not make the walk skip or
    // repeat the two older entries.
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{7, 0}, {2, 0}, {1, 0}}));
    EXPECT_FALSE(renderer->HasEvent(&RemoveSelf, reinterpret_cast<void*>(7)));

    // Unregistering tells the listeners while the object is still in the map.
    log.calls.clear();
    // The listeners are called first, with code 2, and only then does the object lose its map
    // entry, its ID and its event list.
    UnregisterObject(renderer);
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{2, 2}, {1, 2}}));
    EXPECT_TRUE(log.stillInMapDuringDestroy);
    EXPECT_EQ(renderer->GetInstanceID(), 0);
    EXPECT_EQ(renderer->GetEventList(), nullptr);
    // With its ID now 0 the object cannot be found or unregistered again, so it is freed directly,
    // and its old ID is dropped from the tear-down list.
    DestroyObjectWithoutUnregistering(renderer);
    m_Made.clear();
    g_Events = nullptr;
}

TEST_F(ObjectTest, DropLoadedInstanceIDsClearsLiveOnes)
{
    FakeObject* a = Make(CLASS_Mesh);
    // One live ID, one that no object has, and 0. The array is edited in place and not compacted:
    // the live ID becomes 0 and the unknown one keeps its position and value.
    int ids[] = {a->GetInstanceID(), 424242, 0};
    // DropLoadedInstanceIDs is called with the map lock already held; the caller takes and
    // releases it.
    LockObjectMap();
    DropLoadedInstanceIDs(ids, 3);
    UnlockObjectMap();
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 424242);
}

namespace
{
struct Bindings
{
    std::vector<uint32_t> freed;
    std::vector<std::pair<void*, Object*>> cached;
};
Bindings* g_Bindings;
// Always the same handle, enough for a test that binds one object, and easy to recognise in the
// freed list.
uint32_t NewHandle(ScriptingObjectPtr)
{
    return 77;
}
void FreeHandle(uint32_t h)
{
    g_Bindings->freed.push_back(h);
}
void SetCached(ScriptingObjectPtr managed, Object* native)
{
    g_Bindings->cached.push_back({managed, native});
}
} // namespace

TEST_F(ObjectTest, ManagedTwinIsBoundAndUnboundOnDestruction)
{
    Object* plain = Make(CLASS_Material);
    {
        LogCapture log;
        // The address is only a token that nothing here reads through. With no bindings installed,
        // the attach logs once and leaves the object without a twin.
        plain->AttachManagedObject(reinterpret_cast<void*>(0x1000));
        EXPECT_EQ(log.Count("no scripting runtime"), 1);
    }
    EXPECT_EQ(plain->GetManagedObject(), nullptr);

    Bindings b;
    g_Bindings = &b;
    ManagedObjectBindings bindings = {&NewHandle, &FreeHandle, &SetCached};
    SetManagedObjectBindings(&bindings);
    FakeObject* bound = Make(CLASS_Material);
    void* managed = reinterpret_cast<void*>(0x2000);
    bound->AttachManagedObject(managed);
    EXPECT_EQ(bound->GetManagedHandle(), 77u);
    EXPECT_EQ(bound->GetManagedObject(), managed);
    DestroyObjectNowLocked(bound);
    // Destruction frees the handle and tells the managed side to forget its native object. The
    // list holds exactly one entry because attaching makes no SetCached call, so this one comes
    // from the destruction.
    EXPECT_EQ(b.freed, std::vector<uint32_t>{77});
    ASSERT_EQ(b.cached.size(), 1u);
    EXPECT_EQ(b.cached[0].first, managed);
    EXPECT_EQ(b.cached[0].second, nullptr);
    // Both the bindings and their log are locals of this test, so the global pointers to them must
    // be cleared before it returns.
    SetManagedObjectBindings(nullptr);
    g_Bindings = nullptr;
}

namespace
{
// Supplies only the class ID; GetName returns "PhysicsManager" on the strength of it.
class FakePhysicsManager : public GlobalGameManager
{
public:
    FakePhysicsManager() : GlobalGameManager(kMemManager, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return CLASS_PhysicsManager; }
};
} // namespace

TEST_F(ObjectTest, GameManagersLeaveTheirSlotsWhenDestroyed)
{
    InitManagerSlotClassIDs();
    const ManagerSlotTable& table = GetManagerSlotTable();
    // The position is the slot number. Slot 14 has -1, a slot without a manager class. The list
    // fills slots 0 to 21, so 22, asked for below, is the first number past the end and must give
    // null.
    const int expected[kManagerCount] = {129, 13, 78, 11, 94, 116, 30, 5, 71, 98, 55,
                                         141, 47, 147, -1, 155, 126, 29, 104, 127, 157, 196};
    for (int i = 0; i < kManagerCount; ++i)
        EXPECT_EQ(table.managerClassIDs[i], expected[i]) << GetManagerSlotClassName(i);
    EXPECT_EQ(GetManagerSlotOrNull(kNetworkManager), nullptr);
    EXPECT_EQ(GetManagerSlotOrNull(22), nullptr);
    EXPECT_TRUE(IsGameRunning());

    FakePhysicsManager* physics = RAROD_NEW(FakePhysicsManager, kMemManager);
    // Made with RAROD_NEW and not through CreateObjectOfClass, so it has to be given its ID here.
    AssignNewInstanceID(physics);
    EXPECT_STREQ(physics->GetName(), "PhysicsManager");
    SetManagerSlot(kPhysicsManager, physics);
    // The same object goes into a second slot that belongs to another class. Clearing by class ID
    // alone would leave this slot pointing at freed memory, so the destruction has to clear every
    // slot that holds the object.
    SetManagerSlot(kSceneSettings, physics);
    EXPECT_EQ(LookupManagerSlot(kPhysicsManager), physics);
    DestroyObjectNowLocked(physics);
    EXPECT_EQ(GetManagerSlotOrNull(kPhysicsManager), nullptr);
    EXPECT_EQ(GetManagerSlotOrNull(kSceneSettings), nullptr);
}

TEST_F(ObjectTest, ReservedInstanceIDsAreNeverEntered)
{
    int live = GetLiveObjectCount();
    for (int reserved : {0, -1, -2})
    {
        SCOPED_TRACE(reserved);
        LogCapture log;
        Object* o = CreateObjectOfClass(CLASS_EditorExtension, 0, kMemBaseObject, kCreateObjectDefault);
        // Takes the object out under its ordinary ID first, which brings the live count back to
        // the baseline. The reserved number is then set by hand, as creation would not assign one.
        UnregisterObject(o);
        o->SetInstanceID(reserved);
        RegisterObjectInMapLocked(o);
        EXPECT_EQ(log.Count("cannot be entered in the object map"), 1);
        EXPECT_EQ(GetLiveObjectCount(), live);
        EXPECT_EQ(FindObjectByInstanceID(reserved), nullptr);
        EXPECT_EQ(PPtr<Object>::FromInstanceID(reserved).Resolve(), nullptr);
        // The object is in no map at this point; destroying it must work all the same.
        DestroyObjectNow(o);
    }
}

namespace
{
// The map as the tests begin: the earlier tests of one process enter and
// erase objects, and the map shrinks at an insert after erasures.
size_t g_ObjectMapBucketsAtStart = 0;
// Its SetUp runs once, before the first test, so the bucket count is read before any test can
// change it. Without a map it records 0, which the test below would reject.
struct ObjectMapAtStart : testing::Environment
{
    void SetUp() override { g_ObjectMapBucketsAtStart = ObjectMapExists() ? ObjectMapBucketCount() : 0; }
};
// Registered during static initialisation, in time for the run. GoogleTest takes ownership of the
// environment and deletes it.
testing::Environment* const g_ObjectMapAtStart = testing::AddGlobalTestEnvironment(new ObjectMapAtStart);
} // namespace

// 0x20000 buckets at engine start, not the next sizes up: every bucket is
// written when the map is made.
TEST(ObjectMapTest, StartsWith0x20000Buckets)
{
    ASSERT_TRUE(ObjectMapExists());
    EXPECT_EQ(g_ObjectMapBucketsAtStart, size_t(0x20000));
}
