#pragma once
// The engine benchmarks' main: the main thread and the memory manager set
// up and the start-up callbacks run around Google Benchmark's run.
#include <benchmark/benchmark.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// setUp runs after the start-up callbacks, before the benchmarks; tearDown
// after them, before the shutdown callbacks.
inline int RunEngineBenchmarks(int argc, char** argv, void (*setUp)() = nullptr, void (*tearDown)() = nullptr)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    if (setUp != nullptr)
        setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (tearDown != nullptr)
        tearDown();
    RunShutdownCallbacks();
    return 0;
}
