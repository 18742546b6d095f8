#pragma once
// Fixtures of the object-operation tests: stand-ins for component classes
// whose subsystems have no code yet (so that they can be produced by class),
// a scene set-up and tear-down, and fake scripts behind the scripting hooks.
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

// Callbacks a test can hang on any stand-in.
struct StandInCallbacks
{
    // An empty function is skipped, so a test sets only the callbacks it needs.
    std::function<void(Component&)> willBeDestroyed;
    std::function<void(Component&, int)> awake;
    std::function<void(Component&, int)> deactivate;
};

// Keyed by instance ID. Being a static inside an inline function, the map is one and the same in
// all source files that include this header.
inline std::map<int, StandInCallbacks>& StandInCallbacksByInstance()
{
    static std::map<int, StandInCallbacks> callbacks;
    return callbacks;
}

inline std::vector<std::string>& DestroyEvents()
{
    static std::vector<std::string> events;
    return events;
}

// Gives for example "Player.Light", or "?.Light" when the component has no game object.
inline std::string DescribeForEvents(Component& c)
{
    GameObject* go = c.GetGameObjectPtr();
    return std::string(go ? go->GetName() : "?") + "." + GetClassNameForID(c.GetClassIDOfInstance());
}

// The class ID is a constructor argument, so a single template can pose as many different engine
// classes while Base supplies the real behaviour.
template <class Base> class StandIn : public Base
{
  public:
    StandIn(int classID, MemLabelId label, ObjectCreationMode mode) : Base(label, mode), m_ClassID(classID) {}
    ~StandIn() override
    {
        // Uses the description saved earlier, because the game object it names may no longer be
        // reachable while the component is being freed.
        DestroyEvents().push_back("free " + m_Description);
        StandInCallbacksByInstance().erase(this->GetInstanceID());
    }
    int GetClassIDOfInstance() const override { return m_ClassID; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        // The base class goes first, so a callback sees the component after its normal awake work.
        Base::AwakeAfterLoad(mode);
        lastAwakeMode = int(mode);
        m_Description = DescribeForEvents(*this);
        auto it = StandInCallbacksByInstance().find(this->GetInstanceID());
        if (it != StandInCallbacksByInstance().end() && it->second.awake)
            it->second.awake(*this, int(mode));
    }
    void HandleDeactivation(DeactivateOperation operation) override
    {
        Base::HandleDeactivation(operation);
        auto it = StandInCallbacksByInstance().find(this->GetInstanceID());
        if (it != StandInCallbacksByInstance().end() && it->second.deactivate)
        {
            // The function is copied before the call, so a callback may erase or replace its own
            // map entry without destroying the function that is running.
            auto callback = it->second.deactivate;
            callback(*this, int(operation));
        }
    }
    void WillBeDestroyed() override
    {
        // Taken afresh here, because the game object may have been renamed or the component moved
        // since it awoke.
        m_Description = DescribeForEvents(*this);
        auto it = StandInCallbacksByInstance().find(this->GetInstanceID());
        if (it != StandInCallbacksByInstance().end() && it->second.willBeDestroyed)
        {
            auto callback = it->second.willBeDestroyed; // may erase the entry
            callback(*this);
        }
    }

    // One serialized field, a reference, so that copies and remaps have
    // something to carry.
    void TransferWrite(StreamWriteTransfer& transfer) override
    {
        // Writing and reading handle the same fields in the same order, after those of the base
        // class. A field added to one has to be added to the other at the same place.
        Base::TransferWrite(transfer);
        transfer.Transfer(reference, "m_Reference");
        transfer.Transfer(number, "m_Number");
    }
    void TransferRead(StreamReadTransfer& transfer) override
    {
        Base::TransferRead(transfer);
        // Recorded before the fields are read, so a test can tell whether the script was attached
        // ahead of the component's data.
        scriptSetBeforeRead = script != nullptr;
        transfer.Transfer(reference, "m_Reference");
        transfer.Transfer(number, "m_Number");
    }
    void TransferRemap(ReferenceRemapTransfer& transfer) override
    {
        // Remapping visits references only, so the number is left out.
        Base::TransferRemap(transfer);
        transfer.Transfer(reference, "m_Reference");
    }

    // Stays -1 until the component has been awoken.
    int lastAwakeMode = -1;
    void* script = nullptr; // a FakeScript for script stand-ins
    bool scriptSetBeforeRead = false;
    PPtr<Object> reference;
    int number = 0;

  private:
    int m_ClassID;
    std::string m_Description;
};

typedef StandIn<Component> StandInComponent;
typedef StandIn<Behaviour> StandInBehaviour;

