/*
 * Exercises the services that scripts reach through the engine: messages, delayed calls, lookups
 * by type, name and tag, creation, and destruction. A typical test makes a game object, adds
 * script components and only then activates it, because new objects start inactive. The scripts
 * write to a shared log, and TakeLog returns its text and empties it, so a test drains start-up
 * entries before the step it wants to check. Frame moves the engine on by one frame for work that
 * isn't done at once.
 */
#include <algorithm>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Utilities/FiniteNumbers.h"

TEST_F(ScriptComponentTest, SendMessageStopsAtAReceiverThatDestroysItsObject)
{
    GameObject* go = MakeGameObject("receivers");
    AddScript(go, Script("Receiver1"));
    // Receiver1 was added first and gets the message first. It destroys the object, so Receiver2
    // must not be reached and the log holds only "r1". The send still returns true, since one
    // script received it.
    AddScript(go, Script("Receiver2"));
    go->MakeActive();
    EXPECT_TRUE(SendMessageToScripts(go, "Ping", nullptr));
    EXPECT_EQ("r1", TakeLog());

    GameObject* other = MakeGameObject("second");
    AddScript(other, Script("Receiver2"));
    // The return value says whether a script received the message: false for an inactive object
    // and for a method that no script has.
    EXPECT_FALSE(SendMessageToScripts(other, "Ping", nullptr)); // inactive
    other->MakeActive();
    EXPECT_FALSE(SendMessageToScripts(other, "NoSuchMethod", nullptr));
    EXPECT_TRUE(SendMessageToScripts(other, "Ping", nullptr));
    EXPECT_EQ("r2", TakeLog());
}

TEST_F(ScriptComponentTest, InvokeRunsOnceAtTheNextPassAndRefusesBadRatesAndNames)
{
    GameObject* go = MakeGameObject("invoke");
    MonoBehaviour* behaviour = AddScript(go, Script("InvokeProbe"));
    go->MakeActive();
    Frame();
    // Drops what the start-up frame logged, so that the text compared below comes from the Invoke
    // alone.
    TakeLog();

    Call(behaviour, "InvokeNow");
    Frame();
    // The second frame would show a repeat: a single "later" after two frames means that the call
    // ran once.
    Frame();
    EXPECT_EQ("later", TakeLog());

    // Neither refused call may leave an entry behind, so the queue has to be back at this size in
    // the end.
    const size_t queued = m_Calls->GetCallQueue().size();
    LogCapture capture;
    Call(behaviour, "BadRate");
    EXPECT_EQ(1, capture.Count("Invoke repeat rate has to be larger than 0.00001F)"));
    LogCapture second;
    Call(behaviour, "NullName");
    EXPECT_EQ(1, second.Count("NullReferenceException"));
    EXPECT_EQ(queued, m_Calls->GetCallQueue().size());
}

TEST_F(ScriptComponentTest, DelaysThatAreNotFiniteAreRefusedByNameAndHoldNothingBack)
{
    GameObject* go = MakeGameObject("invoke-nan");
    MonoBehaviour* behaviour = AddScript(go, Script("InvokeProbe"));
    go->MakeActive();
    Frame();
    TakeLog();
    const size_t queued = m_Calls->GetCallQueue().size();

    // A bad number is reported once for each kind, so reports used up by an earlier test have to
    // be forgotten here.
    ResetNumberReports();
    LogCapture capture;
    Call(behaviour, "InvokeNotFinite");
    // The same script method runs twice, to show that the second round adds no further report
    // while each round still starts its coroutine.
    Call(behaviour, "InvokeNotFinite");
    EXPECT_EQ(1, capture.Count("Invoke: the delay NaN is not a finite number of seconds; the call is not made"));
    EXPECT_EQ(0, capture.Count("Invoke: the delay Infinity")); // one report for each kind
    EXPECT_EQ(1, capture.Count("Destroy: the delay NaN"));
    // The reports name the service that was called; the general wording must not appear.
    EXPECT_EQ(0, capture.Count("A delayed call"));
    // Only the two coroutines' continuations wait.
    EXPECT_EQ(queued + 2, m_Calls->GetCallQueue().size());

    Call(behaviour, "InvokeNow");
    Frame();
    // The Invoke is due in the frame's fixed step, the refused waits resume
    // in its update after it.
    EXPECT_EQ("later,resumed,resumed", TakeLog());
    // The Destroy with a NaN delay was refused, so the behaviour is still found by its ID.
    EXPECT_EQ(behaviour, FindObjectByInstanceIDUnlocked(behaviour->GetInstanceID()));
}

