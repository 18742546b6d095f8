/*
 * Drives the preload manager with operations that log which of their parts ran, and checks order,
 * integration budget, reference counts, callbacks and stopping. An operation is queued, runs its
 * loading-thread part on the manager's thread and, if it has one, its main-thread part during a
 * later step or frame update on the test's thread. Both threads append to one shared log, so the
 * tests poll it under a mutex and compare the whole sequence once the work has settled. Each
 * operation starts with a reference owned by the test, beside the one the queue takes, and the
 * test must drop its own.
 */
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/Tests/EngineStartupTestSupport.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Guards g_Order, which the loading thread appends to while the test polls. Tests that read the
// log without the lock do so once their operation has finished or is parked.
std::mutex g_OrderMutex;
std::vector<std::string> g_Order;

void Record(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_OrderMutex);
    g_Order.push_back(event);
}

// Polled while the loading thread may record.
bool OrderEmpty()
{
    std::lock_guard<std::mutex> lock(g_OrderMutex);
    return g_Order.empty();
}

// Logs its name with ":thread" or ":main" for each part that runs. Without a main-thread part it
// marks itself done on the loading thread; with one it stops at progress 0.5 and is done only
// after RunOnMainThread.
class RecordingOperation : public PreloadManagerOperation
{
public:
    RecordingOperation(const char* name, int priority, bool mainThreadPart) : m_Name(name), m_MainThreadPart(mainThreadPart)
    {
        SetPriority(priority);
    }
    bool MayActivateScene() const override { return mayActivate.load(); }
    void RunOnLoadingThread() override
    {
        Record(m_Name + ":thread");
        SetProgress(0.5f);
        if (!m_MainThreadPart)
            SetDone();
    }
    void RunOnMainThread() override
    {
        Record(m_Name + ":main");
        SetProgress(1.0f);
        SetDone();
    }
    bool NeedsMainThreadStep() const override { return m_MainThreadPart; }
    bool MustFinishNextFrame() const override { return mustFinish; }

    // Atomic because a test flips it while the operation is already queued; mustFinish is a plain
    // bool and must be set before AddOperation.
    std::atomic<bool> mayActivate{true};
    bool mustFinish = false;

private:
    std::string m_Name;
    bool m_MainThreadPart;
};

RecordingOperation* MakeOperation(const char* name, int priority, bool mainThreadPart)
{
    return RAROD_NEW(RecordingOperation, kMemManager, name, priority, mainThreadPart);
}

// Holds the last budget handed to the integrate function. Tests reset it to -1, which no real
// budget equals, to detect that integration did not run.
double g_LastBudget = -1.0;
void RecordBudget(double seconds)
{
    g_LastBudget = seconds;
}

class PreloadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Order.clear();
        m_Manager = RAROD_NEW(PreloadManager, kMemManager);
        m_Manager->SetIntegrateFunction(&RecordBudget);
    }
    void TearDown() override { RAROD_DELETE(m_Manager, kMemManager); }

    // Steps until the operation is finished (bounded).
    void StepUntilFinished(AsyncOperation& operation)
    {
        // At most 2000 waits of 5 ms, about 10 seconds, so a stuck operation fails the test's
        // checks instead of hanging it.
        for (int i = 0; i < 2000 && !operation.IsFinished(); ++i)
        {
            m_Manager->Step(false);
            SleepSeconds(0.005);
        }
        // An operation without a main-thread part can finish between two steps, so the manager
        // gets one more turn after that.
        m_Manager->Step(false);
    }
    PreloadManager* m_Manager = nullptr;
};

TEST(PreloadBudgetTest, BudgetFollowsTheBackgroundLoadingPriority)
{
    const struct
    {
        // Priorities 0, 1, 2 and 4 have budgets of their own; the others tried here, 3, -1 and 7,
        // get the same 4 ms as priority 1.
        int priority;
        double seconds;
    } cases[] = {{0, 0.002}, {1, 0.004}, {2, 0.010}, {4, 0.050}, {3, 0.004}, {-1, 0.004}, {7, 0.004}};
    for (const auto& c : cases)
    {
        PreloadManager manager;
        manager.SetIntegrateFunction(&RecordBudget);
        manager.SetThreadPriority(c.priority);
        // Reset for each case, so that a step which never integrates cannot pass with the previous
        // case's budget.
        g_LastBudget = -1.0;
        manager.Step(false);
        EXPECT_DOUBLE_EQ(g_LastBudget, c.seconds) << c.priority;
        EXPECT_DOUBLE_EQ(IntegrationBudgetForPriority(c.priority), c.seconds) << c.priority;
    }
}

