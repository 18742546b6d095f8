// The global operators new and delete, routed through the memory manager
// under the label NewDelete. Every form lives in this one unit so that an
// executable linking the engine takes all of them or none.
#include <cstddef>
#include <new>
#include "Runtime/Allocator/MemoryManager.h"

// Referenced by the manager's entry points, so that linking them pulls this
// unit in even when a runtime linked earlier (a sanitizer) defines the operators.
extern "C" const char RarodNewDeleteRouting = 1;

namespace
{
inline void* NewOrNull(std::size_t size, std::size_t align, const char* file)
{
    // Distinct blocks even for empty objects.
    if (size == 0)
        size = 4;
    return LabelledAllocateAligned(size, align, kMemNewDeleteId, 0, file, 0);
}

inline void* NewOrThrow(std::size_t size, std::size_t align, const char* file)
{
    void* p = NewOrNull(size, align, file);
    // The manager has reported it; callers of the throwing forms never see null.
    if (!p)
        throw std::bad_alloc();
    return p;
}

inline void Delete(void* p)
{
    LabelledFree(p, kMemNewDeleteId);
}

const std::size_t kNewAlign = 16;
} // namespace

void* operator new(std::size_t size)
{
    return NewOrThrow(size, kNewAlign, "Overloaded New");
}
void* operator new[](std::size_t size)
{
    return NewOrThrow(size, kNewAlign, "Overloaded New[]");
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, kNewAlign, "Overloaded New");
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, kNewAlign, "Overloaded New[]");
}
void* operator new(std::size_t size, std::align_val_t align)
{
    return NewOrThrow(size, static_cast<std::size_t>(align), "Overloaded New");
}
void* operator new[](std::size_t size, std::align_val_t align)
{
    return NewOrThrow(size, static_cast<std::size_t>(align), "Overloaded New[]");
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, static_cast<std::size_t>(align), "Overloaded New");
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, static_cast<std::size_t>(align), "Overloaded New[]");
}

void operator delete(void* p) noexcept
{
    Delete(p);
}
void operator delete[](void* p) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    Delete(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Delete(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    Delete(p);
}

// Under the leak checker: the managed runtime and the GL driver's compiler
// keep their data for the life of the process and free it on their own
// terms; the image codecs' DICOM dictionary (libgdcm) and the thread pool
// (libtbb), which the camera module's imaging libraries bring, build their
// tables when loaded and free them from static destructors, after the player
// has released the allocators. libsndfile's Ogg Vorbis reader, refusing a
// file whose header packets do not decode, closes without clearing the
// Vorbis information it set up (vorbis_info_init's codec set-up, 5784 bytes
// a file): nothing the engine holds can free it, and the kit refuses what
// it can before the library sees it (files whose header packets are cut
// short). Defined in this unit because every executable links it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libmonosgen-2.0.so\nleak:libmono-2.0.so\nleak:libLLVM\nleak:libgallium\nleak:libEGL_mesa\n"
           "leak:libGLESv2\nleak:libglapi\nleak:libgdcm\nleak:libtbb\nleak:vorbis_info_init\n";
}

// Under the address checker: its runtime guesses the bounds of a loaded
// library's thread-local block from a header that this C library no longer
// writes, and when the block (an ordinary heap block here) happens to start
// 16 bytes into a page it reads the block's neighbour as that header; the
// leak check at exit then scans the made-up range and its tracer crashes.
// The blocks are still scanned, being reachable from the thread's own table.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
