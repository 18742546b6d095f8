/*
 * Hands out temporary memory by stacking allocations in one block, each preceded by a header that
 * links to the allocation below. Allocate places a new region above m_LastAlloc or, when it does
 * not fit, takes one from the memory manager and links it into the same chain. Deallocate pops the
 * top, or only marks an allocation that has others above it; the mark is honoured when those have
 * gone. Reallocate resizes in place where it can, and otherwise moves the data and repairs the
 * chain. Freeing in reverse order of allocation reclaims space at once.
 */
#include "Runtime/Allocator/StackAllocator.h"
#include <cstdint>
#include <cstring>
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
inline uintptr_t AlignUp(uintptr_t v, size_t align)
{
    // Works for powers of two only: AlignUp(100, 16) is 115 with the low four bits cleared, 112.
    return (v + align - 1) & ~uintptr_t(align - 1);
}
} // namespace

// If the block cannot be obtained its size becomes 0, so InBlock is false for every pointer and
// requests go to the memory manager.
StackAllocator::StackAllocator(size_t blockSize, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(LowLevelAllocator::Malloc(blockSize))),
      m_BlockSize(m_Block ? blockSize : 0), m_LastAlloc(nullptr)
{
    m_TotalReservedMemory = m_BlockSize;
}

StackAllocator::~StackAllocator()
{
    // Overflow regions must go back to the manager, and the chain is read from headers inside the
    // block, so this precedes freeing the block.
    while (m_LastAlloc)
        ReleaseTop();
    LowLevelAllocator::Free(m_Block);
}

size_t StackAllocator::EffectiveAlign(size_t align)
{
    // The header holds pointers: keep it pointer-aligned.
    align = RoundUpToPowerOfTwo(align);
    return align < alignof(Header) ? alignof(Header) : align;
}

size_t StackAllocator::HeaderAreaSize(size_t align)
{
    // Rounded up so that an aligned region start gives an aligned user pointer. With a 24-byte
    // header, alignment 16 gives 32 and alignment 64 gives 64; the header fills the last 24 bytes
    // of that area.
    return AlignUp(sizeof(Header), EffectiveAlign(align));
}

bool StackAllocator::InBlock(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    return c >= m_Block && c < m_Block + m_BlockSize;
}

size_t StackAllocator::BlockSize(const void* p)
{
    return SizeOf(p);
}

void* StackAllocator::Allocate(size_t size, size_t align)
{
    align = EffectiveAlign(align);
    const size_t headerArea = HeaderAreaSize(align);
    // Leaves room for both the header area and the rounding below, so the sum cannot wrap to a
    // small total.
    if (size > SIZE_MAX - headerArea - align)
        return nullptr;
    const size_t total = AlignUp(size + headerArea, align);

    const uintptr_t top = m_LastAlloc ? reinterpret_cast<uintptr_t>(m_LastAlloc) + SizeOf(m_LastAlloc)
                                      : reinterpret_cast<uintptr_t>(m_Block);
    const uintptr_t start = AlignUp(top, align);
    const uintptr_t blockStart = reinterpret_cast<uintptr_t>(m_Block);
    const uintptr_t blockEnd = blockStart + m_BlockSize;
    char* region;
    // The top may be an overflow region, whose end has nothing to do with the block, hence the
    // range test on start. The strict comparison with total keeps the user pointer below blockEnd
    // even for size 0, so that InBlock recognises it.
    if (m_Block && start >= blockStart && start < blockEnd && total < blockEnd - start)
    {
        region = reinterpret_cast<char*>(start);
    }
    else
    {
        region = static_cast<char*>(LabelledAllocateAligned(total, align, kMemTempOverflow, 0, "", __LINE__));
        if (!region)
            return nullptr;
    }
    char* user = region + headerArea;
    Header* h = HeaderOf(user);
    // Shifting leaves bit 0 clear, which means live: 100 is stored as 200.
    h->sizeAndFreed = size << 1;
    h->prev = m_LastAlloc;
    h->region = region;
    m_LastAlloc = user;
    RegisterAllocation(size, sizeof(Header));
    return user;
}

// Leaves the statistics alone, as Deallocate has already adjusted them. The link is read before
// the region is freed because the header lies inside that region.
void StackAllocator::ReleaseTop()
{
    void* top = m_LastAlloc;
    Header* h = HeaderOf(top);
    m_LastAlloc = h->prev;
    if (!InBlock(top))
        LabelledFree(h->region, kMemTempOverflow);
}

void StackAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    Header* h = HeaderOf(p);
    if (h->sizeAndFreed & 1)
        return;
    // Statistics drop when the caller frees, even if the space is reclaimed later.
    UnregisterAllocation(SizeOf(p), sizeof(Header));
    if (p == m_LastAlloc)
    {
        ReleaseTop();
        // With A, B and C stacked, freeing B only marks it; freeing C then pops C and B and leaves
        // A on top.
        while (m_LastAlloc && IsFreed(m_LastAlloc))
            ReleaseTop();
    }
    else
    {
        // Reclaimed once everything above it has gone.
        h->sizeAndFreed |= 1;
    }
}

// On failure the result is null and p stays valid.
void* StackAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (!p)
        return Allocate(size, align);
    align = EffectiveAlign(align);
    Header* h = HeaderOf(p);
    const size_t oldSize = SizeOf(p);
    const uintptr_t addr = reinterpret_cast<uintptr_t>(p);

    // Growing in place is open only to the top allocation, since anything above would be
    // overwritten; shrinking disturbs nobody.
    if (InBlock(p) && (addr & (align - 1)) == 0 && (size <= oldSize || p == m_LastAlloc))
    {
        const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
        const uintptr_t alignedTop = AlignUp(reinterpret_cast<uintptr_t>(m_LastAlloc) + SizeOf(m_LastAlloc), align);
        // In a 16-aligned 1024-byte block whose top holds 100 bytes from offset 32, the end at 132
        // rounds to 144 and room is 880, so sizes up to 979 stay in place.
        const size_t room = alignedTop < blockEnd ? blockEnd - alignedTop : 0;
        if (size < oldSize + room)
        {
            h->sizeAndFreed = (size << 1) | (h->sizeAndFreed & 1);
            // A block already marked freed has left the statistics and must not enter them again.
            if (!(h->sizeAndFreed & 1))
            {
                UnregisterAllocation(oldSize, sizeof(Header));
                RegisterAllocation(size, sizeof(Header));
            }
            return p;
        }
    }

    if (InBlock(p))
    {
        void* moved = Allocate(size, align);
        if (!moved)
            return nullptr; // the old block stays valid
        memcpy(moved, p, oldSize < size ? oldSize : size);
        // The new allocation is now the top, so this only marks the old one, whose space returns
        // when everything above it is popped.
        Deallocate(p);
        return moved;
    }

    // An overflow allocation: resize its region through the manager.
    const size_t headerArea = static_cast<char*>(p) - static_cast<char*>(h->region);
    if (size > SIZE_MAX - headerArea - align)
        return nullptr;
    const size_t total = AlignUp(size + headerArea, align);
    char* region = static_cast<char*>(LabelledReallocate(h->region, total, align, kMemTempOverflow, 0, "", __LINE__));
    if (!region)
        return nullptr;
    char* user = region + headerArea;
    Header* nh = HeaderOf(user);
    const bool freed = (nh->sizeAndFreed & 1) != 0;
    nh->sizeAndFreed = (size << 1) | (freed ? 1 : 0);
    nh->region = region;
    if (p == m_LastAlloc)
    {
        m_LastAlloc = user;
    }
    else
    {
        // The region may have moved, so the allocation directly above must have its link changed
        // to the new address; it is found by walking down from the top.
        void* above = m_LastAlloc;
        while (above && HeaderOf(above)->prev != p)
            above = HeaderOf(above)->prev;
        if (above)
            HeaderOf(above)->prev = user;
        else
            EmitLogMessage("Allocation no found in temp allocation list", 0, "", __LINE__,
                           kLogModeReportBug | kLogModeFatal | kLogModeError);
    }
    if (!freed)
    {
        UnregisterAllocation(oldSize, sizeof(Header));
        RegisterAllocation(size, sizeof(Header));
    }
    return user;
}

bool StackAllocator::Contains(const void* p)
{
    if (!m_LastAlloc)
        return false;
    // Any address in the block counts while something is allocated, whereas an overflow allocation
    // must match its user pointer exactly.
    if (InBlock(p))
        return true;
    for (void* a = m_LastAlloc; a && !InBlock(a); a = HeaderOf(a)->prev)
        if (a == p)
            return true;
    return false;
}
