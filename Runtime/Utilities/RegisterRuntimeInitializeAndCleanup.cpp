#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Constant-initialised, so registrations from any static initialiser are safe.
RuntimeCallback g_Initialize[kMaxRuntimeCallbacks];
RuntimeCallback g_Cleanup[kMaxRuntimeCallbacks];
int g_Count;
} // namespace

bool RegisterStartupAndShutdownCallbacks(RuntimeCallback initialize, RuntimeCallback cleanup)
{
    if (g_Count >= kMaxRuntimeCallbacks)
    {
        ErrorString("Too many start-up and shutdown callbacks registered");
        return false;
    }
    g_Initialize[g_Count] = initialize;
    g_Cleanup[g_Count] = cleanup;
    ++g_Count;
    return true;
}

void RunStartupCallbacks()
{
    // The count is read again after each call: a callback may register more.
    for (int i = 0; i < g_Count; ++i)
        if (g_Initialize[i] != nullptr)
            g_Initialize[i]();
}

void RunShutdownCallbacks()
{
    for (int i = g_Count - 1; i >= 0; --i)
        if (g_Cleanup[i] != nullptr)
            g_Cleanup[i]();
}

int GetRuntimeCallbackCount()
{
    return g_Count;
}
