/*
 * Keeps pairs of callbacks in a fixed table and runs them forwards at start-up and backwards at
 * shutdown. The free functions pass through to the process's single table.
 */
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Zero-initialised before any static initialiser runs, so registrations from
// any of them are safe.
RuntimeCallbackTable g_Table;
} // namespace

bool RuntimeCallbackTable::Register(RuntimeCallback init, RuntimeCallback clean)
{
    // A full table is left as it was, so the rejected pair never runs.
    if (count >= kMaxRuntimeCallbacks)
    {
        ErrorString("Too many start-up and shutdown callbacks registered");
        return false;
    }
    initialize[count] = init;
    cleanup[count] = clean;
    ++count;
    return true;
}

void RuntimeCallbackTable::RunStartup()
{
    for (int i = 0; i < count; ++i)
        if (initialize[i] != nullptr)
            initialize[i]();
}

void RuntimeCallbackTable::RunShutdown()
{
    // Going backwards lets a callback still use what earlier registrations set up. The count is
    // read once, so pairs added during shutdown are not run.
    for (int i = count - 1; i >= 0; --i)
        if (cleanup[i] != nullptr)
            cleanup[i]();
}

bool RegisterStartupAndShutdownCallbacks(RuntimeCallback initialize, RuntimeCallback cleanup)
{
    return g_Table.Register(initialize, cleanup);
}

void RunStartupCallbacks()
{
    g_Table.RunStartup();
}

void RunShutdownCallbacks()
{
    g_Table.RunShutdown();
}

int GetRuntimeCallbackCount()
{
    return g_Table.count;
}
