#pragma once
// Objects that become live together are awoken in a fixed order of kinds:
// game managers, assets, rigid bodies, game objects and components, then
// script behaviours.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class LoadedObjectAwakeQueue
{
public:
    enum
    {
        kManagerQueue = 0,
        kAssetQueue = 1,
        kRigidbodyQueue = 2,
        kGameObjectAndComponentQueue = 3,
        kClass156Queue = 4,
        kMonoBehaviourQueue = 5,
        kMaxQueues = 6
    };

    struct Item
    {
        Object* object;
        int instanceID;
        int classID;
    };

    explicit LoadedObjectAwakeQueue(MemLabelId label);
    LoadedObjectAwakeQueue(const LoadedObjectAwakeQueue&) = delete;
    LoadedObjectAwakeQueue& operator=(const LoadedObjectAwakeQueue&) = delete;

    void Reserve(size_t count);
    void Add(Object& object);
    void RegisterAllInObjectMap();
    // The load repairs of every queued object (CheckConsistencyAfterLoad),
    // transforms first; main thread, after RegisterAllInObjectMap, before any
    // awake.
    void CheckConsistencyAfterLoad();
    void AwakeQueueByInstanceID(int queueIndex, AwakeFromLoadMode mode);
    void AwakeAllByInstanceID(AwakeFromLoadMode mode);
    void AwakeAllByExecutionOrder(AwakeFromLoadMode mode);
    void ClearQueue(int queueIndex);
    void Clear();

    static int QueueIndexForClassID(int classID);
    const dynamic_array<Item>& GetQueue(int queueIndex) const { return m_Queues[queueIndex]; }

private:
    void AwakeQueueInOrder(int queueIndex, AwakeFromLoadMode mode);
    void MarkTransformsAwokenTogether();

    dynamic_array<Item> m_Queues[kMaxQueues];
};

void AwakeLoadedObject(Object& object, AwakeFromLoadMode mode);

// The execution order of a script behaviour (its script's execution order),
// supplied by the scripting layer; without it every object has order 0.
typedef int (*ScriptExecutionOrderFunction)(Object& behaviour);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
