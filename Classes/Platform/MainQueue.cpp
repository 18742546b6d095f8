/*
 * Collects callbacks and runs them in posting order, one batch per call.
 */
#include "Classes/Platform/MainQueue.h"
#include <utility>
#include "Classes/Rarod/ShellContainers.h"

namespace
{
shell_vector<std::function<void()>> g_MainQueue;
}

void ShellMainQueuePost(std::function<void()> work)
{
    g_MainQueue.push_back(std::move(work));
}

int ShellMainQueueRunPending()
{
    shell_vector<std::function<void()>> batch;
    // Work posted by a callback lands in the emptied queue and waits for the next call.
    batch.swap(g_MainQueue);
    for (auto& work : batch)
        work();
    return (int)batch.size();
}
