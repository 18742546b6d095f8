/*
 * Calls managed methods from native code and checks what comes back: the boxed result, the
 * exception kept on the invocation and the text that reaches the log. An invocation is built from
 * a class and method name or from a looked-up record, gets its arguments pushed in order, may be
 * validated and is then called. Tests share one loaded manager and bring it up before the first
 * lookup by name; those that clear a method lookup build their own. The later thread tests share
 * the runtime's four attachment slots, so they join their threads before they end and leave the
 * slots free for the next test.
 */
#include <atomic>
#include <memory>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/Tests/AttachmentSlotTestSupport.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
ScriptingClassPtr ProbeClass()
{
    // Going through SharedLoadedManager here means that a test which starts with ProbeClass or
    // ProbeMethod needs no separate call to bring the manager up.
    return SharedLoadedManager()->FindClass("", "ScriptProbe");
}

ScriptingMethodRecord* ProbeMethod(const char* name, int flags = 0)
{
    // The record belongs to the manager's lookup, so callers borrow it. With flags 0 the search
    // also goes into base classes.
    return SharedLoadedManager()->GetMethodLookup().MethodInClass(ProbeClass(), name, flags);
}

int IntResult(MonoObject* boxed)
{
    // A failed call returns a null box, which becomes -1 here. The results expected in these tests
    // are positive, so a failure can't pass for one of them. The box is read as an int without a
    // check of its type.
    return boxed ? *static_cast<int*>(mono_object_unbox(boxed)) : -1;
}

// This is compared as plain text with the path in logged messages, so the directory macro has to
// be spelled just as the log prints it.
const std::string kProbeSource = std::string(RAROD_TEST_SCRIPTS_DIR) + "/ScriptProbe.cs";
// The line of the throw in ScriptProbe.Throw.
const std::string kThrowLine = "13";
} // namespace

TEST(ScriptInvocation, ScriptExceptionIsLoggedWithItsFileAndLineAndTheFrameGoesOn)
{
    // ByName takes no manager, so the shared one is brought up first; the returned pointer isn't
    // needed.
    SharedLoadedManager();
    ScriptingInvocation throwing = ScriptingInvocation::ByName("", "ScriptProbe", "Throw");
    ASSERT_NE(nullptr, throwing.method);
    LogCapture capture;
    EXPECT_TRUE(throwing.Validate());
    // A null result alone doesn't prove a throw, since a void method gives null as well. The
    // exception kept in lastException tells the two apart.
    EXPECT_EQ(nullptr, throwing.Call());
    EXPECT_NE(nullptr, throwing.lastException);
    const std::string out = capture.Output();
    EXPECT_NE(std::string::npos, out.find("InvalidOperationException: Thrown from a script")) << out;
    EXPECT_NE(std::string::npos, out.find("(Filename: " + kProbeSource + " Line: " + kThrowLine + ")")) << out;

    // A second call after the throw shows that the exception left nothing pending in the runtime:
    // 2 + 3 still gives 5.
    ScriptingInvocation add = ScriptingInvocation::ByName("", "ScriptProbe", "Add");
    add.arguments.PushInt(2);
    add.arguments.PushInt(3);
    EXPECT_EQ(5, IntResult(add.ValidateThenCall()));
}

TEST(ScriptInvocation, ExceptionWithLoggingOffIsKeptButNotLogged)
{
    SharedLoadedManager();
    ScriptingInvocation throwing = ScriptingInvocation::ByName("", "ScriptProbe", "Throw");
    // This has to be set before the call. It silences only the log, and lastException is still
    // filled in.
    throwing.logExceptions = false;
    LogCapture capture;
    EXPECT_EQ(nullptr, throwing.Call());
    EXPECT_NE(nullptr, throwing.lastException);
    EXPECT_EQ(0, capture.Count("Thrown from a script"));
}

