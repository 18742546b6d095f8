// The way out of the process while an engine thread cannot be stopped.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include "Player/PlayerHost.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Never looks at its quit request, and allocates all the while: memory
// released under it would not go unnoticed.
int AllocateForEver(void*)
{
    for (;;)
    {
        delete new std::string(64, 'x');
        SleepSeconds(0.001);
    }
}
} // namespace

TEST(PlayerWayOut, AStopThatNeverEndsIsNamedAndTheRefusedStartStillEndsWithItsCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A refused start keeps its code; a run that ended gets the overrun's own.
    for (const auto& [wayOut, exitCode] : {std::pair{1, 1}, std::pair{0, kEngineThreadsLeftRunningExitCode}})
        EXPECT_EXIT(
            {
                dup2(2, 1);
                InitializeRuntimeStatics();
                static Thread stuck;
                stuck.SetName("RarodStuck");
                stuck.Start(&AllocateForEver, nullptr);
                AddEngineThreadOwner(kStopLoadingThreads, "the stuck thread",
                                     [](void* thread) { static_cast<Thread*>(thread)->WaitUntilFinished(true); },
                                     &stuck);
                PlayerExit(wayOut);
            },
            testing::ExitedWithCode(exitCode),
            "The engine thread 'the stuck thread' did not stop in time: the engine's memory is left to the process's "
            "exit");
}
