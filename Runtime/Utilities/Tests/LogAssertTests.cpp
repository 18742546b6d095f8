/*
 * Checks the route of a log message: how its mode picks a log type and a console category, how the
 * console text is laid out, who receives it, and how HeldLog keeps a thread's reports back and
 * replays them. The fixture installs a console hook that records into g_Console; tests that need
 * them also install RecordCallback and RecordListener, which fill g_Callbacks and g_Listened.
 * These hooks and recordings outlive a test, so SetUp empties the recordings and TearDown removes
 * the hooks. The last tests cover formatting to a string and GUIDs.
 */
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct ConsoleLine
{
    int category;
    std::string format;
    std::string text;
};

struct CallbackCall
{
    std::string message;
    std::string stackTrace;
    int logType;
};

std::vector<ConsoleLine> g_Console;
std::vector<CallbackCall> g_Callbacks;
std::vector<std::pair<int, std::string>> g_Listened;
bool g_ReportFromCallback = false;

std::string Format(const char* format, va_list args)
{
    // Holds the longest line these tests send to the console, 12000 characters and a line feed;
    // vsnprintf would cut text past 16383.
    char buffer[16384];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

void RecordConsole(int category, const char* format, va_list args)
{
    // The raw format is kept beside the finished text, so that a test can tell a format passed
    // through from one already expanded.
    g_Console.push_back({category, format, Format(format, args)});
}

void RecordCallback(const std::string& message, const std::string& stackTrace, int logType)
{
    g_Callbacks.push_back({message, stackTrace, logType});
    // Reports again from inside a report. The guard has to drop this one, or the callback would
    // call itself without end.
    if (g_ReportFromCallback)
        ErrorString("raised inside the callback");
}

void RecordListener(int logType, const char* format, va_list args)
{
    g_Listened.push_back({logType, Format(format, args)});
}

class LogAssert : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Console.clear();
        g_Callbacks.clear();
        g_Listened.clear();
        g_ReportFromCallback = false;
        SetConsoleOutputHook(&RecordConsole);
    }
    void TearDown() override
    {
        SetConsoleOutputHook(nullptr);
        SetLogMessageCallback(nullptr, false);
        SetLogPreprocessHook(nullptr);
        // Listeners are added to a list rather than set, so without this a test's listener would
        // go on receiving in later tests.
        FreeLogCallbackList();
    }
};
} // namespace

TEST_F(LogAssert, ConsoleFormatsFollowLineFeedsAndErrorNumber)
{
    struct Case
    {
        // True sends the message through EmitLogMessage; false goes straight to the outputs, where
        // the case can also give a console trace.
        bool throughEmit;
        const char* message;
        const char* consoleTrace;
        int errorNum;
        const char* expected;
    };
    // With a null trace, a one-line message keeps the place on its own line of text. A trace or a
    // line feed in the message moves the place down to a separate line, and so does the route
    // through EmitLogMessage. An error number of 0 prints no Error part.
    const Case cases[] = {
        {false, "hello", nullptr, 0, "hello (Filename:  Line: 12)\n"},
        {true, "hello", nullptr, 0, "hello\n \n(Filename:  Line: 12)\n\n"},
        {false, "hello", nullptr, 7, "hello (Error: 7 Filename:  Line: 12)\n"},
        {true, "hello", nullptr, 7, "hello\n \n(Error: 7 Filename:  Line: 12)\n\n"},
        {false, "hello", "at Foo()", 0, "hello\nat Foo() \n(Filename:  Line: 12)\n\n"},
        {false, "two\nlines", nullptr, 0, "two\nlines \n(Filename:  Line: 12)\n\n"},
    };
    for (const Case& c : cases)
    {
        g_Console.clear();
        if (c.throughEmit)
            EmitLogMessage(c.message, c.errorNum, "", 12, kLogModeError);
        else
            EmitLogMessageToOutputs(c.message, "", c.consoleTrace, c.errorNum, "", 12, kLogModeError, 0, 0);
        ASSERT_EQ(g_Console.size(), 1u) << c.message;
        EXPECT_EQ(g_Console[0].text, c.expected) << "emit=" << c.throughEmit << " error=" << c.errorNum;
    }
}