TEST_F(ScriptComponentTest, ComponentLookupsByTypeAndName)
{
    GameObject* go = MakeGameObject("lookups");
    MonoBehaviour* derived = AddScript(go, Script("DerivedProbe"));
    go->MakeActive();
    MonoManager* manager = SharedLoadedManager();
    // The type asked for is the base class, while the object carries only the derived script; the
    // lookup has to accept a subclass.
    MonoObject* baseType = (MonoObject*)mono_type_get_object(mono_domain_get(), mono_class_get_type(manager->FindClass("", "BaseProbe")));
    EXPECT_EQ(derived->GetInstance(), GetComponentOfManagedType(go, baseType));
    MonoObject* transformType =
        (MonoObject*)mono_type_get_object(mono_domain_get(), mono_class_get_type(manager->EngineClassByName("Transform", false)));
    // An engine component has no script, so it is compared through the managed wrapper of the
    // native object.
    EXPECT_EQ(ManagedWrapperOf(go->FindComponentOfExactClass(CLASS_Transform)),
              GetComponentOfManagedType(go, transformType));
    MonoArray* all = GetComponentsOfManagedType(go, baseType, true, true, false);
    // An assertion and not an expectation, because element 0 is read next.
    ASSERT_EQ(1u, mono_array_length(all));
    EXPECT_EQ(derived->GetInstance(), mono_array_get(all, MonoObject*, 0));
}

TEST_F(ScriptComponentTest, ScriptsMakeGameObjectsAndAddScriptComponentsByType)
{
    GameObject* made = GameObjectFromName(nullptr);
    ASSERT_NE(nullptr, made);
    // The object was made by the service and not by MakeGameObject, so the test itself enters its
    // ID in the fixture's list.
    m_Objects.push_back(made->GetInstanceID());
    EXPECT_STREQ("New Game Object", made->GetName());
    ASSERT_EQ(1, made->GetComponentCount());
    EXPECT_EQ(CLASS_Transform, made->GetComponentClassIDAtIndex(0));

    // Called for its effect only: the script is fetched before its type is used to add a
    // component.
    Script("LifeA");
    MonoObject* type = (MonoObject*)mono_type_get_object(
        mono_domain_get(), mono_class_get_type(SharedLoadedManager()->FindClass("", "LifeA")));
    MonoObject* added = AddComponentByManagedType(made, type, false);
    ASSERT_NE(nullptr, added);
    // Index 0 is the Transform that every new object here has, so the added script sits at index
    // 1.
    EXPECT_EQ(made->GetComponentPtrAtIndex(1), ManagedObjectToNative(added));
    // Awake and OnEnable run inside the add itself. Start waits for the next frame, where it comes
    // before the first Update.
    EXPECT_EQ("A:Awake,A:OnEnable", TakeLog());
    Frame();
    EXPECT_EQ("A:Start,A:Update,A:LateUpdate", TakeLog());
}

TEST_F(ScriptComponentTest, DestroyWithoutDelayDisablesBehavioursOfTheObjectAndItsChildrenAtOnce)
{
    GameObject* parent = MakeGameObject("parent");
    GameObject* child = MakeGameObject("child");
    // The child is linked before anything is destroyed, since it is reached only through its
    // parent.
    child->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(), 0);
    MonoBehaviour* onParent = AddScript(parent, Script("LifeB"));
    MonoBehaviour* onChild = AddScript(child, Script("LifeB"));
    parent->MakeActive();
    DestroyObjectDelayed(parent->GetInstanceID(), 2.5f);
    // A destroy with a delay above zero changes nothing yet; only the call with 0 below disables
    // the behaviours, on the child as well as on the parent.
    EXPECT_TRUE(onParent->GetEnabled());
    DestroyObjectDelayed(parent->GetInstanceID(), 0.0f);
    EXPECT_FALSE(onParent->GetEnabled());
    EXPECT_FALSE(onChild->GetEnabled());
    EXPECT_NE(nullptr, ResolveInstanceID(parent->GetInstanceID())); // destroyed later in the frame
}

namespace
{
MonoObject* SystemTypeOf(MonoClass* klass)
{
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)));
}

std::vector<MonoObject*> Elements(MonoArray* array)
{
    std::vector<MonoObject*> out;
    // The null test comes first, so a refused search, which returns no array, gives an empty
    // vector.
    for (size_t i = 0; array != nullptr && i < mono_array_length(array); ++i)
        out.push_back(mono_array_get(array, MonoObject*, i));
    return out;
}

