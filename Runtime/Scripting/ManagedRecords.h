#pragma once
// Native records that a managed wrapper owns (a curve, a gradient, a style,
// an event ...): the wrapper's constructor attaches one, its finalizer frees
// it. The collector's heap is not native memory, and a runtime that shuts
// down finalizes no wrapper that is still reachable, so every attached
// record is listed here too and those left are freed once the runtime has
// shut down. Finalizers run on the runtime's own thread: the list is locked.
#include <cstddef>
#include "Runtime/Scripting/ScriptingTypes.h"

typedef void (*ManagedRecordDeleter)(void* record);

// A record of managed code kept somewhere of its own (not the native slot):
// listed until it is released, freed by the deleter at shutdown otherwise.
void HoldManagedRecord(void* record, ManagedRecordDeleter deleter);
// Takes the record off the list without freeing it; false when not listed.
bool ReleaseManagedRecord(void* record);

// Puts the record into the wrapper's native slot. A wrapper that already
// holds one keeps it and the new record is freed; without a slot the new
// record is freed and the answer is false.
bool AttachManagedRecord(MonoObject* wrapper, void* record, ManagedRecordDeleter deleter);
// The record the wrapper holds, or null.
void* ManagedRecordOf(MonoObject* wrapper);
// The finalizer's (or Dispose's) half: frees the wrapper's record and
// empties its slot; nothing for a wrapper without one.
void FreeManagedRecord(MonoObject* wrapper);
// After the runtime's shutdown: frees every record still attached.
void FreeRecordsHeldByManagedCode();
size_t LiveManagedRecordCount();

// The deleter of records made with new.
template <class T> void DeleteManagedRecord(void* record)
{
    delete static_cast<T*>(record);
}