// A log line without a trace or a place of its own prints as it is; a real
// place, a trace, a warning or an error keep the place line.
TEST_F(LogAssert, LogLinesWithoutTraceOrPlacePrintBare)
{
    const char* const binding = "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineDebug";
    struct Case
    {
        unsigned mode;
        const char* file;
        const char* consoleTrace;
        const char* expected;
    };
    // An empty trace is not the same as a null one: with a real place such as Script.cs, the place
    // goes on a separate line. The binding path is left out for a script log without a trace, yet
    // a warning with the same path and flag prints it.
    const Case cases[] = {
        {kLogModeScriptLog | kLogModeMayIgnoreLine, binding, "", "hello\n"},
        {kLogModeLog, "", "", "hello\n"},
        {kLogModeLog, "", nullptr, "hello\n"},
        {kLogModeLog, "Script.cs", "", "hello\n \n(Filename: Script.cs Line: 12)\n\n"},
        {kLogModeScriptLog | kLogModeMayIgnoreLine, binding, "at Foo()",
         "hello\nat Foo() \n(Filename: Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineDebug Line: 12)\n\n"},
        {kLogModeWarning | kLogModeMayIgnoreLine, binding, "",
         "hello\n \n(Filename: Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineDebug Line: 12)\n\n"},
        {kLogModeScriptError | kLogModeMayIgnoreLine, "", "", "hello\n \n(Filename:  Line: 12)\n\n"},
    };
    for (const Case& c : cases)
    {
        g_Console.clear();
        EmitLogMessageToOutputs("hello", "", c.consoleTrace, 0, c.file, 12, c.mode, 0, 0);
        ASSERT_EQ(g_Console.size(), 1u) << c.mode;
        EXPECT_EQ(g_Console[0].text, c.expected) << "mode " << c.mode << " file '" << c.file << "'";
    }
}

TEST_F(LogAssert, ModesMapToLogTypeAndConsoleCategorySeparately)
{
    struct Case
    {
        unsigned mode;
        int logType;
        int category;
    };
    // Type and category rank the bits differently. 0x2 alone gives 1 and 1, 0x200 alone 2 and 2,
    // but 0x202 gives type 1 and category 2. The cases with 0x20000 have type 4 whatever other
    // bits they carry, while the category still follows those bits: 0x20204 gives 3. A mode of 0
    // is type 3 but category 0.
    const Case cases[] = {
        {0x1, 0, 0},        {0x2, 1, 1},      {0x4, 3, 3},      {0x200, 2, 2},     {0x202, 1, 2},
        {0x20000, 4, 0},    {0x20204, 4, 3},  {0x20001, 4, 0},  {0x11, 0, 0},      {0x44, 0, 3},
        {0x804, 0, 3},      {0x4100, 0, 0},   {0x40001, 0, 0},  {0x8011, 0, 0},    {0x80, 2, 2},
        {0x1000, 2, 0},     {0x400, 3, 3},    {0x100000, 0, 0}, {0x2000, 0, 0},    {0x4000, 3, 0},
        {0x40, 0, 0},       {0x100, 0, 0},    {0x10, 0, 0},     {0x800, 0, 0},     {0x0, 3, 0},
    };
    SetLogMessageCallback(&RecordCallback, false);
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeForMode(c.mode), c.logType) << std::hex << c.mode;
        EXPECT_EQ(ConsoleCategoryForMode(c.mode), c.category) << std::hex << c.mode;
        g_Console.clear();
        g_Callbacks.clear();
        // The same mode sent as a real message must carry these two values to the callback and to
        // the console hook.
        EmitLogMessage("m", 0, "", 1, c.mode);
        ASSERT_EQ(g_Callbacks.size(), 1u);
        ASSERT_EQ(g_Console.size(), 1u);
        EXPECT_EQ(g_Callbacks[0].logType, c.logType) << std::hex << c.mode;
        EXPECT_EQ(g_Console[0].category, c.category) << std::hex << c.mode;
    }
}

TEST_F(LogAssert, ReportRaisedInsideTheCallbackIsDroppedAndTheGuardResets)
{
    SetLogMessageCallback(&RecordCallback, false);
    g_ReportFromCallback = true;
    ErrorString("outer");
    // The callback raised a second report while handling outer; it reached neither the callback
    // nor the console, so each list holds one entry.
    ASSERT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(g_Callbacks[0].message, "outer");
    ASSERT_EQ(g_Console.size(), 1u);
    // Searching backwards from position 0 can match only there, so this asks whether the text
    // starts with outer.
    EXPECT_EQ(g_Console[0].text.rfind("outer", 0), 0u);

    // The guard is released afterwards: the next report goes through.
    g_ReportFromCallback = false;
    WarningString("next");
    EXPECT_EQ(g_Callbacks.size(), 2u);
    EXPECT_EQ(g_Console.size(), 2u);
}