// Calls a static method that returns a string, with the arguments pushed in the order given. A
// null result becomes "<null>", so that it shows as a plain mismatch in the caller's comparison
// and isn't converted.
std::string CallText(const char* className, const char* method, std::vector<MonoObject*> arguments)
{
    ScriptingInvocation invocation = ScriptingInvocation::ByName("", className, method);
    for (MonoObject* a : arguments)
        invocation.arguments.PushObject(a);
    EXPECT_TRUE(invocation.Validate()) << method;
    MonoObject* text = invocation.Call();
    return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "<null>";
}

MonoObject* ManagedText(const char* text)
{
    return reinterpret_cast<MonoObject*>(CreateManagedString(text));
}
} // namespace

TEST_F(ScriptComponentTest, FindAllObjectsOfTypeKeepsLiveSceneObjectsInModeOneAndAllInModeTwo)
{
    GameObject* live = MakeGameObject("live");
    MonoBehaviour* shown = AddScript(live, Script("LifeB"));
    AddScript(live, Script("LifeA")); // another script class: never found as LifeB
    MonoBehaviour* hidden = AddScript(live, Script("LifeB"));
    // A component with this hide flag is left out of mode one and still found in mode two.
    hidden->SetHideFlags(4);
    live->MakeActive();
    GameObject* asleep = MakeGameObject("asleep");
    // Its object is never activated, so this one too is found only in mode two.
    MonoBehaviour* inactive = AddScript(asleep, Script("LifeB"));

    MonoObject* type = SystemTypeOf(SharedLoadedManager()->FindClass("", "LifeB"));
    // Of the three LifeB components one is hidden and one is on an inactive object, which leaves
    // shown.
    EXPECT_EQ(std::vector<MonoObject*>{shown->GetInstance()}, Elements(FindAllObjectsOfType(type, kFindSceneObjects)));
    // Ascending instance IDs: objects made at run time count down.
    std::vector<MonoBehaviour*> expected{shown, hidden, inactive};
    // The result is ordered by ID and not by creation, so the expected list is sorted the same way
    // and doesn't depend on how IDs were handed out.
    std::sort(expected.begin(), expected.end(),
              [](MonoBehaviour* a, MonoBehaviour* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<MonoObject*> expectedTwins;
    for (MonoBehaviour* b : expected)
        expectedTwins.push_back(b->GetInstance());
    EXPECT_EQ(expectedTwins, Elements(FindAllObjectsOfType(type, kFindAllLoadedObjects)));

    {
        // The block ends this capture before the next one starts, so each count covers one
        // refusal.
        LogCapture capture;
        // A string is a managed class but not an engine object, so the search returns null and not
        // an empty array, and the message names the type.
        EXPECT_EQ(nullptr, FindAllObjectsOfType(SystemTypeOf(mono_get_string_class()), kFindSceneObjects));
        EXPECT_EQ(1, capture.Count(
                         "FindAllObjectsOfType: The type has to be derived from RarodEngine.Object. Type is String."));
    }
    LogCapture capture;
    EXPECT_EQ(nullptr, FindAllObjectsOfType(nullptr, kFindSceneObjects));
    EXPECT_EQ(1, capture.Count("FindAllObjectsOfType: Invalid Type"));
}

// Game objects and engine components are told apart by their classes: in
// mode one only those of active game objects are found, in mode two all.
TEST_F(ScriptComponentTest, FindAllObjectsOfTypeKeepsActiveGameObjectsAndTheirComponentsInModeOne)
{
    GameObject* awake = MakeGameObject("awake");
    awake->MakeActive();
    GameObject* asleep = MakeGameObject("asleep");
    // Looks for one object among the results and doesn't compare whole lists, because other loaded
    // objects of the same engine class may be found as well.
    auto found = [](const char* engineClass, int mode, Object* object) {
        const std::vector<MonoObject*> all =
            Elements(FindAllObjectsOfType(SystemTypeOf(GetEngineClass(engineClass, false)), mode));
        return std::find(all.begin(), all.end(), ManagedWrapperOf(object)) != all.end();
    };
    struct Case
    {
        const char* engineClass;
        Object* object;
        int mode;
        bool expected;
    };
    // The same object asleep appears under both modes, so a row pair differs in the mode alone.
    // The last row asks for the base class Component and expects a Transform among the results.
    const Case cases[] = {
        {"GameObject", awake, kFindSceneObjects, true},
        {"GameObject", asleep, kFindSceneObjects, false},
        {"GameObject", asleep, kFindAllLoadedObjects, true},
        {"Transform", awake->QueryComponent<Transform>(), kFindSceneObjects, true},
        {"Transform", asleep->QueryComponent<Transform>(), kFindSceneObjects, false},
        {"Transform", asleep->QueryComponent<Transform>(), kFindAllLoadedObjects, true},
        {"Component", awake->QueryComponent<Transform>(), kFindSceneObjects, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, found(c.engineClass, c.mode, c.object))
            << c.engineClass << " " << c.object->GetName() << " in mode " << c.mode;
}

TEST_F(ScriptComponentTest, ScriptsFindAndCompareTagsAndGetTheMessageForUndefinedOnes)
{
    // The tags are registered only if they aren't there yet, since another test may have done it
    // already.
    if (TagIndexForName("Player") == -1)
        RegisterDefaultTagsAndLayers();
    GameObject* tagged = MakeGameObject("tagged");
    tagged->SetTagIndex(uint16_t(TagIndexForName("Player")));
    tagged->MakeActive();
    MonoObject* twin = ManagedWrapperOf(tagged);

    struct Case
    {
        const char* method;
        bool onObject;
        const char* tag;
        const char* expected;
    };
    // Three outcomes are kept apart for each method: a tag in use, a tag that is defined but on no
    // matching object (none, 0 or no), and a tag that isn't defined, where the script hands back
    // the message.
    const Case cases[] = {
        {"FindTagged", false, "Player", "tagged"},
        {"FindTagged", false, "Respawn", "none"},
        {"FindTagged", false, "NoSuchTag", "Tag: NoSuchTag is not defined!"},
        {"CountTagged", false, "Player", "1"},
        {"CountTagged", false, "Finish", "0"},
        {"CountTagged", false, "NoSuchTag", "Tag: NoSuchTag is not defined!"},
        {"Compare", true, "Player", "yes"},
        {"Compare", true, "Respawn", "no"},
        {"Compare", true, "NoSuchTag", "Tag: NoSuchTag is not defined!"},
    };
    for (const Case& c : cases)
    {
        std::vector<MonoObject*> arguments;
        // The object is the first parameter of Compare, so it has to be pushed before the tag.
        if (c.onObject)
            arguments.push_back(twin);
        arguments.push_back(ManagedText(c.tag));
        EXPECT_EQ(c.expected, CallText("TagProbe", c.method, arguments)) << c.method << " " << c.tag;
    }
}

TEST_F(ScriptComponentTest, NewOfAScriptableObjectWarnsThenMakesItsBehaviourOrLeavesItUnbound)
{
    MonoScript* script = Script("SavedSettings");
    // Registration lets the engine find the script by its class name when a managed constructor
    // runs; OrphanSettings below gets none.
    SharedLoadedManager()->RegisterScript(script);
    LogCapture capture;
    ScriptingInvocation make = ScriptingInvocation::ByName("", "ScriptableMaker", "Make");
    MonoObject* made = make.Call();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(1, capture.Count("SavedSettings must be instantiated using the ScriptableObject.CreateInstance method "
                               "instead of new SavedSettings."));
    EXPECT_EQ("", TakeLog()); // Reset runs only outside play
    // The link is checked in both directions: from the managed object to its behaviour here, and
    // back through GetInstance below.
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(ManagedObjectToNative(made));
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ(made, behaviour->GetInstance());
    EXPECT_EQ(script->GetInstanceID(), behaviour->GetScript().GetInstanceID());
    EXPECT_TRUE(behaviour->IsAwakeCalled());

    LogCapture orphan;
    // Without a script the managed object is still returned, but no native object stands behind
    // it, so its instance ID is 0.
    MonoObject* unbound = ScriptingInvocation::ByName("", "ScriptableMaker", "MakeOrphan").Call();
    ASSERT_NE(nullptr, unbound);
    EXPECT_EQ(1, orphan.Count("Instance of OrphanSettings couldn't be created because there is no script with that name."));
    EXPECT_EQ(0, ManagedObjectInstanceID(unbound));
    // This behaviour was made by the script's own "new" and not by AddScript, so the test destroys
    // it itself.
    DestroyObjectNow(behaviour);
}

TEST_F(ScriptComponentTest, ComponentByTypeNameFindsEngineClassesAndScriptsOrTheirDerivedClasses)
{
    GameObject* go = MakeGameObject("named");
    MonoBehaviour* lifeB = AddScript(go, Script("LifeB"));
    MonoBehaviour* derived = AddScript(go, Script("DerivedProbe"));
    // Scripts are found by name through the manager, so they are registered first. LifeA is
    // registered but not added to the object, which makes it a different case from NoSuchScript,
    // though both give null.
    SharedLoadedManager()->RegisterScript(Script("BaseProbe"));
    SharedLoadedManager()->RegisterScript(Script("LifeB"));
    SharedLoadedManager()->RegisterScript(Script("LifeA"));
    go->MakeActive();
    // "Component" and "BaseProbe" name base classes and are answered by the derived component that
    // is there, the Transform and DerivedProbe. Camera is an engine class of which the object has
    // no component.
    const struct
    {
        const char* name;
        MonoObject* expected;
    } cases[] = {
        {"Transform", ManagedWrapperOf(go->FindComponentOfExactClass(CLASS_Transform))},
        {"Component", ManagedWrapperOf(go->FindComponentOfExactClass(CLASS_Transform))},
        {"Camera", nullptr},
        {"LifeB", lifeB->GetInstance()},
        {"BaseProbe", derived->GetInstance()},
        {"LifeA", nullptr},
        {"NoSuchScript", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, GetComponentByTypeName(go, c.name)) << c.name;
}

TEST_F(ScriptComponentTest, BroadcastWalksTwoHundredThousandLevelsToTheLeaf)
{
    // A walk that called itself for each level would need 200000 nested calls and could run out of
    // stack; getting to the end of the test is the main check.
    const int kLevels = 200000;
    std::vector<GameObject*> chain;
    chain.reserve(kLevels);
    for (int i = 0; i < kLevels; ++i)
        chain.push_back(MakeGameObject("level"));
    // Linked as a loaded file links them: the hierarchy operations would
    // walk the chain for every link.
    for (int i = 1; i < kLevels; ++i)
    {
        Transform* child = chain[i]->QueryComponent<Transform>();
        Transform* parent = chain[i - 1]->QueryComponent<Transform>();
        // Both halves of the link are written by hand, the child's parent and the parent's child
        // list. The walk down depends on the list.
        child->GetParentInternal().SetPointer(parent);
        parent->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(child));
    }
    // The objects are inactive: the walk visits every level and calls nothing.
    EXPECT_FALSE(BroadcastMessageToScripts(chain.front(), "Shout", ManagedText("deep")));
}

TEST_F(ScriptComponentTest, BroadcastGoesDownDepthFirstAndUpwardsClimbsToTheRoot)
{
    GameObject* root = MakeGameObject("root");
    GameObject* left = MakeGameObject("left");
    GameObject* leaf = MakeGameObject("leaf");
    GameObject* right = MakeGameObject("right");
    // The order of linking sets the order of the children: left comes before right, and the
    // expected logs below rely on it.
    left->QueryComponent<Transform>()->ChangeParent(root->QueryComponent<Transform>(), 0);
    leaf->QueryComponent<Transform>()->ChangeParent(left->QueryComponent<Transform>(), 0);
    right->QueryComponent<Transform>()->ChangeParent(root->QueryComponent<Transform>(), 0);
    for (GameObject* go : {root, left, leaf, right})
    {
        AddScript(go, Script("Shouter"));
        go->MakeActive();
    }
    // Drops whatever the scripts logged while they were being activated.
    TakeLog();

    MonoObject* word = ManagedText("hi");
    // Depth first means that leaf, below left, hears the message before right does, although right
    // is closer to the root.
    EXPECT_TRUE(BroadcastMessageToScripts(root, "Shout", word));
    EXPECT_EQ("root:hi,left:hi,leaf:hi,right:hi", TakeLog());
    // Going upwards touches only the line of parents, leaf, left and root, so right hears nothing.
    EXPECT_TRUE(SendMessageUpwardsToScripts(leaf, "Shout", word));
    EXPECT_EQ("leaf:hi,left:hi,root:hi", TakeLog());
    // No script has this method, so both walks finish without a receiver and return false.
    EXPECT_FALSE(BroadcastMessageToScripts(root, "Whisper", word));
    EXPECT_FALSE(SendMessageUpwardsToScripts(leaf, "Whisper", word));

    // An inactive branch hears nothing; the rest still does.
    left->MakeInactive(kNormalDeactivate);
    // leaf was not deactivated itself, but it lies below left and falls silent with it. The result
    // is still true, because root and right received the message.
    EXPECT_TRUE(BroadcastMessageToScripts(root, "Shout", word));
    EXPECT_EQ("root:hi,right:hi", TakeLog());
}
