/*
 * Exercises the native message queue and the conversion of message values to managed objects,
 * without a real scene or script runtime. FakeScene installs hooks that look names up in a map and
 * log each accepted delivery as text, so order can be compared as a list of strings. The queue
 * tests push from one or more threads, dispatch, and check the log, the reports and the remaining
 * queue size. The conversion tests use a factory whose products are plain nodes describing how
 * they were made. The queue and the hooks are shared between tests, so the fixture drains the
 * first and FakeScene's destructor removes the second.
 */
#include <atomic>
#include <map>
#include <thread>
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

namespace
{
// A tiny scene: objects by name, each with the methods its scripts have.
struct FakeScene
{
    // The address of a map entry serves as the object handle; std::map nodes do not move, so
    // adding further objects keeps earlier handles valid.
    std::map<std::string, std::vector<std::string>> methods;
    std::vector<std::string> delivered; // "object.method(text)"
    // Runs inside the delivery, after the record has been added, so a test can react while the
    // dispatch is still in progress.
    std::function<void(const std::string&)> onDeliver;

    // The hooks capture nothing and find their scene through this pointer, so one scene at a time
    // can be installed.
    static FakeScene*& Current()
    {
        static FakeScene* scene = nullptr;
        return scene;
    }
    void Install()
    {
        Current() = this;
        NativeMessageDelivery d;
        d.findGameObject = [](const char* name) -> void*
        {
            auto it = Current()->methods.find(name);
            return it == Current()->methods.end() ? nullptr : &*it;
        };
        d.sendMessageToScripts = [](void* object, const char* method, const NativeMessageValue& value)
        {
            // Must name the map's exact value type, const key included, because the finder handed
            // out a pointer to such a pair as void*.
            auto* entry = static_cast<std::pair<const std::string, std::vector<std::string>>*>(object);
            for (const std::string& m : entry->second)
                if (m == method)
                {
                    const std::string record =
                        entry->first + "." + method + "(" + std::string(value.text.c_str()) + ")";
                    // Logged before the callback runs, so anything the callback causes to be
                    // delivered comes later in the list.
                    Current()->delivered.push_back(record);
                    if (Current()->onDeliver)
                        Current()->onDeliver(record);
                    return true;
                }
            return false;
        };
        SetNativeMessageDelivery(d);
    }
    ~FakeScene()
    {
        // Hooks go first: they dereference Current(), which is null after the next statement.
        SetNativeMessageDelivery(NativeMessageDelivery{nullptr, nullptr});
        Current() = nullptr;
    }
};

class NativeMessageTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Whatever an earlier test left is delivered into nothing.
        ReportCapture quiet;
        DispatchNativeMessages(NativeMessageQueueInstance());
    }
};
} // namespace

TEST_F(NativeMessageTest, QueuedFromTwoThreadsArriveInOrderInOneFrame)
{
    FakeScene scene;
    scene.methods["PopupObject"] = {"ShowPopupWithMessageKey"};
    scene.Install();
    std::thread first([] { QueueGameObjectMessage("PopupObject", "ShowPopupWithMessageKey", "PHOTO_SAVED"); });
    // Joining before the second thread starts fixes the queueing order; with both running at once
    // either message could come first.
    first.join();
    std::thread second([] { QueueGameObjectMessage("PopupObject", "ShowPopupWithMessageKey", "SECOND"); });
    second.join();
    DispatchNativeMessages(NativeMessageQueueInstance());
    EXPECT_EQ(scene.delivered, (std::vector<std::string>{"PopupObject.ShowPopupWithMessageKey(PHOTO_SAVED)",
                                                         "PopupObject.ShowPopupWithMessageKey(SECOND)"}));
    EXPECT_EQ(NativeMessageQueueInstance().Size(), 0u);
}