TEST_F(PreloadManagerTest, HigherPriorityRunsFirstAndEqualPrioritiesInOrderAdded)
{
    RecordingOperation* low = MakeOperation("low", 0, false);
    RecordingOperation* lowSecond = MakeOperation("low2", 0, false);
    RecordingOperation* high = MakeOperation("high", 5, false);
    // Queued before the thread exists, so that it sees all three at once.
    m_Manager->AddOperation(low);
    m_Manager->AddOperation(lowSecond);
    m_Manager->AddOperation(high);
    // Waits first for the operation expected to run last; by then the other two should be finished
    // as well.
    StepUntilFinished(*lowSecond);
    StepUntilFinished(*low);
    EXPECT_EQ(g_Order, (std::vector<std::string>{"high:thread", "low:thread", "low2:thread"}));
    for (AsyncOperation* o : {(AsyncOperation*)low, (AsyncOperation*)lowSecond, (AsyncOperation*)high})
    {
        EXPECT_TRUE(o->IsFinished());
        EXPECT_EQ(o->GetReferenceCount(), 1); // the queue's reference is gone
        o->DropReference();
    }
}

TEST_F(PreloadManagerTest, WaitingOperationCountsAsLoadingAndRunsItsMainThreadPartWhenAllowed)
{
    RecordingOperation* op = MakeOperation("level", 0, true);
    op->mayActivate = false;
    m_Manager->AddOperation(op);
    // Steps for up to 2 seconds until the loading-thread part has logged. Activation is still
    // refused, so the main-thread part must not follow.
    for (int i = 0; i < 400 && OrderEmpty(); ++i)
    {
        m_Manager->Step(false);
        SleepSeconds(0.005);
    }
    ASSERT_EQ(g_Order.size(), 1u);
    for (int i = 0; i < 5; ++i)
    {
        m_Manager->Step(false);
        // The thread waits on its semaphore without the operation mutex: still loading.
        EXPECT_TRUE(m_Manager->IsLoading());
        // While activation is refused, the reported progress may not pass 0.9, so a caller can
        // tell waiting from finished.
        EXPECT_LE(op->Progress(), 0.9f);
        EXPECT_FALSE(op->IsFinished());
    }
    op->mayActivate = true;
    StepUntilFinished(*op);
    EXPECT_EQ(g_Order, (std::vector<std::string>{"level:thread", "level:main"}));
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    // The loading state can outlast the operation's own finish for a moment, so this polls for up
    // to a second, without stepping.
    for (int i = 0; i < 200 && m_Manager->IsLoading(); ++i)
        SleepSeconds(0.005);
    EXPECT_FALSE(m_Manager->IsLoading());
    op->DropReference();
}

TEST_F(PreloadManagerTest, FinishingEachFrameTakesAQueuedOperationInWholeInTheNextFrameUpdate)
{
    // The flag is static and applies to every manager, so it is cleared straight after the update
    // under test.
    PreloadManager::SetFinishOperationsEachFrame(true);
    RecordingOperation* op = MakeOperation("level", 0, true);
    m_Manager->AddOperation(op);
    m_Manager->FrameUpdate();
    PreloadManager::SetFinishOperationsEachFrame(false);
    EXPECT_TRUE(op->IsFinished());
    EXPECT_EQ(g_Order, (std::vector<std::string>{"level:thread", "level:main"}));
    EXPECT_FALSE(m_Manager->IsLoading());
    op->DropReference();
}

