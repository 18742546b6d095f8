// Loaded before the player (LD_PRELOAD) by its crash test: the main thread
// frees a block twice CRASH_IN_ALLOCATOR_AFTER_MS after the process started
// (when it next reads the clock), so that the allocator ends the process
// from inside, its lock held, as a heap that a fault corrupted would.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>

namespace
{
std::atomic<bool> g_Crashed{false};

using ClockRead = int (*)(clockid_t, timespec*);
ClockRead NextClockRead()
{
    static const ClockRead next = reinterpret_cast<ClockRead>(dlsym(RTLD_NEXT, "clock_gettime"));
    return next;
}

double Seconds(const timespec& t)
{
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

timespec Now()
{
    timespec t = {};
    NextClockRead()(CLOCK_MONOTONIC, &t);
    return t;
}
const double g_Start = Seconds(Now());

void CrashInsideTheAllocator()
{
    // Through volatile pointers: the compiler may drop a block it sees freed unused.
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    void* block = allocate(4096); // past the per-thread cache: the arena's, under its lock
    void* after = allocate(64);   // keeps the block from the top of the heap
    (void)after;
    release(block);
    release(block);
}
} // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* out)
{
    const int result = NextClockRead()(clock, out);
    static const char* after = std::getenv("CRASH_IN_ALLOCATOR_AFTER_MS");
    if (after != nullptr && syscall(SYS_gettid) == getpid() && !g_Crashed.load() &&
        Seconds(Now()) - g_Start >= std::atof(after) / 1000 && !g_Crashed.exchange(true))
        CrashInsideTheAllocator();
    return result;
}
