// The application services scripts reach without the player: script log
// lines, the log handler on the main thread and on workers, stack-trace
// texts, the page-call text builder, the display list and the clock.
#include <atomic>
#include <csignal>
#include <initializer_list>
#include <thread>
#include <vector>
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"

namespace
{
// Arguments follow Mono's calling rule: a value type goes in as the address of its value, an
// object as the object pointer itself.
ManagedOutcome CallProbe(const char* method, std::initializer_list<void*> arguments)
{
    return CallStaticProbe("ApplicationServiceProbe", method, arguments);
}

// Runs a probe that must not throw and returns its string. A probe that tests for exceptions has
// to catch them itself and put them into the text.
std::string ProbeText(const char* method, std::initializer_list<void*> arguments = {})
{
    ManagedOutcome outcome = CallProbe(method, arguments);
    EXPECT_EQ("", outcome.exceptionClass) << method;
    return ManagedText(outcome.value);
}

// Kinds used here: 0 registers no handler, 1 one that hears the main thread only, 2 one that hears
// workers as well, and 3 one that throws.
void SetHandler(int kind)
{
    CallProbe("Handle", {&kind});
}

// What the pre-process hook saw of each report: message, mode, file and line.
struct SeenReport
{
    std::string message;
    unsigned int mode;
    std::string file;
    int line;
};

// The hook is a plain function with no context argument, so its reports gather in this shared
// list, which SetUp empties.
std::vector<SeenReport>& SeenReports()
{
    static std::vector<SeenReport> reports;
    return reports;
}

// Copies the texts, because the references are good only during the call, and leaves the report
// unchanged.
void SeeReport(std::string& message, std::string&, std::string&, int, std::string& file, int* line, unsigned int mode,
               int)
{
    SeenReports().push_back({message, mode, file, *line});
}

class ApplicationServiceTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        SharedLoadedManager();
        SeenReports().clear();
    }
    // The handler and hook outlive a test, so both are removed here. Take is called for its effect
    // alone: it empties the collected text, so the next test starts with none.
    void TearDown() override
    {
        SetHandler(0);
        SetLogPreprocessHook(nullptr);
        ProbeText("Take");
    }
};

TEST_F(ApplicationServiceTest, DebugLogsAtItsThreeLevelsWithTheBindingsFileAndLine)
{
    struct Case
    {
        int level;
        const char* text;
        const char* expected;
        unsigned int mode;
        int logType;
    };
    // Level 0 is a log and 1 a warning; any other level counts as an error, as 2 and 7 show. A
    // null message is reported as "Null".
    const Case cases[] = {
        {0, "hello", "hello", 17408, kLogTypeLog},      {0, nullptr, "Null", 17408, kLogTypeLog},
        {1, nullptr, "Null", 16896, kLogTypeWarning},   {1, "careful", "careful", 16896, kLogTypeWarning},
        {2, nullptr, "Null", 16640, kLogTypeError},     {7, "other", "other", 16640, kLogTypeError},
    };
    SetLogPreprocessHook(&SeeReport);
    SetHandler(1);
    testing::internal::CaptureStdout();
    for (const Case& c : cases)
    {
        int level = c.level;
        CallProbe("Log", {&level, c.text ? CreateManagedStringFromUtf8(c.text) : nullptr});
    }
    // Capturing ends before the checks, so that their failure messages are not swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    SetLogPreprocessHook(nullptr);

    // Fatal on a mismatch, because the loop below indexes the reports by case number.
    ASSERT_EQ(std::size(cases), SeenReports().size());
    std::string handled;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].expected, SeenReports()[i].message);
        EXPECT_EQ(cases[i].mode, SeenReports()[i].mode);
        EXPECT_EQ("Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineDebug", SeenReports()[i].file);
        EXPECT_EQ(54, SeenReports()[i].line);
        // The handler's text is type, message and stack trace, each followed by a bar, with a
        // semicolon ending the report. The trace is empty here, so nothing stands between the last
        // bar and the semicolon.
        handled += std::to_string(cases[i].logType) + "|" + cases[i].expected + "|;";
    }
    EXPECT_EQ(handled, ProbeText("Take"));
    EXPECT_NE(std::string::npos,
              out.find("Null\n \n(Filename: Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineDebug Line: 54)"))
        << out;
    // A script's log line carries no place of its own: it prints bare.
    EXPECT_NE(std::string::npos, out.find("hello\n")) << out;
    EXPECT_EQ(std::string::npos, out.find("hello\n \n(Filename:")) << out;
}

