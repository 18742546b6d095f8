/*
 * Routes each labelled request to an allocator through a table indexed by label, and on free
 * checks with Contains that this allocator owns the block before searching the others. The
 * allocators are constructed inside the manager's own placement area; until SetupAllocators runs,
 * and again after ReleaseAllocators, every label leads to the fallback allocator. Each thread
 * calls ThreadStarted to get a stack for temporary labels and ThreadStopped to give it back.
 * Blocks that a thread other than the main one cannot free through their label are queued, and the
 * main thread frees them during a later request.
 */
#include "Runtime/Allocator/EngineMemoryManager.h"
#include <malloc.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/RarodDefaultAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
typedef RarodDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;

constexpr size_t PlacedSize(size_t size)
{
    // Rounds up to 16 so that each object placed after another starts on a 16-byte step: 40
    // becomes 48.
    return (size + 15) & ~size_t(15);
}

// In creation order: fallback, temporary, default, new/delete, game-object,
// graphics and profiler allocators, then the deferred-free queue.
constexpr size_t kPlacementNeeded = PlacedSize(sizeof(FallbackAllocator)) + PlacedSize(sizeof(TLSAllocator)) +
                                    4 * PlacedSize(sizeof(DefaultAllocator)) +
                                    PlacedSize(sizeof(IphoneNewLabelAllocator)) + PlacedSize(sizeof(DeferredFreeQueue));

const size_t kOutOfMemoryTextSize = 30720;

// Set while this thread builds an out-of-memory report, so a failure inside
// the report does not report again.
thread_local bool t_ReportingOutOfMemory = false;

void AppendFormat(char* buffer, size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends after the text already in buffer, which must therefore be terminated before the first
// call. Output that does not fit is cut by vsnprintf and stays terminated.
void AppendFormat(char* buffer, size_t capacity, const char* format, ...)
{
    const size_t used = strnlen(buffer, capacity);
    if (used + 1 >= capacity)
        return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(buffer + used, capacity - used, format, ap);
    va_end(ap);
}

inline size_t RoundAlignment(size_t align)
{
    if (align == 0)
        return 16;
    // Rounds up to a multiple of 16, so 20 becomes 32 at once; 40 becomes 48, which the next step
    // raises to 64.
    align = ((align - 1) | 15) + 1;
    // The allocators lay blocks out for power-of-two alignments.
    return RoundUpToPowerOfTwo(align);
}
} // namespace

size_t EngineMemoryManager::PlacementAreaSize()
{
    return kPlacementNeeded;
}

// Constructs the next object in the placement area. Space is handed out in call order and not
// taken back, and the objects must be ended by explicit destructor calls, never by delete.
template <class T, class... Args> T* EngineMemoryManager::Place(Args&&... args)
{
    static_assert(kPlacementNeeded <= kPlacementBytes, "placement area too small for the allocators");
    const size_t size = PlacedSize(sizeof(T));
    if (m_PlacementUsed + size > kPlacementBytes)
        return nullptr;
    void* at = m_Placement + m_PlacementUsed;
    m_PlacementUsed += size;
    return new (at) T(std::forward<Args>(args)...);
}

// ---------------------------------------------------------------------------
// Deferred frees

void DeferredFreeQueue::Queue(void* p, MemLabelId label)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Count == m_Capacity)
    {
        const size_t capacity = m_Capacity ? m_Capacity * 2 : 64;
        Entry* entries = static_cast<Entry*>(
            m_Manager.Allocate(capacity * sizeof(Entry), alignof(Entry), kMemGfxThreadId, 0, "", __LINE__));
        if (!entries)
        {
            // Nowhere to keep it: better a leak than a free on the wrong thread.
            return;
        }
        // The old array is still null on the first growth, when there is nothing to copy.
        if (m_Count)
            memcpy(static_cast<void*>(entries), m_Entries, m_Count * sizeof(Entry));
        m_Manager.Deallocate(m_Entries, kMemGfxThreadId);
        m_Entries = entries;
        m_Capacity = capacity;
    }
    m_Entries[m_Count++] = Entry{p, label};
    // Raised once the entry is stored, so the main thread does not see the flag before there is
    // something to process.
    m_Pending.store(1, std::memory_order_release);
}