// Ping's handler queues Pong while the dispatch is running. One dispatch call delivers both and
// leaves the queue empty, so a reply does not wait a frame.
TEST_F(NativeMessageTest, HandlersQueueingMessagesAreServedInTheSamePass)
{
    FakeScene scene;
    scene.methods["A"] = {"Ping"};
    scene.methods["B"] = {"Pong"};
    scene.Install();
    scene.onDeliver = [](const std::string& record)
    {
        // Same thread, queue mutex held: the mutex is recursive.
        if (record == "A.Ping(1)")
            QueueGameObjectMessage("B", "Pong", "2");
    };
    QueueGameObjectMessage("A", "Ping", "1");
    DispatchNativeMessages(NativeMessageQueueInstance());
    EXPECT_EQ(scene.delivered, (std::vector<std::string>{"A.Ping(1)", "B.Pong(2)"}));
    EXPECT_EQ(NativeMessageQueueInstance().Size(), 0u);
}

TEST_F(NativeMessageTest, AnotherThreadQueueingDuringDeliveryWaitsForTheNextFrame)
{
    FakeScene scene;
    scene.methods["A"] = {"Slow"};
    scene.Install();
    std::atomic<bool> producerStarted{false};
    std::thread producer;
    scene.onDeliver = [&](const std::string&)
    {
        // Started from within the delivery, so the producer meets a queue whose mutex the
        // dispatching thread already holds.
        producer = std::thread(
            [&]
            {
                producerStarted = true;
                QueueGameObjectMessage("A", "Slow", "late"); // blocks until delivery ends
            });
        while (!producerStarted)
            std::this_thread::yield();
        // Give the producer time to reach the lock; it must not get in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    QueueGameObjectMessage("A", "Slow", "first");
    DispatchNativeMessages(NativeMessageQueueInstance());
    // The join has to wait until the dispatch has returned. Inside the callback it would deadlock,
    // with the producer waiting for the mutex and the mutex's holder waiting for the producer.
    producer.join();
    EXPECT_EQ(scene.delivered, (std::vector<std::string>{"A.Slow(first)"}));
    EXPECT_EQ(NativeMessageQueueInstance().Size(), 1u);
    // Left in place, the callback would start another thread on the second delivery, and
    // destroying a std::thread that was not joined terminates the process.
    scene.onDeliver = nullptr;
    DispatchNativeMessages(NativeMessageQueueInstance());
    EXPECT_EQ(scene.delivered.back(), "A.Slow(late)");
}

TEST_F(NativeMessageTest, MissingObjectsAndReceiversAreReportedAndDropped)
{
    FakeScene scene;
    scene.methods["Menu"] = {"Open"};
    scene.Install();
    QueueGameObjectMessage("Ghost", "Open", "x");
    QueueGameObjectMessage("Menu", "Close", "y");
    // A null object name is accepted when queued and acts as an empty one, hence the two adjacent
    // spaces in the report expected below.
    QueueGameObjectMessage(nullptr, "Open", nullptr);
    ReportCapture capture;
    DispatchNativeMessages(NativeMessageQueueInstance());
    EXPECT_EQ(capture.Count("SendMessage: object Ghost not found!\n"), 1);
    EXPECT_EQ(capture.Count("SendMessage: object Menu does not have receiver for function Close!\n"), 1);
    EXPECT_EQ(capture.Count("SendMessage: object  not found!\n"), 1);
    EXPECT_TRUE(scene.delivered.empty());
    // Not retried.
    ReportCapture again;
    DispatchNativeMessages(NativeMessageQueueInstance());
    EXPECT_EQ(again.Count("SendMessage"), 0);
}

TEST_F(NativeMessageTest, QueuedValueCarriesTheText)
{
    NativeMessage message;
    message.objectName = "O";
    message.value.kind = kNativeMessageArray;
    message.value.array.resize(2);
    message.value.array[0].kind = kNativeMessageInt;
    message.value.array[0].intValue = 5;
    // A local queue, to show that the dispatch works on the queue it is given and not just on the
    // shared instance.
    NativeMessageQueue queue;
    queue.Push(1, &message);
    message.value.array.clear(); // the queue holds a deep copy
    EXPECT_EQ(queue.Size(), 1u);

    FakeScene scene;
    // The scene has no objects, so the lookup of O fails and the report shows that its name came
    // through the queue.
    scene.Install();
    ReportCapture capture;
    DispatchNativeMessages(queue);
    EXPECT_EQ(capture.Count("object O not found"), 1);
}

namespace
{
// Stands in for a managed object: the description tells which factory call made it, and the
// elements, used by arrays, point to nodes owned by Pool().
struct FakeManaged
{
    std::string description;
    std::vector<FakeManaged*> elements;
};
// Owns the nodes. Growing the vector moves the unique_ptrs but not the nodes, so the raw pointers
// from Make() stay valid until the pool is cleared.
std::vector<std::unique_ptr<FakeManaged>>& Pool()
{
    static std::vector<std::unique_ptr<FakeManaged>> pool;
    return pool;
}
FakeManaged* Make(const std::string& text)
{
    Pool().push_back(std::make_unique<FakeManaged>());
    Pool().back()->description = text;
    return Pool().back().get();
}
ManagedValueFactory FakeFactory()
{
    ManagedValueFactory f;
    f.boxInt = [](int32_t v) -> void* { return Make("int " + std::to_string(v)); };
    f.boxFloat = [](float v) -> void* { return Make("float " + std::to_string(v)); };
    f.makeString = [](const char* bytes, int32_t length) -> void*
    { return Make("string " + std::string(bytes, size_t(length))); };
    f.makeObjectArray = [](int32_t count) -> void*
    {
        FakeManaged* a = Make("array");
        // New elements are null pointers, so an element that is set to null and one that is never
        // set look the same.
        a->elements.resize(size_t(count));
        return a;
    };
    f.setArrayElement = [](void* array, int32_t index, void* element)
    { static_cast<FakeManaged*>(array)->elements[size_t(index)] = static_cast<FakeManaged*>(element); };
    return f;
}
} // namespace

// Checks a text, a default value that converts to null, and the nesting limit that keeps a deeply
// nested message from recursing without end.
TEST(NativeMessageValueTest, ConversionStopsBelowTenLevels)
{
    const ManagedValueFactory factory = FakeFactory();
    NativeMessageValue text;
    text.kind = kNativeMessageText;
    text.text = "hi";
    EXPECT_EQ(static_cast<FakeManaged*>(NativeMessageValueToManaged(text, factory))->description, "string hi");
    NativeMessageValue none;
    EXPECT_EQ(NativeMessageValueToManaged(none, factory), nullptr);

    // Eleven nested arrays around an integer: levels one to ten convert, deeper ones are null.
    NativeMessageValue value;
    value.kind = kNativeMessageInt;
    value.intValue = 7;
    // Each pass wraps the value so far in a one-element array. After eleven passes the integer 7
    // sits at level twelve, below eleven arrays.
    for (int level = 0; level < 11; ++level)
    {
        NativeMessageValue outer;
        outer.kind = kNativeMessageArray;
        outer.array.push_back(value);
        value = outer;
    }
    FakeManaged* node = static_cast<FakeManaged*>(NativeMessageValueToManaged(value, factory));
    int depth = 0;
    while (node != nullptr && node->description == "array")
    {
        ++depth;
        node = node->elements[0];
    }
    // The outermost array is level one. The tenth still converts, but its element, the eleventh
    // array, comes back as null, so the walk ends there and the integer is never reached.
    EXPECT_EQ(depth, 10);
    EXPECT_EQ(node, nullptr);

    // The counter is back at zero afterwards.
    NativeMessageValue shallow;
    shallow.kind = kNativeMessageFloat;
    shallow.floatValue = 1.5f;
    // Had the level count stayed at its limit, even this flat value would come back as null.
    EXPECT_NE(NativeMessageValueToManaged(shallow, factory), nullptr);
    // Frees the nodes; pointers such as node must not be used after this.
    Pool().clear();
}
