#pragma once
// The environment values the engine's libraries read at their start, set
// once. setenv may move the environment while another thread's getenv reads
// it (a library's start on a loading thread), so the player sets them first
// thing in main, before any thread exists; later calls change nothing. A
// value the user set stays.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include "Runtime/Threads/ProcessorCount.h"

// The software rasteriser's threads where there are processors to spare:
// all but three (the main thread, the tracker's and its reader, busy every
// frame of a camera game), and never fewer than half. A raster thread for
// every processor keeps the tracker's threads waiting a scheduler turn for a
// processor after every present, and the main thread waits on them in turn;
// below four processors the driver keeps its own count.
inline int SoftwareRasterThreads(int processors)
{
    constexpr int kEngineBusyThreads = 3;
    return processors < 4 ? 0 : std::max(processors - kEngineBusyThreads, (processors + 1) / 2);
}

inline void SetProcessEnvironmentDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The runtime's default (hybrid) suspend aborts when an embedding
        // call from a native thread meets a runtime lock held elsewhere;
        // threads are suspended by signal instead.
        setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
        // The runtime's crash report leaves out the debugger's backtrace: it
        // forks from the crashing thread, and a crash inside the allocator
        // (a corrupted heap) holds the lock the fork's handlers take, so the
        // process would hang for ever instead of ending.
        setenv("MONO_DEBUG", "no-gdb-backtrace", 0);
        // The text reader's parallel loops ask for more threads than a read
        // needs and spin on a shared machine; the limit is read when its
        // OpenMP runtime loads.
        setenv("OMP_THREAD_LIMIT", "1", 0);
        // The sound library's own log lines stay off.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
    });
}

// The player's, beside the defaults above: read when the GL driver makes its
// screen, on the display thread.
inline void SetPlayerRasterThreads()
{
    if (const int raster = SoftwareRasterThreads(ProcessorCount()))
        setenv("LP_NUM_THREADS", std::to_string(raster).c_str(), 0);
}