TEST(ScriptInvocation, ValidateRefusesCallsThatDoNotFitTheMethod)
{
    SharedLoadedManager();
    // The invocations below point to this object as their log context, so it has to outlive the
    // loop and is destroyed after it.
    FakeObject* context = MakeLiveFake(CLASS_TextAsset);
    // Each row breaks one rule: no method at all, a target for a static method, no target for an
    // instance method. The messages are matched word for word, odd wording included.
    struct Case
    {
        const char* method;
        bool withTarget;
        const char* message;
    } cases[] = {
        {nullptr, false, "Failed to call function because it was null"},
        {"Add", true, "Failed to call static function Add because an object was provided"},
        {"IsReady", false, "Failed to call instance function IsReady because the no object was provided"},
    };
    for (const Case& c : cases)
    {
        // A row without a name skips the lookup and hands over a null record.
        ScriptingInvocation invocation(c.method ? ProbeMethod(c.method) : nullptr);
        invocation.logContextObject = context;
        // Two ints fit Add, so in that row the target is the only thing wrong. IsReady takes no
        // parameters, yet its expected message is about the target, which is therefore checked
        // before the arguments.
        invocation.arguments.PushInt(1);
        invocation.arguments.PushInt(2);
        if (c.withTarget)
            invocation.target = NewManagedObject(ProbeClass());
        LogCapture capture;
        EXPECT_FALSE(invocation.Validate()) << c.message;
        EXPECT_EQ(nullptr, invocation.ValidateThenCall());
        // Validate logs the message once and ValidateThenCall validates again and logs it a second
        // time, hence 2.
        EXPECT_EQ(2, capture.Count(c.message));
        // A refusal is reported through the log and the return value, not as a managed exception.
        EXPECT_EQ(nullptr, invocation.lastException);
    }
    DestroyObjectNow(context);
}

TEST(ScriptInvocation, ExtraArgumentsFailTheMatchUntilTheCountIsAdjusted)
{
    ScriptingInvocation add(ProbeMethod("Add"));
    for (int v : {4, 5, 6, 7})
        add.arguments.PushInt(v);
    // The count has to match exactly: four arguments against two parameters is a mismatch even
    // though the first two would fit.
    EXPECT_FALSE(add.arguments.MatchesMethod(add.method));
    // The surplus is dropped from the end. Of 4, 5, 6, 7 the first two stay and 4 + 5 gives 9;
    // keeping the last two would have given 13.
    add.AdjustArgumentCount();
    EXPECT_EQ(2, add.arguments.GetCount());
    EXPECT_TRUE(add.Validate());
    EXPECT_EQ(9, IntResult(add.Call()));
}

TEST(ScriptInvocation, ObjectArgumentsMustFitTheParameterClass)
{
    ScriptingInvocation describe(ProbeMethod("Describe"));
    // A managed string is an object too, so the cast holds, but its class doesn't fit the
    // parameter of Describe. Only the match is tested here, and the method isn't called.
    describe.arguments.PushObject(reinterpret_cast<MonoObject*>(CreateManagedStringFromUtf8("not an engine object")));
    EXPECT_FALSE(describe.arguments.MatchesMethod(describe.method));

    ScriptingInvocation echo(ProbeMethod("Echo"));
    // C3 A9 is one accented letter in UTF-8. It has to survive the way into a managed string and
    // back as the same two bytes.
    echo.arguments.PushString("caf\xC3\xA9");
    EXPECT_TRUE(echo.Validate());
    EXPECT_EQ("caf\xC3\xA9", std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(echo.Call())).c_str()));
}

TEST(ScriptInvocation, BooleanCallsThroughTheDirectEntryAndThroughTheRuntime)
{
    MonoObject* probe = NewManagedObject(ProbeClass());
    ScriptingMethodRecord* direct = ProbeMethod("IsReady");
    // Without a direct entry both rounds of the loop would take the same path and the comparison
    // would prove nothing.
    ASSERT_NE(nullptr, direct->DirectEntry());
    // The change is made on a copy, because the original record belongs to the shared lookup and
    // later calls would lose their direct entry. With the entry set to null, CallBoolean has to go
    // through the runtime.
    ScriptingMethodRecord viaRuntime = *direct;
    viaRuntime.directEntry = nullptr;
    for (ScriptingMethodRecord* record : {direct, &viaRuntime})
    {
        ScriptingInvocation invocation(record);
        invocation.target = probe;
        MonoException* exception = nullptr;
        EXPECT_TRUE(invocation.CallBoolean(&exception));
        EXPECT_EQ(nullptr, exception);
    }
    // Static and parameterised methods never get a direct entry.
    EXPECT_EQ(nullptr, ProbeMethod("Add")->DirectEntry());
    EXPECT_EQ(nullptr, ProbeMethod("Throw")->DirectEntry());
}

