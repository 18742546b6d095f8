/*
 * Checks how game objects pass activity down a hierarchy, join the tagged and untagged lists, find
 * and notify their components, and repair component lists after a load. Tests build small trees
 * with MakeGameObject or MakeActiveGameObject and attach recording components, whose events land
 * in the shared SceneEvents list; it is cleared after the setup so that only the step under test
 * shows. Refused operations and repairs are recognised by the messages that LogCapture counts.
 * Objects that a test creates by hand are passed to Track, which puts them under the fixture's
 * care.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/BaseClasses/PersistentObjectLoader.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/SceneGraphTestSupport.h"

namespace
{
class GameObjectTest : public SceneGraphTest
{
};

std::vector<std::string> EventsContaining(const std::string& what)
{
    std::vector<std::string> out;
    for (const std::string& e : SceneEvents())
        if (e.find(what) != std::string::npos)
            out.push_back(e);
    return out;
}
} // namespace

TEST_F(GameObjectTest, NewGameObjectBecomesActiveAndJoinsTheUntaggedList)
{
    GameObject* go = Track(static_cast<GameObject*>(CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_NE(go, nullptr);
    go->SetDefaults();
    EXPECT_EQ(go->GetActiveCacheState(), 255);
    EXPECT_FALSE(go->IsSelfActive());
    go->MakeActive();
    EXPECT_TRUE(go->IsActiveInHierarchy());
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    ASSERT_FALSE(lists->untagged.empty());
    EXPECT_EQ(lists->untagged.last()->GetOwner(), go);
    EXPECT_TRUE(lists->tagged.empty());
    EXPECT_EQ(go->GetComponentCount(), 0);
}

TEST_F(GameObjectTest, DeactivationTellsDescendantsBeforeTheParentAndActivationAwakesAll)
{
    GameObject* parent = MakeActiveGameObject("P");
    GameObject* child = MakeActiveGameObject("C", parent);
    GameObject* grandChild = MakeActiveGameObject("G", child);
    GameObject* sibling = MakeActiveGameObject("S", parent);
    for (GameObject* go : {parent, child, grandChild, sibling})
        AddComponent<RecordingComponent>(go);
    SceneEvents().clear();

    // The tree is P with children C and S, and G under C. Each object is told after its own
    // descendants, children in order, which gives G, C, S, P.
    parent->MakeInactive(kNormalDeactivate);
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"G:deactivate0", "C:deactivate0", "S:deactivate0", "P:deactivate0"}));
    for (GameObject* go : {parent, child, grandChild, sibling})
    {
        EXPECT_FALSE(go->IsActiveInHierarchy());
        EXPECT_FALSE(go->IsInActiveList());
    }
    // MakeInactive clears P's own flag and leaves the child's set, and that is what lets the later
    // MakeActive bring the whole tree back.
    EXPECT_TRUE(child->IsSelfActive());

    SceneEvents().clear();
    parent->MakeActive();
    std::vector<std::string> awakened = EventsContaining("awake8");
    EXPECT_EQ(awakened.size(), 4u);
    EXPECT_TRUE(grandChild->IsActiveInHierarchy());
    EXPECT_TRUE(grandChild->IsInActiveList());
}

TEST_F(GameObjectTest, DeactivatingUnderAnInactiveParentOnlyClearsTheOwnFlag)
{
    GameObject* parent = MakeActiveGameObject("P");
    GameObject* child = MakeActiveGameObject("C", parent);
    AddComponent<RecordingComponent>(child);
    parent->MakeInactive(kNormalDeactivate);
    SceneEvents().clear();
    // The child is already inactive through its parent, so its component has been told once and
    // must not be told again.
    child->MakeInactive(kNormalDeactivate);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_TRUE(SceneEvents().empty());
    // The parent coming back leaves the child inactive.
    parent->MakeActive();
    EXPECT_FALSE(child->IsActiveInHierarchy());
    EXPECT_TRUE(SceneEvents().empty());
}

TEST_F(GameObjectTest, ReenteringTheActivationPassIsRefused)
{
    GameObject* go = MakeActiveGameObject("A");
    RecordingComponent* c = AddComponent<RecordingComponent>(go);
    // Runs in the middle of go's own deactivation, so the nested MakeActive is turned down with a
    // logged message and the outer pass carries on to its end.
    c->onDeactivate = [](RecordingComponent& self) { self.GetGameObject().MakeActive(); };
    SceneEvents().clear();
    LogCapture log;
    go->MakeInactive(kNormalDeactivate);
    EXPECT_EQ(log.Count("GameObject is already being activated or deactivated."), 1);
    EXPECT_EQ(EventsContaining("deactivate").size(), 1u);
    EXPECT_FALSE(go->IsActivating());
}

TEST_F(GameObjectTest, HierarchyChangesDuringActivationAreRefused)
{
    GameObject* parent = MakeActiveGameObject("P");
    GameObject* child = MakeActiveGameObject("C", parent);
    RecordingComponent* c = AddComponent<RecordingComponent>(child);
    static bool s_Changed;
    // Starts as true so that a false below can only come from ChangeParent, which proves that the
    // callback ran.
    s_Changed = true;
    c->onDeactivate = [](RecordingComponent& self) {
        s_Changed = TransformOf(&self.GetGameObject())->ChangeParent(nullptr, Transform::kWorldPositionStays);
    };
    LogCapture log;
    parent->MakeInactive(kNormalDeactivate);
    EXPECT_FALSE(s_Changed);
    EXPECT_EQ(log.Count("Cannot change GameObject hierarchy while activating or deactivating the parent."), 1);
    EXPECT_EQ(TransformOf(child)->GetParent(), TransformOf(parent));
}

TEST_F(GameObjectTest, PersistentGameObjectIsNeverActive)
{
    GameObject* go = MakeGameObject("Asset");
    go->SetPersistentFlag(true);
    go->MakeActive();
    // The request is kept in the object's own flag, but persistence wins: no activity in the
    // hierarchy and no place in a list.
    EXPECT_TRUE(go->IsSelfActive());
    EXPECT_FALSE(go->IsActiveInHierarchy());
    EXPECT_FALSE(go->IsInActiveList());
}

TEST_F(GameObjectTest, SetActiveFromScriptSetsTheWholeSubtree)
{
    GameObject* parent = MakeGameObject("P");
    GameObject* child = MakeGameObject("C", parent);
    // Unlike MakeActive and MakeInactive, which leave a child's own flag as it is, this writes the
    // child's flag too.
    parent->SetActiveFromScript(true);
    EXPECT_TRUE(child->IsSelfActive());
    EXPECT_TRUE(child->IsActiveInHierarchy());
    parent->SetActiveFromScript(false);
    EXPECT_FALSE(child->IsSelfActive());
    EXPECT_FALSE(parent->IsActiveInHierarchy());
}

TEST_F(GameObjectTest, TagMovesActiveGameObjectsBetweenTheLists)
{
    GameObject* first = MakeActiveGameObject("First");
    GameObject* second = MakeActiveGameObject("Second");
    GameObject* inactive = MakeGameObject("Inactive");
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    first->SetTagIndex(5);
    second->SetTagIndex(5);
    inactive->SetTagIndex(5);
    // Three objects carry tag 5, but the lists hold active ones only, so the count is 2. Order is
    // that of joining; going back to tag 0 puts first at the end of the untagged list.
    EXPECT_EQ(lists->tagged.size_slow(), 2u);
    EXPECT_EQ(lists->tagged.first()->GetOwner(), first);
    EXPECT_EQ(lists->tagged.last()->GetOwner(), second);
    EXPECT_FALSE(inactive->IsInActiveList());
    first->SetTagIndex(0);
    EXPECT_EQ(lists->untagged.last()->GetOwner(), first);
}

TEST_F(GameObjectTest, LayerOutsideTheRangeIsRefused)
{
    GameObject* go = MakeActiveGameObject("A");
    RecordingComponent* c = AddComponent<RecordingComponent>(go);
    go->SetLayerIndex(4);
    {
        LogCapture log;
        // 32 is one past the top of the range: the layer stays 4 and the component hears nothing,
        // so its count stays at 1. 31 is still accepted.
        go->SetLayerIndex(32);
        EXPECT_EQ(log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), 1);
    }
    EXPECT_EQ(go->GetLayer(), 4u);
    EXPECT_EQ(c->layerChanges, 1);
    go->SetLayerIndex(31);
    EXPECT_EQ(go->GetLayer(), 31u);
    EXPECT_EQ(c->layerChanges, 2);
}

TEST_F(GameObjectTest, ComponentLookupsByExactAndDerivedClass)
{
    GameObject* go = MakeActiveGameObject("A");
    RecordingBehaviour* behaviour = AddComponent<RecordingBehaviour>(go);
    EXPECT_EQ(go->FindComponentOfExactClass(CLASS_Behaviour), nullptr);
    EXPECT_EQ(go->FindComponentDerivedFrom(CLASS_Behaviour), behaviour);
    // The search takes the first match in list order, and the Transform sits at index 0, ahead of
    // the behaviour.
    EXPECT_EQ(go->FindComponentDerivedFrom(CLASS_Component), TransformOf(go));
    EXPECT_EQ(go->CountComponentsDerivedFrom(CLASS_Component), 2);
    EXPECT_EQ(go->GetComponentIndex(behaviour), 1);
    EXPECT_EQ(behaviour->GetGameObjectPtr(), go);
    EXPECT_STREQ(behaviour->GetName(), "A");

    // Removal detaches the component without destroying it, so it can still be asked: its owner is
    // null and its name falls back from the game object's to the class name.
    go->RemoveComponentAtIndex(1);
    EXPECT_EQ(go->GetComponentIndex(behaviour), -1);
    EXPECT_EQ(behaviour->GetGameObjectPtr(), nullptr);
    EXPECT_STREQ(behaviour->GetName(), "Light");
}

TEST_F(GameObjectTest, AddingAComponentAwakesItAndTellsTheOthers)
{
    GameObject* go = MakeActiveGameObject("A");
    AddComponent<RecordingComponent>(go);
    SceneEvents().clear();
    // The new component is in the list by the time didAdd goes out, so it hears of itself too;
    // that is why two of them follow the awake.
    RecordingComponent* second = AddComponent<RecordingComponent>(go);
    // The new component is awoken as active, then every listener hears of it.
    EXPECT_EQ(SceneEvents(), (std::vector<std::string>{"A:awake8", "A:didAdd", "A:didAdd"}));
    EXPECT_EQ(second->GetHideFlags(), go->GetHideFlags());
}

TEST_F(GameObjectTest, SupportedMessagesCombineComponentsAndStayZeroWhileDestroying)
{
    GameObject* go = MakeActiveGameObject("A");
    EXPECT_EQ(go->GetSupportedMessages(), 0u);
    AddComponent<RecordingComponent>(go);
    EXPECT_EQ(go->GetSupportedMessages(), uint32_t(kSupportsTransformChanged));
    EXPECT_TRUE(TransformOf(go)->HasListeners());
    // From here the mask must stay at zero even when it is worked out anew with a component still
    // attached, which the explicit refresh proves.
    go->WillDestroyGameObject();
    go->RefreshSupportedMessages();
    EXPECT_EQ(go->GetSupportedMessages(), 0u);
}

TEST_F(GameObjectTest, ConsistencyCheckRepairsLoadedComponentLists)
{
    GameObject* go = Track(static_cast<GameObject*>(CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault)));
    GameObject* other = MakeGameObject("Other");
    go->SetName("Loaded");

    RecordingComponent* broken = RAROD_NEW(RecordingComponent, kMemBaseObject);
    AssignNewInstanceID(broken);
    Track(broken);
    RecordingComponent* foreign = AddComponent<RecordingComponent>(other);

    // Entries as a read leaves them: unresolved instance IDs.
    go->AppendComponent(broken);
    // broken is listed by go but names no owner, which the check repairs by pointing it back at
    // go. foreign is listed by go but names other, so there the entry is dropped instead.
    broken->SetGameObjectInternal(nullptr);
    go->AppendComponent(foreign);
    foreign->SetGameObjectInternal(other);
    GameObject::Container& entries = const_cast<GameObject::Container&>(go->GetComponentContainerInternal());
    GameObject::ComponentPair missing;
    missing.classID = CLASS_MeshRenderer;
    missing.component.SetInstanceID(-987654);
    entries.push_back(missing);

    LogCapture log;
    Object* objects[] = {go};
    CheckConsistencyAfterLoad(objects, 1);
    EXPECT_EQ(log.Count("Component MeshRenderer could not be loaded when loading game object. Cleaning up!"), 1);
    EXPECT_EQ(log.Count("Component (MeshFilter) has a broken GameObject reference. Fixing!"), 1);
    EXPECT_EQ(log.Count("Failed to load component (MeshFilter)! Removing it!"), 1);
    EXPECT_EQ(log.Count("Transform component could not be found on game object. Adding one!"), 1);

    // Of three entries, missing and foreign are dropped and broken is kept; with the added
    // Transform that makes 2.
    ASSERT_EQ(go->GetComponentCount(), 2);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), broken);
    EXPECT_EQ(broken->GetGameObjectPtr(), go);
    EXPECT_EQ(foreign->GetHideFlags(), uint32_t(kHideAndDontSave));
    Transform* added = TransformOf(go);
    ASSERT_NE(added, nullptr);
    // The check made this Transform itself, so it has to be handed to the fixture here.
    Track(added);
    EXPECT_EQ(added->GetGameObjectPtr(), go);
    EXPECT_EQ(added->GetLocalScale(), Vector3f::one);
}

namespace
{
// A file holding one component of the given game object.
RecordingComponent* LoadComponentOf(GameObject* owner, int id)
{
    // The ID is set before the component enters the map, which finds objects by it. Then both
    // directions are linked, the owner's list and the component's back pointer, so the load itself
    // already gives the component an owner.
    RecordingComponent* component = RAROD_NEW(RecordingComponent, kMemBaseObject);
    component->SetInstanceID(id);
    RegisterObjectInMap(component);
    owner->AppendComponent(component);
    component->SetGameObjectInternal(owner);
    return component;
}
} // namespace

TEST_F(GameObjectTest, AComponentListedByAnotherGameObjectLoadedBeforeItIsDroppedFromThatListWhenItLoads)
{
    const int componentID = 424242;
    GameObject* owner = MakeGameObject("Owner");
    PersistentObjectLoader* previous = GetPersistentObjectLoader();
    OneObjectOnDisk<RecordingComponent> disk(componentID, [owner](int id) { return LoadComponentOf(owner, id); });
    SetPersistentObjectLoader(&disk);

    // A game object read before the component that it lists, and that its
    // own game object lists; the check's later steps load the component.
    GameObject* lister = MakeGameObject("Lister");
    GameObject::Container& entries = const_cast<GameObject::Container&>(lister->GetComponentContainerInternal());
    GameObject::ComponentPair entry;
    entry.classID = RecordingComponent::kRecordingClassID;
    entry.component.SetInstanceID(componentID);
    entries.insert(entries.begin(), entry);
    LogCapture log;
    Object* objects[] = {lister};
    CheckConsistencyAfterLoad(objects, 1);
    // Put back before the assertions: disk is a local, and a failed ASSERT returns from the test
    // at once, which would leave the global loader pointing at a dead object.
    SetPersistentObjectLoader(previous);
    ASSERT_NE(disk.loaded, nullptr);
    Track(disk.loaded);

    EXPECT_EQ(log.Count("Failed to load component (MeshFilter)! Removing it!"), 1);
    // Only its owner lists it now: destroying the first game object cannot free it.
    ASSERT_EQ(lister->GetComponentCount(), 1);
    EXPECT_EQ(lister->GetComponentClassIDAtIndex(0), int(CLASS_Transform));
    EXPECT_EQ(owner->GetComponentIndex(disk.loaded), 1);
    EXPECT_EQ(disk.loaded->GetGameObjectPtr(), owner);

    // Destroying the lister with its components leaves the owner's component whole.
    for (Object* made : {static_cast<Object*>(TransformOf(lister)), static_cast<Object*>(lister)})
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), made));
    // This frees the lister and its Transform, so both were taken out of m_Made first; otherwise
    // the fixture would destroy them a second time.
    DestroyGameObjectHierarchy(*lister);
    EXPECT_EQ(owner->GetComponentIndex(disk.loaded), 1);
    EXPECT_EQ(disk.loaded->GetGameObjectPtr(), owner);
}

TEST_F(GameObjectTest, ComponentConsistencyReattachesItselfToItsGameObject)
{
    GameObject* go = MakeGameObject("A");
    RecordingComponent* orphan = RAROD_NEW(RecordingComponent, kMemBaseObject);
    AssignNewInstanceID(orphan);
    Track(orphan);
    // The reverse of a broken list entry: the component names go, but go's list lacks it. The
    // component's own check adds it behind the Transform, at index 1.
    orphan->SetGameObjectInternal(go);
    LogCapture log;
    orphan->CheckConsistency();
    EXPECT_EQ(log.Count("CheckConsistency: GameObject does not reference component MeshFilter. Fixing."), 1);
    EXPECT_EQ(go->GetComponentIndex(orphan), 1);
}

TEST_F(GameObjectTest, MessagesReachOnlyTheComponentsThatHandleThem)
{
    GameObject* go = MakeActiveGameObject("A");
    RecordingComponent* a = AddComponent<RecordingComponent>(go);
    AddComponent<RecordingBehaviour>(go);
    RecordingComponent* b = AddComponent<RecordingComponent>(go);
    MessageData data(kMessageParameterInt, 77);
    go->SendMessage(kTransformChanged, data);
    // Both recorders get the same payload, though a component of another class stands between them
    // in the list.
    EXPECT_EQ(a->transformChanges.back(), 77);
    EXPECT_EQ(b->transformChanges.back(), 77);
    EXPECT_TRUE(go->AnyComponentHandles(kTransformChanged));
    EXPECT_FALSE(go->AnyComponentHandles(kApplicationQuit));
}