TEST_F(LogAssert, CallbackRunsOffTheMainThreadOnlyWhenAllowed)
{
    SetLogMessageCallback(&RecordCallback, false);
    // The join ends the worker before the recordings are read; the vectors have no lock.
    std::thread([] { LogString("from a worker"); }).join();
    EXPECT_TRUE(g_Callbacks.empty());
    ASSERT_EQ(g_Console.size(), 1u); // printed all the same

    SetLogMessageCallback(&RecordCallback, true);
    std::thread([] { LogString("from a worker"); }).join();
    ASSERT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(g_Callbacks[0].logType, kLogTypeLog);
}

namespace
{
// Overwrites each text it is given, the message included, so that the test can see which changes
// are kept.
void FillTraces(std::string& message, std::string& stackTrace, std::string& consoleStackTrace, int, std::string& file,
                int* line, unsigned, int)
{
    message = "rewritten";
    stackTrace = "managed trace";
    consoleStackTrace = "console trace";
    file = "Script.cs";
    *line = 99;
}
} // namespace

TEST_F(LogAssert, PreprocessHookFillsTracesAndLocationButNotTheMessage)
{
    SetLogMessageCallback(&RecordCallback, false);
    SetLogPreprocessHook(&FillTraces);
    EmitLogMessage("original", 0, "", 5, kLogModeError);
    ASSERT_EQ(g_Callbacks.size(), 1u);
    EXPECT_EQ(g_Callbacks[0].message, "original");
    EXPECT_EQ(g_Callbacks[0].stackTrace, "managed trace");
    ASSERT_EQ(g_Console.size(), 1u);
    EXPECT_EQ(g_Console[0].text, "original\nconsole trace \n(Filename: Script.cs Line: 99)\n\n");
}

TEST_F(LogAssert, ListenersGetTheBareMessage)
{
    AddLogListener(&RecordListener);
    EmitLogMessage("plain", 0, "", 1, kLogModeWarning);
    EmitLogMessage("numbered", 42, "", 1, kLogModeError);
    ASSERT_EQ(g_Listened.size(), 2u);
    // A listener gets the text and two line feeds without a place; a non-zero error number follows
    // the text in brackets.
    EXPECT_EQ(g_Listened[0], (std::pair<int, std::string>(kLogTypeWarning, "plain\n\n")));
    EXPECT_EQ(g_Listened[1], (std::pair<int, std::string>(kLogTypeError, "numbered (Error: 42)\n\n")));
    FreeLogCallbackList();
    LogString("after");
    EXPECT_EQ(g_Listened.size(), 2u);
}

TEST_F(LogAssert, ConsolePrintfPrintsToStandardOutputAfterTheHook)
{
    testing::internal::CaptureStdout();
    ConsolePrintf("value %d\n", 17);
    EmitLogMessageToOutputs("line", "", nullptr, 0, "", 3, kLogModeLog, 0, 0);
    std::string printed = testing::internal::GetCapturedStdout();
    // The hook does not replace printing: both lines reach standard output as well.
    EXPECT_EQ(printed, "value 17\nline\n");
    ASSERT_EQ(g_Console.size(), 2u);
    EXPECT_EQ(g_Console[0].category, 5);
    // The hook receives the format unexpanded, with the arguments beside it.
    EXPECT_EQ(g_Console[0].format, "value %d\n");
    EXPECT_EQ(g_Console[1].category, 3);
}

// Work done ahead of its turn reports at that turn: what the thread reports
// while held reaches nothing (console, hook, callback, listeners) until the
// replay, which sends it in order as it would have gone; another thread's
// reports pass meanwhile, and a dropped hold sends nothing.
TEST_F(LogAssert, HeldReportsGoOutInOrderAtTheReplay)
{
    AddLogListener(&RecordListener);
    SetLogMessageCallback(&RecordCallback, true);
    testing::internal::CaptureStdout();
    {
        HeldLog held;
        held.Open();
        ConsolePrintf("first %d\n", 1);
        EmitLogMessage("second", 7, "File.cpp", 12, kLogModeError);
        LogString("third");
        // A hold covers only the thread that opened it, so this line prints at once.
        std::thread([] { ConsolePrintf("other thread\n"); }).join();
        held.Close();
        // Close ends the hold without sending it, so this line goes out ahead of the three held
        // ones.
        ConsolePrintf("after the hold\n");
        EXPECT_FALSE(held.Empty());
        EXPECT_EQ(g_Listened.size(), 0u);
        EXPECT_EQ(g_Callbacks.size(), 0u);
        held.Replay();
        EXPECT_TRUE(held.Empty());

        HeldLog dropped;
        dropped.Open();
        ConsolePrintf("never\n");
        // Discards what was held, so the later Replay has nothing to send.
        dropped.Drop();
        dropped.Close();
        dropped.Replay();
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "other thread\nafter the hold\nfirst 1\nsecond\n \n(Error: 7 Filename: File.cpp Line: 12)\n\nthird\n");
    // Two lines passed at once and three came from the replay, which therefore starts at index 2.
    ASSERT_EQ(g_Console.size(), 5u);
    EXPECT_EQ(g_Console[2].text, "first 1\n");
    EXPECT_EQ(g_Console[2].category, 5);
    EXPECT_EQ(g_Console[3].category, ConsoleCategoryForMode(kLogModeError));
    // Only second and third arrive here and at the listener: ConsolePrintf lines go to the console
    // alone.
    ASSERT_EQ(g_Callbacks.size(), 2u);
    EXPECT_EQ(g_Callbacks[0].message, "second");
    EXPECT_EQ(g_Callbacks[0].logType, kLogTypeError);
    ASSERT_EQ(g_Listened.size(), 2u);
    EXPECT_EQ(g_Listened[1].second, "third\n\n");
}

