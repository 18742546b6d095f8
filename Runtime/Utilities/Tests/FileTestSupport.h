#pragma once
// Shared by the file-system tests: a fresh folder per test under
// RAROD_TEST_TMP, and the capture of what the engine reported.
#include <gtest/gtest.h>
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Testing/TestFolder.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>


inline void WriteTextFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

inline bool EntryExists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

