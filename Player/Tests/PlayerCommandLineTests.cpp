// The player's command line as parsed: sizes, counts, help, and the paths it
// makes absolute against the working directory.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "Player/PlayerRun.h"

namespace
{
// Builds an argv as main would get it, program name first. The arguments are taken by value
// because argv needs writable characters. The name must be inserted before the pointers are taken,
// since an insert may move the strings; they live until the parser returns.
bool Parse(std::vector<std::string> args, PlayerOptions& options, std::string& error)
{
    args.insert(args.begin(), "rarod-player");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    return ParsePlayerCommandLine(int(argv.size()), argv.data(), options, error);
}
} // namespace

TEST(PlayerOptions, SizeTakesOnlyWxHAndAScaleThatFit)
{
    // (text, accepted, width, height, scale)
    const struct
    {
        // The rejected rows leave the sizes at 0, which are not compared. The limits show in
        // pairs: 16 is taken and 15 refused, 8192 taken and 8193 refused, scale 4 taken and 5
        // refused. 4294967312 is 2^32 + 16 and would pass as 16 if it were cut to 32 bits. The
        // leading plus and space are forms that strtol would accept, and nan compares false with
        // both ends of a range.
        const char* text;
        bool ok;
        int width, height;
        float scale;
    } cases[] = {
        {"320x480", true, 320, 480, 1},      {"16x8192@4", true, 16, 8192, 4}, {"100x100@1.5", true, 100, 100, 1.5f},
        {"100x100junk", false, 0, 0, 0},     {"4294967312x100", false, 0, 0, 0}, {"100x100@", false, 0, 0, 0},
        {"100x100@2x", false, 0, 0, 0},      {"15x100", false, 0, 0, 0},        {"100x8193", false, 0, 0, 0},
        {"100x", false, 0, 0, 0},            {"x100", false, 0, 0, 0},          {"+100x100", false, 0, 0, 0},
        {" 100x100", false, 0, 0, 0},        {"100x100@nan", false, 0, 0, 0},   {"100x100@5", false, 0, 0, 0},
        {"100x100@-1", false, 0, 0, 0},      {"100x-100", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        PlayerOptions options;
        std::string error;
        EXPECT_EQ(Parse({"--data", "/b/Data", "--size", c.text}, options, error), c.ok) << c.text;
        // Values are compared only for accepted sizes. For the others the message must begin with
        // the --size text, which rfind with position 0 tests without searching further.
        if (c.ok)
        {
            EXPECT_EQ(options.width, c.width) << c.text;
            EXPECT_EQ(options.height, c.height) << c.text;
            EXPECT_FLOAT_EQ(options.scale, c.scale) << c.text;
        }
        else
            EXPECT_EQ(error.rfind("--size takes WxH", 0), 0u) << c.text << ": " << error;
    }
}

TEST(PlayerOptions, HelpUnknownFlagsAndCounts)
{
    PlayerOptions help;
    std::string error;
    // Help alone is a complete command line: it is accepted without --data.
    EXPECT_TRUE(Parse({"--help"}, help, error));
    EXPECT_TRUE(help.help);
    PlayerOptions options;
    // An option that merely begins like a known one is refused, not taken as --help.
    EXPECT_FALSE(Parse({"--data", "/b/Data", "--help-me"}, options, error));
    EXPECT_EQ(error, "unknown option --help-me");
    EXPECT_FALSE(Parse({"--data"}, options, error));
    EXPECT_EQ(error, "--data needs a value");
    EXPECT_FALSE(Parse({"/b/Data"}, options, error));
    EXPECT_EQ(error, "unexpected argument /b/Data");
    // 1000001 is one past the limit and 99999999999 does not fit in 32 bits; both must give the
    // same message as text that is no plain count.
    for (const char* count : {"-1", "+5", "5x", "1000001", "99999999999"})
    {
        EXPECT_FALSE(Parse({"--data", "/b/Data", "--frames", count}, options, error)) << count;
        EXPECT_EQ(error, "--frames takes a count from 0 to 1000000") << count;
    }
    EXPECT_FALSE(Parse({"--data", "/b/Data", "--clock", "fast"}, options, error));
    EXPECT_EQ(error, "--clock takes machine or pinned");
    PlayerOptions pinned;
    EXPECT_TRUE(Parse({"--data", "/b/Data", "--clock", "pinned"}, pinned, error)) << error;
    EXPECT_TRUE(pinned.pinnedClock);
    // The last --clock wins. The same options object is used again with pinnedClock already true,
    // so the false below shows that "machine" is written and not just left at a default.
    EXPECT_TRUE(Parse({"--data", "/b/Data", "--clock", "pinned", "--clock", "machine"}, pinned, error)) << error;
    EXPECT_FALSE(pinned.pinnedClock);
    PlayerOptions marked;
    EXPECT_FALSE(marked.markFirstFrame);
    EXPECT_TRUE(Parse({"--data", "/b/Data", "--mark-first-frame"}, marked, error)) << error;
    EXPECT_TRUE(marked.markFirstFrame);
    const std::string usage = PlayerUsage();
    // Each flag has to start its own indented line and be followed by a space, so a mention inside
    // another flag's description or a longer flag with the same beginning does not count.
    for (const char* flag : {"--data", "--input", "--camera", "--output", "--frames", "--size", "--frame-every",
                             "--mono-lib", "--clock", "--mark-first-frame", "--help"})
        EXPECT_NE(usage.find(std::string("\n  ") + flag + " "), std::string::npos) << flag;
}

TEST(PlayerOptions, PathsBecomeAbsoluteAgainstTheWorkingDirectory)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // In the root folder the working directory is itself a slash, and adding /bundle to it would
    // give two; an empty prefix gives /bundle/Data.
    const std::string here = std::string(cwd) == "/" ? "" : cwd;
    PlayerOptions options;
    std::string error;
    // The paths are tidied as well as made absolute: the dot, the doubled slash and the slash at
    // the end go, and in/.. cancels out.
    ASSERT_TRUE(Parse({"--data", "./bundle//Data/", "--input", "in/../touches.txt", "--camera", "frames/%03d.png",
                       "--camera", "/dev/video0", "--mono-lib", "/usr/lib/./mono"},
                      options, error))
        << error;
    EXPECT_EQ(options.dataFolder, here + "/bundle/Data");
    EXPECT_EQ(options.inputScript, here + "/touches.txt");
    EXPECT_EQ(options.outputFolder, here + "/RarodOutput"); // the default too
    // --camera may be given more than once and keeps its order. The %03d pattern passes through
    // unchanged, and a path that is absolute already gets no prefix.
    EXPECT_EQ(options.cameras, (std::vector<std::string>{here + "/frames/%03d.png", "/dev/video0"}));
    EXPECT_EQ(options.monoLibrary, "/usr/lib/mono");
}
