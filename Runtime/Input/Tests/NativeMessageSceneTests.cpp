#include "Runtime/BaseClasses/Tests/SceneGraphTestSupport.h"
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

namespace
{
class NativeMessageSceneTest : public SceneGraphTest
{
  protected:
    void SetUp() override
    {
        SceneGraphTest::SetUp();
        ReportCapture quiet;
        DispatchNativeMessages(NativeMessageQueueInstance());
    }
    void TearDown() override
    {
        SetNativeMessageDelivery(NativeMessageDelivery{nullptr, nullptr});
        SceneGraphTest::TearDown();
    }
    // Static storage, because the delivery lambda captures nothing and must still reach the list.
    // Entries outlive a test, so it has to be cleared before use.
    static std::vector<std::pair<void*, std::string>>& Sent()
    {
        static std::vector<std::pair<void*, std::string>> sent;
        return sent;
    }
};
} // namespace

TEST_F(NativeMessageSceneTest, ObjectsAreFoundInTheSceneByNameOrPath)
{
    GameObject* popup = MakeActiveGameObject("PopupObject");
    GameObject* child = MakeActiveGameObject("Label", popup);
    MakeGameObject("Sleeping"); // inactive objects are not found

    Sent().clear();
    // The null finder leaves the lookup to the scene, which is why the hook receives the real
    // object pointers compared below.
    NativeMessageDelivery delivery = {nullptr, [](void* object, const char* method, const NativeMessageValue& value)
                                      {
                                          Sent().push_back({object, std::string(method) + ":" + value.text.c_str()});
                                          return std::string(method) != "Missing";
                                      }};
    SetNativeMessageDelivery(delivery);
    QueueGameObjectMessage("PopupObject", "ShowPopupWithMessageKey", "PHOTO_SAVED");
    QueueGameObjectMessage("/PopupObject/Label", "SetText", "hi");
    QueueGameObjectMessage("Sleeping", "Wake", "");
    QueueGameObjectMessage("Label", "Missing", "");
    ReportCapture capture;
    DispatchNativeMessages(NativeMessageQueueInstance());
    // Four are queued but three sent: Sleeping fails at the lookup, while Missing is recorded
    // before the hook refuses it.
    ASSERT_EQ(Sent().size(), 3u);
    EXPECT_EQ(Sent()[0].first, popup);
    EXPECT_EQ(Sent()[0].second, "ShowPopupWithMessageKey:PHOTO_SAVED");
    EXPECT_EQ(Sent()[1].first, child);
    EXPECT_EQ(Sent()[2].first, child);
    EXPECT_EQ(capture.Count("SendMessage: object Sleeping not found!\n"), 1);
    EXPECT_EQ(capture.Count("SendMessage: object Label does not have receiver for function Missing!\n"), 1);
}

// No hook is installed, so an object that does exist still ends in the receiver report rather than
// in "not found".
TEST_F(NativeMessageSceneTest, WithoutTheScriptingBridgeNoObjectHasAReceiver)
{
    MakeActiveGameObject("Menu");
    QueueGameObjectMessage("Menu", "Open", "");
    ReportCapture capture;
    DispatchNativeMessages(NativeMessageQueueInstance());
    EXPECT_EQ(capture.Count("SendMessage: object Menu does not have receiver for function Open!\n"), 1);
}