TEST(ScriptInvocation, MethodLookupCachesAnAbsenceForEveryFlagSet)
{
    // A lookup of its own: clearing the manager's would free the records
    // that its common-class table holds.
    ScriptingMethodFactory_Mono factory;
    // The lookup is given the factory's address, so the factory is declared first and outlives it.
    ScriptingMethodLookup lookup(&factory, &SharedLoadedManager()->GetTypeLookup());
    // Add takes parameters, so this query finds nothing. The absence is remembered by class and
    // name without the flags, which is why the next query with flags 0 also gives null until Clear
    // empties the cache.
    EXPECT_EQ(nullptr, lookup.MethodInClass(ProbeClass(), "Add", kMethodNoParameters));
    EXPECT_EQ(nullptr, lookup.MethodInClass(ProbeClass(), "Add", 0));
    lookup.Clear();
    EXPECT_NE(nullptr, lookup.MethodInClass(ProbeClass(), "Add", 0));
    // Found in a base class: System.Object's ToString.
    EXPECT_NE(nullptr, lookup.MethodInClass(ProbeClass(), "ToString", 0));
    // GetHashCode comes from System.Object, so it is out of reach once base classes are excluded.
    // The name wasn't asked for before, so no cached answer plays a part.
    EXPECT_EQ(nullptr, lookup.MethodInClass(ProbeClass(), "GetHashCode", kMethodDontSearchBaseClasses));

    ScriptingMethodLookup::RecordList all;
    lookup.AllMethodsInClass(ProbeClass(), all, kMethodStaticOnly);
    ASSERT_FALSE(all.empty());
    // Throw is expected at the front of the static methods; the next test picks its record by the
    // same position.
    EXPECT_EQ(std::string("Throw"), ManagedMethodName(all.front()));
    for (ScriptingMethodRecord* record : all)
        EXPECT_FALSE(record->IsInstance());
}

// A method keeps one record however it is reached: by name with any flags or
// through the class's method list.
TEST(ScriptInvocation, MethodLookupKeepsOneRecordPerMethod)
{
    ScriptingMethodFactory_Mono factory;
    ScriptingMethodLookup lookup(&factory, &SharedLoadedManager()->GetTypeLookup());
    ScriptingMethodLookup::RecordList all;
    lookup.AllMethodsInClass(ProbeClass(), all, kMethodStaticOnly);
    ASSERT_FALSE(all.empty());
    ScriptingMethodRecord* listed = all.front(); // Throw
    EXPECT_EQ(listed, lookup.MethodInClass(ProbeClass(), "Throw", 0));
    EXPECT_EQ(listed, lookup.MethodInClass(ProbeClass(), "Throw", kMethodStaticOnly));
    EXPECT_EQ(listed, lookup.MethodInClass(ProbeClass(), "Throw", kMethodStaticOnly));
    // The way back from the runtime's own method pointer has to end at the same record, not at a
    // second one for the same method.
    EXPECT_EQ(listed, lookup.RecordForNativeMethod(listed->method));
    // The records go with the cache, so listed must not be used after this.
    lookup.Clear();
}

TEST(ScriptInvocation, StaticCallsByNameReportWhatIsMissing)
{
    SharedLoadedManager();
    LogCapture capture;
    // The class name is resolved first, so this call stops there and its message names the class.
    // The next call already has the class and can only miss the method.
    EXPECT_EQ(nullptr, CallStaticMethodInNamedClass("NoSuchClass", "Run", nullptr));
    EXPECT_EQ(nullptr, CallStaticMethodInClass(ProbeClass(), "NoSuchMethod", nullptr));
    EXPECT_EQ(1, capture.Count("Couldn't call method Run because the class NoSuchClass couldn't be found."));
    EXPECT_EQ(1, capture.Count("Couldn't call method NoSuchMethod in class ScriptProbe because it wasn't found."));
}

TEST(ScriptInvocation, DefaultConstructorRunsOnAnExistingObject)
{
    // Allocation alone doesn't run the constructor: the field still reads 0 below and becomes 100
    // only after CallDefaultConstructorLogged.
    MonoObject* probe = NewManagedObject(ProbeClass());
    MonoClassField* calls = mono_class_get_field_from_name(ProbeClass(), "calls");
    // Starting from -1 shows that the 0 was really read from the field.
    int value = -1;
    mono_field_get_value(probe, calls, &value);
    EXPECT_EQ(0, value);
    CallDefaultConstructorLogged(probe);
    mono_field_get_value(probe, calls, &value);
    EXPECT_EQ(100, value);
}

