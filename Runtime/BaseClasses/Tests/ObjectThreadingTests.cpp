#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <thread>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Testing/TestObjectLoader.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// A persistent manager whose main mutex is real. When its main mutex is taken
// it checks, from a third thread, that nobody holds the object-map mutex; it
// can also play the main thread integrating the object meanwhile.
class LockOrderLoader : public TestObjectLoader
{
public:
    Object* LoadObjectNow(int) override
    {
        ++mainThreadLoads;
        return nullptr;
    }
    Object* ReadObjectOnLoadingThread(int instanceID) override
    {
        ++threadReads;
        return CreateObjectOfClass(CLASS_EditorExtension, instanceID, kMemBaseObject, kCreateObjectFromNonMainThread);
    }
    bool CanLoadObject(int) override { return true; }
    void LockMain() override
    {
        m_Main.Lock();
        // Kept as a member: should the map mutex be held, the probe finishes
        // once it is released rather than blocking this call.
        m_Probe = std::async(std::launch::async, [] {
            LockObjectMap();
            UnlockObjectMap();
        });
        mapFreeUnderMainMutex = m_Probe.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (integrateMeanwhile != nullptr)
        {
            RegisterObjectInMapLocked(integrateMeanwhile);
            integrateMeanwhile = nullptr;
        }
    }
    void UnlockMain() override { m_Main.Unlock(); }

    int mainThreadLoads = 0;
    int threadReads = 0;
    bool mapFreeUnderMainMutex = false;
    Object* integrateMeanwhile = nullptr;

private:
    Mutex m_Main;
    std::future<void> m_Probe;
};
} // namespace

TEST(ObjectThreading, LoadOnAMissOffTheMainThreadTakesTheLocksInOrder)
{
    EnsureEngineClassesRegistered();
    LockOrderLoader loader;
    SetPersistentObjectLoader(&loader);

    Object* read = nullptr;
    std::thread worker([&] { read = FindOrLoadObjectAnyThread(7000); });
    worker.join();
    EXPECT_TRUE(loader.mapFreeUnderMainMutex);
    EXPECT_EQ(loader.threadReads, 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetInstanceID(), 7000);
    EXPECT_EQ(FindObjectByInstanceID(7000), nullptr); // read on the loading thread: not entered
    DestroyObjectWithoutUnregistering(read);

    // An object integrated while the worker waited for the main mutex is not read again.
    Object* integrated = CreateObjectOfClass(CLASS_EditorExtension, 7002, kMemBaseObject, kCreateObjectFromNonMainThread);
    loader.integrateMeanwhile = integrated;
    Object* found = nullptr;
    std::thread second([&] { found = FindOrLoadObjectAnyThread(7002); });
    second.join();
    EXPECT_EQ(found, integrated);
    EXPECT_EQ(loader.threadReads, 1);
    EXPECT_EQ(loader.mainThreadLoads, 0);

    // Off the main thread a PPtr takes the same locked road.
    Object* viaPPtr = nullptr;
    std::thread third([&] { viaPPtr = PPtr<Object>::FromInstanceID(7002).Resolve(); });
    third.join();
    EXPECT_EQ(viaPPtr, integrated);

    DestroyObjectNowLocked(integrated);
    // Negative IDs are never loaded, on any thread.
    std::thread fourth([&] { found = FindOrLoadObjectAnyThread(-77776); });
    fourth.join();
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(loader.threadReads, 1);
    SetPersistentObjectLoader(nullptr);
}

TEST(ObjectThreading, ConcurrentNumberingGivesDistinctIDs)
{
    EnsureEngineClassesRegistered();
    const int kPerThread = 500;
    std::vector<Object*> made[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                Object* o = RAROD_NEW(EditorExtension, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
                AssignNewInstanceID(o);
                made[t].push_back(o);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<int> ids;
    for (auto& list : made)
        for (Object* o : list)
        {
            ids.push_back(o->GetInstanceID());
            EXPECT_EQ(FindObjectByInstanceID(o->GetInstanceID()), o);
        }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    for (auto& list : made)
        for (Object* o : list)
            DestroyObjectNowLocked(o);
}
