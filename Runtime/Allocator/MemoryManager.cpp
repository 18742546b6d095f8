// Scaffold: plain system-heap routing until the labelled allocators land.
#include "Runtime/Allocator/MemoryManager.h"
#include <cstdlib>
#include <cstring>

#define RAROD_LABEL_DEF(name) MemLabelId kMem##name = kMem##name##Id; MemLabelId kMem##name##Temp = kMem##name##TempId;
RAROD_MEMORY_LABELS(RAROD_LABEL_DEF)
#undef RAROD_LABEL_DEF

void InitMemoryLabelIdTables() {}
const char* GetMemoryLabelName(MemLabelId) { return "Custom"; }

void* LabelledAllocate(size_t size, MemLabelId label, const char* file, int line)
{
    return LabelledAllocateAligned(size, 16, label, 0, file, line);
}
void* LabelledAllocateAligned(size_t size, size_t alignment, MemLabelId, int, const char*, int)
{
    alignment = ((alignment - 1) | 15) + 1;
    return aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void* LabelledAllocateZeroed(size_t count, size_t elementSize, size_t alignment, MemLabelId label, int options,
                             const char* file, int line)
{
    void* p = LabelledAllocateAligned(count * elementSize, alignment, label, options, file, line);
    if (p)
        memset(p, 0, count * elementSize);
    return p;
}
void* LabelledReallocate(void* p, size_t size, size_t, MemLabelId, int, const char*, int)
{
    return realloc(p, size);
}
void LabelledFree(void* p, MemLabelId)
{
    free(p);
}
void EngineMemoryThreadStarted() {}
void EngineMemoryThreadStopped() {}
void TrackGfxMemory(void*, size_t, void*, const char*, int) {}
void UntrackGfxMemory(void*) {}
