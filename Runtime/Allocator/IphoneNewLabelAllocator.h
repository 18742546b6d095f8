#pragma once
// Plain system malloc and free for the label NewDelete. Each block carries a
// 16-byte prefix with a marker (a magic value XOR the block's address) so
// that Contains never asks the system heap about foreign pointers.
#include "Runtime/Allocator/BaseAllocator.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
  public:
    explicit IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) override;
    // The requested size, so that moving a block to another label keeps its contents.
    size_t BlockSize(const void* p) override;
    // Usable bytes of the system block behind p.
    virtual size_t SystemBlockSize(const void* p);
};
