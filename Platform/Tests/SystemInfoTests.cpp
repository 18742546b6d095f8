/*
 * Checks the lookups, parsers and machine queries behind the system information. Fixed inputs are
 * used where the answer is known; where it depends on the machine, only bounds, form and agreement
 * between calls are checked.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Platform/NetworkReachability.h"
#include "Platform/SystemInfo.h"

// Models must match in full: "iPhone1,10" begins like "iPhone1,1" but gives 10001, not 1. It
// shares that number with "iPhone7,1", while the iPad and iPod examples have 10002 and 10003, and
// other devices give 0.
TEST(SystemInfo, GenerationTableFromModelStrings)
{
    const std::pair<const char*, int> cases[] = {
        {"iPhone1,1", 1},   {"iPhone1,2", 2},  {"iPhone2,1", 3},  {"iPhone3,3", 8},    {"iPhone4,1", 11},
        {"iPhone6,2", 18},  {"iPod1,1", 4},    {"iPod4,1", 9},    {"iPod5,1", 14},     {"iPad1,1", 7},
        {"iPhone5,2", 13},  {"iPhone5,3", 17}, {"iPad2,4", 10},   {"iPad2,5", 15},     {"iPad3,3", 12},
        {"iPad3,4", 16},    {"iPhone7,1", 10001}, {"iPad4,1", 10002}, {"iPod6,1", 10003}, {"AppleTV2,1", 0},
        {"x86_64", 0},      {"iPhone1,10", 10001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceGenerationFromModel(c.first), c.second) << c.first;
}

TEST(SystemInfo, DotsPerInch)
{
    EXPECT_EQ(DotsPerInchFor("iPad2,5", 15, 1.0f), 167.0f);
    EXPECT_EQ(DotsPerInchFor("iPad2,1", 10, 1.0f), 130.0f);
    EXPECT_EQ(DotsPerInchFor("iPhone4,1", 11, 2.0f), 320.0f);
}

// Region, encoding and letter case do not matter: "EN_us.UTF-8" gives 10. Empty, one-letter and
// unknown codes all give 40.
TEST(SystemInfo, LanguageCodes)
{
    const std::pair<const char*, int> cases[] = {
        {"pt-BR", 28}, {"zh-Hans", 6}, {"iw", 17}, {"hr", 31}, {"sr", 31}, {"EN_us.UTF-8", 10},
        {"", 40},      {"x", 40},      {"C", 40},  {"xx", 40},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageFromLocaleText(c.first), c.second) << c.first;
}

// The lower bound belongs to the range and the upper does not. Parts compare as numbers: as text,
// "5.10" would sort before "5.9" and fall outside.
TEST(SystemInfo, VersionRange)
{
    EXPECT_TRUE(VersionInRange("6.1.3", "5.0", "7.0"));
    EXPECT_TRUE(VersionInRange("5.0", "5.0", "7.0"));
    EXPECT_FALSE(VersionInRange("7.0", "5.0", "7.0"));
    EXPECT_FALSE(VersionInRange("4.3.5", "5.0", "7.0"));
    EXPECT_TRUE(VersionInRange("5.10", "5.9", "6"));
}

TEST(SystemInfo, Md5KnownDigest)
{
    uint8_t digest[16];
    ASSERT_TRUE(MD5Digest("abc", 3, digest));
    const uint8_t expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                  0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(memcmp(digest, expected, 16), 0);
}

TEST(SystemInfo, MachineFacts)
{
    EXPECT_GE(ProcessorCount(), 1);
    EXPECT_GT(SystemMemoryMegabytes(), 0);
    EXPECT_EQ(OperatingSystemName(), "Linux");
    EXPECT_EQ(OperatingSystemDescription(), OperatingSystemName() + " " + OperatingSystemVersion());
    const int reach = CurrentNetworkReachability();
    EXPECT_TRUE(reach == 0 || reach == 2);
    const std::string id = DeviceUniqueIdentifier();
    // The identifier may be empty. Otherwise it is 32 lower-case hex digits and stays the same
    // from call to call.
    if (!id.empty())
    {
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(DeviceUniqueIdentifier(), id);
    }
    const double a = SecondsSinceStartup();
    EXPECT_GE(SecondsSinceStartup(), a);
}

TEST(SystemInfo, ClipboardAndIdleTimer)
{
    WriteLocalClipboard("copied");
    EXPECT_EQ(ReadLocalClipboard(), "copied");
    SetIdleTimerEnabled(false);
    EXPECT_FALSE(IsIdleTimerEnabled());
    // The setting outlives the test, so it is switched back on.
    SetIdleTimerEnabled(true);
}
