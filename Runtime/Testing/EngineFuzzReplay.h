#pragma once
// The engine started around a replay whose entry makes objects: the main
// thread's identity, the memory manager and the start-up callbacks.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

inline void StartFuzzReplayEngine()
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
}

inline int EndFuzzReplayEngine(int code)
{
    RunShutdownCallbacks();
    return code;
}
