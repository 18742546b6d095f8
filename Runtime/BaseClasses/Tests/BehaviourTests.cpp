/*
 * Tests when a behaviour joins and leaves its manager's update list, and in what order the manager
 * calls it. The fixture adds labelled recording behaviours to game objects; each Update appends
 * "label:update" to the shared SceneEvents list, which the tests clear before a walk and then
 * compare. The last test writes a behaviour to memory and reads it back to pin down the place of
 * the enabled flag.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Tests/SceneGraphTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"

namespace
{
class BehaviourTest : public SceneGraphTest
{
public:
    RecordingBehaviour* AddBehaviour(GameObject* go, const char* label, int order = 0)
    {
        RecordingBehaviour* b = AddComponent<RecordingBehaviour>(go, order);
        b->label = label;
        return b;
    }
};
} // namespace

TEST_F(BehaviourTest, RunningStateFollowsEnabledAndActive)
{
    GameObject* go = MakeGameObject("A");
    RecordingBehaviour* b = AddBehaviour(go, "b");
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_TRUE(b->GetEnabled());
    // Enabled alone is not enough: the game object is still inactive, so the manager has not been
    // joined.
    EXPECT_EQ(b->addCount, 0);
    EXPECT_FALSE(b->IsAddedToManager());

    go->MakeActive();
    EXPECT_EQ(b->addCount, 1);
    EXPECT_TRUE(b->IsAddedToManager());
    b->SetEnabled(false);
    // The repeated call changes nothing, so removeCount stays at 1.
    b->SetEnabled(false);
    EXPECT_EQ(b->removeCount, 1);
    b->SetEnabled(true);
    EXPECT_EQ(b->addCount, 2);
    go->MakeInactive(kNormalDeactivate);
    EXPECT_EQ(b->removeCount, 2);
    // Disabled while the object is inactive, so the activation that follows does not add it and
    // addCount stays at 2.
    b->SetEnabled(false);
    go->MakeActive();
    EXPECT_EQ(b->addCount, 2);
    EXPECT_EQ(BehaviourManagerInstance().GetRegisteredCount(), 0u);
}

TEST_F(BehaviourTest, UpdateRunsByExecutionOrderThenRegistrationOrder)
{
    GameObject* go = MakeActiveGameObject("A");
    AddBehaviour(go, "late", 100);
    AddBehaviour(go, "zero1", 0);
    AddBehaviour(go, "early", -100);
    AddBehaviour(go, "zero2", 0);
    SceneEvents().clear();
    BehaviourManagerInstance().Update();
    // Lower orders run first, here -100, 0, 100; the two with order 0 keep the order in which they
    // were added.
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"early:update", "zero1:update", "zero2:update", "late:update"}));
    SceneEvents().clear();
    BehaviourManagerInstance().Update();
    EXPECT_EQ(SceneEvents().size(), 4u);
    // The other managers have nothing registered.
    SceneEvents().clear();
    LateBehaviourManagerInstance().Update();
    FixedBehaviourManagerInstance().Update();
    UpdateManagerInstance().Update();
    EXPECT_TRUE(SceneEvents().empty());
}

TEST_F(BehaviourTest, ChangesDuringTheWalkTakeEffectAsPromised)
{
    GameObject* go = MakeActiveGameObject("A");
    // The callback below captures nothing, so it reaches the test and its objects through statics.
    // They outlive a run, hence the reset of s_Added, which is also what limits the change to the
    // first update.
    static RecordingBehaviour* s_Added;
    static RecordingBehaviour* s_Sibling;
    static BehaviourTest* s_Test;
    s_Test = this;
    s_Added = nullptr;
    RecordingBehaviour* adder = AddBehaviour(go, "adder", 0);
    s_Sibling = AddBehaviour(go, "sibling", 0);
    AddBehaviour(go, "later", 50);
    adder->onUpdate = [](RecordingBehaviour& self) {
        if (s_Added == nullptr)
        {
            s_Added = s_Test->AddBehaviour(&self.GetGameObject(), "added", 100);
            s_Sibling->SetEnabled(false);
        }
    };
    SceneEvents().clear();
    BehaviourManagerInstance().Update();
    // The sibling is disabled before its turn and is skipped in the same walk. The added one has
    // order 100, after "later" at 50, yet waits for the next update.
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"adder:update", "later:update"}));
    SceneEvents().clear();
    BehaviourManagerInstance().Update();
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"adder:update", "later:update", "added:update"}));
}

TEST_F(BehaviourTest, DestroyedBehaviourLeavesItsList)
{
    GameObject* go = MakeActiveGameObject("A");
    RecordingBehaviour* b = AddBehaviour(go, "b");
    AddBehaviour(go, "c");
    // Taken off its game object first, then destroyed; the other behaviour must still be called.
    go->RemoveComponentAtIndex(go->GetComponentIndex(b));
    DestroyTracked(b);
    SceneEvents().clear();
    BehaviourManagerInstance().Update();
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"c:update"}));
}

TEST_F(BehaviourTest, EnabledFlagIsSerializedAfterTheComponentFields)
{
    GameObject* go = MakeActiveGameObject("A");
    RecordingBehaviour* b = AddBehaviour(go, "b");
    b->SetEnabled(false);
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    ASSERT_TRUE(WriteObjectToMemory(*b, bytes, 0));
    // 8 bytes of game object reference, 1 byte for the flag and 3 of padding, so the flag is byte
    // 8.
    ASSERT_EQ(bytes.size(), 12u); // reference, the flag, alignment
    EXPECT_EQ(bytes[8], 0);
    // Flipped in the data while the source stays disabled, so the copy's value must come from the
    // bytes.
    bytes[8] = 1;
    RecordingBehaviour* copy = Track(RAROD_NEW(RecordingBehaviour, kMemBaseObject));
    AssignNewInstanceID(copy);
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_TRUE(copy->GetEnabled());
    EXPECT_EQ(copy->GetGameObjectInstanceID(), go->GetInstanceID());
    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, 0);
    const TypeTree* enabled = TypeTree::FindNodeByPath(tree, "m_Enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled->m_Type, "UInt8");
    // Both sides use the mask, so every bit of 0x4101 must be set while others may be.
    EXPECT_EQ(enabled->m_MetaFlag & 0x4101u, 0x4101u);
}