template <int ClassIDValue> Object* ProduceStandIn(MemLabelId label, ObjectCreationMode mode)
{
    if (IsDerivedFromClassID(ClassIDValue, CLASS_Behaviour))
        return RAROD_NEW(StandInBehaviour, label, ClassIDValue, label, mode);
    return RAROD_NEW(StandInComponent, label, ClassIDValue, label, mode);
}

// Fills a gap only: a class that already has a factory keeps it. That also makes repeated calls
// harmless, since the second one finds the factory set by the first.
template <int ClassIDValue> void InstallStandIn()
{
    ClassRecord* record = FindClassRecord(ClassIDValue);
    if (record != nullptr && record->factory == nullptr)
        record->factory = &ProduceStandIn<ClassIDValue>;
}

inline void InstallStandIns()
{
    InstallStandIn<CLASS_MeshFilter>();
    InstallStandIn<CLASS_MeshRenderer>();
    InstallStandIn<CLASS_BoxCollider>();
    InstallStandIn<CLASS_SphereCollider>();
    InstallStandIn<CLASS_CapsuleCollider>();
    InstallStandIn<CLASS_MeshCollider>();
    InstallStandIn<CLASS_Camera>();
    InstallStandIn<CLASS_FlareLayer>();
    InstallStandIn<CLASS_GUILayer>();
    InstallStandIn<CLASS_AudioSource>();
    InstallStandIn<CLASS_Light>();
    InstallStandIn<CLASS_Rigidbody>();
    InstallStandIn<CLASS_MonoBehaviour>();
}

class ObjectOpsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureEngineClassesRegistered();
        InstallStandIns();
        CreateActiveGameObjectLists();
        CreateBehaviourManagers();
        CreateMessageRegistry();
        RegisterMessages();
        BuildMessageTables();
        DestroyEvents().clear();
        // Taken last, so objects created during the set-up are not counted as made by the test.
        m_FirstID = GetInstanceIDCounter();
    }
    // Called between creating the registry and building the tables; a derived fixture overrides it
    // to add its own messages.
    virtual void RegisterMessages() {}
    void TearDown() override
    {
        // Everything made during the test goes, in one batch.
        dynamic_array<Object*> live(kMemBaseObject);
        FindObjectsOfClass(0, &live, false);
        // The lock is held over the whole batch, so each object is unregistered and destroyed
        // without the object map changing hands in between.
        LockObjectMap();
        // Objects made at run time get negative IDs that count downwards. With m_FirstID at -10,
        // an object with -12 is destroyed, while -8 from before the test and positive IDs are left
        // alone.
        for (Object* object : live)
            if (object->GetInstanceID() < 0 && object->GetInstanceID() < m_FirstID)
            {
                UnregisterObject(object);
                DestroyObjectWithoutUnregistering(object);
            }
        UnlockObjectMap();
        StandInCallbacksByInstance().clear();
        SetScriptComponentHooks(nullptr);
        // Registry, managers and lists go in the reverse order of their creation, and only after
        // the objects that may still use them.
        DestroyMessageRegistry();
        DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
    }

    // An active game object with the named components.
    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        if (parent != nullptr)
        {
            EXPECT_TRUE(TransformOf(go)->ChangeParent(TransformOf(parent), 0));
        }
        return go;
    }
    Component* Add(GameObject* go, const char* name)
    {
        EngineString error;
        Component* c = AddComponentByName(*go, name, &error);
        // A non-fatal check, because ASSERT macros cannot be used in a function that returns a
        // value. On failure the error text is shown and the caller receives null.
        EXPECT_NE(c, nullptr) << error;
        return c;
    }
    static Transform* TransformOf(GameObject* go)
    {
        return static_cast<Transform*>(go->FindComponentOfExactClass(CLASS_Transform));
    }
    static std::vector<std::string> ComponentNames(GameObject* go)
    {
        std::vector<std::string> names;
        // Reads the class IDs from the component list and not from the components, so the result
        // shows how the game object lists them, in order.
        for (int i = 0; i < go->GetComponentCount(); ++i)
            names.push_back(GetClassNameForID(go->GetComponentClassIDAtIndex(i)));
        return names;
    }
    static bool Alive(int instanceID) { return FindObjectByInstanceID(instanceID) != nullptr; }

    int m_FirstID = 0;
};

// ---------------------------------------------------------------------------
// Fake scripts behind the scripting hooks.

struct FakeClass
{
    std::string ns;
    std::string name;
    // Null ends the chain of base classes that the subclass hook follows.
    FakeClass* base = nullptr;
    std::vector<FakeClass*> required; // may hold null
};

struct FakeScript
{
    std::string name;
    FakeClass* klass = nullptr;
    int kind = 0;
    bool editor = false;
};