TEST(ScriptInvocation, NativeRaiserCutsItsMessageAt5119Characters)
{
    SharedLoadedManager();
    struct Native
    {
        // The text goes in as an argument of "%s" and not as the format, so its content is never
        // parsed. At 6000 characters it is longer than the limit being tested.
        static void Raise() { RaiseRarodException("%s", std::string(6000, 'x').c_str()); }
    };
    // The function is registered before the invocation, so that the managed declaration finds it
    // when it runs.
    mono_add_internal_call("ScriptProbe::RaiseFromNative", reinterpret_cast<const void*>(&Native::Raise));
    ScriptingInvocation invocation(ProbeMethod("MessageRaisedFromNative"));
    // The message arrives as the method's return value and not through lastException, so the
    // managed side has caught the exception itself.
    std::string message = ManagedStringToEngineString(reinterpret_cast<MonoString*>(invocation.Call())).c_str();
    EXPECT_EQ(std::string(5119, 'x'), message);
}

namespace
{
// Counts its own instances, so that a frame left without unwinding shows up as live staying above
// 0 and destroyed falling short. The counters are plain ints, since the raises run on the test's
// own thread.
struct OwnedLocal
{
    static inline int live = 0;
    static inline int destroyed = 0;
    // The number 3 can't turn into a string, so the braces choose the count-and-value constructor:
    // three strings of 200 characters, long enough to need heap memory that only the destructor
    // gives back.
    std::vector<std::string> texts{3, std::string(200, 'x')};
    OwnedLocal() { ++live; }
    ~OwnedLocal()
    {
        --live;
        ++destroyed;
    }
};
std::mutex g_RaiseMutex;

// Kept out of line so that the raise has two native frames to leave, each with an OwnedLocal of
// its own.
[[gnu::noinline]] void RaiseBelowOwnedLocals(int round)
{
    OwnedLocal inner;
    // If the unwinding skipped this guard, the mutex would stay locked and the next round could
    // not take it.
    std::lock_guard<std::mutex> lock(g_RaiseMutex);
    EngineString text = FormatToString("round %d", round).c_str();
    RaiseRarodException("%s", text.c_str());
}

void RaiseWithOwnedLocals(int round)
{
    OwnedLocal outer;
    // The trailing parentheses zero the array, so buffer[0] adds 0 and the round number passes
    // through unchanged.
    std::unique_ptr<int[]> buffer(new int[64]());
    RaiseBelowOwnedLocals(round + buffer[0]);
}
} // namespace

// The native frames between a raise and the managed caller are unwound with
// their destructors: nothing they own stays behind, no lock stays held.
TEST(ScriptInvocation, ARaiseFromNativeRunsTheDestructorsOfTheFramesItLeaves)
{
    SharedLoadedManager();
    mono_add_internal_call("ScriptProbe::RaiseWithOwnedLocals", reinterpret_cast<const void*>(&RaiseWithOwnedLocals));
    // The counter is static and keeps its value if the test is run again in the same process.
    OwnedLocal::destroyed = 0;
    ScriptingInvocation invocation(ProbeMethod("RaiseManyTimes"));
    invocation.arguments.PushInt(10000);
    EXPECT_EQ(10000, IntResult(invocation.Call()));
    // 10000 rounds with one OwnedLocal in each of the two frames make 20000 destructor calls.
    EXPECT_EQ(20000, OwnedLocal::destroyed);
    EXPECT_EQ(0, OwnedLocal::live);
    EXPECT_TRUE(g_RaiseMutex.try_lock());
    g_RaiseMutex.unlock();
}

TEST(ScriptInvocation, AFifthThreadIsNotAttached)
{
    SharedLoadedManager();
    // The slots are held only while the callback runs, so the fifth thread has to be joined inside
    // it.
    WhileEveryAttachmentSlotIsHeld([] {
        std::thread fifth([] {
            EXPECT_EQ(nullptr, AttachCurrentThreadToScripting(mono_get_root_domain()));
            // A refused attach leaves nothing to undo, so the detach reports false.
            EXPECT_FALSE(DetachCurrentThreadFromScripting());
        });
        fifth.join();
    });

    // Attachment nests; the slots are free again.
    std::thread nested([] {
        // Attachments are counted for the thread: two attaches need two detaches, the thread stays
        // attached after the first, and a third detach has nothing left and returns false.
        EXPECT_NE(nullptr, AttachCurrentThreadToScripting(mono_get_root_domain()));
        EXPECT_NE(nullptr, AttachCurrentThreadToScripting(mono_get_root_domain()));
        EXPECT_TRUE(CurrentThreadIsAttachedToScripting());
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
        EXPECT_TRUE(CurrentThreadIsAttachedToScripting());
        EXPECT_TRUE(DetachCurrentThreadFromScripting());
        EXPECT_FALSE(CurrentThreadIsAttachedToScripting());
        EXPECT_FALSE(DetachCurrentThreadFromScripting());
    });
    nested.join();
}

