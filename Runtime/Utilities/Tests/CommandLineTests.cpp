/*
 * Checks how the command line is parsed: which arguments count as dashed names, which plain
 * arguments become their values, and when a run counts as interactive. The tests hand an argument
 * array to SetupCommandLine and query the process-wide result, which the fixture's TearDown resets
 * so that one test's arguments do not reach the next.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
std::vector<std::string> Values(const char* name)
{
    std::vector<std::string> out;
    for (const EngineString& v : GetCommandLineValues(name))
        out.emplace_back(v.c_str());
    return out;
}

class CommandLineTest : public testing::Test
{
  protected:
    void TearDown() override { SetupCommandLine(0, nullptr); }
};
} // namespace

TEST_F(CommandLineTest, ArgumentsAndValues)
{
    const char* argv[] = {"-player", "-BatchMode", "-logFile", "a", "b", "-x", "c", "-LOGFILE", "z", "-empty"};
    // The count must match the array's ten entries. The values of -logFile are a and b, ending at
    // -x; the later -LOGFILE z differs only in case and is not reached.
    SetupCommandLine(10, argv);

    struct Case
    {
        const char* name;
        bool present;
        std::vector<std::string> values;
    } cases[] = {
        {"batchmode", true, {}},
        {"logFile", true, {"a", "b"}}, // the first match only
        {"logfile", true, {"a", "b"}},
        {"x", true, {"c"}},
        {"player", true, {}}, // argument 0 counts
        {"empty", true, {}},
        {"log", false, {}},
        {"a", false, {}}, // a value, not a dashed name
        {"automated", false, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HasCommandLineArgument(c.name), c.present) << c.name;
        EXPECT_EQ(Values(c.name), c.values) << c.name;
        // The single-value lookup gives the first value, or an empty string when there is none, so
        // logFile gives a.
        EXPECT_EQ(std::string(GetCommandLineValue(c.name).c_str()), c.values.empty() ? "" : c.values[0]) << c.name;
    }
    EXPECT_FALSE(IsInteractiveRun());
}

TEST_F(CommandLineTest, InteractiveRunUnlessBatchModeOrAutomated)
{
    struct Case
    {
        std::vector<const char*> argv;
        bool interactive;
    } cases[] = {
        {{"player"}, true},
        {{"player", "-batchmode"}, false},
        {{"player", "-AUTOMATED"}, false},
        {{"player", "batchmode"}, true},   // no dash
        {{"player", "--batchmode"}, true}, // two dashes
        {{}, true},
    };
    for (const Case& c : cases)
    {
        SetupCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(IsInteractiveRun(), c.interactive) << (c.argv.size() > 1 ? c.argv[1] : "(none)");
    }
}

TEST_F(CommandLineTest, KeepsItsOwnCopyOfTheArguments)
{
    std::string arg = "-flag";
    const char* argv[] = {"p", arg.c_str()};
    SetupCommandLine(2, argv);
    // The caller's text changes after the setup; a stored pointer would no longer read -flag.
    arg.assign("-other");
    EXPECT_TRUE(HasCommandLineArgument("flag"));
}
