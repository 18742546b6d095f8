/*
 * Builds live game object hierarchies for tests and records what their components are told. The
 * fixture's SetUp creates the object lists, behaviour managers and message registry and connects
 * three messages to the recording component. Its helpers put what they create into m_Made, and
 * TearDown destroys those objects before the registries they rely on. Components and behaviours
 * report into one shared event list, which SetUp empties. A loader template that serves a single
 * object plays the part of a file on disk.
 */
#pragma once
// Fixtures of the scene-graph tests: the class callbacks of game objects and
// behaviours, a message registry with handlers for a recording component,
// and helpers that build live hierarchies.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Testing/TestObjectLoader.h"

// What the recording components saw, in order ("<game object>:<event>").
inline std::vector<std::string>& SceneEvents()
{
    // A static inside an inline function is one object for the whole program, so sources that
    // include this header share the list. It outlives each test, which is why SetUp clears it.
    static std::vector<std::string> events;
    return events;
}

// A component that answers "OnTransformChanged", "OnLayersChanged" and
// "OnDidAddComponent" and records its awakening and deactivation. It stands
// under the class ID of a concrete component class that has no behaviour yet.
class RecordingComponent : public Component
{
public:
    // The message handlers below cast their receiver to RecordingComponent without a check, so in
    // these tests no other type may receive messages under this class ID.
    static constexpr int kRecordingClassID = CLASS_MeshFilter;
    explicit RecordingComponent(MemLabelId label = kMemBaseObject) : Component(label, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return kRecordingClassID; }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        // The base class goes first, so the record and the hook see the component after its
        // ordinary awakening.
        Component::AwakeAfterLoad(mode);
        Record("awake" + std::to_string(int(mode)));
        if (onAwake)
            onAwake(*this);
    }
    void HandleDeactivation(DeactivateOperation operation) override
    {
        // The operation is written as its number: operation 0 on a game object named T gives
        // "T:deactivate0".
        Record("deactivate" + std::to_string(int(operation)));
        if (onDeactivate)
            onDeactivate(*this);
    }
    void Record(const std::string& what)
    {
        // A component that is not attached has no game object; it is recorded under "?" instead of
        // following a null pointer.
        GameObject* go = GetGameObjectPtr();
        SceneEvents().push_back(std::string(go ? go->GetName() : "?") + ":" + what);
    }

    std::vector<int> transformChanges;
    int layerChanges = 0;
    void (*onAwake)(RecordingComponent&) = nullptr;
    void (*onDeactivate)(RecordingComponent&) = nullptr;
};

// A behaviour that joins the Update manager at its execution order.
class RecordingBehaviour : public Behaviour
{
public:
    static constexpr int kRecordingClassID = CLASS_Light;
    // The node is tied to this behaviour for its whole life; AddToManager links this same node and
    // RemoveFromManager unlinks it.
    explicit RecordingBehaviour(int order = 0) : Behaviour(kMemBaseObject, kCreateObjectDefault), m_Node(this), m_Order(order) {}
    int GetClassIDOfInstance() const override { return kRecordingClassID; }

    void AddToManager() override
    {
        ++addCount;
        BehaviourManagerInstance().AddBehaviourAtOrder(m_Node, m_Order);
    }
    void RemoveFromManager() override
    {
        ++removeCount;
        m_Node.RemoveFromList();
    }
    void Update() override
    {
        SceneEvents().push_back(label + ":update");
        if (onUpdate)
            onUpdate(*this);
    }

    std::string label;
    int addCount = 0;
    int removeCount = 0;
    void (*onUpdate)(RecordingBehaviour&) = nullptr;
    void* user = nullptr;

private:
    BehaviourListNode m_Node;
    int m_Order;
};

inline void RecordTransformChanged(Object* receiver, int, MessageData& data)
{
    // The change mask travels as an integer in the message data. Each notification appends one
    // entry, so tests can check number and order as well as bits.
    static_cast<RecordingComponent*>(receiver)->transformChanges.push_back(int(data.data));
}
inline void RecordLayersChanged(Object* receiver, int, MessageData&)
{
    ++static_cast<RecordingComponent*>(receiver)->layerChanges;
}
inline void RecordDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<RecordingComponent*>(receiver)->Record("didAdd");
}

class SceneGraphTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: handlers go into a registry that already exists, and the message
        // tables are built after the last handler is in.
        EnsureEngineClassesRegistered();
        CreateActiveGameObjectLists();
        CreateBehaviourManagers();
        CreateMessageRegistry();
        RegisterMessageHandler(RecordingComponent::kRecordingClassID, kTransformChanged, &RecordTransformChanged,
                               kMessageParameterInt);
        RegisterMessageHandler(RecordingComponent::kRecordingClassID, kLayersChanged, &RecordLayersChanged, 0);
        RegisterMessageHandler(RecordingComponent::kRecordingClassID, kDidAddComponent, &RecordDidAddComponent,
                               CLASS_Component);
        BuildMessageTables();
        SceneEvents().clear();
    }
    void TearDown() override
    {
        // Newest first, so a component goes before the game object it was added to. An entry must
        // still be live here: an object destroyed by other means has to leave m_Made first. The
        // comparison comes before the decrement, so the unsigned index stops after 0 and an empty
        // list makes no pass.
        for (size_t i = m_Made.size(); i-- > 0;)
            DestroyObjectNow(m_Made[i]);
        m_Made.clear();
        DestroyMessageRegistry();
        DestroyBehaviourManagers();
        DestroyActiveGameObjectLists();
    }

    // An inactive game object with defaults, a name and a Transform, under parent when one is given.
    GameObject* MakeGameObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = static_cast<GameObject*>(CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault));
        Track(go);
        go->SetDefaults();
        go->SetName(name);
        go->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        Component* transform = ProduceAndAttachComponent(*go, CLASS_Transform);
        Track(transform);
        if (parent != nullptr)
        {
            // Mode 0 leaves out the request to keep the world pose, so the new child keeps its
            // local values.
            EXPECT_TRUE(TransformOf(go)->ChangeParent(TransformOf(parent), 0));
        }
        return go;
    }
    GameObject* MakeActiveGameObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = MakeGameObject(name, parent);
        // The Transform and the parent link are in place before activation.
        go->MakeActive();
        return go;
    }
    template <class T, class... Args>
    T* AddComponent(GameObject* go, Args&&... args)
    {
        T* component = RAROD_NEW(T, kMemBaseObject, std::forward<Args>(args)...);
        // Numbered and tracked before it is attached, so whatever attaching sets off finds a
        // component that already has its ID.
        AssignNewInstanceID(component);
        Track(component);
        go->AddComponentInternal(component);
        return component;
    }
    static Transform* TransformOf(GameObject* go)
    {
        // The lookup is by exact class ID, which is what permits the unchecked cast.
        return static_cast<Transform*>(go->FindComponentOfExactClass(CLASS_Transform));
    }
    template <class T>
    T* Track(T* object)
    {
        // Null is passed through and not stored, so a creating call can be wrapped directly and
        // its result tested afterwards.
        if (object != nullptr)
            m_Made.push_back(object);
        return object;
    }
    // Destroys one tracked object now.
    void DestroyTracked(Object* object)
    {
        // The entry leaves the list first, or TearDown would destroy the object a second time.
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (m_Made[i] == object)
                m_Made.erase(m_Made.begin() + long(i));
        DestroyObjectNow(object);
    }

    std::vector<Object*> m_Made;
};

// A file holding one object: loading it makes the object once and runs the
// load's consistency check on it, as the persistent manager does.
template <class T>
class OneObjectOnDisk : public TestObjectLoader
{
public:
    OneObjectOnDisk(int id, std::function<T*(int id)> make) : m_ID(id), m_Make(std::move(make)) {}
    Object* LoadObjectNow(int instanceID) override
    {
        if (!CanLoadObject(instanceID))
            return nullptr;
        // Stored before the consistency check runs: if the check asks for this ID again,
        // CanLoadObject already answers no and the load does not start over.
        loaded = m_Make(m_ID);
        Object* objects[] = {loaded};
        CheckConsistencyAfterLoad(objects, 1);
        return loaded;
    }
    bool CanLoadObject(int instanceID) override { return instanceID == m_ID && loaded == nullptr; }
    // Nothing in this class destroys the object; a test hands it to Track for that.
    T* loaded = nullptr;

private:
    int m_ID;
    std::function<T*(int id)> m_Make;
};