void DeferredFreeQueue::Process()
{
    Mutex::AutoLock lock(m_Mutex);
    // Cleared before the loop because the Deallocate calls below check for pending frees
    // themselves; with the flag still up, the main thread would re-enter Process and free the same
    // entries again.
    m_Pending.store(0, std::memory_order_release);
    for (size_t i = 0; i < m_Count; ++i)
    {
        const Entry e = m_Entries[i];
        BaseAllocator* allocator = m_Manager.GetAllocator(e.label);
        // A block its label does not own goes straight to FreeByOwner. Through Deallocate it could
        // be queued again if this runs off the main thread.
        if (allocator && allocator->Contains(e.pointer))
            m_Manager.Deallocate(e.pointer, e.label);
        else
            m_Manager.FreeByOwner(e.pointer);
    }
    m_Count = 0;
}

// Drops any entries still queued, so Process has to run first. The queue itself stays usable: with
// capacity 0, the next Queue call allocates a new array.
void DeferredFreeQueue::ReleaseStorage()
{
    Mutex::AutoLock lock(m_Mutex);
    Entry* entries = m_Entries;
    // The members are emptied before the array is freed, since that Deallocate may run Process on
    // this same queue.
    m_Entries = nullptr;
    m_Count = m_Capacity = 0;
    m_Manager.Deallocate(entries, kMemGfxThreadId);
}

size_t DeferredFreeQueue::Count()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Count;
}

// ---------------------------------------------------------------------------
// Construction and set-up

EngineMemoryManager::EngineMemoryManager()
    : m_TempAllocator(nullptr), m_FallbackAllocator(nullptr), m_Allocators(), m_NumAllocators(0),
      m_IsInitialized(false), m_IsReleased(false), m_DeferredFreeQueue(nullptr), m_AllocatorMap(), m_PlacementUsed(0)
{
    for (auto& slot : m_ThreadTempAllocators)
        slot.store(nullptr, std::memory_order_relaxed);
    // Built first and mapped to every label, so requests made before SetupAllocators already work.
    // It is not entered in m_Allocators, so ReleaseAllocators leaves it alive and FindOwner asks
    // it separately. The split size of 0 puts all its pools in one list.
    m_FallbackAllocator = Place<FallbackAllocator>(kFallbackPoolSize, 0, true, "ALLOC_FALLBACK");
    for (BaseAllocator*& entry : m_AllocatorMap)
        entry = m_FallbackAllocator;
}

EngineMemoryManager::~EngineMemoryManager()
{
    // A thread still running may be using these allocators, so nothing is torn down.
    if (RunningEngineThreadCount() > 0)
        return;
    if (m_IsInitialized && !m_IsReleased)
    {
        // The calling thread's stack allocator belongs to this manager's
        // temporary allocator; give it back before the allocators go.
        if (TLSAllocator* temp = static_cast<TLSAllocator*>(m_TempAllocator))
        {
            if (StackAllocator* stack = static_cast<StackAllocator*>(temp->GetThreadAllocator()))
            {
                // The slot is cleared before the stack is destroyed, or CountUsedBytes could read
                // a dead stack through it.
                for (auto& slot : m_ThreadTempAllocators)
                {
                    StackAllocator* expected = stack;
                    slot.compare_exchange_strong(expected, nullptr);
                }
                temp->DetachThreadAllocator();
                stack->~StackAllocator();
                // Has to happen before ReleaseAllocators, while the allocator that owns this
                // memory still exists.
                Deallocate(stack, kMemNewDeleteId);
            }
        }
        ReleaseAllocators();
    }
    // Goes last, because after ReleaseAllocators every label leads here. The explicit call ends an
    // object that was constructed in the placement area.
    m_FallbackAllocator->~BaseAllocator();
}

