// The application services scripts reach on the started player: levels and
// platform facts, the frame rate and the loader's budget, page calls,
// deliberate crashes, input without touches, the on-screen keyboard and the
// preferences.
#include <gtest/gtest.h>
#include <csignal>
#include <initializer_list>
#include <unistd.h>
#include <vector>
#include "Classes/RarodAppController.h"
#include "Classes/UI/KeyboardBridge.h"
#include "Platform/PlayerPrefs.h"
#include "Player/Tests/PlayerScriptTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Platform/NetworkReachability.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Misc/PlayerSettings.h"

using namespace scripttest;

namespace
{
// A static method of the application probe: its text, its boxed result, or
// the class of what it threw.
MonoObject* Probe(const char* method, std::initializer_list<void*> arguments = {})
{
    // A missing manager, class or method all end in the one failure branch below: each leaves
    // found null, and the report names the method asked for.
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoClass* klass = manager != nullptr ? manager->FindClass("", "ApplicationHostProbe") : nullptr;
    // Mono picks the method by name and number of parameters, so the argument list must have the
    // managed method's length: SetComposition is looked up with two parameters, Constants with
    // none.
    MonoMethod* found = klass ? mono_class_get_method_from_name(klass, method, int(arguments.size())) : nullptr;
    if (found == nullptr)
    {
        Report(std::string("no probe ") + method);
        // Probe runs in the child process of a death test, so leaving with 2 fails a test that
        // expects exit code 0, and the reported line shows the reason.
        std::_Exit(2);
    }
    // mono_runtime_invoke wants an array of void pointers it can write to, which an
    // initializer_list does not give. By Mono's convention a value type goes in as the address of
    // the value (&mode, &x) and an object as its own pointer (the string given to OpenKeyboard).
    std::vector<void*> list(arguments);
    MonoObject* exception = nullptr;
    // The null target suits a static method. A managed exception does not unwind through this call
    // but is left in exception, so the result may be used only after the check below.
    MonoObject* result = mono_runtime_invoke(found, nullptr, list.data(), &exception);
    if (exception != nullptr)
    {
        Report(std::string(method) + " threw " + mono_class_get_name(mono_object_get_class(exception)));
        std::_Exit(2);
    }
    return result;
}

// Runs a probe method that returns a string and copies that string into native memory at once, so
// the caller holds no managed pointer. A null result becomes the text (null), which then shows up
// in the report.
std::string ProbeText(const char* method, std::initializer_list<void*> arguments = {})
{
    MonoObject* text = Probe(method, arguments);
    return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "(null)";
}

// Passes the int by address and reads the boxed int that comes back. The unboxed pointer points
// into the managed object, so the value is copied out before anything else can run. The probe
// method must return an int and not null.
int ProbeInt(const char* method, int value)
{
    return *static_cast<int*>(mono_object_unbox(Probe(method, {&value})));
}

// The threadsafe style runs the test program anew for each death test, so every player here starts
// in a fresh process and leaves nothing behind for the next test. The children leave through
// std::_Exit, which skips destructors and exit handlers; Google Test compares what they wrote to
// stderr with the expected pattern.
class ApplicationServiceHostTest : public testing::Test
{
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ApplicationServiceHostTest, ConstantsPathsAndLevels)
{
    // Constants is asked for before and after the page values are set: the second answer must hold
    // the new ones, which shows that the script reads the settings at the time of the call. Paths
    // and facts are compared in the child with the native functions' own answers, as they differ
    // between machines.
    EXPECT_EXIT(
        {
            StartPlayer("constants");
            Report(ProbeText("Constants"));
            // The page values come from the player settings.
            PlayerSettingsInstance().srcValue = "game.data";
            PlayerSettingsInstance().absoluteURL = "file:///game/";
            const std::string constants = ProbeText("Constants");
            Report(constants.find("src 'game.data' url 'file:///game/'") != std::string::npos ? "page values as set"
                                                                                                : constants);
            const std::string paths = std::string(DataFolderPath().c_str()) + "|" + RawDataFolderPath().c_str() + "|" +
                                      PersistentDataFolderPath().c_str() + "|" + TemporaryCacheFolderPath().c_str();
            Report(ProbeText("Paths") == paths ? "paths as the platform's" : "paths " + ProbeText("Paths"));
            const std::string facts = std::to_string(SystemLanguage()) + " " +
                                      std::to_string(CurrentNetworkReachability()) + " TrueFalse 0 " +
                                      (PlayerRunInBackground() ? "True" : "False");
            Report(ProbeText("Facts") == facts ? "facts as the platform's" : "facts " + ProbeText("Facts"));
            testing::internal::CaptureStdout();
            const std::string unknown = ProbeText("LoadUnknownLevel");
            const std::string out = testing::internal::GetCapturedStdout();
            Report("unknown " + unknown + (out.find("couldn't be loaded") != std::string::npos ? " reported" : out));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "editor False player True web False platform 8 version 4.2.2f1 numeric " +
            [] {
                // The expected number is worked out with the engine's own parser. %x prints an
                // unsigned int, at most eight digits where that is 32 bits wide, so the buffer has
                // room to spare.
                char hex[16];
                std::snprintf(hex, sizeof(hex), "%x", ParseEngineVersionNumber("4.2.2f1"));
                return std::string(hex);
            }() +
            " security False host '' src '' url '' streamed 0 progress 0,1,0,1 canLoad True,False,False playing True "
            "loading False\npage values as set\npaths as the platform's\nfacts as the platform's\nunknown null null reported\n");
}

// Each entry of the report is the value the script read back, a colon and the native effect. 20:3
// means that rate 20 reads back as 20 and gives interval 3; 45, 120, 0 and -1 all give interval 1,
// yet still read back unchanged.
TEST_F(ApplicationServiceHostTest, FrameRateSetsTheIntervalAndPriorityTheLoadersBudget)
{
    EXPECT_EXIT(
        {
            StartPlayer("rates");
            static int interval = -1;
            ShellCallbacks shell = GetShellCallbacks();
            shell.setFrameInterval = [](int rate) { interval = FrameIntervalForTargetRate(rate); };
            SetShellCallbacks(shell);
            std::string text;
            for (int rate : {20, 45, 120, 0, -1})
            {
                // Reset for each rate, so a setter that does not reach the shell shows as -1
                // instead of the previous rate's interval. The callback captures nothing, which is
                // why interval is static.
                interval = -1;
                const int readBack = ProbeInt("SetFrameRate", rate);
                text += std::to_string(readBack) + ":" + std::to_string(interval) + " ";
            }
            for (int priority : {0, 2, 4, 1})
            {
                const int readBack = ProbeInt("SetLoadingPriority", priority);
                // The priority is set by the script but read here from the preload manager, so the
                // budget shows that the value crossed to the native side.
                const double budget = IntegrationBudgetForPriority(PreloadManagerInstance().GetThreadPriority());
                // The budget is in seconds; adding a half before the cut to int rounds it to whole
                // milliseconds. 0.004 gives 4.5 and prints 4, and a product that falls just short
                // of 4 still prints 4.
                text += std::to_string(readBack) + ":" + std::to_string(int(budget * 1000 + 0.5)) + "ms ";
            }
            Report(text);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "20:3 45:1 120:1 0:1 -1:1 0:2ms 2:10ms 4:50ms 1:4ms \n");
}

// The first expected line shows how arguments are written out: an array becomes new Array(1, 2),
// and the quote and the backslash inside a string each get a backslash in front.
TEST_F(ApplicationServiceHostTest, PageCallsAreOnlyLogged)
{
    EXPECT_EXIT(
        {
            StartPlayer("pagecalls");
            testing::internal::CaptureStdout();
            Probe("PageCalls");
            const std::string out = testing::internal::GetCapturedStdout();
            size_t at = 0;
            std::string missing;
            for (const char* line : {"External Call: show(new Array(1, 2), \"q\\\"b\\\\\");\n", "External Call: \n",
                                     "External Call: x;\n", "External Call: x;\n"})
            {
                // Searching from the end of the previous find rather than from the start makes the
                // order of the lines count.
                const size_t found = out.find(line, at);
                if (found == std::string::npos)
                {
                    // The search position stays where it was, so the lines after a missing one are
                    // still looked for and the report names each line that was not found.
                    missing += line;
                    continue;
                }
                // One past the start of this match is enough to keep it from being found again, so
                // the two equal x; lines need two separate occurrences in the output.
                at = found + 1;
            }
            Report(missing.empty() ? "logged in order" : "missing " + missing + " in " + out);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "logged in order\n");
}

TEST_F(ApplicationServiceHostTest, CommitSuicideEndsTheProcessWithoutShutdownOrLogs)
{
    // Modes 0 and 2 must end the process by SIGABRT. Only mode 0 logs a line first.
    for (int mode : {0, 2})
    {
        SCOPED_TRACE(mode);
        // dup2 sends stdout to stderr, the stream the pattern is matched against, so log lines
        // count too. The $ lets nothing follow the expected text: neither "returned" nor a word
        // from the QuitListener object may appear.
        EXPECT_EXIT(
            {
                StartPlayer("suicide");
                AddScriptObject("QuitListener");
                dup2(2, 1);
                Report("before");
                Probe("CommitSuicide", {&mode});
                Report("returned");
                std::_Exit(0);
            },
            testing::KilledBySignal(SIGABRT),
            mode == 0 ? "before\nCommitting suicide -- Intentionally Dereferencing NULL pointer\n$" : "before\n$");
    }

    // Modes 1 and 3 must come back to the caller. The report and exit code 0 are reached only when
    // both calls have returned.
    EXPECT_EXIT(
        {
            StartPlayer("suicide-logs");
            testing::internal::CaptureStdout();
            int mode = 1;
            Probe("CommitSuicide", {&mode});
            mode = 3;
            Probe("CommitSuicide", {&mode});
            const std::string out = testing::internal::GetCapturedStdout();
            Report(out.find("Intentionally caused fatal error") != std::string::npos ? "logged and returned" : out);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "logged and returned\n");
}

TEST_F(ApplicationServiceHostTest, InputWithoutTouchesAndComposition)
{
    // With no touches, asking for touch 0 throws. The probe method has to catch that itself and
    // return the class and message as text, since an exception that reached Probe would end the
    // child with 2. The parentheses in the expected text are escaped because it is a regular
    // expression.
    EXPECT_EXIT(
        {
            StartPlayer("input");
            InputManagerInstance()->GetCompositionString() = "kana";
            // Pressed and released within the frame: held for the frame.
            InputManagerInstance()->RecordKeyTransition(kMouseButtonKeyBase, true);
            InputManagerInstance()->RecordKeyTransition(kMouseButtonKeyBase, false);
            Report(ProbeText("Input"));
            float x = 3.5f;
            float y = -2.0f;
            Probe("SetComposition", {&x, &y});
            const float* cursor = InputManagerInstance()->GetCompositionCursorPos();
            Report("cursor " + std::to_string(cursor[0]) + "," + std::to_string(cursor[1]));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "touches 0 all 0 touch0 RarodException\\(Index out of bounds.\\) buttons FalseFalseFalseFalseFalse "
        "button0 True/True composition 'kana'\ncursor 3.500000,-2.000000\n");
}

TEST_F(ApplicationServiceHostTest, KeyboardOpensWithItsSettingsAndReleasesOnce)
{
    // The managed keyboard keeps the pointer to its native record in a slot, and ManagedNativeSlot
    // gives that slot's address. The record is read only before ReleaseKeyboards, after which the
    // slot must be null. The flags print in the order autocorrection, multiline, secure, alert, so
    // 0110 means multiline and secure are on.
    EXPECT_EXIT(
        {
            StartPlayer("keyboard");
            MonoObject* keyboard = Probe("OpenKeyboard", {CreateManagedStringFromUtf8("hello")});
            void** slot = ManagedNativeSlot(keyboard);
            const TouchScreenKeyboardRecord* record = static_cast<TouchScreenKeyboardRecord*>(*slot);
            Report("record type " + std::to_string(record->keyboardType) + " flags " +
                   std::to_string(record->autocorrection) + std::to_string(record->multiline) +
                   std::to_string(record->secure) + std::to_string(record->alert) + " placeholder '" +
                   record->placeholder + "'");
            Report("reads " + ProbeText("ReadKeyboard"));
            const std::string released = ProbeText("ReleaseKeyboards");
            // The collector may have moved the object: look at it again.
            Report(released + (*ManagedNativeSlot(Probe("Keyboard")) == nullptr ? " cleared" : " kept"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        "record type 3 flags 0110 placeholder ''\nreads 'hello' False\nreleased '' False cleared\n");
}

// The console hook is a plain function with no user data, so what it sees is gathered in this
// static string, which is built on first use.
std::string& ConsoleSeen()
{
    static std::string seen;
    return seen;
}

// Adds one console write as category, colon, text and a closing bar. The bar keeps separate writes
// apart: the test expects three calls, the last of them a newline alone.
void SeeConsole(int category, const char* format, va_list args)
{
    ConsoleSeen() += std::to_string(category) + ":" + FormatStringV(format, args) + "|";
}

// Console writes of the class library reach the engine's console once its
// writer is installed.
TEST_F(ApplicationServiceHostTest, TheLogWriterTakesOverTheConsole)
{
    // The hook goes in after the start, so start-up output is not gathered, and comes out before
    // the text is read. The pattern is anchored at both ends, so the child may write nothing else
    // to stderr; the bars are escaped because a bare one means "or" in a regular expression.
    EXPECT_EXIT(
        {
            StartPlayer("console");
            SetConsoleOutputHook(&SeeConsole);
            Probe("WriteToConsole");
            SetConsoleOutputHook(nullptr);
            Report(ConsoleSeen());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "^5:c\\|5:from the class library\\|5:\n\\|\n$");
}

TEST_F(ApplicationServiceHostTest, PreferencesThroughScripts)
{
    // The key is set from native code and nothing native here removes it. That it is gone
    // afterwards shows that the script's deletion works on the same store the engine uses.
    EXPECT_EXIT(
        {
            StartPlayer("preferences");
            PlayerPrefsSetInt("engine key", 5);
            const std::string seen = ProbeText("Preferences");
            Report(seen + " engine key " + (PlayerPrefsHasKey("engine key") ? "kept" : "gone"));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "41 -1 0 TrueFalse after FalseFalse engine key gone\n");
}
} // namespace
