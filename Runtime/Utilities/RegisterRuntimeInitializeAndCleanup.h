#pragma once
// The table of start-up and shutdown callbacks that static initialisers fill.
// Process start-up runs the start-up callbacks right after the memory manager
// is set up, and the shutdown callbacks in reverse at process shutdown.

typedef void (*RuntimeCallback)();

enum
{
    kMaxRuntimeCallbacks = 40
};

// One table of callback pairs. The process has one (below); tests make their own.
struct RuntimeCallbackTable
{
    RuntimeCallback initialize[kMaxRuntimeCallbacks];
    RuntimeCallback cleanup[kMaxRuntimeCallbacks];
    int count;

    // Appends the pair (either may be null). Returns false, with an error, when
    // the table is full.
    bool Register(RuntimeCallback init, RuntimeCallback clean);
    // In registration order, reading the count again after each call.
    void RunStartup();
    // From the last registered to the first.
    void RunShutdown();
};

// The process's table.
bool RegisterStartupAndShutdownCallbacks(RuntimeCallback initialize, RuntimeCallback cleanup);
void RunStartupCallbacks();
void RunShutdownCallbacks();
int GetRuntimeCallbackCount();

// Registers a pair from a static initialiser.
struct RegisterRuntimeInitializeAndCleanup
{
    RegisterRuntimeInitializeAndCleanup(RuntimeCallback initialize, RuntimeCallback cleanup)
    {
        RegisterStartupAndShutdownCallbacks(initialize, cleanup);
    }
};