// The order of these calls is the order in which FindOwner searches. A null allocator, or one
// beyond kMaxAllocators, is not entered.
void EngineMemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (allocator && m_NumAllocators < kMaxAllocators)
        m_Allocators[m_NumAllocators++] = allocator;
}

void EngineMemoryManager::SetupAllocators()
{
    if (m_IsInitialized)
        return;
    TLSAllocator::EnsureThreadArray();

    m_TempAllocator = Place<TLSAllocator>("ALLOC_TEMP_THREAD");
    AddAllocator(m_TempAllocator);
    BaseAllocator* defaultAllocator = Place<DefaultAllocator>("ALLOC_DEFAULT");
    AddAllocator(defaultAllocator);

    // Labels below the separator get the default allocator and those from it onwards the temporary
    // one. The single assignments further down override these ranges, so they must come after both
    // loops.
    for (int label = 0; label < kMemLabelSeperatorId; ++label)
        m_AllocatorMap[label] = defaultAllocator;
    for (int label = kMemLabelSeperatorId; label < kMemLabelCount; ++label)
        m_AllocatorMap[label] = m_TempAllocator;
    // Static strings built before set-up and released after it keep one owner.
    m_AllocatorMap[kMemStaticStringId] = m_FallbackAllocator;

    BaseAllocator* newDelete = Place<IphoneNewLabelAllocator>("IOS new_delete");
    AddAllocator(newDelete);
    m_AllocatorMap[kMemNewDeleteId] = newDelete;

    BaseAllocator* gameObject = Place<DefaultAllocator>("ALLOC_GAMEOBJECT");
    AddAllocator(gameObject);
    BaseAllocator* gfx = Place<DefaultAllocator>("ALLOC_GFX");
    AddAllocator(gfx);
    BaseAllocator* profiler = Place<DefaultAllocator>("ALLOC_PROFILER");
    AddAllocator(profiler);

    for (int label : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId,
                      kMemBatchedGeometryId, kMemTextureId})
        m_AllocatorMap[label] = gfx;
    m_AllocatorMap[kMemBaseObjectId] = gameObject;
    for (int label : {kMemProfilerId, kMemMemoryProfilerId, kMemMemoryProfilerStringId})
        m_AllocatorMap[label] = profiler;

    m_IsInitialized = true;
    // Until this is set, FreeOnOwnerThread finds no queue and frees at once.
    m_DeferredFreeQueue = Place<DeferredFreeQueue>(*this);
}

// Only the label table changes. The allocator is not entered in m_Allocators, which FindOwner, the
// statistics and ReleaseAllocators walk. An unknown label or a null allocator is ignored.
void EngineMemoryManager::SetLabelAllocator(MemLabelId label, BaseAllocator* allocator)
{
    if (label >= 0 && label < kMemLabelCount && allocator)
        m_AllocatorMap[label] = allocator;
}

// ---------------------------------------------------------------------------
// Routing

bool EngineMemoryManager::IsTempAllocator(const BaseAllocator* allocator) const
{
    return allocator != nullptr && allocator == m_TempAllocator;
}

// Resolves a label for the calling thread. A temporary label on a thread without a stack allocator
// falls back to the default label's allocator, and Deallocate resolves it the same way. A label
// out of range gives null.
BaseAllocator* EngineMemoryManager::GetAllocator(MemLabelId label)
{
    if (label < 0 || label >= kMemLabelCount)
        return nullptr;
    BaseAllocator* allocator = m_AllocatorMap[label];
    if (IsTempAllocator(allocator))
    {
        // The test for the default label ends the recursion if that label is itself mapped to the
        // temporary allocator.
        if (label == kMemDefaultId || allocator->IsUsableOnThread())
            return allocator;
        return GetAllocator(kMemDefaultId);
    }
    return allocator;
}

