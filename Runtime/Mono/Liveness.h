#pragma once
// The liveness scan: which managed objects are reachable from one root or
// from the static fields of the loaded classes, reported to a callback in
// batches of at most 64. It walks objects through the runtime's reflection
// and keeps its marks in a set of its own, so it allocates no managed memory
// and runs no static constructor. Only the calling thread may run managed
// code while a scan is open, and the callback must not allocate managed
// memory.
#include "Runtime/Scripting/ScriptingTypes.h"

typedef void (*LivenessCallback)(MonoObject** objects, int count, void* userData);
struct LivenessState;

// filterClass null accepts every object.
LivenessState* LivenessScanBegin(MonoClass* filterClass, int expectedCount, LivenessCallback callback, void* userData);
// The root itself is reported only when something it reaches refers back to it.
void LivenessScanFromRoot(MonoObject* root, LivenessState* state);
// The static fields of the classes that have static storage in the current
// domain, outside the core library. Needs StartStaticStorageTracking.
void LivenessScanFromStatics(LivenessState* state);
void LivenessScanEnd(LivenessState* state);
// Follows which classes get static storage; once, right after the runtime starts.
void StartStaticStorageTracking();

// Room the scan starts with for its pending objects.
int LivenessScanWorkCapacity(const LivenessState* state);

bool LivenessScanPassesFilter(MonoObject* object, MonoClass* filterClass);
bool ManagedClassIsInterfaceOrGenericParameter(MonoClass* klass);
bool ManagedClassIsAbstract(MonoClass* klass);

// The unused-asset collection's managed step: every reachable engine object
// (a RarodEngine.Object twin) is passed by instance ID to markInstanceID.
// Begin scans the statics; roots may follow; End closes the scan.
void BeginManagedLivenessScan(int expectedCount, void (*markInstanceID)(int instanceID));
void ManagedLivenessScanRoot(MonoObject* root);
void EndManagedLivenessScan();

// Puts the managed step into the unused-asset collection: statics first,
// then each script behaviour's instance and coroutines, each reachable
// engine object marked live. Installed while the managed runtime runs.
void InstallManagedLivenessScanHooks();
void RemoveManagedLivenessScanHooks();
