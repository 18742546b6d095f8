#include "Runtime/Utilities/SetNodePool.h"
#include <mutex>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/MemoryPool.h"

namespace
{
// Room for a node of a set of 32-bit integers: colour, three links, the value.
const size_t kSetNodeSize = 4 * sizeof(void*) + sizeof(int64_t);
std::once_flag g_PoolOnce;
MemoryPool* g_Pool = nullptr;

MemoryPool& Pool()
{
    // Not on the global list: the pool outlives every set, whatever the shutdown order.
    std::call_once(g_PoolOnce, [] {
        g_Pool = RAROD_NEW(MemoryPool, kMemPoolAlloc, true, "mempoolalloc", int(kSetNodeSize), 32768, kMemPoolAlloc);
    });
    return *g_Pool;
}
} // namespace

void* AllocateSetNodes(size_t count, size_t size)
{
    if (count == 1 && size <= kSetNodeSize)
        return Pool().Allocate(size);
    return RAROD_MALLOC_ALIGNED(kMemPoolAlloc, count * size, 16);
}

void FreeSetNodes(void* nodes, size_t count, size_t size)
{
    if (count == 1 && size <= kSetNodeSize)
        Pool().Deallocate(nodes);
    else
        RAROD_FREE(kMemPoolAlloc, nodes);
}