// A frame that takes nothing in starts the thread and leaves what it read
// for the next frame; an operation that must finish still finishes, but
// finishing every operation each frame waits for the next frame.
TEST_F(PreloadManagerTest, AFrameThatTakesNothingInLeavesTheReadOperationForTheNextFrame)
{
    RecordingOperation* op = MakeOperation("level", 0, true);
    m_Manager->AddOperation(op);
    // Must still be -1 after all the updates that take nothing in, which proves that none of them
    // called the integrate function.
    g_LastBudget = -1.0;
    for (int i = 0; i < 400 && OrderEmpty(); ++i)
    {
        m_Manager->FrameUpdate(false);
        SleepSeconds(0.005);
    }
    ASSERT_EQ(g_Order, (std::vector<std::string>{"level:thread"}));
    for (int i = 0; i < 3; ++i)
        m_Manager->FrameUpdate(false);
    EXPECT_DOUBLE_EQ(g_LastBudget, -1.0) << "nothing integrated";
    EXPECT_FALSE(op->IsFinished());
    EXPECT_EQ(g_Order.size(), 1u);
    // The default argument takes work in, so the integrate function now receives the budget of the
    // manager's current priority.
    m_Manager->FrameUpdate();
    EXPECT_DOUBLE_EQ(g_LastBudget, IntegrationBudgetForPriority(m_Manager->GetThreadPriority()));
    StepUntilFinished(*op);
    EXPECT_EQ(g_Order, (std::vector<std::string>{"level:thread", "level:main"}));
    op->DropReference();

    g_Order.clear();
    RecordingOperation* mustFinish = MakeOperation("sync", 0, true);
    mustFinish->mustFinish = true;
    m_Manager->AddOperation(mustFinish);
    // A single update has to run both parts here, although it takes nothing in otherwise.
    m_Manager->FrameUpdate(false);
    EXPECT_TRUE(mustFinish->IsFinished());
    EXPECT_EQ(g_Order, (std::vector<std::string>{"sync:thread", "sync:main"}));
    mustFinish->DropReference();

    g_Order.clear();
    g_LastBudget = -1.0;
    PreloadManager::SetFinishOperationsEachFrame(true);
    RecordingOperation* pinned = MakeOperation("pinned", 0, true);
    m_Manager->AddOperation(pinned);
    m_Manager->FrameUpdate(false);
    EXPECT_DOUBLE_EQ(g_LastBudget, -1.0) << "nothing integrated";
    EXPECT_FALSE(pinned->IsFinished());
    m_Manager->FrameUpdate();
    PreloadManager::SetFinishOperationsEachFrame(false);
    EXPECT_TRUE(pinned->IsFinished());
    EXPECT_EQ(g_Order, (std::vector<std::string>{"pinned:thread", "pinned:main"}));
    pinned->DropReference();
}

// An operation whose loading-thread part ends only once the main thread has
// integrated, as a level is read only after its shared assets were taken in;
// the integration then lingers, so the thread is done before the step ends.
std::atomic<bool> g_IntegrationArmed{false};
std::atomic<bool> g_Integrated{false};
// Does nothing until armed, so the earlier steps cannot release the operation. Once armed it sets
// the flag and sleeps 0.2 seconds; the loading thread checks the flag every 5 ms, so it normally
// finishes its part while this step is still integrating.
void IntegrateAndLinger(double)
{
    if (!g_IntegrationArmed.load())
        return;
    g_Integrated.store(true);
    SleepSeconds(0.2);
}

class ReadAfterIntegrationOperation : public RecordingOperation
{
public:
    ReadAfterIntegrationOperation() : RecordingOperation("level", 0, true) {}
    void RunOnLoadingThread() override
    {
        // Logged before the wait, so the test knows the thread is inside this operation before it
        // arms the integration.
        Record("level:reading");
        for (int i = 0; i < 2000 && !g_Integrated.load(); ++i)
            SleepSeconds(0.005);
        RecordingOperation::RunOnLoadingThread();
    }
};

TEST_F(PreloadManagerTest, AnOperationReadyOnlyAfterAStepsIntegrationRunsItsMainThreadPartInTheNextStep)
{
    g_IntegrationArmed = false;
    g_Integrated = false;
    m_Manager->SetIntegrateFunction(&IntegrateAndLinger);
    ReadAfterIntegrationOperation* op = RAROD_NEW(ReadAfterIntegrationOperation, kMemManager);
    m_Manager->AddOperation(op);
    for (int i = 0; i < 400 && OrderEmpty(); ++i)
    {
        m_Manager->Step(false);
        SleepSeconds(0.005);
    }
    ASSERT_EQ(g_Order, (std::vector<std::string>{"level:reading"}));
    g_IntegrationArmed = true;
    m_Manager->Step(false);
    {
        // The loading thread may still be appending its ":thread" entry at this point, so the
        // count needs the lock.
        std::lock_guard<std::mutex> lock(g_OrderMutex);
        EXPECT_EQ(std::count(g_Order.begin(), g_Order.end(), "level:main"), 0) << "not in the step that let it finish";
    }
    StepUntilFinished(*op);
    EXPECT_EQ(g_Order, (std::vector<std::string>{"level:reading", "level:thread", "level:main"}));
    op->DropReference();
}

