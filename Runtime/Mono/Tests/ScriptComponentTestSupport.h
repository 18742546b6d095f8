/*
 * Provides the fixture for tests that run scripts on game objects. SetUp points the process at the
 * shared manager, creates the object-model managers and finally records which objects are alive.
 * Script, MakeGameObject and AddScript build the level, Frame advances it, and TakeLog fetches
 * what the managed test classes wrote. TearDown compares the live objects with the record,
 * destroys the new ones and then takes the managers down. The two hook functions let managed code
 * destroy objects and schedule delayed calls.
 */
#pragma once
// A small live level for script-component tests: the object-model managers,
// the delayed-call queue, a message registry with the script handler, run-time
// script assets of the test assembly, game objects with behaviours, and frames
// driven the way the player loop drives them.
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingServices.h"

// Destroys a game object with its components the way the engine does:
// deactivation, then the destroy notifications, then the objects. A game
// object already being destroyed only gets the notifications again.
inline void DestroyGameObjectForTest(GameObject* go)
{
    // Scripts can ask for destruction while the object is already going away. Such a nested call
    // must not enter the component loop below, which the outer call still has to run.
    if (go->IsDestroying())
    {
        go->WillDestroyGameObject();
        return;
    }
    if (go->IsActiveInHierarchy())
        go->MakeInactive(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    // Removal moves the remaining components down, so index 0 holds the next one until none is
    // left. Each is taken off the list before it is destroyed, so the game object never holds a
    // pointer to a dead component.
    while (go->GetComponentCount() > 0)
    {
        Component* component = go->GetComponentPtrAtIndex(0);
        go->RemoveComponentAtIndex(0);
        DestroyObjectNow(component);
    }
    DestroyObjectNow(go);
}

// Called from managed code. The cast yields null for a null pointer or an object that is not a
// game object, and the call then does nothing.
inline void TestHooks_DestroyNow(MonoObject* target)
{
    Object* object = ManagedObjectToNative(target);
    if (GameObject* go = dynamic_cast<GameObject*>(object))
        DestroyGameObjectForTest(go);
}

inline void TestHooks_InvokeWithRate(MonoObject* behaviour, MonoString* name, float delay, float rate)
{
    InvokeDelayed(dynamic_cast<MonoBehaviour*>(ManagedObjectToNative(behaviour)), name, delay, rate);
}

class ScriptComponentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Internal calls are registered with the runtime for the whole process, so this is done
        // for the first test alone, and after the runtime has started.
        static bool hooks = false;
        if (!hooks)
        {
            hooks = true;
            EnsureManagedRuntime();
            mono_add_internal_call("TestHooks::DestroyNow", reinterpret_cast<const void*>(&TestHooks_DestroyNow));
            mono_add_internal_call("TestHooks::InvokeWithRate",
                                   reinterpret_cast<const void*>(&TestHooks_InvokeWithRate));
        }
        SharedLoadedManager();
        InstallScriptingObjectOps();
        CreateActiveGameObjectLists();
        CreateBehaviourManagers();
        // The registry has to exist before a handler can be registered with it, and the message
        // tables are built last so that they take in the MonoBehaviour handler.
        CreateMessageRegistry();
        RegisterGenericMessageHandler(CLASS_MonoBehaviour, &MonoBehaviour::ReceiveEngineMessage,
                                      &MonoBehaviour::CanHandleEngineMessage);
        BuildMessageTables();
        m_Calls = static_cast<DelayedCallManager*>(
            CreateObjectOfClass(CLASS_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kDelayedCallManager, m_Calls);
        // Resets the time and the frame count left by the previous test.
        GetDelayedCallClock() = DelayedCallClock();
        // Drops whatever the previous test left in the managed log.
        TakeLog();
        // Has to come last. An object made by SetUp after this point, such as the delayed-call
        // queue, would count as the test's own and be destroyed twice.
        m_LiveBefore = LiveInstanceIDs();
    }

    void TearDown() override
    {
        // Game objects (the test's and what scripts made) and script assets
        // made since set-up; the test's own scripts last.
        DestroyObjectsMadeSinceSetUp();
        // Scripts go after the game objects, because the behaviours on those refer to them.
        for (MonoScript* script : m_Scripts)
            DestroyObjectNow(script);
        m_Calls->ClearAll();
        // The slot is cleared before the queue is destroyed, so nothing can reach a dead manager
        // through it.
        SetManagerSlot(kDelayedCallManager, nullptr);
        DestroyObjectNow(m_Calls);
        DestroyMessageRegistry();
        DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
    }

    // Collects IDs instead of pointers because an ID can still be looked up after its object is
    // gone. They are sorted for the binary search in DestroyObjectsMadeSinceSetUp.
    static std::vector<int> LiveInstanceIDs()
    {
        dynamic_array<Object*> objects;
        FindObjectsOfClass(CLASS_Object, &objects, true);
        std::vector<int> ids;
        for (Object* object : objects)
            ids.push_back(object->GetInstanceID());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // What scripts made (game objects, script assets) goes with the test.
    void DestroyObjectsMadeSinceSetUp()
    {
        // The scripts in m_Scripts are left out, since TearDown destroys them itself afterwards.
        // With {-4, -2} alive before, {-8, -6, -4, -2} now and -6 a listed script, just -8
        // remains.
        std::vector<int> own;
        for (MonoScript* script : m_Scripts)
            own.push_back(script->GetInstanceID());
        std::vector<int> made;
        for (int id : LiveInstanceIDs())
            if (!std::binary_search(m_LiveBefore.begin(), m_LiveBefore.end(), id) &&
                std::find(own.begin(), own.end(), id) == own.end())
                made.push_back(id);
        // Roots only: a hierarchy goes with its root.
        for (int id : made)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(id)))
            {
                // The object was looked up again by ID because destroying an earlier root, or a
                // script reacting to it, may already have removed it. One without a Transform
                // counts as a root.
                Transform* transform = go->QueryComponent<Transform>();
                if (transform == nullptr || transform->GetParent() == nullptr)
                    DestroyObjectChecked(go, true);
            }
        // The second pass takes what is left, such as script assets. Components are skipped
        // because they belong to their game objects.
        for (int id : made)
            if (Object* object = FindObjectByInstanceID(id))
                if (dynamic_cast<Component*>(object) == nullptr)
                    DestroyObjectNow(object);
    }

    // Makes a script asset for a class without a namespace in ScriptProbes.dll. The fixture owns
    // the result, so a test must not destroy it. An unknown class name still gives an asset, one
    // of kind kScriptKindNoClass.
    MonoScript* Script(const char* className, int order = 0)
    {
        MonoScript* script = RAROD_NEW(MonoScript, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
        AssignNewInstanceID(script);
        script->SetNames(className, "", "ScriptProbes.dll");
        script->SetExecutionOrder(order);
        script->ResolveClass();
        m_Scripts.push_back(script);
        return script;
    }

    // An inactive game object with a Transform.
    GameObject* MakeGameObject(const char* name)
    {
        GameObject* go = static_cast<GameObject*>(
            CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault));
        go->SetDefaults();
        go->SetName(name);
        go->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        ProduceAndAttachComponent(*go, CLASS_Transform);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    MonoBehaviour* AddScript(GameObject* go, MonoScript* script, bool enabled = true)
    {
        MonoBehaviour* behaviour = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
        AssignNewInstanceID(behaviour);
        // The enabled flag and the script are set before the behaviour joins the game object, so
        // it is attached in its final state and a disabled one is never briefly enabled there.
        if (!enabled)
            behaviour->SetEnabled(false);
        behaviour->SetScript(PPtr<MonoScript>(script));
        go->AddComponentInternal(behaviour);
        return behaviour;
    }

    // One frame as the player loop runs it.
    void Frame(double dt = 0.1)
    {
        // Time moves on before any update, so the calls in this frame see the new time; two
        // default frames advance it by 0.2. The fixed update runs exactly once per frame, whatever
        // dt is.
        DelayedCallClock& clock = GetDelayedCallClock();
        clock.currentTime += dt;
        ++clock.frameCount;
        // Delayed calls are run in four groups around the three behaviour updates, and each group
        // runs just the calls queued for that mode. Changing the order changes the order of
        // entries in the log.
        m_Calls->Update(kRunStartupFrame);
        FixedBehaviourManagerInstance().Update();
        m_Calls->Update(kRunFixedFrameRate);
        BehaviourManagerInstance().Update();
        m_Calls->Update(kRunDynamicFrameRate);
        LateBehaviourManagerInstance().Update();
        m_Calls->Update(kEndOfFrame);
    }

    // Fetches the managed log and empties it, so each call returns what was written since the last
    // one. "?" means that the method was missing or returned null, which keeps that apart from an
    // empty log.
    static std::string TakeLog()
    {
        ScriptingInvocation take = ScriptingInvocation::ByName("", "LifeLog", "Take");
        MonoObject* text = take.method ? take.Call() : nullptr;
        return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
    }

    // Calls a public parameterless method of the behaviour's script.
    static void Call(MonoBehaviour* behaviour, const char* method)
    {
        // The call reports whether it could be made, so a misspelled method name fails the test
        // instead of passing unnoticed.
        EXPECT_TRUE(behaviour->CallParameterlessMethodByName(method)) << method;
    }

    DelayedCallManager* m_Calls = nullptr;
    std::vector<MonoScript*> m_Scripts;
    std::vector<int> m_Objects;
    // The sorted IDs that were alive at the end of SetUp; an object whose ID is not among them was
    // made during the test.
    std::vector<int> m_LiveBefore;
};
