#pragma once
// The environment values the engine's libraries read at their start, set
// once. setenv may move the environment while another thread's getenv reads
// it (a library's start on a loading thread), so the player sets them first
// thing in main, before any thread exists; later calls change nothing. A
// value the user set stays.
#include <cstdlib>
#include <mutex>

inline void SetProcessEnvironmentDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The runtime's default (hybrid) suspend aborts when an embedding
        // call from a native thread meets a runtime lock held elsewhere;
        // threads are suspended by signal instead.
        setenv("MONO_THREADS_SUSPEND", "preemptive", 0);
        // The text reader's parallel loops ask for more threads than a read
        // needs and spin on a shared machine; the limit is read when its
        // OpenMP runtime loads.
        setenv("OMP_THREAD_LIMIT", "1", 0);
        // The sound library's own log lines stay off.
        setenv("ALSOFT_LOGLEVEL", "0", 0);
    });
}
