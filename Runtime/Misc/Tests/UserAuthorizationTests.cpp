/*
 * Exercises the request cycle of the user authorization manager: a request yields an operation, a
 * reply finishes it, and ShowDialog creates or removes the dialog object along the way. Modes are
 * bit sets, with 3 granted after Initialize. The caller owns one reference to the operation it
 * gets and drops it; the manager holds a second one while the request is pending. The manager and
 * the fake script world are global, so the fixture's SetUp resets both.
 */
#include <gtest/gtest.h>
#include "Runtime/Misc/Tests/ObjectOpsTestSupport.h"
#include "Runtime/Misc/UserAuthorizationManager.h"

namespace
{
// -1 can't be mistaken for one of the mode sets used here, so it shows that the callback has not
// run.
struct CallbackLog
{
    int calls = 0;
    int requestedAtCall = -1;
};

// userData is the CallbackLog given to WaitOn, which must outlive the wait. The requested modes
// are sampled inside the call to show what a waiter would see.
void CountCallback(Object*, void* userData)
{
    CallbackLog* log = static_cast<CallbackLog*>(userData);
    ++log->calls;
    log->requestedAtCall = UserAuthorizationManagerInstance().GetRequestedModes();
}

class UserAuthorizationTest : public ObjectOpsTest
{
  protected:
    // The fake world is replaced first, since it is shared and may hold a former test's scripts.
    // The dialog script must be in it before ShowDialog runs; it is held by pointer to a fixture
    // member.
    void SetUp() override
    {
        ObjectOpsTest::SetUp();
        FakeScriptWorld::Get() = FakeScriptWorld();
        FakeScriptWorld::Install();
        m_DialogClass.name = "UserAuthorizationDialog";
        m_DialogScript.name = "UserAuthorizationDialog";
        m_DialogScript.klass = &m_DialogClass;
        FakeScriptWorld::Get().scripts = {&m_DialogScript};
        Manager().Initialize();
        m_Waiter = Make("Waiter");
    }
    void TearDown() override
    {
        Manager().Initialize();
        ObjectOpsTest::TearDown();
    }
    static UserAuthorizationManager& Manager() { return UserAuthorizationManagerInstance(); }
    void WaitOn(AsyncOperation* operation, CallbackLog& log)
    {
        operation->SetCoroutineCallback(&CountCallback, m_Waiter, &log, nullptr);
    }

