#pragma once
// The unused-asset collection: destroys every loaded object that nothing
// live refers to, then closes the serialized files no longer needed.
class Object;

enum
{
    kUnloadScanScripts = 1 // also scan the scripts' managed heap
};

void UnloadUnusedAssets(int mode);

// Marks the instance ID during a collection (for the managed scan's
// callback); outside a collection it does nothing.
void MarkObjectLiveDuringCollection(int instanceID);

// The managed side of the collection, installed by the script runtime. The
// scan reports every engine object it reaches through
// MarkObjectLiveDuringCollection.
struct ManagedLivenessScanHooks
{
    void (*beginScanFromStatics)(int expectedCount) = nullptr;
    // A script behaviour's own managed object and its coroutines' enumerators.
    void (*scanBehaviour)(Object& behaviour) = nullptr;
    void (*endScan)() = nullptr;
    void (*callDisableBeforeUnload)(Object& behaviour) = nullptr;
};
void SetManagedLivenessScanHooks(const ManagedLivenessScanHooks* hooks);
