// Test entry point: brings the process up as the player does (main-thread
// identity, memory manager), then runs the tests.
#include <gtest/gtest.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadIdentity.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