    FakeClass m_DialogClass;
    FakeScript m_DialogScript;
    GameObject* m_Waiter = nullptr;
};

// A request for granted modes does not become pending: the operation comes back finished, with the
// caller's reference alone. Mode 3 passes because bits 1 and 2 are both granted; 5 fails further
// down as bit 4 is missing.
TEST_F(UserAuthorizationTest, RequestsOfGrantedModesFinishAtOnce)
{
    // Bits 1 and 2 are granted from the start; asking nothing is granted too.
    for (int modes : {1, 2, 3, 0})
    {
        AsyncOperation* operation = Manager().RequestAuthorization(modes);
        ASSERT_NE(operation, nullptr);
        EXPECT_TRUE(operation->IsFinished()) << modes;
        EXPECT_EQ(operation->Progress(), 0.0f);
        EXPECT_EQ(operation->GetReferenceCount(), 1);
        EXPECT_EQ(Manager().GetPendingOperation(), nullptr);
        EXPECT_EQ(Manager().GetRequestedModes(), 0);
        operation->DropReference();
    }
    EXPECT_TRUE(Manager().HasAuthorization(3));
    EXPECT_FALSE(Manager().HasAuthorization(4));
    EXPECT_FALSE(Manager().HasAuthorization(5)); // every asked bit must be granted
}

TEST_F(UserAuthorizationTest, RepliesFinishThePendingRequest)
{
    struct Case
    {
        int reply;
        int grantedAfter;
    };
    // Reply 1 grants: 3 | 5 = 7. Replies 0 and 2 both leave 3. The granting case must come last,
    // because Initialize resets the modes at each pass and the check after the loop starts from 7.
    const Case cases[] = {{0, 3}, {2, 3}, {1, 7}};
    for (const Case& c : cases)
    {
        Manager().Initialize();
        AsyncOperation* operation = Manager().RequestAuthorization(4 | 1);
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(Manager().GetPendingOperation(), operation);
        EXPECT_EQ(operation->GetReferenceCount(), 2); // the caller's and the manager's
        EXPECT_EQ(Manager().GetRequestedModes(), 5);
        EXPECT_FALSE(operation->IsFinished());
        CallbackLog log;
        WaitOn(operation, log);

        Manager().ReplyToRequest(c.reply);
        EXPECT_TRUE(operation->IsFinished()) << c.reply;
        EXPECT_EQ(log.calls, 1);
        EXPECT_EQ(log.requestedAtCall, 0); // finished by the time the waiter runs
        // The manager's reference is gone, the caller's remains.
        EXPECT_EQ(operation->GetReferenceCount(), 1);
        EXPECT_EQ(Manager().GetPendingOperation(), nullptr);
        EXPECT_EQ(Manager().GetAuthorizedModes(), c.grantedAfter) << c.reply;
        operation->DropReference();
    }
    // Granted modes only grow: a later refusal keeps them.
    AsyncOperation* operation = Manager().RequestAuthorization(8);
    Manager().ReplyToRequest(0);
    EXPECT_EQ(Manager().GetAuthorizedModes(), 7);
    operation->DropReference();
}

// The refused call still returns a finished operation of its own, not null, so the caller must
// drop that one too. The reply then applies to the first request alone: 3 | 4 = 7, without 8.
TEST_F(UserAuthorizationTest, SecondRequestWhilePendingIsRefusedAndLeavesTheFirst)
{
    AsyncOperation* first = Manager().RequestAuthorization(4);
    LogCapture log;
    AsyncOperation* second = Manager().RequestAuthorization(8);
    EXPECT_EQ(log.Count("A RequestUserAuthorization is already pending."), 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->IsFinished());
    EXPECT_EQ(Manager().GetPendingOperation(), first);
    EXPECT_EQ(Manager().GetRequestedModes(), 4);
    EXPECT_FALSE(first->IsFinished());
    second->DropReference();

    Manager().ReplyToRequest(1);
    EXPECT_TRUE(Manager().HasAuthorization(4));
    EXPECT_FALSE(Manager().HasAuthorization(8));
    first->DropReference();
}

TEST_F(UserAuthorizationTest, DialogLivesWhileARequestIsPending)
{
    EXPECT_EQ(Manager().ShowDialog(), nullptr); // nothing requested: no dialog
    EXPECT_EQ(Manager().GetDialogInstanceID(), 0);

    AsyncOperation* operation = Manager().RequestAuthorization(4);
    Component* dialog = Manager().ShowDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetClassIDOfInstance(), CLASS_MonoBehaviour);
    EXPECT_EQ(static_cast<StandInBehaviour*>(dialog)->script, &m_DialogScript);
    GameObject* go = dialog->GetGameObjectPtr();
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "");
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "MonoBehaviour"}));
    EXPECT_EQ(go->GetHideFlags(), 1u);
    // Kept as a number because go dangles once the dialog is destroyed.
    const int dialogID = go->GetInstanceID();
    EXPECT_EQ(Manager().GetDialogInstanceID(), dialogID);

    // Every later event gets the same dialog while the request is pending.
    EXPECT_EQ(Manager().ShowDialog(), dialog);

    Manager().ReplyToRequest(1);
    EXPECT_TRUE(Alive(dialogID)); // it goes at the first event after the reply
    EXPECT_EQ(Manager().ShowDialog(), nullptr);
    EXPECT_FALSE(Alive(dialogID));
    EXPECT_EQ(Manager().GetDialogInstanceID(), 0);
    operation->DropReference();
}

// The manager remembers the dialog by instance ID, so a dialog destroyed elsewhere is noticed and
// a new one is made at the next ShowDialog.
TEST_F(UserAuthorizationTest, DialogIsRemadeWhenItWasDestroyedAndNullWithoutTheScript)
{
    AsyncOperation* operation = Manager().RequestAuthorization(4);
    Component* dialog = Manager().ShowDialog();
    ASSERT_NE(dialog, nullptr);
    const int firstID = dialog->GetGameObjectPtr()->GetInstanceID();
    DestroyObjectChecked(dialog->GetGameObjectPtr()); // e.g. a level load took it
    Component* again = Manager().ShowDialog();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetGameObjectPtr()->GetInstanceID(), firstID);
    DestroyObjectChecked(again->GetGameObjectPtr());

    // Without the dialog script the game object has no script component.
    FakeScriptWorld::Get().scripts.clear();
    LogCapture log;
    EXPECT_EQ(Manager().ShowDialog(), nullptr);
    EXPECT_EQ(log.Count("UserAuthorizationDialog"), 1);
    // The null result is for the missing component: the game object was created, which is why the
    // dialog ID is not 0.
    EXPECT_NE(Manager().GetDialogInstanceID(), 0);
    Manager().ReplyToRequest(0);
    operation->DropReference();
}
} // namespace
