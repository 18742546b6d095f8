#pragma once
// Game objects: a named container of components with a layer, a tag and an
// own active flag; activity in the hierarchy, the activation pass, the two
// lists of active game objects, components and engine-message delivery.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/SharedNameString.h"
#include "Runtime/Utilities/dynamic_array.h"

class EngineMessage;
struct MessageData;
class LoadedObjectAwakeQueue;

// A node of an intrusive circular doubly linked list. A node in no list has
// null links; linking a node that is in a list unlinks it first.
template <class T>
class ListNode
{
public:
    ListNode(T* owner = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Owner(owner) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    // Links this node just before position (at the end when position is a head).
    void InsertBefore(ListNode& position)
    {
        RemoveFromList();
        m_Prev = position.m_Prev;
        m_Next = &position;
        m_Prev->m_Next = this;
        position.m_Prev = this;
    }
    ListNode* GetPrev() const { return m_Prev; }
    ListNode* GetNext() const { return m_Next; }
    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }

private:
    template <class U>
    friend class List;
    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Owner;
};

// The head is the list's own sentinel: previous = last node, next = first node.
template <class T>
class List
{
public:
    List() { m_Head.m_Prev = m_Head.m_Next = &m_Head; }
    ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Head.m_Next == &m_Head; }
    ListNode<T>* first() { return m_Head.m_Next; }
    ListNode<T>* last() { return m_Head.m_Prev; }
    ListNode<T>* end() { return &m_Head; }
    void push_back(ListNode<T>& node) { node.InsertBefore(m_Head); }
    void push_front(ListNode<T>& node) { node.InsertBefore(*m_Head.m_Next); }
    // Moves every node of other to the end of this list, keeping their order.
    void append(List& other)
    {
        if (other.empty() || &other == this)
            return;
        ListNode<T>* f = other.m_Head.m_Next;
        ListNode<T>* l = other.m_Head.m_Prev;
        other.m_Head.m_Prev = other.m_Head.m_Next = &other.m_Head;
        f->m_Prev = m_Head.m_Prev;
        l->m_Next = &m_Head;
        m_Head.m_Prev->m_Next = f;
        m_Head.m_Prev = l;
    }
    // Unlinks every node.
    void clear()
    {
        while (!empty())
            m_Head.m_Next->RemoveFromList();
    }
    size_t size_slow() const
    {
        size_t n = 0;
        for (const ListNode<T>* p = m_Head.m_Next; p != &m_Head; p = p->m_Next)
            ++n;
        return n;
    }

private:
    ListNode<T> m_Head;
};

namespace Rarod
{
class GameObject;
}
typedef List<Rarod::GameObject> GameObjectList;

struct ActiveGameObjectLists
{
    GameObjectList tagged;   // tag not 0
    GameObjectList untagged; // tag 0
};

namespace Rarod
{
class GameObject : public EditorExtension
{
    RAROD_DECLARE_CLASS(GameObject, EditorExtension)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    struct ComponentPair
    {
        int classID;
        TaggedObjectPointer<Component> component;
    };
    typedef dynamic_array<ComponentPair> Container;

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // A component loaded after game objects that listed it: those that are
    // not its own lose the entry, with the consistency check's report.
    static void CheckListersOfLoadedComponent(Component& component);
    void SetDefaults() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(uint32_t flags) override;

    // Activity.
    bool IsActiveInHierarchy();
    bool IsSelfActive() const { return m_IsActive != 0; }
    // 1 active, 0 inactive, 255 not computed.
    uint8_t GetActiveCacheState() const { return m_IsActiveCached; }
    bool IsActivating() const { return m_IsActivating; }
    bool IsDestroying() const { return m_IsDestroying; }
    // Sets only the own flag; the caller runs the activation pass.
    void SetSelfActiveInternal(bool value) { m_IsActive = value ? 1 : 0; }
    void MakeActive();
    void MakeInactive(DeactivateOperation operation);
    void SetActiveFromScript(bool value);
    void ActivateAwakeRecursively(DeactivateOperation operation);
    void UpdateActivationAfterParentChange();
    void UpdateActiveListMembership();
    bool IsInActiveList() const { return m_ActiveGONode.IsInList(); }

    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    void SetLayerIndex(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTagIndex(uint16_t tag);

    void WillDestroyGameObject();
    bool IsStaticStub() const { return false; }
    void SetStaticStub(bool) {}
    bool IsStaticBatchableStub() const { return false; }

    // Components.
    int GetComponentCount() const { return int(m_Component.size()); }
    Component& GetComponentAtIndex(int index) { return *m_Component[index].component.Resolve(); }
    Component* GetComponentPtrAtIndex(int index) { return m_Component[index].component.Resolve(); }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[index].classID; }
    const Container& GetComponentContainerInternal() const { return m_Component; }
    // Reports and drops the entry of a component that belongs to another game object.
    void RemoveForeignComponentAt(size_t index);
    void AddComponentInternal(Component* component);
    void AppendComponent(Component* component);
    void RemoveComponentAtIndex(int index);
    int GetComponentIndex(const Component* component);
    Component* FindComponentOfExactClass(int classID);
    Component* FindComponentDerivedFrom(int classID);
    int CountComponentsDerivedFrom(int classID) const;
    template <class T>
    T* QueryComponent()
    {
        return static_cast<T*>(FindComponentDerivedFrom(T::kClassID));
    }

    // Messages.
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void RefreshSupportedMessages();
    void CombineSupportedMessages();
    void SendMessage(const EngineMessage& message, MessageData& data);
    bool AnyComponentHandles(const EngineMessage& message);

    ListNode<GameObject>& GetActiveGONode() { return m_ActiveGONode; }

private:
    void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, LoadedObjectAwakeQueue& queue);
    // The activation pass's two halves for one game object: before its
    // descendants (false when it is already in a pass) and after them.
    bool BeginActivation(bool& now, bool& changed);
    void FinishActivation(bool now, bool changed, DeactivateOperation operation, LoadedObjectAwakeQueue& queue);
    void GrowComponentList();

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    uint8_t m_IsActiveCached;
    bool m_IsDestroying;
    bool m_IsActivating;
    uint32_t m_SupportedMessages;
    SharedNameString m_Name;
    ListNode<GameObject> m_ActiveGONode;
};
} // namespace Rarod

using Rarod::GameObject;

// Class callbacks of GameObject: the two active lists.
void CreateActiveGameObjectLists();
void DestroyActiveGameObjectLists();
void DestroyGameObjectClassData();
// Null outside the class's lifetime.
ActiveGameObjectLists* GetActiveGameObjectLists();

// Produces a component of the class with defaults, attaches it to the game
// object and awakes it. None, with the reason in error when it is asked for,
// when the class cannot be produced or is not a component.
Component* ProduceAndAttachComponent(GameObject& gameObject, int classID, EngineString* error = nullptr);

// The repairs that run on objects read from files, after the read and before
// they are awoken, in the given order. Main thread only: the persistent
// manager's integration calls it for objects that the loading thread read.
void CheckConsistencyAfterLoad(Object* const* objects, size_t count);