TEST_F(ApplicationServiceTest, HandlerGetsAScriptExceptionWithItsLocationAndType)
{
    SetHandler(1);
    testing::internal::CaptureStdout();
    ScriptingInvocation fail = ScriptingInvocation::ByName("", "ApplicationServiceProbe", "Fail");
    // The script exception is reported to the log, and the call itself returns null.
    EXPECT_EQ(nullptr, fail.Call());
    testing::internal::GetCapturedStdout();
    const std::string seen = ProbeText("Take");
    // Position 0 is required: the exception must be the first thing the handler heard.
    EXPECT_EQ(0u, seen.find(std::to_string(kLogTypeException) + "|InvalidOperationException: probe failure|")) << seen;
    EXPECT_NE(std::string::npos, seen.find("ApplicationServiceProbe.Fail () (at ")) << seen;
    EXPECT_NE(std::string::npos, seen.find("ApplicationServiceProbes.cs:")) << seen;

    // Registering no handler tells the engine there is none.
    SetHandler(0);
    testing::internal::CaptureStdout();
    ErrorString("after the handler");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("", ProbeText("Take"));
}

// A worker's report reaches a threaded handler, the worker attached for the
// call only; an unthreaded handler never hears of it.
TEST_F(ApplicationServiceTest, OnlyAThreadedHandlerHearsWorkers)
{
    // The threaded handler goes first, so the second round also shows that switching to kind 1
    // stops the worker's reports.
    for (int kind : {2, 1})
    {
        SCOPED_TRACE(kind);
        SetHandler(kind);
        // Starts as true so that the check at the end can pass only if the worker really stored
        // false.
        std::atomic<bool> attachedAfter{true};
        testing::internal::CaptureStdout();
        std::thread worker(
            [&attachedAfter]
            {
                ErrorString("from a worker");
                attachedAfter = CurrentThreadIsAttachedToScripting();
            });
        // Joining before the main thread logs fixes the order: kind 2 must give "0|from a
        // worker|;0|from the main thread|;" and kind 1 only the second half.
        worker.join();
        ErrorString("from the main thread");
        testing::internal::GetCapturedStdout();
        const std::string seen = ProbeText("Take");
        const std::string main = "0|from the main thread|;";
        EXPECT_EQ(kind == 2 ? "0|from a worker|;" + main : main, seen);
        EXPECT_FALSE(attachedAfter);
    }
}

// With every attachment taken by other threads, a worker's report gets no
// callback (and the worker never enters the runtime unattached).
TEST_F(ApplicationServiceTest, AWorkerTheRuntimeWillNotAttachGetsNoCallback)
{
    SetHandler(2);
    std::atomic<int> attached{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> holders;
    // Four threads take up the runtime's attachments. The number has to match the runtime's limit:
    // the refused worker must find no place free, and the wait below ends only when all four have
    // attached.
    for (int i = 0; i < 4; ++i)
        holders.emplace_back(
            [&]
            {
                if (AttachCurrentThreadToScripting(mono_get_root_domain()) != nullptr)
                    ++attached;
                // A holder keeps its place until the refused worker is done, then detaches itself,
                // since detaching acts on the calling thread.
                while (!release)
                    std::this_thread::yield();
                DetachCurrentThreadFromScripting();
            });
    while (attached < 4)
        std::this_thread::yield();
    testing::internal::CaptureStdout();
    std::thread refused([] { ErrorString("while every attachment is taken"); });
    refused.join();
    const std::string out = testing::internal::GetCapturedStdout();
    // Set only after the refused worker has been joined; any earlier and a freed attachment could
    // let its callback through.
    release = true;
    for (std::thread& holder : holders)
        holder.join();
    // Only the callback is lost; the line still reaches the log.
    EXPECT_NE(std::string::npos, out.find("while every attachment is taken")) << out;
    EXPECT_EQ("", ProbeText("Take"));
}

TEST_F(ApplicationServiceTest, AThrowingHandlerIsDroppedAndLoggingGoesOn)
{
    SetHandler(3);
    testing::internal::CaptureStdout();
    // Two reports are needed: the first makes the handler throw, the second shows that logging
    // still works afterwards. The handler's own exception text must not appear in the output.
    ErrorString("first");
    ErrorString("second");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("first\n \n(Filename:")) << out;
    EXPECT_NE(std::string::npos, out.find("second\n \n(Filename:")) << out;
    EXPECT_EQ(std::string::npos, out.find("handler failed")) << out;
}

TEST_F(ApplicationServiceTest, StackTraceTexts)
{
    EXPECT_EQ("111111000", ProbeText("SystemFrames"));

    // A null trace gives an empty text whether stripping is on or off.
    for (MonoBoolean strip : {MonoBoolean(0), MonoBoolean(1)})
        EXPECT_EQ("", ProbeText("Postprocess", {nullptr, &strip}));
    MonoBoolean strip = 1;
    // The first line loses "at" and its offset, and its file moves into "(at
    // C:/work/Assets/Probe.cs:12)" with forward slashes. The wrapper line and the blank line
    // vanish. The last line has no known file, so its place is dropped and only the space before
    // it stays.
    const char* raw = "  at Game.Probe.Run () [0x00012] in C:\\work\\Assets\\Probe.cs:12 \n"
                      "  at (wrapper runtime-invoke) object.runtime_invoke_void (object,intptr,intptr,intptr)\n\n"
                      "  at Other.Step (System.Int32 n) [0x00000] in <filename unknown>:0 \n";
    EXPECT_EQ("Game.Probe.Run () (at C:/work/Assets/Probe.cs:12)\nOther.Step (System.Int32 n) \n",
              ProbeText("Postprocess", {CreateManagedStringFromUtf8(raw), &strip}));

    // Null and an object of the wrong type are told apart by their messages; the string below is a
    // valid object but no exception.
    EXPECT_EQ("ArgumentException: ExtractStringFromExceptionInternal called with null exception",
              ProbeText("Extract", {nullptr}));
    EXPECT_EQ("ArgumentException: ExtractStringFromExceptionInternal called with an exception that was not of type "
              "System.Exception",
              ProbeText("Extract", {CreateManagedStringFromUtf8("not an exception")}));
}

