#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Mono/MonoRuntime.h"

// The only test of this executable that starts the runtime: it also takes it
// down, which a process can do once.
TEST(ManagedRuntimeLifecycle, StartsWithEveryFolderAndShutsDown)
{
    const std::string managed = std::string(RAROD_TEST_DATA_DIR) + "/Managed";
    FolderList folders;
    folders.push_back(managed.c_str());
    folders.push_back("/nowhere");
    LogCapture capture;
    ASSERT_TRUE(StartManagedRuntime(folders, "/config"));
    EXPECT_TRUE(ManagedRuntimeIsRunning());
    EXPECT_EQ(2u, GetPlatformAssemblyFolders().size());
    EXPECT_EQ(1, capture.Count("Mono path[0] = '" + managed + "'\n"));
    EXPECT_EQ(1, capture.Count("Mono path[1] = '/nowhere'\n"));
    EXPECT_EQ(1, capture.Count("Mono config path = '/config'\n"));

    ShutdownManagedRuntime();
    EXPECT_FALSE(ManagedRuntimeIsRunning());
    EXPECT_TRUE(GetPlatformAssemblyFolders().empty());
}
