// The labelled allocation entry points over the process's memory manager,
// and the records of graphics memory obtained outside it.
#include "Runtime/Allocator/MemoryManager.h"
#include <cstdint>
#include <cstring>
#include <map>
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

extern "C" const char RarodNewDeleteRouting;
namespace
{
// Nothing reads this pointer. It makes this unit refer to the symbol, so the linker has to bring
// in the unit that defines it, even from a static library; the attribute stops the compiler from
// dropping it.
__attribute__((used)) const char* const s_NewDeleteRouting = &RarodNewDeleteRouting;
}

void* LabelledAllocate(size_t size, MemLabelId label, const char* file, int line)
{
    return GetEngineMemoryManager().Allocate(size, 16, label, 0, file, line);
}

void* LabelledAllocateAligned(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return GetEngineMemoryManager().Allocate(size, alignment, label, options, file, line);
}

// The product is checked before it is used: with a 64-bit size_t, 2^61 elements of 16 bytes would
// wrap to 0 and ask for a block far too small.
void* LabelledAllocateZeroed(size_t count, size_t elementSize, size_t alignment, MemLabelId label, int options,
                             const char* file, int line)
{
    // A product that does not fit is a request no allocator can serve.
    const size_t size = (elementSize != 0 && count > SIZE_MAX / elementSize) ? SIZE_MAX : count * elementSize;
    void* p = GetEngineMemoryManager().Allocate(size, alignment, label, options, file, line);
    if (p)
        memset(p, 0, size);
    return p;
}

void* LabelledReallocate(void* p, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
                         int line)
{
    return GetEngineMemoryManager().Reallocate(p, size, alignment, label, options, file, line);
}

void LabelledFree(void* p, MemLabelId label)
{
    // Null returns before the manager is even fetched, whereas LabelledReallocate passes null on
    // to it.
    if (p)
        GetEngineMemoryManager().Deallocate(p, label);
}

void EngineMemoryThreadStarted()
{
    GetEngineMemoryManager().ThreadStarted();
}

void EngineMemoryThreadStopped()
{
    GetEngineMemoryManager().ThreadStopped();
}

// ---------------------------------------------------------------------------
// Graphics memory records

namespace
{
// The file pointer is stored as given, not copied, so the string must outlive the record; a
// literal such as __FILE__ does.
struct GfxMemoryRecord
{
    size_t size;
    void* owner;
    const char* file;
    int line;
};
// The allocator takes its label as a template argument, which must be a compile-time constant,
// hence the identifier and not the variable kMemMemoryProfiler.
typedef std::map<void*, GfxMemoryRecord, std::less<void*>,
                 stl_allocator<std::pair<void* const, GfxMemoryRecord>, kMemMemoryProfilerId>>
    GfxMemoryMap;

// Null until the first TrackGfxMemory call; read and written only with GfxMemoryMutex held.
GfxMemoryMap* s_GfxMemory = nullptr;

// Never destroyed: static destructors may still free graphics memory at exit.
Mutex& GfxMemoryMutex()
{
    alignas(Mutex) static unsigned char s_Storage[sizeof(Mutex)];
    // Placement new into static storage registers no destructor, so the mutex stays usable during
    // exit.
    static Mutex* s_Mutex = new (s_Storage) Mutex();
    return *s_Mutex;
}
// Made during static initialisation, before any thread but the main one runs.
Mutex& s_GfxMemoryMutexAtStartup = GfxMemoryMutex();
} // namespace

void TrackGfxMemory(void* p, size_t size, void* owner, const char* file, int line)
{
    Mutex::AutoLock lock(GfxMemoryMutex());
    if (!s_GfxMemory)
        s_GfxMemory = RAROD_NEW(GfxMemoryMap, kMemNewDelete);
    // Without a map the record is dropped quietly; the next call tries again.
    if (!s_GfxMemory)
        return;
    // The first record wins. If p is tracked with size 256 and then again with 512, the second
    // call logs an error and the size stays 256. The message is emitted with the mutex still held.
    auto it = s_GfxMemory->find(p);
    if (it != s_GfxMemory->end())
    {
        const GfxMemoryRecord& old = it->second;
        std::string message =
            FormatToString("allocation 0x%p already registered @ %s:l%d size %d; now calling from %s:l%d size %d?", p,
                           old.file, old.line, int(old.size), file, line, int(size));
        EmitLogMessage(message.c_str(), 0, "", __LINE__, kLogModeError);
        return;
    }
    // A null owner is recorded as p itself, so the memory counts as its own owner.
    s_GfxMemory->emplace(p, GfxMemoryRecord{size, owner ? owner : p, file, line});
}

void UntrackGfxMemory(void* p)
{
    if (!p)
        return;
    Mutex::AutoLock lock(GfxMemoryMutex());
    // Erasing an address that was not tracked does nothing.
    if (s_GfxMemory)
        s_GfxMemory->erase(p);
}

bool FindTrackedGfxMemory(const void* p, size_t* size, void** owner)
{
    Mutex::AutoLock lock(GfxMemoryMutex());
    if (!s_GfxMemory)
        return false;
    // Only the exact start address matches, not one inside the block. The cast is needed because
    // the key type is void*; p is not written through. Both outputs are optional and stay
    // unchanged when nothing is found.
    auto it = s_GfxMemory->find(const_cast<void*>(p));
    if (it == s_GfxMemory->end())
        return false;
    if (size)
        *size = it->second.size;
    if (owner)
        *owner = it->second.owner;
    return true;
}