// Lets the main thread work off queued frees in passing, during its ordinary requests. Requests
// that resolve to the temporary allocator skip this, and other threads leave the queue alone.
void EngineMemoryManager::ProcessDeferredFreesIfNeeded(const BaseAllocator* allocator)
{
    if (!IsTempAllocator(allocator) && m_DeferredFreeQueue && m_DeferredFreeQueue->IsPending() &&
        CurrentThreadIsMainThread())
        ProcessDeferredFrees();
}

void* EngineMemoryManager::Allocate(size_t size, size_t align, MemLabelId label, int options, const char* file,
                                    int line)
{
    BaseAllocator* allocator = GetAllocator(label);
    ProcessDeferredFreesIfNeeded(allocator);
    align = RoundAlignment(align);
    if (void* p = allocator ? allocator->Allocate(size, align) : nullptr)
        return p;
    if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
        OutOfMemoryError(size, align, label, line, file);
    return nullptr;
}

// Takes blocks that the label's allocator does not own. The main thread frees them at once;
// another thread queues them, unless the fallback allocator owns the block, which locks for
// itself, or no queue exists, as before set-up and after release.
void EngineMemoryManager::FreeOnOwnerThread(void* p, MemLabelId label)
{
    if (CurrentThreadIsMainThread())
        FreeByOwner(p);
    else if (!m_FallbackAllocator->Contains(p) && m_DeferredFreeQueue)
        QueueDeferredFree(p, label);
    else
        FreeByOwner(p);
}

void EngineMemoryManager::Deallocate(void* p, MemLabelId label)
{
    if (!p)
        return;
    BaseAllocator* allocator = GetAllocator(label);
    ProcessDeferredFreesIfNeeded(allocator);
    // The label may differ from the one used to allocate, or its table entry may have changed
    // since, so ownership is checked before the block is handed over.
    if (allocator && allocator->Contains(p))
    {
        allocator->Deallocate(p);
        return;
    }
    FreeOnOwnerThread(p, label);
}

void* EngineMemoryManager::Reallocate(void* p, size_t size, size_t align, MemLabelId label, int options,
                                      const char* file, int line)
{
    BaseAllocator* allocator = GetAllocator(label);
    ProcessDeferredFreesIfNeeded(allocator);
    align = RoundAlignment(align);

    // A null p has no owner to look for and is left to the allocator's own Reallocate.
    if (allocator && (!p || allocator->Contains(p)))
    {
        if (void* result = allocator->Reallocate(p, size, align))
            return result;
        if (!(options & kAllocateOptionReturnNullIfOutOfMemory))
            OutOfMemoryError(size, align, label, line, file);
        return nullptr;
    }

    // The block moves to the label's allocator.
    void* moved = Allocate(size, align, label, options, file, line);
    if (!moved)
        return nullptr; // the old block stays valid
    if (size != 0)
    {
        size_t oldSize = 0;
        // The owner knows the requested size; without an owner the size comes from the system
        // heap, the same assumption that FreeByOwner makes.
        if (BaseAllocator* owner = FindOwner(p))
            oldSize = owner->BlockSize(p);
        else if (!m_IsReleased)
            oldSize = malloc_usable_size(p); // a block of the system heap itself
        // Copies the smaller of the two sizes: shrinking from 100 to 40 bytes copies 40, growing
        // from 40 to 100 also copies 40.
        memcpy(moved, p, oldSize < size ? oldSize : size);
    }
    FreeOnOwnerThread(p, label);
    return moved;
}

BaseAllocator* EngineMemoryManager::FindOwner(const void* p)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        // Usability is asked first, so an allocator that cannot work on this thread is not queried
        // for the pointer.
        if (allocator->IsUsableOnThread() && allocator->Contains(p))
            return allocator;
    }
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    return nullptr;
}

void EngineMemoryManager::FreeByOwner(void* p)
{
    if (!p)
        return;
    if (BaseAllocator* owner = FindOwner(p))
        owner->Deallocate(p);
    else if (!m_IsReleased)
        free(p); // memory that came from the system heap directly
}

void EngineMemoryManager::QueueDeferredFree(void* p, MemLabelId label)
{
    m_DeferredFreeQueue->Queue(p, label);
}

