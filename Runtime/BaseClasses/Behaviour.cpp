/*
 * Keeps m_IsAdded in step with "enabled and game object active", calling the join and leave hooks
 * only when that state changes. Enabling, loading and deactivation all end in ApplyEnabledState,
 * which compares the wanted state with m_IsAdded before acting. Serialization carries m_Enabled
 * alone, so a loaded behaviour joins its managers in AwakeAfterLoad.
 */
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(Behaviour, true)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

void Behaviour::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &CreateBehaviourManagers, nullptr, &DestroyBehaviourManagers);
}

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_Enabled(1), m_IsAdded(0) {}

Behaviour::~Behaviour() {}

void Behaviour::SetEnabled(bool value)
{
    // Any non-zero byte counts as enabled, so truth values are compared: a stored 2 with value
    // true changes nothing.
    if ((m_Enabled != 0) == value)
        return;
    m_Enabled = value ? 1 : 0;
    GameObject* go = GetGameObjectPtr();
    ApplyEnabledState(go != nullptr && go->IsActiveInHierarchy());
}

void Behaviour::ApplyEnabledState(bool gameObjectActive)
{
    if (gameObjectActive)
    {
        bool enabled = m_Enabled != 0;
        if (enabled == (m_IsAdded != 0))
            return;
        if (enabled)
        {
            // Set before the hook runs, so a nested call with the same state returns early and
            // cannot join twice.
            m_IsAdded = 1;
            AddToManager();
        }
        else
        {
            m_IsAdded = 0;
            RemoveFromManager();
        }
    }
    else if (m_IsAdded)
    {
        m_IsAdded = 0;
        RemoveFromManager();
    }
}

void Behaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObjectPtr();
    ApplyEnabledState(go != nullptr && go->IsActiveInHierarchy());
}

void Behaviour::HandleDeactivation(DeactivateOperation)
{
    // Passes false without asking the game object, so the behaviour leaves its managers whatever
    // the object still reports.
    ApplyEnabledState(false);
}

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.AlignField();
}

// Subclasses in other libraries transfer their Behaviour part through these.
template void Behaviour::Transfer(StreamWriteTransfer&);
template void Behaviour::Transfer(StreamReadTransfer&);
template void Behaviour::Transfer(ReferenceRemapTransfer&);
template void Behaviour::Transfer(TypeTreeBuildTransfer&);
