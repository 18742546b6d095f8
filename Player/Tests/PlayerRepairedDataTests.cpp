// The player on the authored data folder with the "World" game object's
// transform taken off its component list: the load repairs it on the main
// thread and the run shuts down cleanly (under the sanitizer build, without
// touching a freed object).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/CommandOutput.h"

namespace
{
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

uint32_t BigEndian(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int32_t Little(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Zeroes the path ID of the first component of the game object (class 1)
// whose stored name is the given one; false when there is none.
bool RemoveFirstComponent(std::vector<uint8_t>& file, const std::string& name)
{
    if (file.size() < 20 || BigEndian(&file[8]) != 9)
        return false;
    const uint32_t dataOffset = BigEndian(&file[12]);
    size_t at = 20;
    while (at < file.size() && file[at] != 0)
        ++at; // the engine version
    at += 1 + 4 + 4 + 4; // build target, type count, wide IDs
    const int32_t count = Little(&file[at]);
    at += 4;
    for (int32_t i = 0; i < count && at + 20 <= file.size(); ++i, at += 20)
    {
        int16_t classID;
        memcpy(&classID, &file[at + 16], 2);
        const size_t start = dataOffset + size_t(Little(&file[at + 4]));
        if (classID != 1 || start + 4 > file.size())
            continue;
        const int32_t components = Little(&file[start]);
        const size_t nameAt = start + 4 + 12 * size_t(components) + 4;
        if (components < 1 || nameAt + 4 + name.size() > file.size() || Little(&file[nameAt]) != int32_t(name.size()) ||
            memcmp(&file[nameAt + 4], name.data(), name.size()) != 0)
            continue;
        memset(&file[start + 4 + 8], 0, 4); // the first entry's path ID
        return true;
    }
    return false;
}
} // namespace

TEST(PlayerRepairedData, AWorldWithoutItsTransformLoadsAndShutsDownCleanly)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("rarod-repaired-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "Bundle");
    fs::copy(RAROD_TEST_DATA_DIR, work / "Bundle" / "Data", fs::copy_options::recursive);
    const std::string mainData = (work / "Bundle" / "Data" / "mainData").string();
    std::vector<uint8_t> bytes = ReadAll(mainData);
    ASSERT_TRUE(RemoveFirstComponent(bytes, "World"));
    FILE* f = fopen(mainData.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);

    const std::string command = std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" +
                                (work / "Bundle" / "Data").string() + "' --frames 5 --output '" +
                                (work / "Output").string() + "' 2>&1";
    std::string out;
    const int status = RunCommandCapturingOutput(command, out);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("Transform component could not be found on game object. Adding one!"), std::string::npos) << out;
    EXPECT_NE(out.find("frames run (5 display-link ticks)"), std::string::npos) << out;
    EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
    fs::remove_all(work);
}