TEST_F(ApplicationServiceTest, ScriptCallTextEscapesOnceAndQuotesWhatIsNoNumber)
{
    // Numbers stand bare, while text is quoted, even the 5 that looks like a number. Quote,
    // backslash and newline are each escaped exactly once, arrays become `new Array(...)` at any
    // place in the list, and a call without arguments still gets its brackets.
    EXPECT_EQ("f(new Array(1, -2), \"a\\\"b\\\\c\\nd\", null, 1.5, 2.25, \"x\", \"\\\"\", 3, 7, 8, \"5\", "
              "new Array(\"s\", null)); g();",
              ProbeText("ScriptCall"));
}

TEST_F(ApplicationServiceTest, ScriptCallsWithArraysThatHoldThemselvesOrNestTooFarFailWithAnError)
{
    // The probe ends each caught error with a bar, so this checks four failures in order: two
    // arrays that hold themselves, one nested past 64 levels, and arrays with too many items in
    // total.
    EXPECT_EQ("ArgumentException: Application.ExternalCall: an argument is an array that holds itself|"
              "ArgumentException: Application.ExternalCall: an argument is an array that holds itself|"
              "ArgumentException: Application.ExternalCall: the arguments hold arrays nested more than 64 deep|"
              "ArgumentException: Application.ExternalCall: the arguments' arrays hold more than 1048576 items|",
              ProbeText("HostileScriptCalls"));
}

TEST_F(ApplicationServiceTest, TheFirstOfTheEnginesScreensBecomesTheMainDisplay)
{
    EXPECT_EQ("0 7 789", ProbeText("Displays"));
}

// The engine takes a bare function pointer for its clock, so the test's time has to live in a
// global.
double g_Clock = 0.0;
double InjectedClock()
{
    return g_Clock;
}

TEST_F(ApplicationServiceTest, TimeFollowsTheTimeManager)
{
    SetSecondsSinceStartupFunction(&InjectedClock);
    // Set before the manager is made, so real time counts from 5 and the clock's later 5 +
    // 100000.1 reads as 100000.1 seconds.
    g_Clock = 5.0;
    TimeManager* time = static_cast<TimeManager*>(MakeDefaultManager(CLASS_TimeManager));
    SetManagerSlot(kTimeManager, time);

    // Two frames are applied because the delta is the gap between them: 100000.1 - 99999.85, or
    // 0.25.
    time->ApplyFrameTime(99999.85);
    time->ApplyFrameTime(100000.1);
    g_Clock = 5.0 + 100000.1;
    const float now = Call<float>("Time:get_time ()");
    const float delta = Call<float>("Time:get_deltaTime ()");
    const float real = Call<float>("Time:get_realtimeSinceStartup ()");
    // A thousandth of a second later the float has not moved: a long run coarsens the time.
    time->ApplyFrameTime(100000.101);
    // Floats near 100000 lie 1/128, about 0.0078, apart. Both 100000.1 and 100000.101 round to
    // 100000.1015625, so the two readings are equal.
    const float later = Call<float>("Time:get_time ()");

    // The slot is cleared before the manager is destroyed, so that it never points at a dead
    // object. The real clock comes back before any check runs.
    SetManagerSlot(kTimeManager, nullptr);
    DestroyObjectNow(time);
    SetSecondsSinceStartupFunction(nullptr);

    EXPECT_EQ(float(100000.1), now);
    EXPECT_EQ(now, later);
    EXPECT_EQ(float(100000.1 - 99999.85), delta);
    EXPECT_EQ(float((5.0 + 100000.1) - 5.0), real);
}
} // namespace

// An exception nothing caught ends the process only when it reaches the main thread.
TEST(UnhandledExceptionDeathTest, ReturnsOnAWorkerAndEndsTheProcessOnTheMainThread)
{
    // On a worker the call must return normally, and the probe's text proves that the code after
    // it ran.
    ManagedOutcome worker = CallStaticProbe("UnhandledExceptionProbe", "OnWorker", {});
    EXPECT_EQ("", worker.exceptionClass);
    EXPECT_EQ("returned", ManagedText(worker.value));
    // The statement runs in a child process, so its abort can be observed without ending the test
    // run.
    EXPECT_EXIT(CallStaticProbe("UnhandledExceptionProbe", "OnMain", {}), testing::KilledBySignal(SIGABRT), "");
}
