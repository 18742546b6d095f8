/*
 * Implements the link from a component to its game object and the operations that go through it.
 * Reading a stream stores the link as an instance ID, and the pointer is resolved when it is
 * needed. Names and messages are forwarded to the game object, with a fallback or no effect when
 * there is none. The link is one half of the relation: the game object keeps its own component
 * list, and the consistency check repairs that list from this side.
 */
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Rarod
{
RAROD_IMPLEMENT_CLASS(Component, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Component)

Component::Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

Component::~Component() {}

void Component::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

GameObject* Component::GetGameObjectPtr() const
{
    return m_GameObject.Resolve();
}

GameObject* Component::GetGameObjectIfLoaded(bool* notLoaded) const
{
    return m_GameObject.ResolveIfLoaded(notLoaded);
}

int Component::GetGameObjectInstanceID() const
{
    return m_GameObject.GetInstanceID();
}

void Component::SetGameObjectInternal(GameObject* gameObject)
{
    m_GameObject.SetPointer(gameObject);
}

uint32_t Component::GetSupportedMessages()
{
    return 0;
}
void Component::SetSupportedMessages(uint32_t) {}
void Component::WillBeDestroyed() {}
void Component::HandleDeactivation(DeactivateOperation) {}

void Component::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The call is there to resolve the link; the returned pointer is not used.
    m_GameObject.Resolve();
}

// Without a game object the class name stands in, so an unattached component can still be named in
// messages.
const char* Component::GetName() const
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        return go->GetName();
    return GetClassNameForID(GetClassIDOfInstance());
}

// With no game object to hold it, the name is dropped.
void Component::SetName(const char* name)
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        go->SetName(name);
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject::CheckListersOfLoadedComponent(*this);
    // A game object not yet in memory is checked when it is loaded.
    GameObject* go = GetGameObjectIfLoaded();
    if (go == nullptr)
        return;
    // Entries are compared by instance ID, so the search needs no pointer to the listed
    // components.
    for (const GameObject::ComponentPair& entry : go->GetComponentContainerInternal())
        if (entry.component.GetInstanceID() == GetInstanceID())
            return;
    EngineString message = EngineString("CheckConsistency: GameObject does not reference component ") +
                           GetClassNameForID(GetClassIDOfInstance()) + ". Fixing.";
    ErrorStringObject(message.c_str(), go);
    go->AddComponentInternal(this);
}

void Component::SendMessageToGameObject(Component& component, const EngineMessage& message, MessageData& data)
{
    GameObject* go = component.GetGameObjectPtr();
    if (go != nullptr)
        go->SendMessage(message, data);
}

void Component::SetGameObjectInstanceIDInternal(int instanceID)
{
    m_GameObject.SetInstanceID(instanceID);
}
} // namespace Rarod
