/*
 * Makes a unique directory named after the running gtest test and returns its path, so it has to
 * be called from inside a test, where gtest has a current test info.
 */
#pragma once
// A fresh folder per test under RAROD_TEST_TMP (set by ctest), as an absolute path.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string MakeTestFolder()
{
    const char* env = getenv("RAROD_TEST_TMP");
    std::string base = env != nullptr && env[0] != '\0' ? env : "test-tmp";
    mkdir(base.c_str(), 0755);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterized tests carry slashes in their names, which would otherwise mean nested folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::string pattern = base + "/" + name + "-XXXXXX";
    // mkdtemp rewrites the X's in place, so pattern then holds the real name.
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot make a folder under " << base;
    if (pattern[0] != '/')
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) != nullptr)
            pattern = std::string(cwd) + "/" + pattern;
    }
    return pattern;
}
