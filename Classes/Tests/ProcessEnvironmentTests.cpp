// The media libraries bring the OpenMP runtime at the process's start, and
// it takes its thread limit there, before main: a test process's runtime
// keeps the engine's limit of one thread (ctest sets it), or the text
// reader's loops spin four threads each on a busy machine.
#include <gtest/gtest.h>
#include <dlfcn.h>

TEST(ProcessEnvironment, TheOpenMPRuntimeLoadedAtTheStartKeepsTheThreadLimit)
{
    using ThreadLimit = int (*)();
    const auto limit = reinterpret_cast<ThreadLimit>(dlsym(RTLD_DEFAULT, "omp_get_thread_limit"));
    ASSERT_NE(limit, nullptr) << "no OpenMP runtime was loaded at the start";
    EXPECT_EQ(limit(), 1);
}