TEST(ScriptInvocation, ManagedStringsConvertThroughTheStackBufferUpTo256AsciiUnits)
{
    SharedLoadedManager();
    // The rows sit on both sides of the limit: 256 ASCII units are narrowed and 257 are not. One
    // letter outside ASCII rules it out at any length, and the empty string counts as narrowed.
    struct Case
    {
        std::string text;
        bool narrowed;
    } cases[] = {
        {std::string(256, 'a'), true},
        {std::string(257, 'a'), false},
        {"caf\xC3\xA9", false},
        {"", true},
    };
    for (const Case& c : cases)
    {
        EngineString out;
        ConvertManagedString(out, CreateManagedStringFromUtf8(c.text.c_str()));
        EXPECT_EQ(c.text, std::string(out.c_str(), out.size()));
        // The flag describes the last conversion, so no other conversion may come between it and
        // this check.
        EXPECT_EQ(c.narrowed, LastManagedStringConversionWasNarrowed()) << c.text.size();
    }
    // The string starts out filled, so that the check shows a null input clearing it and not
    // merely leaving it alone.
    EngineString out = "kept?";
    ConvertManagedString(out, nullptr);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(nullptr, CreateManagedStringFromUtf8("caf\xE9")); // invalid text gives the empty string
    EXPECT_EQ(0, ManagedStringLength(CreateManagedStringFromUtf8("caf\xE9")));
}

// C linkage keeps the name unmangled and default visibility exports it; the runtime needs both to
// find the function by name in the executable.
extern "C" __attribute__((visibility("default"))) int RarodTestNativeEntry(int value)
{
    return value * 2 + 1;
}

TEST(ScriptInvocation, InternalEntryPointsResolveToSymbolsOfTheExecutable)
{
    // The lambda brings the manager up before ByName runs, within the one initialiser.
    ScriptingInvocation invocation = [] {
        SharedLoadedManager();
        return ScriptingInvocation::ByName("", "ScriptProbe", "CallNativeEntry");
    }();
    invocation.arguments.PushInt(20);
    // 20 * 2 + 1 = 41, so the value passed through the native function and back.
    EXPECT_EQ(41, IntResult(invocation.ValidateThenCall()));
}

namespace
{
std::vector<std::pair<std::string, std::string>>& LoggedWithTraces()
{
    // The log callback is a plain function pointer and can't capture anything, so its results are
    // collected in this static list.
    static std::vector<std::pair<std::string, std::string>> entries;
    return entries;
}

void KeepTrace(const std::string& message, const std::string& trace, int)
{
    LoggedWithTraces().emplace_back(message, trace);
}
} // namespace

TEST(ScriptInvocation, LoggedTraceIsInTheEngineFormWithTheInnermostMessage)
{
    SharedLoadedManager();
    ScriptingInvocation wrapped = ScriptingInvocation::ByName("", "ScriptProbe", "ThrowWrapped");
    // The list outlives the test, so entries of an earlier run are removed first.
    LoggedWithTraces().clear();
    SetLogMessageCallback(&KeepTrace, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, wrapped.Call());
    const std::string out = testing::internal::GetCapturedStdout();
    // The callback is taken out before the first assertion that can end the test, so KeepTrace
    // never stays installed for later tests.
    SetLogMessageCallback(nullptr, true);

    ASSERT_EQ(1u, LoggedWithTraces().size()) << out;
    const std::string& message = LoggedWithTraces()[0].first;
    const std::string& trace = LoggedWithTraces()[0].second;
    // The outer exception is an ArgumentException, but the message logged is that of the innermost
    // one, where the failure began.
    EXPECT_EQ("InvalidOperationException: Thrown from a script", message);
    // Innermost stack first, then the rethrow line of the outer exception.
    const size_t inner = trace.find("ScriptProbe.Throw () (at " + kProbeSource + ":" + kThrowLine + ")");
    const size_t rethrow = trace.find("Rethrow as ArgumentException: Outer failure");
    EXPECT_NE(std::string::npos, inner) << trace;
    EXPECT_NE(std::string::npos, rethrow) << trace;
    EXPECT_LT(inner, rethrow) << trace;
    // Raw runtime frames carry offsets of this form, so finding one would mean that a frame was
    // left unconverted.
    EXPECT_EQ(std::string::npos, trace.find("[0x")) << trace;
    EXPECT_NE(std::string::npos, out.find("(Filename: " + kProbeSource + " Line: " + kThrowLine + ")")) << out;
}

