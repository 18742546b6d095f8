/*
 * Tracks native records in two places: the pointer in the wrapper's native slot and a locked map
 * from record to deleter. The map decides ownership: a record found there is freed through its
 * deleter, one that is not listed is only dropped from the slot. Deleters run after the lock is
 * released.
 */
#include "Runtime/Scripting/ManagedRecords.h"
#include <unordered_map>
#include <utility>
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
typedef std::unordered_map<void*, ManagedRecordDeleter> RecordList;

Mutex g_RecordMutex;
// Made with the first record and freed at the runtime's shutdown, so nothing
// of it outlives the runtime that filled it.
RecordList* g_Records = nullptr;
} // namespace

// Holding a record that is already listed replaces its deleter, so it still has one entry and is
// freed once.
void HoldManagedRecord(void* record, ManagedRecordDeleter deleter)
{
    Mutex::AutoLock lock(g_RecordMutex);
    if (g_Records == nullptr)
        g_Records = new RecordList();
    (*g_Records)[record] = deleter;
}

bool ReleaseManagedRecord(void* record)
{
    Mutex::AutoLock lock(g_RecordMutex);
    return g_Records != nullptr && g_Records->erase(record) != 0;
}

bool AttachManagedRecord(MonoObject* wrapper, void* record, ManagedRecordDeleter deleter)
{
    void** slot = ManagedNativeSlot(wrapper);
    if (slot == nullptr || *slot != nullptr)
    {
        // The new record is not listed yet, so it is freed directly and the map stays untouched.
        deleter(record);
        return slot != nullptr;
    }
    HoldManagedRecord(record, deleter);
    *slot = record;
    return true;
}

void* ManagedRecordOf(MonoObject* wrapper)
{
    void** slot = ManagedNativeSlot(wrapper);
    return slot != nullptr ? *slot : nullptr;
}

void FreeManagedRecord(MonoObject* wrapper)
{
    void** slot = ManagedNativeSlot(wrapper);
    if (slot == nullptr || *slot == nullptr)
        return;
    // The slot is emptied before the deleter runs, so a later call on the same wrapper finds
    // nothing to free.
    void* record = *slot;
    *slot = nullptr;
    ManagedRecordDeleter deleter = nullptr;
    {
        Mutex::AutoLock lock(g_RecordMutex);
        if (g_Records != nullptr)
        {
            RecordList::iterator found = g_Records->find(record);
            if (found != g_Records->end())
            {
                deleter = found->second;
                g_Records->erase(found);
            }
        }
    }
    // A borrowed record (not attached) belongs to someone else.
    if (deleter != nullptr)
        deleter(record);
}

void FreeRecordsHeldByManagedCode()
{
    RecordList* records = nullptr;
    {
        Mutex::AutoLock lock(g_RecordMutex);
        // Taking the whole map leaves g_Records null, so the deleters below run unlocked, and one
        // that calls ReleaseManagedRecord gets false instead of changing the map being walked.
        std::swap(records, g_Records);
    }
    if (records == nullptr)
        return;
    for (const std::pair<void* const, ManagedRecordDeleter>& entry : *records)
        entry.second(entry.first);
    delete records;
}

size_t LiveManagedRecordCount()
{
    Mutex::AutoLock lock(g_RecordMutex);
    return g_Records != nullptr ? g_Records->size() : 0;
}