void EngineMemoryManager::ProcessDeferredFrees()
{
    if (m_DeferredFreeQueue)
        m_DeferredFreeQueue->Process();
}

void EngineMemoryManager::ReleaseDeferredFreeQueue()
{
    if (!m_DeferredFreeQueue)
        return;
    // Runs before the storage goes, since ReleaseStorage forgets what is still queued.
    m_DeferredFreeQueue->Process();
    m_DeferredFreeQueue->ReleaseStorage();
}

// ---------------------------------------------------------------------------
// Threads

void EngineMemoryManager::ThreadStarted()
{
    if (CurrentThreadIsMainThread() && !m_IsInitialized)
        SetupAllocators();
    TLSAllocator* temp = static_cast<TLSAllocator*>(m_TempAllocator);
    if (!temp)
        return;
    TLSAllocator::EnsureThreadArray();
    // The thread already has its stack, so a repeated call changes nothing.
    if (temp->IsUsableOnThread())
        return;

    // The label matters later: ThreadStopped and the destructor free this memory under the same
    // one.
    void* memory = Allocate(sizeof(StackAllocator), alignof(StackAllocator), kMemNewDeleteId, 0, "Overloaded New", 0);
    if (!memory)
        return;
    StackAllocator* stack = new (memory) StackAllocator(kThreadStackBlockSize, "ALLOC_TEMP_THREAD");
    temp->AttachThreadAllocator(stack);
    if (temp->GetThreadAllocator() != stack)
    {
        // No slot for this thread: its temporary labels use ALLOC_DEFAULT.
        stack->~StackAllocator();
        Deallocate(memory, kMemNewDeleteId);
        return;
    }
    for (auto& slot : m_ThreadTempAllocators)
    {
        StackAllocator* expected = nullptr;
        // The exchange succeeds only on an empty slot, so two threads starting together cannot
        // take the same one. If all slots are taken the stack still works, but CountUsedBytes does
        // not see it.
        if (slot.compare_exchange_strong(expected, stack))
            break;
    }
}

// Undoes ThreadStarted for a worker; on the main thread it releases the allocators instead, once
// no engine thread is running.
void EngineMemoryManager::ThreadStopped()
{
    if (!CurrentThreadIsMainThread())
    {
        TLSAllocator* temp = static_cast<TLSAllocator*>(m_TempAllocator);
        if (temp)
        {
            if (StackAllocator* stack = static_cast<StackAllocator*>(temp->GetThreadAllocator()))
            {
                for (auto& slot : m_ThreadTempAllocators)
                {
                    StackAllocator* expected = stack;
                    // Matches only the slot that holds this thread's stack. It is emptied before
                    // the stack is destroyed, so the statistics do not pick up a dead one.
                    if (slot.compare_exchange_strong(expected, nullptr))
                        break;
                }
                // Detached before destruction, so that the thread's temporary labels resolve to
                // the default allocator from here on, including during the Deallocate below.
                temp->DetachThreadAllocator();
                stack->~StackAllocator();
                Deallocate(stack, kMemNewDeleteId);
            }
        }
        TLSAllocator::ReleaseThreadArray();
        return;
    }
    // A thread the way out could not stop still allocates: its memory stays.
    if (m_IsInitialized && !m_IsReleased && RunningEngineThreadCount() == 0)
        ReleaseAllocators();
}

// Destroys everything but the fallback allocator and leaves the manager usable through it.
// m_IsInitialized stays set, so SetupAllocators cannot run a second time.
void EngineMemoryManager::ReleaseAllocators()
{
    // Queued blocks need their owners, so they are freed while the allocators still exist.
    ProcessDeferredFrees();
    if (m_DeferredFreeQueue)
    {
        m_DeferredFreeQueue->~DeferredFreeQueue();
        m_DeferredFreeQueue = nullptr;
    }
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->~BaseAllocator();
    m_NumAllocators = 0;
    // Labels must not lead to destroyed allocators; later requests are served by the fallback
    // allocator.
    for (BaseAllocator*& entry : m_AllocatorMap)
        entry = m_FallbackAllocator;
    m_TempAllocator = nullptr;
    m_IsReleased = true;
}

