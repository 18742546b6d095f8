/*
 * Gives each thread its own allocator behind one shared object. Every TLSAllocator claims a slot
 * index at construction, and that index selects an entry in the calling thread's array. A thread
 * attaches its allocator first; the forwarding calls then look it up afresh each time without a
 * lock, since no other thread uses that array.
 */
#include "Runtime/Allocator/TLSAllocator.h"
#include <atomic>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
thread_local BaseAllocator** t_ThreadAllocators = nullptr;
std::atomic<int> s_NextSlotIndex{0};
} // namespace

TLSAllocator::TLSAllocator(const char* name) : BaseAllocator(name)
{
    // Indices only count up and are not given back: the first ten instances get 0 to 9, later ones
    // -1 and so no thread allocator.
    const int slot = s_NextSlotIndex.fetch_add(1);
    m_SlotIndex = slot < kMaxThreadAllocators ? slot : -1;
}

void TLSAllocator::EnsureThreadArray()
{
    if (!t_ThreadAllocators)
        t_ThreadAllocators = static_cast<BaseAllocator**>(
            LabelledAllocateZeroed(kMaxThreadAllocators, sizeof(BaseAllocator*), 16, kMemThread, 0, "", __LINE__));
}

void TLSAllocator::ReleaseThreadArray()
{
    // The pointer is cleared before the free, so a lookup made meanwhile finds no array. The
    // allocators in the slots are not destroyed.
    BaseAllocator** array = t_ThreadAllocators;
    t_ThreadAllocators = nullptr;
    LabelledFree(array, kMemThread);
}

BaseAllocator* TLSAllocator::GetThreadAllocator()
{
    return (t_ThreadAllocators && m_SlotIndex >= 0) ? t_ThreadAllocators[m_SlotIndex] : nullptr;
}

void TLSAllocator::AttachThreadAllocator(BaseAllocator* allocator)
{
    EnsureThreadArray();
    // The first attachment stays until it is detached; a further one is ignored.
    if (t_ThreadAllocators && m_SlotIndex >= 0 && !t_ThreadAllocators[m_SlotIndex])
        t_ThreadAllocators[m_SlotIndex] = allocator;
}

void TLSAllocator::DetachThreadAllocator()
{
    if (t_ThreadAllocators && m_SlotIndex >= 0)
        t_ThreadAllocators[m_SlotIndex] = nullptr;
}

bool TLSAllocator::IsUsableOnThread()
{
    return GetThreadAllocator() != nullptr;
}

// The memory manager only routes here when the thread has its allocator.
void* TLSAllocator::Allocate(size_t size, size_t align)
{
    return GetThreadAllocator()->Allocate(size, align);
}
void* TLSAllocator::Reallocate(void* p, size_t size, size_t align)
{
    return GetThreadAllocator()->Reallocate(p, size, align);
}
void TLSAllocator::Deallocate(void* p)
{
    // A block must be freed on a thread whose attached allocator owns it.
    GetThreadAllocator()->Deallocate(p);
}
bool TLSAllocator::Contains(const void* p)
{
    BaseAllocator* a = GetThreadAllocator();
    // Blocks of other threads' allocators are not found from here.
    return a && a->Contains(p);
}
bool TLSAllocator::VerifyHeap()
{
    BaseAllocator* a = GetThreadAllocator();
    return !a || a->VerifyHeap();
}
size_t TLSAllocator::UsedBytes()
{
    BaseAllocator* a = GetThreadAllocator();
    return a ? a->UsedBytes() : 0;
}
size_t TLSAllocator::UsedBytesWithOverhead()
{
    BaseAllocator* a = GetThreadAllocator();
    return a ? a->UsedBytesWithOverhead() : 0;
}
size_t TLSAllocator::ReservedBytes()
{
    BaseAllocator* a = GetThreadAllocator();
    return a ? a->ReservedBytes() : 0;
}
size_t TLSAllocator::BlockSize(const void* p)
{
    return GetThreadAllocator()->BlockSize(p);
}
void* TLSAllocator::AllocationHeaderOf(const void* p)
{
    return GetThreadAllocator()->AllocationHeaderOf(p);
}