TEST(ScriptInvocation, PostprocessingTurnsRuntimeFramesIntoEngineFrames)
{
    SharedLoadedManager();
    // The first frame loses its "at" prefix and its offset, and its file moves into "(at
    // path:line)" with the backslashes turned round. The second is a runtime wrapper and
    // disappears altogether.
    const char* raw = "  at Game.Player.Jump (System.Int32 height) [0x00012] in C:\\Game\\Player.cs:33 \n"
                      "  at (wrapper runtime-invoke) object.runtime_invoke_void (object,intptr,intptr,intptr) "
                      "[0x00020] in <filename unknown>:0 \n";
    EXPECT_EQ("Game.Player.Jump (System.Int32 height) (at C:/Game/Player.cs:33)\n",
              std::string(RunPostprocessStacktrace(raw).c_str()));
    EXPECT_EQ("", std::string(RunPostprocessStacktrace("").c_str()));
}

TEST(ScriptInvocation, AThreadTheRuntimeDoesNotKnowIsRefused)
{
    // The class and the object are made on this thread, because the foreign one has no access to
    // the runtime.
    ScriptingClassPtr probe = ProbeClass();
    MonoObject* object = NewManagedObject(probe);
    // The handle keeps the object alive and in place while the foreign thread holds its raw
    // pointer.
    uint32_t keep = NewPinnedGCHandle(object);
    LogCapture capture;
    std::thread foreign([&] {
        EXPECT_FALSE(CurrentThreadIsAttachedToScripting());
        int a = 1, b = 2;
        void* args[2] = {&a, &b};
        EXPECT_EQ(nullptr, CallStaticMethodInClass(probe, "Add", args));
        MonoException* exception = nullptr;
        CallDefaultConstructor(object, &exception);
        // The refusal doesn't come back as an exception; only the log tells of it.
        EXPECT_EQ(nullptr, exception);
    });
    foreign.join();
    // One line for each of the two refused calls.
    EXPECT_EQ(2, capture.Count("Thread is not attached to scripting runtime"));
    FreeGCHandle(keep);
}

TEST(ScriptInvocation, TypeHelpersReadTheRuntimeThroughItsAccessors)
{
    MonoManager* manager = SharedLoadedManager();
    ScriptingClassPtr probe = ProbeClass();
    MonoReflectionType* typeObject = mono_type_get_object(mono_domain_get(), mono_class_get_type(probe));
    EXPECT_EQ(probe, manager->GetTypeLookup().ClassFromSystemType(reinterpret_cast<MonoObject*>(typeObject)));
    EXPECT_EQ(nullptr, manager->GetTypeLookup().ClassFromSystemType(nullptr));

    MonoClassField* items = mono_class_get_field_from_name(probe, "items");
    MonoType* listType = mono_field_get_type(items);
    // The list's fields include a constant, which counts, so the second field is the array that
    // holds the items. A type that isn't a generic list, like the int field below, gives null.
    MonoClassField* second = GenericListSecondField(mono_type_get_type(listType), listType);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("_items", mono_field_get_name(second)); // after the capacity constant
    MonoClassField* calls = mono_class_get_field_from_name(probe, "calls");
    EXPECT_EQ(nullptr, GenericListSecondField(mono_type_get_type(mono_field_get_type(calls)), mono_field_get_type(calls)));

    EXPECT_TRUE(IsEngineNativeClass(manager->EngineClassByName("TextAsset", false)));
    // Being declared by the engine isn't enough: MonoBehaviour is an engine class and still gives
    // false.
    EXPECT_FALSE(IsEngineNativeClass(manager->EngineClassByName("MonoBehaviour", false)));
    EXPECT_FALSE(IsEngineNativeClass(probe));
    MonoBoolean yes = 1;
    int one = 1;
    EXPECT_TRUE(IsManagedTrue(mono_value_box(mono_domain_get(), mono_get_boolean_class(), &yes)));
    // A boxed int of 1 isn't true. The class of the box is tested as well as its value, and null
    // gives false.
    EXPECT_FALSE(IsManagedTrue(mono_value_box(mono_domain_get(), mono_get_int32_class(), &one)));
    EXPECT_FALSE(IsManagedTrue(nullptr));
}

