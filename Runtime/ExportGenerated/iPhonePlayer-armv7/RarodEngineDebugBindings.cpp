// Native side of the internal calls of Debug, the log writer, the log
// callback's switch and Time.
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Script log lines carry this file and line, whatever script logged them.
const char* const kDebugBindingFile = "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineDebug";
const int kDebugBindingLine = 54;

// Level 0 is a plain script log and 1 a warning; every other value, negative ones included, counts
// as an error. For example, 2 and -1 both give kLogModeScriptError with the ignore-line flag.
unsigned int ScriptLogModeForLevel(int level)
{
    switch (level)
    {
    case 0:
        return kLogModeScriptLog | kLogModeMayIgnoreLine;
    case 1:
        return kLogModeWarning | kLogModeMayIgnoreLine;
    default:
        return kLogModeScriptError | kLogModeMayIgnoreLine;
    }
}

void Debug_CUSTOM_Internal_Log(int level, MonoString* message, MonoObject* context)
{
    // A null message is logged as an empty line rather than dropped, unlike in
    // WriteStringToRarodLog, which prints nothing for null.
    const EngineString text = message != nullptr ? ManagedStringToEngineString(message) : EngineString();
    // The context object is reduced to its instance ID, with 0 meaning that the message belongs to
    // no object.
    const int instanceID = context != nullptr ? ManagedObjectInstanceID(context) : 0;
    EmitLogMessage(text.c_str(), 0, kDebugBindingFile, kDebugBindingLine, ScriptLogModeForLevel(level), instanceID);
}

void RarodLogWriter_CUSTOM_WriteStringToRarodLog(MonoString* text)
{
    if (text == nullptr)
        return;
    // The text goes in as an argument and not as the format, so a script string such as "100%d" is
    // printed as it stands.
    ConsolePrintf("%s", ManagedStringToEngineString(text).c_str());
}

void Application_CUSTOM_SetLogCallbackDefined(MonoBoolean defined, MonoBoolean threaded)
{
    // Passing null takes the place of the handler when scripts no longer define one. The
    // comparison turns the runtime's boolean into a C++ bool.
    SetLogMessageCallback(defined ? &LogCallbackToScripts : nullptr, threaded != 0);
}

// The time manager's views; 0 before one exists.
float Time_Get_Custom_PropTime()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    return time != nullptr ? float(time->GetCurrentTime()) : 0.0f;
}

float Time_Get_Custom_PropDeltaTime()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_Get_Custom_PropRealtimeSinceStartup()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    return time != nullptr ? float(time->RealSecondsSinceStart()) : 0.0f;
}
} // namespace

// Runs on whichever thread logged the message. Until the runtime, both managers and the managed
// method are present it returns silently, and only the script handler misses the message.
void LogCallbackToScripts(const std::string& message, const std::string& stackTrace, int logType)
{
    ScriptingManager* manager = CurrentScriptingManager();
    if (!ManagedRuntimeIsRunning() || CurrentMonoManagerIfAny() == nullptr || manager == nullptr)
        return;
    ScriptingMethodRecord* method = manager->GetCommonClasses().Method(kCommonCallLogCallback);
    if (method == nullptr)
        return;

    // A thread the runtime does not know yet is attached for the call; one it
    // refuses gets no callback.
    bool attachedHere = false;
    if (!CurrentThreadIsAttachedToScripting())
    {
        // A new thread has no domain of its own yet, so it is attached to the root domain.
        if (AttachCurrentThreadToScripting(mono_get_root_domain()) == nullptr)
            return;
        attachedHere = true;
    }
    // The strings are managed objects, so they may be created only once the thread is attached;
    // keep this below the attach step. The strings are passed as object pointers, while the
    // integer is passed by its address, as the runtime expects for value types.
    void* arguments[3] = {CreateManagedStringFromUtf8(message.c_str()), CreateManagedStringFromUtf8(stackTrace.c_str()),
                          &logType};
    // Receives whatever the handler throws, which keeps it from spreading into the native code
    // that was logging.
    MonoException* exception = nullptr;
    CallMethodRecord(method, nullptr, arguments, &exception);
    // Undoes only an attachment made above. A thread that was already known may have managed code
    // further up its stack and must stay attached.
    if (attachedHere)
        DetachCurrentThreadFromScripting();
}

// These are static managed members, so the native functions take no receiver and their first
// parameter is the first managed argument.
void RegisterApplicationServiceInternalCalls()
{
    RegisterInternalCall("RarodEngine.Debug::Internal_Log", &Debug_CUSTOM_Internal_Log);
    RegisterInternalCall("RarodEngine.RarodLogWriter::WriteStringToRarodLog",
                         &RarodLogWriter_CUSTOM_WriteStringToRarodLog);
    RegisterInternalCall("RarodEngine.Application::SetLogCallbackDefined", &Application_CUSTOM_SetLogCallbackDefined);
    // Float results: the runtime's own call wrapper ("RarodEngine.Time:get_time ()") stands for a compiled one.
    RegisterInternalCall("RarodEngine.Time::get_time", &Time_Get_Custom_PropTime);
    RegisterInternalCall("RarodEngine.Time::get_deltaTime", &Time_Get_Custom_PropDeltaTime);
    RegisterInternalCall("RarodEngine.Time::get_realtimeSinceStartup", &Time_Get_Custom_PropRealtimeSinceStartup);
}
