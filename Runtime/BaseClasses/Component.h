#pragma once
// The base of everything a game object carries: the reference to its game
// object and the four component hooks.
#include <cstdint>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"

class EngineMessage;
struct MessageData;

// Why a component stops being active.
enum DeactivateOperation
{
    kNormalDeactivate = 0,
    kWillDestroySingleComponentDeactivate = 2,
    kWillDestroyGameObjectDeactivate = 3
};

namespace Rarod
{
class GameObject;

class Component : public EditorExtension
{
    RAROD_DECLARE_CLASS(Component, EditorExtension)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelId label, ObjectCreationMode mode);
    ~Component() override;

    virtual uint32_t GetSupportedMessages();
    // Receives the game object's combined flags.
    virtual void SetSupportedMessages(uint32_t flags);
    virtual void WillBeDestroyed();
    virtual void HandleDeactivation(DeactivateOperation operation);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    const char* GetName() const override;
    void SetName(const char* name) override;

    // The game object, or null while the component belongs to none.
    GameObject* GetGameObjectPtr() const;
    GameObject& GetGameObject() const { return *GetGameObjectPtr(); }
    int GetGameObjectInstanceID() const;
    // The game object only when it is already in memory (load repairs load nothing).
    GameObject* GetGameObjectIfLoaded(bool* notLoaded = nullptr) const;
    // Only the game object's own bookkeeping sets the link.
    void SetGameObjectInternal(GameObject* gameObject);
    // The unresolved form, as read from a stream.
    void SetGameObjectInstanceIDInternal(int instanceID);

    static void SendMessageToGameObject(Component& component, const EngineMessage& message, MessageData& data);

private:
    mutable TaggedObjectPointer<GameObject> m_GameObject;
};

// The game-object reference; hierarchy links stay out of object-state copies.
template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsObjectStateOnly())
        return;
    int instanceID = GetGameObjectInstanceID();
    PPtr<GameObject> reference = PPtr<GameObject>::FromInstanceID(instanceID);
    transfer.Transfer(reference, "m_GameObject", 0x10041);
    if (transfer.IsReading() || (transfer.IsRemapping() && reference.GetInstanceID() != instanceID))
        SetGameObjectInstanceIDInternal(reference.GetInstanceID());
}
} // namespace Rarod

using Rarod::Component;