namespace
{
// How many of that many threads, each trying at the same time, get one of
// the runtime's attachment slots.
int ThreadsAttachedAtOnce(int threads)
{
    std::mutex m;
    std::condition_variable cv;
    int tried = 0, attached = 0;
    std::vector<std::thread> holders;
    for (int i = 0; i < threads; ++i)
        holders.emplace_back([&] {
            // The attempt is made outside the lock, so that the threads really compete for the
            // slots.
            const bool got = AttachCurrentThreadToScripting(mono_get_root_domain()) != nullptr;
            std::unique_lock<std::mutex> lock(m);
            ++tried;
            attached += got ? 1 : 0;
            cv.notify_all();
            // A thread keeps its slot until all have tried. If it left earlier, a later thread
            // could reuse the slot and the count would come out too high.
            cv.wait(lock, [&] { return tried == threads; });
            lock.unlock();
            if (got)
                DetachCurrentThreadFromScripting();
        });
    for (std::thread& t : holders)
        t.join();
    // The joins above make this read valid without the lock.
    return attached;
}
} // namespace

// A thread the runtime does not know is attached for a scope only: threads
// that come and go (loading threads) never use up the four slots.
TEST(ScriptInvocation, ScopedAttachmentFreesItsSlotWhenTheScopeEnds)
{
    SharedLoadedManager();
    // Six threads in turn are more than the four slots, so a slot lost in each round would make
    // the fifth attach fail.
    for (int i = 0; i < 6; ++i)
    {
        std::thread loader([] {
            EXPECT_FALSE(CurrentThreadIsAttachedToScripting());
            {
                ScopedScriptingThreadAttachment attachment;
                EXPECT_TRUE(CurrentThreadIsAttachedToScripting());
                {
                    ScopedScriptingThreadAttachment nested; // already attached: leaves it so
                }
                EXPECT_TRUE(CurrentThreadIsAttachedToScripting());
            }
            EXPECT_FALSE(CurrentThreadIsAttachedToScripting());
        });
        loader.join();
    }
    // All four slots are still free: four threads hold one each at once.
    EXPECT_EQ(4, ThreadsAttachedAtOnce(4));
}

// The loading thread is in the runtime for the whole of an operation (the
// scripts it reads find it attached) and out of it again once the operation
// is done: every slot is free for other threads.
TEST(ScriptInvocation, LoadingThreadIsAttachedForAWholeOperation)
{
    SharedLoadedManager();
    // The flags are written on the loading thread and read on the test's, hence the atomics. They
    // start at -1, which tells an operation that never ran from one that ran unattached (0).
    struct Probe : PreloadManagerOperation
    {
        std::atomic<int> atStart{-1}, afterAScript{-1};
        void RunOnLoadingThread() override
        {
            atStart = CurrentThreadIsAttachedToScripting() ? 1 : 0;
            {
                // When this inner scope ends it must not detach the thread, which was attached
                // before it; afterAScript records whether that holds.
                ScopedScriptingThreadAttachment script;
            }
            afterAScript = CurrentThreadIsAttachedToScripting() ? 1 : 0;
            // Marked done only after both results are stored, since the waiting test reads them
            // next.
            SetDone();
        }
        void RunOnMainThread() override {}
        bool NeedsMainThreadStep() const override { return false; }
        bool MustFinishNextFrame() const override { return false; }
    };
    Probe* probe = RAROD_NEW(Probe, kMemManager);
    PreloadManagerInstance().AddOperation(probe);
    PreloadManagerInstance().WaitForAllOperations();
    EXPECT_EQ(1, probe->atStart.load());
    EXPECT_EQ(1, probe->afterAScript.load());
    // The test's reference keeps the operation alive after the manager is finished with it, so it
    // is dropped only once both results have been read.
    probe->DropReference();

    EXPECT_EQ(4, ThreadsAttachedAtOnce(4));
}
