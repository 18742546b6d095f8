#pragma once
// A front that forwards every call to the calling thread's own allocator,
// kept in a per-thread array of up to 10 entries (one per TLSAllocator).
#include "Runtime/Allocator/BaseAllocator.h"

class TLSAllocator : public BaseAllocator
{
  public:
    static constexpr int kMaxThreadAllocators = 10;

    explicit TLSAllocator(const char* name);

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    bool IsUsableOnThread() override;
    bool VerifyHeap() override;
    size_t UsedBytes() override;
    size_t UsedBytesWithOverhead() override;
    size_t ReservedBytes() override;
    size_t BlockSize(const void* p) override;
    void* AllocationHeaderOf(const void* p) override;
    void AttachThreadAllocator(BaseAllocator* allocator) override;

    // The calling thread's allocator, or null.
    BaseAllocator* GetThreadAllocator();
    void DetachThreadAllocator();

    // The calling thread's array (allocated zeroed under label Thread on first use).
    static void EnsureThreadArray();
    static void ReleaseThreadArray();

  private:
    int m_SlotIndex; // -1 when all slots were taken
};
