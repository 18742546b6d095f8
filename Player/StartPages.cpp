/*
 * Touches the start of a heap one huge page at a time, and switches the rest to normal pages once
 * a touch proves slow.
 */
#include "Player/StartPages.h"
#include <ctime>
#include <sys/mman.h>

namespace
{
constexpr size_t kSmallPage = 4096;

int64_t ThreadCpuNanoseconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void TouchPage(uintptr_t at)
{
    // An atomic OR with 0 is a write that changes no bits, so the page is faulted in for writing
    // while its contents survive.
    __atomic_fetch_or(reinterpret_cast<uint64_t*>(at), uint64_t(0), __ATOMIC_RELAXED);
}
} // namespace

size_t TouchStartPages(uintptr_t from, size_t startBytes, size_t heapBytes, int64_t slowTouchNanoseconds)
{
    for (size_t done = 0; done < startBytes; done += kHugePageBytes)
    {
        // The thread's own CPU time: a touch the scheduler interrupts is not a slow one.
        const int64_t before = ThreadCpuNanoseconds();
        TouchPage(from + done);
        if (ThreadCpuNanoseconds() - before <= slowTouchNanoseconds)
            continue;
        const size_t normalFrom = done + kHugePageBytes;
        // A slow touch on the heap's last huge page leaves nothing to switch over.
        if (normalFrom >= heapBytes)
            break;
        madvise(reinterpret_cast<void*>(from + normalFrom), heapBytes - normalFrom, MADV_NOHUGEPAGE);
        for (size_t at = normalFrom; at < startBytes; at += kSmallPage)
            TouchPage(from + at);
        // The result is the offset where normal pages begin, or heapBytes if none were set: a slow
        // second touch gives 2 * kHugePageBytes.
        return normalFrom;
    }
    return heapBytes;
}
