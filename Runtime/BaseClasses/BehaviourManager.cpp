/*
 * Calls one hook per update on behaviours in ascending execution order. New nodes enter their
 * order's pending list; CommonUpdate moves the pending nodes into the active lists, then walks
 * each active list in a way that lets hooks add and remove nodes. The four global managers are
 * created and destroyed together, and their accessors may be used only between those two calls.
 */
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
BaseBehaviourManager* g_BehaviourManager;
BaseBehaviourManager* g_FixedBehaviourManager;
BaseBehaviourManager* g_LateBehaviourManager;
BaseBehaviourManager* g_UpdateManager;
} // namespace

BaseBehaviourManager::BaseBehaviourManager() {}

// An order's two lists stay in the map once created, even when empty, and are freed here.
BaseBehaviourManager::~BaseBehaviourManager()
{
    for (OrderMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        RAROD_DELETE(it->second.active, kMemBaseObject);
        RAROD_DELETE(it->second.pending, kMemBaseObject);
    }
}

void BaseBehaviourManager::AddBehaviourAtOrder(BehaviourListNode& node, int executionOrder)
{
    OrderMap::iterator it = m_Lists.find(executionOrder);
    if (it == m_Lists.end())
    {
        OrderLists lists;
        lists.active = RAROD_NEW(List<Behaviour>, kMemBaseObject);
        lists.pending = RAROD_NEW(List<Behaviour>, kMemBaseObject);
        it = m_Lists.insert(std::make_pair(executionOrder, lists)).first;
    }
    it->second.pending->push_back(node);
}

size_t BaseBehaviourManager::GetRegisteredCount() const
{
    size_t count = 0;
    for (OrderMap::const_iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
        count += it->second.active->size_slow() + it->second.pending->size_slow();
    return count;
}

void BaseBehaviourManager::CommonUpdate(UpdateHook hook)
{
    // This pass ends before the first hook runs, so a behaviour that a hook at order 0 adds at
    // order 100 still waits for the next update.
    for (OrderMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
        it->second.active->append(*it->second.pending);

    // Orders first used during the walk are met by the iteration too; their
    // behaviours are still pending and run from the next update.
    for (OrderMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        List<Behaviour>& active = *it->second.active;
        List<Behaviour> walking;
        walking.append(active);
        while (!walking.empty())
        {
            BehaviourListNode* node = walking.first();
            // Going back to the active list takes the node out of walking, which is what ends the
            // loop. It happens before the hook, so the hook may unlink its own node or a later
            // one: with A, B and C, if A removes B, walking holds only C and B is not called.
            active.push_back(*node);
            (node->GetOwner()->*hook)();
        }
    }
}

void CreateBehaviourManagers()
{
    if (g_BehaviourManager != nullptr)
        return;
    g_BehaviourManager = RAROD_NEW(BehaviourManager, kMemBaseObject);
    g_FixedBehaviourManager = RAROD_NEW(FixedBehaviourManager, kMemBaseObject);
    g_LateBehaviourManager = RAROD_NEW(LateBehaviourManager, kMemBaseObject);
    g_UpdateManager = RAROD_NEW(UpdateManager, kMemBaseObject);
}

void DestroyBehaviourManagers()
{
    RAROD_DELETE(g_BehaviourManager, kMemBaseObject);
    RAROD_DELETE(g_FixedBehaviourManager, kMemBaseObject);
    RAROD_DELETE(g_LateBehaviourManager, kMemBaseObject);
    RAROD_DELETE(g_UpdateManager, kMemBaseObject);
    // The null pointers let CreateBehaviourManagers build a new set later.
    g_BehaviourManager = g_FixedBehaviourManager = g_LateBehaviourManager = g_UpdateManager = nullptr;
}

BaseBehaviourManager& BehaviourManagerInstance()
{
    return *g_BehaviourManager;
}
BaseBehaviourManager& FixedBehaviourManagerInstance()
{
    return *g_FixedBehaviourManager;
}
BaseBehaviourManager& LateBehaviourManagerInstance()
{
    return *g_LateBehaviourManager;
}
BaseBehaviourManager& UpdateManagerInstance()
{
    return *g_UpdateManager;
}