struct FakeScriptWorld
{
    // The pointers are not owned: the fake scripts and classes must stay alive for as long as a
    // hook may reach them.
    std::vector<FakeScript*> scripts;
    std::map<int, FakeClass*> engineClasses; // managed classes of engine class IDs

    static FakeScriptWorld& Get()
    {
        static FakeScriptWorld world;
        return world;
    }
    // The engine only passes class handles around, so a FakeClass pointer can travel as one and be
    // cast back inside the hooks.
    static ScriptingClassPtr AsClass(FakeClass* c) { return reinterpret_cast<ScriptingClassPtr>(c); }
    static void Install()
    {
        // The table is static because its address is handed to the engine and has to remain valid
        // after Install returns. Its entries are matched by position, so they must keep the order
        // of the members of ScriptComponentHooks.
        static const ScriptComponentHooks hooks = {
            [](MonoScript* s) { return reinterpret_cast<FakeScript*>(s)->kind; },
            [](MonoScript* s) { return reinterpret_cast<FakeScript*>(s)->editor; },
            [](MonoScript* s) { return reinterpret_cast<FakeScript*>(s)->name.c_str(); },
            [](MonoScript* s) { return ScriptingClassPtr(reinterpret_cast<FakeScript*>(s)->klass); },
            [](ScriptingClassPtr k) -> MonoScript*
            {
                // If several scripts share a class, the first one in the list wins.
                for (FakeScript* s : Get().scripts)
                    if (AsClass(s->klass) == k)
                        return reinterpret_cast<MonoScript*>(s);
                return nullptr;
            },
            [](const char* name) -> MonoScript*
            {
                // Compares the bare class name without its namespace and skips scripts that have
                // no class.
                for (FakeScript* s : Get().scripts)
                    if (s->klass && s->klass->name == name)
                        return reinterpret_cast<MonoScript*>(s);
                return nullptr;
            },
            [](ScriptingClassPtr k, dynamic_array<ScriptingClassPtr>& out)
            {
                // Null entries are passed on as null handles, which lets a test imitate a required
                // class that cannot be found.
                for (FakeClass* r : reinterpret_cast<FakeClass*>(k)->required)
                    out.push_back(AsClass(r));
            },
            [](ScriptingClassPtr k) { return reinterpret_cast<FakeClass*>(k)->ns.c_str(); },
            [](ScriptingClassPtr k) { return reinterpret_cast<FakeClass*>(k)->name.c_str(); },
            [](ScriptingClassPtr k, ScriptingClassPtr base)
            {
                // The walk begins at the class itself, so a class counts as derived from itself.
                // With C based on B and B on A, asking C for A takes three steps and gives true.
                for (FakeClass* c = reinterpret_cast<FakeClass*>(k); c; c = c->base)
                    if (AsClass(c) == base)
                        return true;
                return false;
            },
            [](Component& c) -> ScriptingClassPtr
            {
                // Script components take their class from the attached script, other components
                // from the table by engine class ID. Without a script or a table entry the answer
                // is null.
                if (c.GetClassIDOfInstance() == CLASS_MonoBehaviour)
                {
                    FakeScript* s = static_cast<FakeScript*>(static_cast<StandInBehaviour&>(c).script);
                    return s ? AsClass(s->klass) : nullptr;
                }
                auto it = Get().engineClasses.find(c.GetClassIDOfInstance());
                return it == Get().engineClasses.end() ? nullptr : AsClass(it->second);
            },
            [](Component& c, MonoScript* s) { static_cast<StandInBehaviour&>(c).script = s; },
            [](Component& c) { return reinterpret_cast<MonoScript*>(static_cast<StandInBehaviour&>(c).script); },
            [](Component&) { return false; },
            [](Component& c)
            {
                FakeScript* s = static_cast<FakeScript*>(static_cast<StandInBehaviour&>(c).script);
                // Static, so that the returned characters outlive the call. The next call
                // overwrites them, so a caller that needs the name for longer must copy it.
                static std::string full;
                // Namespace "Game" and class "Player" give "Game.Player"; without a namespace the
                // result is just "Player".
                full =
                    s && s->klass ? (s->klass->ns.empty() ? s->klass->name : s->klass->ns + "." + s->klass->name) : "";
                return full.c_str();
            },
        };
        SetScriptComponentHooks(&hooks);
    }
};

// Turns a fake into the handle type the engine functions take. Only the hooks above may look
// inside it, since no real MonoScript lies behind the pointer.
inline MonoScript* AsScript(FakeScript& s)
{
    return reinterpret_cast<MonoScript*>(&s);
}
