// Many processes start and stop the managed runtime at once: a start-up race
// (a runtime lock taken in the wrong thread state) aborts some of them under
// load, so every one of them must come through, every time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>
#include "Runtime/Testing/TestFolder.h"

// Each round spawns all 24 children before it waits for the first, so their start-ups overlap;
// then it reaps them in spawn order and judges each by its exit status and its log. Children and
// logs share an index, which pairs a failure with its own output.
extern char** environ;

TEST(ManagedRuntimeStartupStress, ManyProcessesStartAndStopTheRuntimeInParallel)
{
    const std::string folder = MakeTestFolder();
    const int kProcesses = 24;
    const int kRounds = 2;
    for (int round = 0; round < kRounds; ++round)
    {
        std::vector<pid_t> children;
        std::vector<std::string> logs;
        for (int i = 0; i < kProcesses; ++i)
        {
            logs.push_back(folder + "/floor" + std::to_string(round) + "_" + std::to_string(i) + ".log");
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            // The child runs these actions in the order added: descriptor 1 becomes the log first,
            // then 2 is made a copy of it, so both streams land in one file.
            posix_spawn_file_actions_addopen(&actions, 1, logs.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
            // argv needs writable char pointers, so the arguments are copied into strings that
            // live past the spawn call.
            std::string program = RAROD_STARTUP_FLOOR, data = RAROD_TEST_DATA_DIR, noGl = "--no-gl";
            char* argv[] = {program.data(), data.data(), noGl.data(), nullptr};
            pid_t pid = 0;
            ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ), 0);
            posix_spawn_file_actions_destroy(&actions);
            children.push_back(pid);
        }
        for (int i = 0; i < kProcesses; ++i)
        {
            int status = 0;
            // The wait comes before the read, since a child still running could have written only
            // part of its log.
            ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
            std::ifstream in(logs[i]);
            const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << out;
            EXPECT_NE(out.find("ready\n"), std::string::npos) << out;
            EXPECT_EQ(out.find("Cannot transition"), std::string::npos) << out;
        }
    }
}
