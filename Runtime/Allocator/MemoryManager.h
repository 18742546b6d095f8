#pragma once
// The labelled allocation entry points. Engine call sites pass an empty file
// name and their line number (see the RAROD_* macros below).
#include <cstddef>
#include <new>
#include <utility>
#include "Runtime/Allocator/MemoryLabels.h"

enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocateOptionReturnNullIfOutOfMemory = 1 // return null silently instead of reporting
};

void* LabelledAllocate(size_t size, MemLabelId label, const char* file, int line);
void* LabelledAllocateAligned(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
void* LabelledAllocateZeroed(size_t count, size_t elementSize, size_t alignment, MemLabelId label, int options,
                             const char* file, int line);
void* LabelledReallocate(void* p, size_t size, size_t alignment, MemLabelId label, int options, const char* file,
                         int line);
void LabelledFree(void* p, MemLabelId label);

// The main thread's registration with the memory manager (process start-up and shutdown).
void EngineMemoryThreadStarted();
void EngineMemoryThreadStopped();

// Graphics memory obtained outside the manager (driver textures and buffers).
void TrackGfxMemory(void* p, size_t size, void* owner, const char* file, int line);
void UntrackGfxMemory(void* p);

#define RAROD_MALLOC(label, size) LabelledAllocate(size, label, "", __LINE__)
#define RAROD_MALLOC_ALIGNED(label, size, align) LabelledAllocateAligned(size, align, label, 0, "", __LINE__)
#define RAROD_MALLOC_NULL(label, size) LabelledAllocateAligned(size, 16, label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)
#define RAROD_CALLOC(label, count, size) LabelledAllocateZeroed(count, size, 16, label, 0, "", __LINE__)
#define RAROD_REALLOC_ALIGNED(label, p, size, align) LabelledReallocate(p, size, align, label, 0, "", __LINE__)
#define RAROD_FREE(label, p) LabelledFree(p, label)

// Construct and destroy objects in labelled memory.
template <class T, class... Args>
T* LabelledNew(MemLabelId label, int line, Args&&... args)
{
    void* mem = LabelledAllocateAligned(sizeof(T), alignof(T), label, 0, "", line);
    return mem ? new (mem) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void LabelledDelete(T* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    p->~T();
    LabelledFree(const_cast<void*>(static_cast<const volatile void*>(p)), label);
}

#define RAROD_NEW(T, label, ...) LabelledNew<T>(label, __LINE__ __VA_OPT__(,) __VA_ARGS__)
#define RAROD_DELETE(p, label) LabelledDelete(p, label)

// The record of a tracked graphics block: false when p is not registered.
bool FindTrackedGfxMemory(const void* p, size_t* size, void** owner);
