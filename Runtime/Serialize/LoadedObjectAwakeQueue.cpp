/*
 * Sorts loaded objects into queues by class and awakes the queues from the lowest index up.
 * Callers add the objects, register them in the object map, run the repairs and then awake them.
 * Awaking looks each object up by instance ID, so it reaches only what the map can resolve at that
 * moment. It does not empty the queues; ClearQueue and Clear do.
 */
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
ScriptExecutionOrderFunction g_ExecutionOrder;

bool ByInstanceID(const LoadedObjectAwakeQueue::Item& a, const LoadedObjectAwakeQueue::Item& b)
{
    return a.instanceID < b.instanceID;
}

int ExecutionOrderOf(const LoadedObjectAwakeQueue::Item& item)
{
    Object* object = ResolveInstanceID(item.instanceID);
    if (object == nullptr || g_ExecutionOrder == nullptr || !object->IsDerivedFromClassID(CLASS_MonoBehaviour))
        return 0;
    return g_ExecutionOrder(*object);
}
} // namespace

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    g_ExecutionOrder = function;
}

void AwakeLoadedObject(Object& object, AwakeFromLoadMode mode)
{
    object.AwakeAfterLoad(mode);
}

LoadedObjectAwakeQueue::LoadedObjectAwakeQueue(MemLabelId label)
{
    for (int i = 0; i < kMaxQueues; ++i)
        m_Queues[i].set_label(label);
}

void LoadedObjectAwakeQueue::Reserve(size_t count)
{
    // The loop starts at the asset queue, so the manager queue grows on demand. Each of the others
    // gets room for the full count, because the split by class is not known yet.
    for (int i = kAssetQueue; i < kMaxQueues; ++i)
        m_Queues[i].reserve(count);
}

int LoadedObjectAwakeQueue::QueueIndexForClassID(int classID)
{
    if (classID == CLASS_Rigidbody)
        return kRigidbodyQueue;
    if (classID == CLASS_MonoBehaviour)
        return kMonoBehaviourQueue;
    if (classID == 156)
        return kClass156Queue;
    if (classID == CLASS_GameObject)
        return kGameObjectAndComponentQueue;
    // The exact class tests above have to stay ahead of this one: a class they match keeps its own
    // queue even if it also derives from Component.
    if (IsDerivedFromClassID(classID, CLASS_Component))
        return kGameObjectAndComponentQueue;
    if (IsDerivedFromClassID(classID, CLASS_GameManager))
        return kManagerQueue;
    return kAssetQueue;
}

void LoadedObjectAwakeQueue::Add(Object& object)
{
    Item item;
    item.object = &object;
    item.instanceID = object.GetInstanceID();
    item.classID = object.GetClassIDOfInstance();
    m_Queues[QueueIndexForClassID(item.classID)].push_back(item);
}

void LoadedObjectAwakeQueue::RegisterAllInObjectMap()
{
    LockObjectMap();
    for (int q = 0; q < kMaxQueues; ++q)
        for (size_t i = 0; i < m_Queues[q].size(); ++i)
            RegisterObjectWithCachedClass(m_Queues[q][i].object);
    UnlockObjectMap();
}

void LoadedObjectAwakeQueue::CheckConsistencyAfterLoad()
{
    // Uses the stored pointers, not a lookup by ID, so it has to run before any awake call can
    // destroy a queued object.
    dynamic_array<Object*> objects(kMemSerializationTemp);
    for (int q = 0; q < kMaxQueues; ++q)
        for (const Item& item : m_Queues[q])
            if (item.object != nullptr)
                objects.push_back(item.object);
    ::CheckConsistencyAfterLoad(objects.data(), objects.size());
}

void LoadedObjectAwakeQueue::AwakeQueueInOrder(int queueIndex, AwakeFromLoadMode mode)
{
    // Resolve by ID each time: an earlier awake may have destroyed a later entry.
    // Index, don't iterate: an awake call may add to the queue.
    dynamic_array<Item>& queue = m_Queues[queueIndex];
    for (size_t i = 0; i < queue.size(); ++i)
    {
        Object* object = ResolveInstanceID(queue[i].instanceID);
        if (object != nullptr)
            object->AwakeAfterLoad(mode);
    }
}

void LoadedObjectAwakeQueue::AwakeQueueByInstanceID(int queueIndex, AwakeFromLoadMode mode)
{
    dynamic_array<Item>& queue = m_Queues[queueIndex];
    // The sort runs once, before the first awake. Items that an awake call adds to this queue land
    // behind the sorted ones and are awoken in the order they were added.
    std::sort(queue.begin(), queue.end(), ByInstanceID);
    AwakeQueueInOrder(queueIndex, mode);
}

void LoadedObjectAwakeQueue::MarkTransformsAwokenTogether()
{
    // Each transform's own awake would walk its subtree, which costs a deep
    // hierarchy its depth squared; the subtree's transforms are in the queue
    // and awake themselves.
    dynamic_array<Transform*> transforms(kMemSerializationTemp);
    for (const Item& item : m_Queues[kGameObjectAndComponentQueue])
        if (item.classID == CLASS_Transform)
            if (Transform* transform = dynamic_cast<Transform*>(ResolveInstanceID(item.instanceID)))
                transforms.push_back(transform);
    Transform::MarkBatchAwake(transforms.data(), transforms.size(), false);
}

void LoadedObjectAwakeQueue::AwakeAllByInstanceID(AwakeFromLoadMode mode)
{
    MarkTransformsAwokenTogether();
    for (int q = 0; q < kMaxQueues; ++q)
        AwakeQueueByInstanceID(q, mode);
}

void LoadedObjectAwakeQueue::AwakeAllByExecutionOrder(AwakeFromLoadMode mode)
{
    MarkTransformsAwokenTogether();
    for (int q = 0; q < kMaxQueues; ++q)
    {
        if (q == kMonoBehaviourQueue)
        {
            dynamic_array<Item>& queue = m_Queues[q];
            // Compute each order once, before any awake call can change what resolves.
            struct Keyed
            {
                int order;
                Item item;
            };
            dynamic_array<Keyed> keyed(kMemDynamicArray);
            keyed.reserve(queue.size());
            for (size_t i = 0; i < queue.size(); ++i)
                keyed.push_back(Keyed{ExecutionOrderOf(queue[i]), queue[i]});
            std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
                if (a.order != b.order)
                    return a.order < b.order;
                // Equal orders run from the highest instance ID down, the reverse of ByInstanceID:
                // IDs 10, 12 and 14 with orders 0, 0 and 5 awake as 12, 10, 14.
                return a.item.instanceID > b.item.instanceID;
            });
            for (size_t i = 0; i < queue.size(); ++i)
                queue[i] = keyed[i].item;
        }
        // The other queues are not sorted on this path; their objects awake in the order in which
        // Add received them.
        AwakeQueueInOrder(q, mode);
    }
}

void LoadedObjectAwakeQueue::ClearQueue(int queueIndex)
{
    m_Queues[queueIndex].clear();
}

void LoadedObjectAwakeQueue::Clear()
{
    for (int q = 0; q < kMaxQueues; ++q)
        m_Queues[q].clear();
}
