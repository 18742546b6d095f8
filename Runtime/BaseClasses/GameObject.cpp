/*
 * Keeps a game object's component list, its cached activity and its place in one of two global
 * active lists in step with each other. Changing the own flag reaches the components only through
 * an activation pass: it recomputes the caches, deactivates components on the spot and queues
 * those to awake until the walk has ended. Objects read from a stream get an unknown cache and
 * component entries that hold just IDs; the consistency repairs then settle who owns what, because
 * the component finds trust the stored class IDs.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PendingLoadLinks.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
ActiveGameObjectLists* g_ActiveGameObjectLists;

enum
{
    kActiveCacheUnknown = 255
};

// One component entry in its serialized shape: ("first" SInt32, "second" PPtr<Component>).
struct ComponentEntryTransfer
{
    int32_t classID = 0;
    PPtr<Component> component;
    static const char* GetTypeString() { return "pair"; }
    static constexpr size_t kMinimumStreamSize = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Reading and writing both run through these two calls, so their order is the stream
        // layout: swapping them would misread data already written.
        transfer.TransferWithTypeString(classID, "first", "SInt32");
        transfer.Transfer(component, "second");
    }
};
} // namespace

void CreateActiveGameObjectLists()
{
    if (g_ActiveGameObjectLists == nullptr)
        g_ActiveGameObjectLists = RAROD_NEW(ActiveGameObjectLists, kMemBaseObject);
}

void DestroyActiveGameObjectLists()
{
    if (g_ActiveGameObjectLists == nullptr)
        return;
    // Unlinks the nodes still in the lists. A game object that outlives them then has null links,
    // and its own RemoveFromList returns early instead of writing to a freed head.
    g_ActiveGameObjectLists->tagged.clear();
    g_ActiveGameObjectLists->untagged.clear();
    RAROD_DELETE(g_ActiveGameObjectLists, kMemBaseObject);
    // UpdateActiveListMembership tests this pointer before it links a node, and
    // CreateActiveGameObjectLists builds new lists only when it is null.
    g_ActiveGameObjectLists = nullptr;
}

void DestroyGameObjectClassData()
{
    ForgetPendingLinks();
    DestroyActiveGameObjectLists();
    // From here on SendMessage and AnyComponentHandles find no registry and return early.
    DestroyMessageRegistry();
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return g_ActiveGameObjectLists;
}

namespace Rarod
{
RAROD_IMPLEMENT_CLASS(GameObject, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(GameObject)

void GameObject::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &CreateActiveGameObjectLists, nullptr, &DestroyGameObjectClassData);
}

// A new game object is inactive, in no list, and its cache is unknown, which makes its first
// activation pass count as a change. The node gets this pointer so that a list walk can come back
// from node to game object.
GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(kMemBaseObject), m_Layer(0), m_Tag(0), m_IsActive(0),
      m_IsActiveCached(kActiveCacheUnknown), m_IsDestroying(false), m_IsActivating(false), m_SupportedMessages(0),
      m_ActiveGONode(this)
{
}

GameObject::~GameObject()
{
    m_ActiveGONode.RemoveFromList();
    m_Name.Release();
}

void GameObject::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    RefreshSupportedMessages();
    // Asks for the hierarchy state, so while the lists exist this also settles a cache that the
    // stream read left unknown.
    UpdateActiveListMembership();
}

void GameObject::SetDefaults()
{
    Super::SetDefaults();
    m_Layer = uint32_t(GetDefaultLayer());
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    // A null or empty name keeps the current one; in this code only the stream read can make the
    // name empty.
    if (name == nullptr || name[0] == '\0')
        return;
    m_Name.Assign(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(uint32_t flags)
{
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Resolve();
        if (component != nullptr)
            component->SetHideFlags(flags);
    }
}

// ---------------------------------------------------------------------------
// Activity

bool GameObject::IsActiveInHierarchy()
{
    // A settled cache is returned unchecked. Whoever changes an own flag or a parent must
    // therefore run an activation pass, or the old answer stays.
    if (m_IsActiveCached != kActiveCacheUnknown)
        return m_IsActiveCached != 0;
    // Up to the nearest ancestor whose state is known, then down again
    // settling each state: depth costs heap, never stack.
    dynamic_array<GameObject*> chain(kMemBaseObjectTemp);
    // Stays true when the climb ends at a root, or at an object that is itself inactive or
    // persistent; the downward loop turns such an object down by its own test.
    bool parentActive = true;
    for (GameObject* go = this;;)
    {
        chain.push_back(go);
        // An inactive one is inactive whatever its parents are: they need not load.
        if (go->m_IsActive == 0 || go->IsPersistent())
            break;
        Transform* transform = static_cast<Transform*>(go->FindComponentOfExactClass(CLASS_Transform));
        Transform* parent = transform != nullptr ? transform->ResolveParent() : nullptr;
        if (parent == nullptr)
            break;
        GameObject* parentGO = parent->GetGameObjectPtr();
        // A chain longer than the number of live objects must hold one of them twice, so the
        // parents form a cycle. That ends the climb as inactive, as does a parent transform
        // without a game object.
        if (parentGO == nullptr || chain.size() > size_t(GetLiveObjectCount()))
        {
            parentActive = false;
            break;
        }
        if (parentGO->m_IsActiveCached != kActiveCacheUnknown)
        {
            parentActive = parentGO->m_IsActiveCached != 0;
            break;
        }
        go = parentGO;
    }
    // Runs from the topmost object down to this one. With an active child C and parent P under an
    // inactive G, the chain is C, P, G: G stores 0, then P and C store 0 too, though their own
    // flags are 1.
    for (size_t i = chain.size(); i-- > 0;)
    {
        GameObject* go = chain[i];
        parentActive = parentActive && go->m_IsActive != 0 && !go->IsPersistent();
        go->m_IsActiveCached = parentActive ? 1 : 0;
    }
    return m_IsActiveCached != 0;
}

bool GameObject::BeginActivation(bool& now, bool& changed)
{
    // Stops a second pass from entering a game object whose pass is still open, for instance when
    // a component's deactivation handler toggles its own game object.
    if (m_IsActivating)
    {
        RAROD_REPORT("GameObject is already being activated or deactivated.", kLogModeError, GetInstanceID());
        return false;
    }
    m_IsActivating = true;
    if (m_IsActiveCached == kActiveCacheUnknown)
    {
        // With no earlier answer to compare with, the pass counts as a change either way: a
        // freshly read inactive object still gets HandleDeactivation on its components.
        now = IsActiveInHierarchy();
        changed = true;
    }
    else
    {
        bool old = m_IsActiveCached != 0;
        // The cache must be dropped first, or IsActiveInHierarchy would hand back the old value.
        // The answer then builds on the parent's cache, which is why parents have to be entered
        // before their children. Example: cached 1 and own flag now 0 give now = false, changed =
        // true.
        m_IsActiveCached = kActiveCacheUnknown;
        now = IsActiveInHierarchy();
        changed = now != old;
    }
    return true;
}

void GameObject::FinishActivation(bool now, bool changed, DeactivateOperation operation, LoadedObjectAwakeQueue& queue)
{
    if (changed)
    {
        // Deactivation happens at once, while activation only queues the component. The size is
        // read again each turn, since a handler may change the list.
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component.Resolve();
            if (component == nullptr)
                continue;
            if (now)
            {
                // Sets the owner link before the component is queued, so it is in place when the
                // queue awakes it.
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->HandleDeactivation(operation);
        }
        // The cache is already settled here, so the membership update does not climb the hierarchy
        // again.
        if (now)
            UpdateActiveListMembership();
        else
            m_ActiveGONode.RemoveFromList();
    }
    // Lowered last, so re-entry is refused during the deactivation handlers. The queue is awoken
    // after the whole walk, when the flag is down again, so an awaking component can start a new
    // pass on this object.
    m_IsActivating = false;
}

void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, LoadedObjectAwakeQueue& queue)
{
    // Descendants are handled before the game object's own components.
    struct Pending
    {
        GameObject* gameObject;
        bool now;
        bool changed;
    };
    // Works as a stack of the objects between the root of the pass and the current one; each entry
    // keeps the result of BeginActivation until the descendants are done. For a parent P with
    // child C the order is enter P, enter C, leave C, leave P, so C's components are handled
    // before P's.
    dynamic_array<Pending> pending(kMemBaseObjectTemp);
    auto enter = [&pending](GameObject& go)
    {
        Pending p = {&go, false, false};
        if (!go.BeginActivation(p.now, p.changed))
            return false;
        pending.push_back(p);
        return true;
    };
    auto leave = [&pending, operation, &queue]()
    {
        Pending p = pending.back();
        pending.pop_back();
        p.gameObject->FinishActivation(p.now, p.changed, operation, queue);
    };

    Transform* transform = static_cast<Transform*>(FindComponentOfExactClass(CLASS_Transform));
    // Without a transform there are no descendants to find, so the pass covers this one game
    // object.
    if (transform == nullptr)
    {
        if (enter(*this))
            leave();
        return;
    }
    // Relies on the walk calling the second function only for transforms whose first call returned
    // true; otherwise leave would pop an entry that belongs to another game object.
    transform->WalkHierarchy(
        [this, transform, &enter](Transform& t)
        {
            // The root is taken as this rather than through its transform's owner link, so the
            // pass works even when that link is not set yet.
            GameObject* go = &t == transform ? this : t.GetGameObjectPtr();
            return go != nullptr && enter(*go);
        },
        [&leave](Transform&) { leave(); });
}

void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
{
    LoadedObjectAwakeQueue queue(kMemBaseObject);
    ActivateAwakeRecursivelyInternal(operation, queue);
    // Awaking waits for the end of the walk, so components see settled activity across the whole
    // subtree, and the execution order applies to all of them together rather than per game
    // object.
    queue.AwakeAllByExecutionOrder(kActivateAwakeFromLoad);
}

void GameObject::UpdateActivationAfterParentChange()
{
    // A state that was never computed cannot be out of date: the next question climbs through the
    // new parent anyway.
    if (m_IsActiveCached != kActiveCacheUnknown)
        ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::UpdateActiveListMembership()
{
    // Unlinking first covers both a move and a removal. An active object whose tag goes from 0 to
    // 5 leaves the untagged list for the tagged one; an inactive one ends up in neither.
    m_ActiveGONode.RemoveFromList();
    if (g_ActiveGameObjectLists == nullptr || !IsActiveInHierarchy())
        return;
    if (m_Tag != 0)
        g_ActiveGameObjectLists->tagged.push_back(m_ActiveGONode);
    else
        g_ActiveGameObjectLists->untagged.push_back(m_ActiveGONode);
}

void GameObject::MakeActive()
{
    // The test is on the hierarchy, not on the own flag. It also settles the cache, so the pass
    // below has a real old value to compare with. Under an inactive parent the flag becomes 1 but
    // nothing awakes until the parent is active.
    if (IsActiveInHierarchy())
        return;
    m_IsActive = 1;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::MakeInactive(DeactivateOperation operation)
{
    // Only an object active in the hierarchy needs a pass to deactivate components. Under an
    // inactive parent the flag alone is cleared, so the object stays off when the parent comes on.
    if (IsActiveInHierarchy())
    {
        m_IsActive = 0;
        ActivateAwakeRecursively(operation);
    }
    else
        m_IsActive = 0;
}

namespace
{
// Children before their parent, depth first.
void SetOwnFlagRecursively(GameObject& go, bool value)
{
    Transform* transform = static_cast<Transform*>(go.FindComponentOfExactClass(CLASS_Transform));
    if (transform == nullptr)
    {
        go.SetSelfActiveInternal(value);
        return;
    }
    // The first function lets every transform through, and the flag is written in the second. Only
    // flags change here; caches and components stay as they were until the caller's pass.
    transform->WalkHierarchy([](Transform&) { return true; },
                             [&go, transform, value](Transform& t)
                             {
                                 GameObject* owner = &t == transform ? &go : t.GetGameObjectPtr();
                                 if (owner != nullptr)
                                     owner->SetSelfActiveInternal(value);
                             });
}
} // namespace

void GameObject::SetActiveFromScript(bool value)
{
    // Unlike MakeActive and MakeInactive, this overwrites the own flag of every descendant: a
    // child switched off by itself comes on with its parent. The flags must all be written before
    // the single pass that reads them.
    SetOwnFlagRecursively(*this, value);
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::SetLayerIndex(uint32_t layer)
{
    // GetLayerMask shifts 1u by the layer, so 31 gives the highest bit and 32 would be undefined.
    // A refused layer leaves the old one and sends no message.
    if (layer >= 32)
    {
        RAROD_REPORT("A game object can only be in one layer. The layer needs to be in the range [0...31]", kLogModeError, GetInstanceID());
        return;
    }
    m_Layer = layer;
    MessageData data;
    SendMessage(kLayersChanged, data);
}

void GameObject::SetTagIndex(uint16_t tag)
{
    m_Tag = tag;
    // Done before the message, so receivers find the object in the list that fits its new tag.
    UpdateActiveListMembership();
    MessageData data;
    SendMessage(kLayersChanged, data);
}

void GameObject::WillDestroyGameObject()
{
    // Raised before the components are told, so a RefreshSupportedMessages that one of them
    // triggers leaves the mask at 0 and pushes nothing to the others.
    m_IsDestroying = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Resolve();
        if (component != nullptr)
            component->WillBeDestroyed();
    }
}

// ---------------------------------------------------------------------------
// Components

void GameObject::AddComponentInternal(Component* component)
{
    if (component == nullptr)
        return;
    ComponentPair pair;
    pair.classID = component->GetCachedClassID();
    pair.component.SetPointer(component);
    m_Component.push_back(pair);
    // Hide flags and owner are set before the awake call, which may use both; the entry is already
    // in the list, so the finds can return the component meanwhile.
    component->SetHideFlags(GetHideFlags());
    component->SetGameObjectInternal(this);
    component->AwakeAfterLoad(IsActiveInHierarchy() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    // Sent after the awake call. The new component is in the list by now, so it can receive the
    // message about itself; the data carries its pointer as an integer.
    MessageData data(CLASS_Component, reinterpret_cast<intptr_t>(component));
    SendMessage(kDidAddComponent, data);
    RefreshSupportedMessages();
}

void GameObject::AppendComponent(Component* component)
{
    if (component == nullptr)
        return;
    // Links the component and nothing more: no hide flags, awake call, message or mask refresh.
    // Its messages are missing from the mask until the next RefreshSupportedMessages, such as the
    // one in AwakeAfterLoad.
    ComponentPair pair;
    pair.classID = component->GetCachedClassID();
    pair.component.SetPointer(component);
    m_Component.push_back(pair);
    component->SetGameObjectInternal(this);
}

void GameObject::RemoveComponentAtIndex(int index)
{
    // An index out of range is ignored, so the -1 that GetComponentIndex returns for a stranger
    // can be passed on directly.
    if (index < 0 || size_t(index) >= m_Component.size())
        return;
    // Resolved before the erase, which destroys the entry. The component is only detached, not
    // destroyed.
    Component* component = m_Component[index].component.Resolve();
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    RefreshSupportedMessages();
}

int GameObject::GetComponentIndex(const Component* component)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component.Resolve() == component)
            return int(i);
    return -1;
}

Component* GameObject::FindComponentOfExactClass(int classID)
{
    // Compares stored class IDs and resolves just the match, so a search does not load the other
    // components. A derived class does not match, and a match that cannot be resolved gives null
    // without looking further.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].classID == classID)
            return m_Component[i].component.Resolve();
    return nullptr;
}

Component* GameObject::FindComponentDerivedFrom(int classID)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (::IsDerivedFromClassID(m_Component[i].classID, classID))
            return m_Component[i].component.Resolve();
    return nullptr;
}

int GameObject::CountComponentsDerivedFrom(int classID) const
{
    int count = 0;
    // Counts by stored class ID without resolving, so entries whose component is not loaded count
    // too.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (::IsDerivedFromClassID(m_Component[i].classID, classID))
            ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Messages

void GameObject::RefreshSupportedMessages()
{
    uint32_t old = m_SupportedMessages;
    // CombineSupportedMessages only adds bits, so the mask has to start from 0 or those of a
    // removed component would stay. With components supporting 1 and 4 the mask is 5; once the
    // second is gone it is 1, and that is pushed to the rest.
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    CombineSupportedMessages();
    if (m_SupportedMessages == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Resolve();
        if (component != nullptr)
            component->SetSupportedMessages(m_SupportedMessages);
    }
}

void GameObject::CombineSupportedMessages()
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Resolve();
        if (component != nullptr)
            m_SupportedMessages |= component->GetSupportedMessages();
    }
}

void GameObject::SendMessage(const EngineMessage& message, MessageData& data)
{
    if (!MessageRegistryExists())
        return;
    MessageRegistry& registry = GetMessageRegistry();
    // Receivers may add or remove components: the length is read again after every delivery.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        int classID = m_Component[i].classID;
        // Tested on the stored class ID before resolving, so a component whose class has no
        // callback for the message is not loaded for it.
        if (!registry.HasMessageCallback(classID, message.messageIndex))
            continue;
        Component* component = m_Component[i].component.Resolve();
        if (component != nullptr)
            registry.Dispatch(component, classID, message.messageIndex, data);
    }
}

bool GameObject::AnyComponentHandles(const EngineMessage& message)
{
    if (!MessageRegistryExists())
        return false;
    MessageRegistry& registry = GetMessageRegistry();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        int classID = m_Component[i].classID;
        if (!registry.HasMessageCallback(classID, message.messageIndex))
            continue;
        Component* component = m_Component[i].component.Resolve();
        // HasMessageCallback knows just the class, while CanClassHandle is also given the
        // instance, so one component can decline a message that its class has a callback for.
        if (component != nullptr && registry.CanClassHandle(component, classID, message.messageIndex))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Consistency after loading

void GameObject::RemoveForeignComponentAt(size_t index)
{
    // The entry must resolve, since the pointer is used without a test. The component is not
    // destroyed: it loses this entry and gets kHideAndDontSave.
    Component* component = m_Component[index].component.Resolve();
    EngineString message =
        EngineString("Failed to load component (") + GetClassNameForID(component->GetClassIDOfInstance()) + ")! Removing it!";
    RAROD_REPORT(message.c_str(), kLogModeError, GetInstanceID());
    component->SetHideFlags(kHideAndDontSave);
    m_Component.erase(m_Component.begin() + index);
}

void GameObject::CheckListersOfLoadedComponent(Component& component)
{
    // These are the IDs that CheckConsistency recorded for game objects listing this component
    // while it was not loaded.
    const std::vector<int> ids = TakePendingLinks(kListerOfUnloadedComponent, component.GetInstanceID());
    if (ids.empty())
        return;
    const int owner = component.GetGameObjectInstanceID();
    for (int id : ids)
    {
        // Its own game object lists it rightly; one that is gone lists nothing.
        GameObject* lister = id == owner ? nullptr : dynamic_cast<GameObject*>(FindObjectByInstanceID(id));
        if (lister == nullptr)
            continue;
        // The index stays put after a removal because the next entry slides into its place; this
        // also catches a component listed twice.
        for (size_t i = 0; i < lister->m_Component.size();)
        {
            if (lister->m_Component[i].component.GetInstanceID() == component.GetInstanceID())
                lister->RemoveForeignComponentAt(i);
            else
                ++i;
        }
    }
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();

    // The first sweep asks only whether each ID is available, which drops dead entries without
    // loading anything.
    for (size_t i = 0; i < m_Component.size();)
    {
        int instanceID = m_Component[i].component.GetInstanceID();
        if (!IsObjectAvailable(instanceID))
        {
            EngineString message = FormatToString("Component %s could not be loaded when loading game object. Cleaning up!",
                                                  GetClassNameForID(m_Component[i].classID))
                                       .c_str();
            RAROD_REPORT(message.c_str(), kLogModeError, GetInstanceID());
            m_Component.erase(m_Component.begin() + i);
        }
        else
            ++i;
    }

    // Only components already in memory are examined: loading one here would
    // pull its whole hierarchy in, and a component still on disk is checked
    // against this game object when it loads.
    for (size_t i = 0; i < m_Component.size();)
    {
        bool notLoaded = false;
        Component* component = m_Component[i].component.ResolveIfLoaded(&notLoaded);
        if (notLoaded)
        {
            // Puts the ownership check off: when the component loads,
            // CheckListersOfLoadedComponent finds this game object by the recorded ID and drops
            // the entry if the owner is another.
            AddPendingLink(kListerOfUnloadedComponent, m_Component[i].component.GetInstanceID(), GetInstanceID());
            ++i;
            continue;
        }
        if (component == nullptr)
        {
            EngineString message = EngineString("Failed to load component (") +
                                   GetClassNameForID(m_Component[i].classID) + ")! Removing it!";
            RAROD_REPORT(message.c_str(), kLogModeError, GetInstanceID());
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        // Owners are compared by instance ID, so the other game object need not be in memory.
        const int ownerID = component->GetGameObjectInstanceID();
        if (ownerID == GetInstanceID())
        {
            // The finds trust the stored class ID: a component stored under
            // another class would be handed out as that class.
            const int actual = component->GetClassIDOfInstance();
            if (m_Component[i].classID != actual)
            {
                EngineString message = FormatToString("Component (%s) is listed as %s on the game object. Fixing!",
                                                      GetClassNameForID(actual), GetClassNameForID(m_Component[i].classID))
                                           .c_str();
                RAROD_REPORT(message.c_str(), kLogModeError, GetInstanceID());
                m_Component[i].classID = actual;
            }
            ++i;
            continue;
        }
        // The component has no owner, or one that is neither loaded nor available, so this game
        // object adopts it. The next turn at the same index finds matching IDs and goes on to
        // check the stored class ID, so the loop cannot stick here.
        if (ownerID == 0 || (component->GetGameObjectIfLoaded() == nullptr && !IsObjectAvailable(ownerID)))
        {
            component->SetGameObjectInternal(this);
            EngineString message = EngineString("Component (") + GetClassNameForID(component->GetClassIDOfInstance()) +
                                   ") has a broken GameObject reference. Fixing!";
            RAROD_REPORT(message.c_str(), kLogModeError, GetInstanceID());
            continue; // examined again, now owned by this game object
        }
        // The owner is another existing game object, which keeps the component; only the entry
        // here goes.
        RemoveForeignComponentAt(i);
    }

    bool hasTransform = false;
    // Runs after the sweeps above, so an entry they dropped no longer counts and a corrected class
    // ID does.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].classID == CLASS_Transform)
            hasTransform = true;
    if (!hasTransform)
    {
        RAROD_REPORT("Transform component could not be found on game object. Adding one!", kLogModeError, GetInstanceID());
        EngineString error;
        if (ProduceAndAttachComponent(*this, CLASS_Transform, &error) == nullptr && !error.empty())
            RAROD_REPORT(error.c_str(), kLogModeError, GetInstanceID());
    }

    // The erasures above do not touch the mask, so it is rebuilt once at the end.
    RefreshSupportedMessages();
}

// ---------------------------------------------------------------------------
// Serialized form

template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(4);

    if (!transfer.IsObjectStateOnly())
    {
        dynamic_array<ComponentEntryTransfer> entries(kMemSerializationTemp);
        if (!transfer.IsReading())
        {
            // Filled from instance IDs alone, so writing a game object does not load its
            // components.
            entries.resize_initialized(m_Component.size());
            for (size_t i = 0; i < m_Component.size(); ++i)
            {
                entries[i].classID = m_Component[i].classID;
                entries[i].component.SetInstanceID(m_Component[i].component.GetInstanceID());
            }
        }
        transfer.Transfer(entries, "m_Component", 0x10041);
        if (transfer.IsReading())
        {
            // Reading replaces the list with entries that hold only an ID; the pointers are
            // resolved on later use.
            m_Component.clear();
            m_Component.reserve(entries.size());
            for (size_t i = 0; i < entries.size(); ++i)
            {
                ComponentPair pair;
                pair.classID = entries[i].classID;
                pair.component.SetInstanceID(entries[i].component.GetInstanceID());
                m_Component.push_back(pair);
            }
        }
        else if (transfer.IsRemapping())
        {
            // A remapping transfer changes IDs in the temporary entries, so they are copied back:
            // an entry going from 40 to 90 has 90 in entries and still 40 in m_Component.
            // Unchanged entries are left alone.
            for (size_t i = 0; i < m_Component.size(); ++i)
                if (entries[i].component.GetInstanceID() != m_Component[i].component.GetInstanceID())
                    m_Component[i].component.SetInstanceID(entries[i].component.GetInstanceID());
        }
    }

    transfer.TransferWithTypeString(m_Layer, "m_Layer", "UInt32");

    // The name passes through a temporary string, and only a read stores it back.
    EngineString name(m_Name.c_str());
    transfer.Transfer(name, "m_Name");
    if (transfer.IsReading())
    {
        if (name.empty())
            m_Name.SetEmpty();
        else
            m_Name.Assign(name.c_str(), GetMemoryLabel());
    }

    transfer.Transfer(m_Tag, "m_Tag");
    transfer.TransferWithTypeString(m_IsActive, "m_IsActive", "bool");

    // The old cache was computed from the own flag that has just been overwritten.
    if (transfer.IsReading())
        m_IsActiveCached = kActiveCacheUnknown;
}
} // namespace Rarod

// ---------------------------------------------------------------------------

Component* ProduceAndAttachComponent(GameObject& gameObject, int classID, EngineString* error)
{
    // Checked before anything is created, so a class that is no component leaves nothing to clean
    // up.
    if (!::IsDerivedFromClassID(classID, CLASS_Component))
    {
        if (error != nullptr)
            *error = FormatToString("Can't add component because '%s' is not derived from Component.",
                                    GetClassNameForID(classID))
                         .c_str();
        return nullptr;
    }
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    Component* component = dynamic_cast<Component*>(object);
    if (component == nullptr)
    {
        // Something was created but is not a component, so it is destroyed here rather than
        // leaked.
        if (object != nullptr)
            DestroyObjectNow(object);
        if (error != nullptr)
            *error = FormatToString("Can't add component because the component '%s' can't be produced.",
                                    GetClassNameForID(classID))
                         .c_str();
        return nullptr;
    }
    // Defaults are set before attaching because AddComponentInternal awakes the component and
    // announces it. They are set again afterwards, since those steps may have changed fields and
    // FitDefaultsToContext should start from plain defaults.
    component->SetDefaults();
    gameObject.AddComponentInternal(component);
    component->SetDefaults();
    component->FitDefaultsToContext();
    // The second awake call for this component, after the one in AddComponentInternal and with
    // another mode, so AwakeAfterLoad must cope with running twice.
    component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

void CheckConsistencyAfterLoad(Object* const* objects, size_t count)
{
    if (!CurrentThreadIsMainThread())
    {
        ErrorString("CheckConsistencyAfterLoad must run on the main thread");
        return;
    }
    // The hierarchy links of the whole batch are repaired first: the other
    // repairs may awake a transform, which walks its children.
    dynamic_array<Transform*> transforms(kMemBaseObjectTemp);
    // The cast gives null for a null entry as well, so gaps in the batch are skipped.
    for (size_t i = 0; i < count; ++i)
        if (Transform* transform = dynamic_cast<Transform*>(objects[i]))
            transforms.push_back(transform);
    // Cycles go first, before the link repairs and before any check that may walk the hierarchy.
    Transform::BreakParentCycles(transforms.data(), transforms.size());
    for (Transform* transform : transforms)
        transform->RepairLinksAfterLoad();
    Transform::MarkBatchAwake(transforms.data(), transforms.size(), true);
    for (size_t i = 0; i < count; ++i)
    {
        if (objects[i] == nullptr)
            continue;
        // The qualified call bypasses virtual dispatch, so only the Component part runs and the
        // transform's link repair is not repeated.
        if (Transform* transform = dynamic_cast<Transform*>(objects[i]))
            transform->Component::CheckConsistency(); // its own part is done above
        else
            objects[i]->CheckConsistency();
    }
}
