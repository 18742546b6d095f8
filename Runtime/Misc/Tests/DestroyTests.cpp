#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BackRefList.h"
#include "Runtime/Misc/Tests/ObjectOpsTestSupport.h"

namespace
{
// Returns the entry by reference, so a test can set one hook and leave the others alone. Entries
// go by instance ID, which also lets a callback erase its own entry.
StandInCallbacks& CallbacksOf(Component* c)
{
    return StandInCallbacksByInstance()[c->GetInstanceID()];
}
} // namespace

// FlareLayer depends on Camera, so of the three components only the flare may go at first. The
// test asks CanRemoveComponent for the reason, then checks that DestroyObjectChecked logs the same
// reason and leaves the object as it was.
TEST_F(ObjectOpsTest, RefusalsOfDestroying)
{
    GameObject* go = Make("Rig");
    Component* camera = Add(go, "Camera");
    Component* flare = Add(go, "FlareLayer");
    Transform* transform = TransformOf(go);

    EngineString text;
    EXPECT_FALSE(CanRemoveComponent(*transform, &text));
    EXPECT_EQ(text,
              "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on "
              "the game object instead. Destroying the transform component is not allowed.");
    EXPECT_FALSE(CanRemoveComponent(*camera, &text));
    EXPECT_EQ(text, "Can't remove Camera because FlareLayer depends on it");
    EXPECT_TRUE(CanRemoveComponent(*flare, &text));
    // The string still held the Camera refusal before this call, so an empty one shows that a
    // permitted removal clears it.
    EXPECT_EQ(text, "");

    {
        // Each block has its own capture, so the messages of one aren't counted in the other.
        LogCapture log;
        DestroyObjectChecked(transform);
        DestroyObjectChecked(camera);
        EXPECT_EQ(log.Count("Can't destroy Transform component."), 1);
        EXPECT_EQ(log.Count("Can't remove Camera because FlareLayer depends on it"), 1);
    }
    // Transform, Camera and FlareLayer are all still there.
    EXPECT_EQ(go->GetComponentCount(), 3);

    {
        LogCapture log;
        // The flag is global and is lowered again right after the two calls; left raised, it would
        // also refuse the destructions further down. The flare was found removable above, so only
        // the flag can be what stops it here.
        SetDestroyImmediateForbidden(true);
        DestroyObjectChecked(flare);
        DestroyObjectChecked(go);
        SetDestroyImmediateForbidden(false);
        EXPECT_EQ(log.Count("Destroying components immediately is not permitted during physics trigger/contact, "
                            "animation event callbacks or OnValidate. You must use Destroy instead."),
                  1);
        EXPECT_EQ(log.Count("Destroying GameObjects immediately is not permitted during physics trigger/contact, "
                            "animation event callbacks or OnValidate. You must use Destroy instead."),
                  1);
    }
    EXPECT_EQ(go->GetComponentCount(), 3);

    // A second camera may go; forcing skips the dependency check.
    Component* second =
        static_cast<Component*>(CreateObjectOfClass(CLASS_Camera, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(second);
    // The dependency is on having a Camera, not on a particular one: with two present, the call
    // that returned false for this same camera now returns true.
    EXPECT_TRUE(CanRemoveComponent(*camera, &text));
    const int secondID = second->GetInstanceID();
    DestroyObjectChecked(second);
    EXPECT_FALSE(Alive(secondID));
    const int cameraID = camera->GetInstanceID();
    // This is the last camera again and FlareLayer still needs it, so without the true argument
    // the call would be refused as in the first block.
    DestroyObjectChecked(camera, true);
    EXPECT_FALSE(Alive(cameraID));
    EXPECT_EQ(ComponentNames(go), (std::vector<std::string>{"Transform", "FlareLayer"}));
}

// Pins the order of a single component's destruction: it is taken from its manager, then notified,
// then freed. The second half re-enters the destruction from the notification.
TEST_F(ObjectOpsTest, DestroyingAComponentDeactivatesNotifiesAndFrees)
{
    GameObject* go = Make("Lamp");
    Component* light = Add(go, "Light");
    std::vector<std::string> seen;
    // The hook runs before DestroyObjectChecked returns, so it can hold the local vector by
    // reference. It records whether the behaviour was still with its manager when notified.
    CallbacksOf(light).willBeDestroyed = [&](Component& c)
    { seen.push_back(static_cast<Behaviour&>(c).IsAddedToManager() ? "still running" : "stopped"); };
    const int id = light->GetInstanceID();
    DestroyObjectChecked(light);
    EXPECT_EQ(seen, (std::vector<std::string>{"stopped"}));
    EXPECT_FALSE(Alive(id));
    // Only the transform is left.
    EXPECT_EQ(go->GetComponentCount(), 1);

    // A component that destroys itself in its callback stops the destruction quietly.
    Component* source = Add(go, "AudioSource");
    const int sourceID = source->GetInstanceID();
    // The outer call runs this hook, and the hook frees the component by a forced inner call. Back
    // in the outer call the pointer is dead, so that call has to notice the loss and stop without
    // touching it or logging.
    CallbacksOf(source).willBeDestroyed = [](Component& c)
    {
        // With the entry still in place the inner destruction would run this hook again.
        StandInCallbacksByInstance().erase(c.GetInstanceID()); // once
        DestroyObjectChecked(&c, true);
    };
    LogCapture log;
    DestroyObjectChecked(source);
    EXPECT_FALSE(Alive(sourceID));
    EXPECT_EQ(go->GetComponentCount(), 1);
    EXPECT_EQ(log.Count("Destroying object multiple times."), 0);
    EXPECT_EQ(log.Count("internal failure"), 0);
}

// Destroys the middle of a three-level chain, so both directions show: everything below Parent
// goes with it, while Grand above it stays and loses its child.
TEST_F(ObjectOpsTest, HierarchyGoesChildrenFirstInOneBatch)
{
    GameObject* grand = Make("Grand");
    GameObject* parent = Make("Parent", grand);
    GameObject* child = Make("Child", parent);
    Add(parent, "Light");
    Add(child, "Light");
    const int parentID = parent->GetInstanceID();
    const int childID = child->GetInstanceID();
    // Drops what earlier work recorded, so the comparison at the end sees this destruction alone.
    DestroyEvents().clear();

    DestroyObjectChecked(parent);
    EXPECT_FALSE(Alive(parentID));
    EXPECT_FALSE(Alive(childID));
    // Grand survives, so its child list must not keep an entry for the freed transform.
    EXPECT_EQ(TransformOf(grand)->GetChildrenCount(), 0);
    // Stand-ins record their own freeing; the batch order puts the child's
    // components before the parent's.
    EXPECT_EQ(DestroyEvents(), (std::vector<std::string>{"free Child.Light", "free Parent.Light"}));
}

// The callback adds three components to a game object that is already being destroyed. They must
// be taken into the same destruction, or they would outlive their owner.
TEST_F(ObjectOpsTest, CallbacksThatAddComponentsGrowTheBatch)
{
    GameObject* root = Make("Root");
    GameObject* child = Make("Child", root);
    Component* light = Add(child, "Light");
    // Static, so that the lambda can write to it without a capture. It keeps IDs because the
    // components should be gone when they are checked.
    static int added[3];
    CallbacksOf(light).willBeDestroyed = [](Component& c)
    {
        GameObject& go = c.GetGameObject();
        added[0] = AddComponentByName(go, "AudioSource", nullptr)->GetInstanceID();
        added[1] = AddComponentByName(go, "AudioSource", nullptr)->GetInstanceID();
        added[2] = AddComponentByName(go, "AudioSource", nullptr)->GetInstanceID();
    };
    const int rootID = root->GetInstanceID();
    DestroyObjectChecked(root);
    EXPECT_FALSE(Alive(rootID));
    for (int id : added)
        EXPECT_FALSE(Alive(id)) << "left alive: " << id;
}

// Child is busy being deactivated when its own light destroys Parent. Child can't be freed in the
// middle of that, so the destruction leaves it out together with everything below it, frees
// Parent, and cuts Child loose as a root.
TEST_F(ObjectOpsTest, ChildBeingDeactivatedSurvivesDetached)
{
    GameObject* root = Make("Root");
    GameObject* parent = Make("Parent", root);
    GameObject* child = Make("Child", parent);
    GameObject* grandChild = Make("GrandChild", child);
    Component* light = Add(child, "Light");
    // While the child is being deactivated, its light destroys the parent.
    static GameObject* target;
    static int reports;
    target = parent;
    reports = 0;
    CallbacksOf(light).deactivate = [](Component&, int)
    {
        // The hook may be called again, also from within the destruction it starts. Clearing
        // target before that call makes it act once and keeps it from using a freed parent.
        if (target == nullptr)
            return;
        GameObject* t = target;
        target = nullptr;
        LogCapture log;
        DestroyObjectChecked(t);
        reports = log.Count("Cannot destroy GameObject while it is being activated or deactivated.");
    };
    const int parentID = parent->GetInstanceID();
    // All of it happens inside this call: the light's hook runs, Parent is destroyed, and then the
    // deactivation of Child carries on with an object that must still be alive.
    child->SetActiveFromScript(false);

    EXPECT_EQ(reports, 2); // the prepare walk and the collect walk
    EXPECT_FALSE(Alive(parentID));
    ASSERT_TRUE(Alive(child->GetInstanceID()));
    // The survivor is a root now: no link to the freed parent is left.
    EXPECT_EQ(TransformOf(child)->GetParent(), nullptr);
    EXPECT_EQ(TransformOf(root)->GetChildrenCount(), 0);
    // GrandChild was not itself refused, but it stays under its surviving parent.
    ASSERT_EQ(TransformOf(child)->GetChildrenCount(), 1);
    EXPECT_EQ(TransformOf(child)->GetChildPtr(0), TransformOf(grandChild));
    // A survivor left marked as being destroyed would be treated as dying by later calls.
    EXPECT_FALSE(child->IsDestroying());
    EXPECT_FALSE(grandChild->IsDestroying());
    // It lives on as an ordinary root.
    child->SetActiveFromScript(true);
    EXPECT_TRUE(grandChild->IsActiveInHierarchy());
    // Moving Child has to carry GrandChild along, which shows that the link between them still
    // works and is not merely listed.
    TransformOf(child)->SetWorldPosition(Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(TransformOf(grandChild)->GetWorldPosition().y, 2.0f);
}

// The light's callback destroys first its game object and then itself while both are already being
// destroyed. Each call is turned down with one message, hence 2, and the outer destruction still
// completes.
TEST_F(ObjectOpsTest, DestroyingTwiceFromACallbackIsReported)
{
    GameObject* go = Make("Twice");
    Component* light = Add(go, "Light");
    static int reports;
    reports = 0;
    CallbacksOf(light).willBeDestroyed = [](Component& c)
    {
        LogCapture log;
        DestroyObjectChecked(c.GetGameObjectPtr());
        DestroyObjectChecked(&c);
        reports = log.Count("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                            "OnDisable or OnDestroy.");
    };
    const int id = go->GetInstanceID();
    DestroyObjectChecked(go);
    EXPECT_EQ(reports, 2);
    EXPECT_FALSE(Alive(id));
}

// One object is scheduled twice and null once. The object goes at the first deadline, and the
// later entry has to be dropped quietly when it finds its target gone.
TEST_F(ObjectOpsTest, DelayedDestroyRunsOnce)
{
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        CreateObjectOfClass(CLASS_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    // The slot and the clock are shared state. The test puts its own manager and a fresh clock
    // there and resets both at the end.
    SetManagerSlot(kDelayedCallManager, manager);
    GetDelayedCallClock() = DelayedCallClock();

    GameObject* go = Make("Doomed");
    const int id = go->GetInstanceID();
    ScheduleObjectDestroy(go, 1.0f);
    ScheduleObjectDestroy(go, 2.0f);
    ScheduleObjectDestroy(nullptr, 0.5f);
    // The null request is queued like the other two.
    EXPECT_EQ(manager->GetCallQueue().size(), 3u);

    // Past the 0.5 of the null entry but short of the 1.0 of the first real one, so the object
    // lives on.
    GetDelayedCallClock().currentTime = 0.9;
    manager->Update(3);
    EXPECT_TRUE(Alive(id));
    LogCapture log;
    // Lies between the two deadlines of the object, 1.0 and 2.0, so one entry fires and the other
    // keeps waiting.
    GetDelayedCallClock().currentTime = 1.5;
    GetDelayedCallClock().frameCount = 1;
    manager->Update(1);
    EXPECT_FALSE(Alive(id));
    // Past 2.0: the last entry comes due for an object that no longer exists. The queue must end
    // up empty and the log without a message.
    GetDelayedCallClock().currentTime = 3.0;
    GetDelayedCallClock().frameCount = 2;
    manager->Update(2);
    EXPECT_TRUE(manager->GetCallQueue().empty());
    EXPECT_TRUE(log.Empty());
    SetManagerSlot(kDelayedCallManager, nullptr);
    GetDelayedCallClock() = DelayedCallClock();
}

TEST_F(ObjectOpsTest, DestroyByInstanceIDsSkipsMissingOnes)
{
    GameObject* a = CreateGameObjectWithComponents("A", nullptr);
    GameObject* b = CreateGameObjectWithComponents("B", nullptr);
    // The IDs that name nothing sit between the two real ones, so B only goes if the loop carries
    // on after a miss.
    const int ids[] = {a->GetInstanceID(), -1, 0, b->GetInstanceID(), 123456};
    DestroyObjectsByInstanceID(ids, 5);
    EXPECT_FALSE(Alive(ids[0]));
    EXPECT_FALSE(Alive(ids[3]));
}

// Lookup by tag returns the first tagged object in the order they were made. The main camera
// search goes through the same tagged objects but also wants an enabled camera on an active one.
TEST_F(ObjectOpsTest, TagQueriesAndTheMainCamera)
{
    GameObject* first = Make("First");
    GameObject* second = Make("Second");
    GameObject* other = Make("Other");
    Behaviour* firstCamera = static_cast<Behaviour*>(Add(first, "Camera"));
    Behaviour* secondCamera = static_cast<Behaviour*>(Add(second, "Camera"));
    first->SetTagIndex(kMainCameraTag);
    second->SetTagIndex(kMainCameraTag);
    other->SetTagIndex(7);

    EXPECT_EQ(FindFirstGameObjectWithTag(kMainCameraTag), first);
    EXPECT_EQ(FindFirstGameObjectWithTag(7), other);
    // No object carries tag 9, and the answer is null rather than an error.
    EXPECT_EQ(FindFirstGameObjectWithTag(9), nullptr);
    dynamic_array<GameObject*> tagged(kMemBaseObject);
    CollectGameObjectsWithTag(kMainCameraTag, tagged);
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_EQ(tagged[0], first);
    EXPECT_EQ(tagged[1], second);

    EXPECT_EQ(FindMainCameraObject(), firstCamera);
    // A disabled camera is passed over and the search goes on to the next tagged object instead of
    // giving up.
    firstCamera->SetEnabled(false);
    EXPECT_EQ(FindMainCameraObject(), secondCamera);
    second->SetActiveFromScript(false); // leaves the list of active game objects
    EXPECT_EQ(FindMainCameraObject(), nullptr);
}

// The same string serves each call, so the text is replaced and not appended to. A component is
// described by the name of its game object and its own class.
TEST_F(ObjectOpsTest, DescribeObjectForScripting)
{
    EngineString text;
    DescribeObjectForScripting(text, nullptr);
    EXPECT_EQ(text, "null");
    GameObject* go = Make("Lamp");
    DescribeObjectForScripting(text, Add(go, "Light"));
    EXPECT_EQ(text, "Lamp (RarodEngine.Light)");
    DescribeObjectForScripting(text, go);
    EXPECT_EQ(text, "Lamp (RarodEngine.GameObject)");
}

// ---------------------------------------------------------------------------

namespace
{
// The handlers are plain functions and can't capture, so they report through this list. It keeps
// its contents between tests, and each test clears it before sending.
std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}
// Receivers of the broadcast; the first one destroys "Victim" and makes "Late".
void OnPause(Object* receiver, int, MessageData&)
{
    GameObject* go = static_cast<Component*>(receiver)->GetGameObjectPtr();
    Received().push_back(go->GetName());
    if (std::string(go->GetName()) == "Killer")
    {
        // The objects are gathered first, so destroying one doesn't disturb the walk. The
        // remaining pointers stay good because Victim has no children that would be freed along
        // with it.
        dynamic_array<Object*> all(kMemBaseObject);
        FindObjectsOfClass(CLASS_GameObject, &all, false);
        for (Object* o : all)
            if (std::string(o->GetName()) == "Victim")
                DestroyObjectChecked(o);
        // Late has a Light and would count as a receiver. Its absence from the received names
        // shows that objects made during a broadcast are not reached by it.
        GameObject* late = CreateGameObjectWithComponents("Late", "Transform", "Light", nullptr);
        (void)late;
    }
}

void OnMotionChanged(Object* receiver, int, MessageData&)
{
    Received().push_back(receiver->GetName());
}
} // namespace

// Adds the handlers for two messages to the fixture. Light receives the pause and AudioSource the
// motion change, so a test picks its receivers by the components it adds.
class BroadcastTest : public ObjectOpsTest
{
  protected:
    void RegisterMessages() override
    {
        RegisterMessageHandler(CLASS_Light, kApplicationPause, &OnPause, 0);
        RegisterMessageHandler(CLASS_AudioSource, kDidModifyMotion, &OnMotionChanged, 0);
    }
};

// Later objects get lower IDs, so the order is Killer, Inactive, Victim. Killer destroys Victim
// before its turn, Inactive is passed over, and Late comes too late, which leaves one name.
TEST_F(BroadcastTest, ReachesActiveGameObjectsInInstanceIDOrder)
{
    Received().clear();
    GameObject* victim = Make("Victim"); // made first: a higher (less negative) ID, reached last
    Add(victim, "Light");
    GameObject* inactive = Make("Inactive");
    Add(inactive, "Light");
    inactive->SetActiveFromScript(false);
    GameObject* killer = Make("Killer");
    Add(killer, "Light");
    MessageData data;
    BroadcastMessageToActiveGameObjects(kApplicationPause, data);
    EXPECT_EQ(Received(), (std::vector<std::string>{"Killer"}));
}

TEST_F(BroadcastTest, UserListsReachEveryUserWhenReceiversLeave)
{
    GameObject* go = Make("Users");
    Component* a = Add(go, "AudioSource");
    Component* b = Add(go, "AudioSource");
    Component* c = Add(go, "AudioSource");
    GameObject* clipOwner = Make("Clip");
    BackRefList list(clipOwner);
    // Declared after the list, so the nodes are destroyed before it.
    BackRefNode na(a), nb(b), nc(c);
    list.AddUser(na);
    list.AddUser(nb);
    list.AddUser(nc);
    EXPECT_EQ(nb.GetIndex(), 1);

    Received().clear();
    list.SendMessageToUsers(kDidModifyMotion);
    EXPECT_EQ(Received().size(), 3u);

    Received().clear();
    na.Clear();
    EXPECT_EQ(list.Size(), 2u);
    EXPECT_EQ(nc.GetIndex(), 0); // the last entry moved into the freed slot
    EXPECT_EQ(list[0].target, &nc);
    // Both remaining users must still be reached after the reordering.
    list.SendMessageToUsers(kDidModifyMotion);
    EXPECT_EQ(Received().size(), 2u);
}

TEST(BackRefList, RemovalKeepsBackReferencesTrue)
{
    BackRefList a, b, c;
    BackRefNode n1, n2;
    a.AddUser(n1);
    BackRefList::LinkPair(a, b);
    BackRefList::LinkPair(a, c);
    a.AddUser(n2);
    // The slots of a are now n1, the link to b, the link to c, and n2. The entries in b and c
    // store their partner's slot in a, 1 and 2.
    ASSERT_EQ(a.Size(), 4u);
    EXPECT_EQ(b[0].backIndex, 1);
    EXPECT_EQ(c[0].backIndex, 2);

    // Removing the node at 0 moves n2 there.
    n1.Clear();
    // a is now n2, b, c. Only the last entry moved, so the indices kept by b and c still hold.
    EXPECT_EQ(n2.GetIndex(), 0);
    // Removing a's link to b moves the c link into its slot; c learns the new index.
    a.RemoveAt(b[0].backIndex);
    // RemoveAt takes out one side of a link, so b's half is removed separately.
    b.RemoveAt(0);
    ASSERT_EQ(a.Size(), 2u);
    EXPECT_EQ(a[1].target, &c);
    EXPECT_EQ(c[0].backIndex, 1);

    // Adding a node that is in another list moves it.
    c.AddUser(n2);
    // Only the link to c is left in a. c already held its link to a at 0, so n2 comes in at 1.
    EXPECT_EQ(a.Size(), 1u);
    EXPECT_EQ(n2.GetList(), &c);
    EXPECT_EQ(n2.GetIndex(), 1);

    // Clearing a list frees the nodes and the reciprocal entries.
    c.Clear();
    EXPECT_EQ(n2.GetList(), nullptr);
    EXPECT_EQ(n2.GetIndex(), -1);
    // Unlike RemoveAt, Clear also takes out the partner's half of each link.
    EXPECT_EQ(a.Size(), 0u);
}

// Three links join the same two lists, one of them made from the other side. Each removal in b can
// move another of its entries, so the indices stored in a have to follow at once, or the next
// removal would hit the wrong slot.
TEST(BackRefList, ClearingWithSeveralLinksToOneList)
{
    BackRefList a, b;
    BackRefList::LinkPair(a, b);
    BackRefList::LinkPair(b, a);
    BackRefList::LinkPair(a, b);
    a.Clear();
    EXPECT_EQ(a.Size(), 0u);
    EXPECT_EQ(b.Size(), 0u);
}
