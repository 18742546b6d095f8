// Test entry point: brings the process up as the player does (main-thread
// identity, memory manager, start-up callbacks), declares the classes of
// the executable's libraries, runs the tests, and takes down what they left
// running before the shutdown callbacks free the registries.
#include <gtest/gtest.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Testing/TestClasses.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/ProcessEnvironment.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    SetProcessEnvironmentDefaults(); // before any thread
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    RegisterTestClasses();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    ShutdownEngineAtExit();
    RunShutdownCallbacks();
    return result;
}