TEST_F(LogAssert, AHeldLineLongerThanAFormattedReportIsReplayedWhole)
{
    // Longer than the 10239 characters FormatToString keeps, so a hold that stored lines cut to
    // that length would fail here.
    const std::string longLine(12000, 'x');
    testing::internal::CaptureStdout();
    HeldLog held;
    held.Open();
    ConsolePrintf("%s\n", longLine.c_str());
    // The hold has not been closed, and the line must still go out rather than be held again.
    held.Replay();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), longLine + "\n");
}

// A held line reaches the console hook as it would have unheld: with its own
// format and its arguments, a string as it was at the call (a precision
// bounds what is read of it), numbered arguments, errno for %m, and a
// report's own format. A %n, which writes at the call, goes as printed.
TEST_F(LogAssert, AHeldLineReachesTheHookWithItsFormatAndArguments)
{
    char unended[4] = {'a', 'b', 'c', 'd'}; // no zero: "%.3s" reads three
    char changing[] = "before";
    int counted = 0;
    // Run once directly and once under a hold; the two recordings are then compared line by line.
    auto printAll = [&] {
        ConsolePrintf("value %d\n", 17);
        // Among these, %hhd keeps the low byte of 300, which is 44, %5.2f pads 3.14 to five
        // characters, and %+.*e takes its precision of 2 from the arguments, giving -1.50e+00.
        ConsolePrintf("%s|%.3s|%-3c|%5.2f|%Lg|%llx|%zu|%hhd|%ls|%%|%+.*e\n", changing, unended, 'q', 3.14159,
                      (long double)2.5, 0x1234567890ull, size_t(42), 300, L"wide", 2, -1.5);
        // Argument 3, which is 2, serves twice: as the precision that cuts numbered to nu, and as
        // the width that pads 9 with a space.
        ConsolePrintf("%2$s %1$d %2$.*3$s|%4$*3$d\n", 5, "numbered", 2, 9);
        errno = ENOENT;
        ConsolePrintf("%m\n");
        ConsolePrintf("abc%n\n", &counted);
        ConsolePrintLongText("first\nsecond");
        EmitLogMessage("a report", 3, "File.cpp", 12, kLogModeWarning);
    };
    testing::internal::CaptureStdout();
    printAll();
    const std::vector<ConsoleLine> direct = g_Console;
    g_Console.clear();
    HeldLog held;
    held.Open();
    printAll();
    held.Close();
    // The string and errno both change before the replay, so a hold that kept only the pointer, or
    // read errno late, would print something else. The new text is as long as the old and fits the
    // array.
    std::strcpy(changing, "after!");
    errno = 0;
    EXPECT_EQ(g_Console.size(), 0u);
    held.Replay();
    const std::string printed = testing::internal::GetCapturedStdout();

    ASSERT_EQ(g_Console.size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i)
    {
        EXPECT_EQ(g_Console[i].category, direct[i].category) << direct[i].text;
        EXPECT_EQ(g_Console[i].text, direct[i].text);
        // The %n line is left out of the format check because a held one is replayed as finished
        // text.
        if (direct[i].text != "abc\n")
        {
            EXPECT_EQ(g_Console[i].format, direct[i].format) << direct[i].text;
        }
    }
    EXPECT_EQ(direct[1].text, "before|abc|q  | 3.14|2.5|1234567890|42|44|wide|%|-1.50e+00\n");
    EXPECT_EQ(direct[2].text, "numbered 5 nu| 9\n");
    EXPECT_EQ(direct[3].text, std::string(std::strerror(ENOENT)) + "\n");
    EXPECT_EQ(counted, 3);
    // Printed as the hook saw it, twice over.
    std::string hooked;
    for (const ConsoleLine& line : direct)
        hooked += line.text;
    EXPECT_EQ(printed, hooked + hooked);
}

