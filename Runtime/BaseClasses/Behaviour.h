#pragma once
// Components that can be switched on and off. The enabled flag and the game
// object's activity combine into one running state; each change of it adds
// the behaviour to, or removes it from, its class's update managers.
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"

class Behaviour;
typedef ListNode<Behaviour> BehaviourListNode;

class Behaviour : public Component
{
    RAROD_DECLARE_CLASS(Behaviour, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);
    ~Behaviour() override;

    // The hooks the update managers call.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void SetEnabled(bool value);
    // Supplied by each concrete class: join and leave its managers.
    virtual void AddToManager() {}
    virtual void RemoveFromManager() {}

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void HandleDeactivation(DeactivateOperation operation) override;

    bool GetEnabled() const { return m_Enabled != 0; }
    // True while registered with the managers (enabled and active).
    bool IsAddedToManager() const { return m_IsAdded != 0; }
    void ApplyEnabledState(bool gameObjectActive);

private:
    uint8_t m_Enabled;
    uint8_t m_IsAdded;
};