// ---------------------------------------------------------------------------
// Statistics and reports

size_t EngineMemoryManager::GetTempAllocatorUsedBytes()
{
    return m_TempAllocator ? m_TempAllocator->UsedBytes() : 0;
}

// Counts the temporary memory stack by stack through the thread slots, and therefore skips the
// temporary allocator itself. The fallback allocator is not in m_Allocators, so its bytes are not
// part of the total.
size_t EngineMemoryManager::CountUsedBytes()
{
    size_t total = 0;
    for (int i = 0; i < m_NumAllocators; ++i)
        if (!IsTempAllocator(m_Allocators[i]))
            total += m_Allocators[i]->UsedBytes();
    for (auto& slot : m_ThreadTempAllocators)
        if (StackAllocator* stack = slot.load(std::memory_order_acquire))
            total += stack->UsedBytes();
    return total;
}

size_t EngineMemoryManager::UsedBytesOfLabelAllocator()
{
    BaseAllocator* allocator = GetAllocator(kMemProfilerId);
    return allocator ? allocator->UsedBytes() : 0;
}

// Appends to a buffer that already holds terminated text, as AppendFormat requires. Only
// allocators entered by AddAllocator are listed.
void EngineMemoryManager::AppendMemoryOverview(char* buffer, size_t capacity)
{
    AppendFormat(buffer, capacity, "Memory overview\n\n");
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* a = m_Allocators[i];
        AppendFormat(buffer, capacity, "\n[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", a->Name(),
                     a->UsedBytes(), a->PeakUsedBytes(), a->ReservedBytes());
    }
}

void EngineMemoryManager::OutOfMemoryError(size_t size, size_t align, MemLabelId label, int line, const char* file)
{
    if (t_ReportingOutOfMemory)
        return;
    t_ReportingOutOfMemory = true;
    // A fixed buffer: the heap is what just failed.
    alignas(Mutex) static unsigned char s_MutexStorage[sizeof(Mutex)];
    static Mutex* s_ReportMutex = new (s_MutexStorage) Mutex(); // outlives static destructors
    static char text[kOutOfMemoryTextSize];
    // The text buffer is shared by all threads, so one report is built and sent at a time. The
    // flag above is per thread and does not replace this lock.
    Mutex::AutoLock lock(*s_ReportMutex);
    // Empties the previous report, since every AppendFormat call continues from the end of the
    // existing text.
    text[0] = '\0';
    AppendFormat(text, sizeof(text), "Could not allocate memory: System out of memory!\n");
    AppendFormat(text, sizeof(text), "Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, int(align),
                 GetMemoryLabelName(label));
    AppendFormat(text, sizeof(text), "Allocation happend at: Line:%d in %s\n", line, file ? file : "");
    AppendMemoryOverview(text, sizeof(text));
    ConsolePrintf("%s", text);
    EmitLogMessage(text, 0, "", __LINE__, kLogModeReportBug | kLogModeFatal | kLogModeError);
    // Cleared only after the message is sent, so allocations made while logging are covered too.
    t_ReportingOutOfMemory = false;
}

// ---------------------------------------------------------------------------

namespace
{
// The process's manager lives here, never on the heap, and is never destroyed.
alignas(64) unsigned char s_ManagerArea[sizeof(EngineMemoryManager)];
EngineMemoryManager* s_Manager = nullptr;
} // namespace

EngineMemoryManager& GetEngineMemoryManager()
{
    // The manager is built on first use without a lock, so the first call has to come while a
    // single thread is running. The label tables are filled before the constructor runs.
    if (!s_Manager)
    {
        InitMemoryLabelIdTables();
        s_Manager = new (s_ManagerArea) EngineMemoryManager();
    }
    return *s_Manager;
}