TEST_F(LogAssert, LongTextIsSplitIntoLinesOfAtMostTheLength)
{
    // Returns the pieces made from text, each without its line feed, after checking that the hook
    // and standard output saw the same.
    auto lines = [](const std::string& text, int length) {
        g_Console.clear();
        testing::internal::CaptureStdout();
        ConsolePrintLongText(text.c_str(), length);
        std::string printed = testing::internal::GetCapturedStdout();
        std::vector<std::string> out;
        std::string hooked;
        for (const ConsoleLine& l : g_Console)
            hooked += l.text;
        EXPECT_EQ(printed, hooked);
        for (const ConsoleLine& l : g_Console)
        {
            EXPECT_EQ(l.category, 5);
            // The text travels as an argument, so a percent sign in it is not read as part of a
            // format.
            EXPECT_EQ(l.format, "%s\n");
            out.push_back(l.text.substr(0, l.text.size() - 1));
        }
        return out;
    };

    std::string longLine(2500, 'x');
    longLine[1022] = 'A'; // last of the first piece
    longLine[1023] = 'B'; // first of the second
    // A length of -1 gives pieces of at most 1023 characters: 2500 is 1023 + 1023 + 454. The
    // markers on both sides of the first cut show that no character is lost or repeated there.
    std::vector<std::string> pieces = lines(longLine, -1);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 1023u);
    EXPECT_EQ(pieces[1].size(), 1023u);
    EXPECT_EQ(pieces[2].size(), 454u);
    EXPECT_EQ(pieces[0].back(), 'A');
    EXPECT_EQ(pieces[1].front(), 'B');

    // A run of line breaks counts as one, so no empty lines come out.
    EXPECT_EQ(lines("a\n\n\nb", -1), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lines("\r\n\nfirst\r\nsecond\n", -1), (std::vector<std::string>{"first", "second"}));
    // Ten characters split into 4, 4 and 2; the short rest is not filled up from the next line.
    EXPECT_EQ(lines("abcdefghij\nk", 4), (std::vector<std::string>{"abcd", "efgh", "ij", "k"}));
    // An exact multiple of the length leaves no empty last piece.
    EXPECT_EQ(lines("abcdefgh", 4), (std::vector<std::string>{"abcd", "efgh"}));
    EXPECT_TRUE(lines("\n\r\n", -1).empty());
    EXPECT_EQ(lines("no length", 0), (std::vector<std::string>{"no length"})); // would never advance
    std::string wide(3000, 'w');
    // A length above 1023 is honoured: 3000 characters become 2000 and 1000.
    EXPECT_EQ(lines(wide, 2000).size(), 2u);
}

TEST(LogAssertFormat, FormatToStringCutsAt10239Characters)
{
    std::string big(20000, 'z');
    std::string result = FormatToString("%s", big.c_str());
    EXPECT_EQ(result.size(), 10239u);
    EXPECT_EQ(result, big.substr(0, 10239));
    EXPECT_EQ(FormatToString("%d-%s", 5, "five"), "5-five");
    // A text of exactly the limit comes through uncut.
    std::string exact(10239, 'e');
    EXPECT_EQ(FormatToString("%s", exact.c_str()), exact);
}

TEST(LogAssertGuid, GuidStringWritesLowNibbleFirst)
{
    const unsigned char guid[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                    0x00, 0xff, 0x10, 0x0f, 0xa5, 0x5a, 0x12, 0x34};
    // Each byte prints its low half first: 0x23 becomes 32 and 0xa5 becomes 5a.
    EXPECT_EQ(GuidToString(guid), "1032547698badcfe00ff01f05aa52143");
}

TEST(LogAssertGuid, RandomGuidsAreVersion4AndDistinct)
{
    unsigned char a[16], b[16];
    MakeRandomGuid(a);
    MakeRandomGuid(b);
    // With 122 random bits in each, two equal GUIDs are practically impossible.
    EXPECT_NE(GuidToString(a), GuidToString(b));
    EXPECT_EQ(a[6] & 0xF0, 0x40); // random-version identifier
    // The top two bits of byte 8 hold the variant, binary 10; the mask leaves the other six out of
    // the check.
    EXPECT_EQ(a[8] & 0xC0, 0x80);
}