// Counts the calls for one operation. Its address travels as the callback's user pointer, so the
// record must outlive the operation's completion or cancellation.
struct CallbackRecord
{
    int calls = 0;
    int cleanups = 0;
};
void OnComplete(Object*, void* user)
{
    ++static_cast<CallbackRecord*>(user)->calls;
}
void OnCleanup(void* user)
{
    ++static_cast<CallbackRecord*>(user)->cleanups;
}

TEST_F(PreloadManagerTest, CallbackSkipsADestroyedBehaviourAndStopCancelsQueuedOperations)
{
    EnsureStartupClassesRegistered();
    FakeObject* behaviour = MakeLiveFake(CLASS_Light);
    FakeObject* gone = MakeLiveFake(CLASS_Light);
    CallbackRecord alive, dead, queued;

    RecordingOperation* first = MakeOperation("first", 0, true);
    // Holding back the first operation keeps it unfinished until StopThread.
    first->mayActivate = false;
    first->SetCoroutineCallback(&OnComplete, behaviour, &alive, &OnCleanup);
    RecordingOperation* second = MakeOperation("second", 0, false);
    second->SetCoroutineCallback(&OnComplete, gone, &dead, &OnCleanup);
    m_Manager->AddOperation(first);
    m_Manager->AddOperation(second);
    // The script lets go of the operation: the queue's reference keeps it.
    second->DropReference();
    // The target dies while its operation is still queued: the completion call must then be
    // skipped, but the clean-up must still run once to release the user data.
    DestroyObjectNowLocked(gone);

    for (int i = 0; i < 400 && OrderEmpty(); ++i)
    {
        m_Manager->Step(false);
        SleepSeconds(0.005);
    }
    // Created now but queued only after the stop, to cover work added while no thread is running.
    RecordingOperation* third = MakeOperation("third", -1, false);
    third->SetCoroutineCallback(&OnComplete, behaviour, &queued, &OnCleanup);

    // Stopping runs the waiting main-thread part (forced) and completes it.
    m_Manager->StopThread();
    EXPECT_TRUE(first->IsFinished());
    EXPECT_EQ(alive.calls, 1);
    EXPECT_EQ(alive.cleanups, 1);
    first->DropReference();

    // The second ran after the first or is cancelled; its behaviour is gone either way.
    EXPECT_EQ(dead.calls, 0);
    EXPECT_EQ(dead.cleanups, 1);

    m_Manager->AddOperation(third);
    EXPECT_TRUE(m_Manager->IsLoading());
    m_Manager->StopThread(); // never started again: queued operations get only their clean-up
    EXPECT_EQ(queued.calls, 0);
    EXPECT_EQ(queued.cleanups, 1);
    // Cancelling also gives up the queue's reference, leaving the one the test drops next.
    EXPECT_EQ(third->GetReferenceCount(), 1);
    third->DropReference();
    DestroyObjectNowLocked(behaviour);
}
TEST_F(PreloadManagerTest, StoppingWithQueuedWorkNeverStartsTheThreadAgain)
{
    // The thread may end between the stop's look and its forced step: that
    // step must not start it again with the quit request cleared. A slow
    // integration keeps the stop stepping while the thread ends.
    m_Manager->SetIntegrateFunction([](double) { SleepSeconds(0.00005); });
    // The failure depends on timing, so one pass proves little; many short rounds raise the chance
    // that the thread ends in the critical moment.
    for (int round = 0; round < 2000; ++round)
    {
        RecordingOperation* operations[] = {MakeOperation("a", 0, false), MakeOperation("b", 0, false),
                                            MakeOperation("c", 0, false)};
        for (RecordingOperation* operation : operations)
            m_Manager->AddOperation(operation);
        // Starts the thread with work queued, so that the stop below overlaps with it.
        m_Manager->FrameUpdate();
        m_Manager->StopThread();
        ASSERT_FALSE(m_Manager->IsThreadRunning()) << "round " << round;
        for (RecordingOperation* operation : operations)
            operation->DropReference();
    }
    g_Order.clear();
}
} // namespace
