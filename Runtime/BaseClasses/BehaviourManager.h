#pragma once
// The update managers: behaviours in lists by execution order, each called
// with one hook per update. Behaviours added during an update wait in a
// pending list until the next one; behaviours removed before their turn are
// not called.
#include <map>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/Behaviour.h"

class BaseBehaviourManager
{
public:
    BaseBehaviourManager();
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Links the node at the end of the order's pending list.
    void AddBehaviourAtOrder(BehaviourListNode& node, int executionOrder);
    // The number of behaviours registered, pending ones included.
    size_t GetRegisteredCount() const;

protected:
    typedef void (Behaviour::*UpdateHook)();
    void CommonUpdate(UpdateHook hook);

private:
    struct OrderLists
    {
        List<Behaviour>* active;
        List<Behaviour>* pending;
    };
    typedef std::map<int, OrderLists, std::less<int>, stl_allocator<std::pair<const int, OrderLists>, kMemBaseObjectId>>
        OrderMap;
    OrderMap m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::FixedUpdate); }
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::LateUpdate); }
};

// A second Update pass, after the native send-message queue.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

// Class callbacks of Behaviour.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

BaseBehaviourManager& BehaviourManagerInstance();
BaseBehaviourManager& FixedBehaviourManagerInstance();
BaseBehaviourManager& LateBehaviourManagerInstance();
BaseBehaviourManager& UpdateManagerInstance();
