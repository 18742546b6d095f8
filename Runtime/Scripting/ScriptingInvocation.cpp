/*
 * Calls managed methods from native code and brings results, exceptions and strings back. Pushed
 * arguments become the pointer array that mono_runtime_invoke expects; CallMethodRecord picks the
 * direct compiled entry or the runtime's invoke, and FinishCall stores an exception, logs it if
 * wanted and returns null. The static-call helpers find methods by class and name, and first check
 * that the thread is attached. The remaining code counts thread attachments, turns exceptions into
 * log entries with file and line, converts strings both ways and answers a few questions about
 * classes.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"
#include <vector>
#include <cstdlib>
#include <cstring>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/mono-gc.h>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

static void ReportNotAttached()
{
    EmitLogMessage("Thread is not attached to scripting runtime", 0, "", __LINE__, kLogModeError | kLogModeDontExtractStacktrace,
                   0, 0);
}

// ---------------------------------------------------------------------------
// Argument lists

InvocationArgumentList::InvocationArgumentList()
{
    std::memset(m_Values, 0, sizeof(m_Values));
    std::memset(m_Pointers, 0, sizeof(m_Pointers));
    std::memset(m_Kinds, 0, sizeof(m_Kinds));
    m_Count = 0;
    m_Overflowed = false;
}

// Only notes the kind at the next position; the push that called it stores the value and raises
// m_Count. After a refusal MatchesMethod rejects the list through m_Overflowed, even when the
// count happens to fit the method.
bool InvocationArgumentList::Reserve(int kind)
{
    if (m_Count >= kMaxArguments)
    {
        // A call with an argument missing would be a different call: refuse it.
        ErrorStringMsg("Too many arguments for a scripting invocation (at most %d)", int(kMaxArguments));
        m_Overflowed = true;
        return false;
    }
    m_Kinds[m_Count] = kind;
    return true;
}

void InvocationArgumentList::PushBoolean(int value)
{
    if (!Reserve(kArgumentBoolean))
        return;
    m_Values[m_Count] = uint32_t(value);
    // The runtime takes value types by address, so the entry points into this list's own storage.
    // The list must stay alive and in place until the call returns.
    m_Pointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void InvocationArgumentList::PushInt(int value)
{
    if (!Reserve(kArgumentInt))
        return;
    m_Values[m_Count] = uint32_t(value);
    m_Pointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void InvocationArgumentList::PushFloat(float value)
{
    if (!Reserve(kArgumentFloat))
        return;
    // Copies the bits unchanged; a numeric conversion to uint32_t would turn 1.5 into 1.
    std::memcpy(&m_Values[m_Count], &value, sizeof(float));
    m_Pointers[m_Count] = &m_Values[m_Count];
    ++m_Count;
}

void InvocationArgumentList::PushString(const char* utf8)
{
    if (!Reserve(kArgumentString))
        return;
    // References go into the array directly, not by address. Null text becomes an empty managed
    // string rather than a null reference.
    m_Pointers[m_Count] = CreateManagedStringFromUtf8(utf8);
    ++m_Count;
}

void InvocationArgumentList::PushObject(MonoObject* object)
{
    if (!Reserve(kArgumentObject))
        return;
    m_Pointers[m_Count] = object;
    ++m_Count;
}

void InvocationArgumentList::PushPointer(void* pointer)
{
    if (!Reserve(kArgumentPointer))
        return;
    // Stored as given: for a value type or a ref parameter the caller supplies the address of the
    // data and keeps it valid during the call.
    m_Pointers[m_Count] = pointer;
    ++m_Count;
}

// Compares the count and, for object arguments, the class. Numbers, strings and raw pointers are
// not compared with their parameter types, so the caller has to choose the push that fits the
// parameter.
bool InvocationArgumentList::MatchesMethod(const ScriptingMethodRecord* record) const
{
    if (m_Overflowed)
        return false;
    MonoMethodSignature* signature = mono_method_signature(record->method);
    if (int(mono_signature_get_param_count(signature)) != m_Count)
        return false;
    void* iter = nullptr;
    for (int i = 0; i < m_Count; ++i)
    {
        // Has to run for every argument, including those skipped below, because iter is what keeps
        // parameter and argument positions together.
        MonoType* parameter = mono_signature_get_params(signature, &iter);
        if (parameter == nullptr)
            return false;
        if (m_Kinds[i] != kArgumentObject)
            continue;
        MonoObject* argument = static_cast<MonoObject*>(m_Pointers[i]);
        if (argument == nullptr)
            continue; // a null reference fits every reference parameter
        MonoClass* parameterClass = mono_class_from_mono_type(parameter);
        // The false leaves interfaces out of the test: only the argument's class and its base
        // classes count.
        if (!mono_class_is_subclass_of(mono_object_get_class(argument), parameterClass, false))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Invocations

MonoObject* CallMethodRecord(ScriptingMethodRecord* record, MonoObject* target, void** arguments,
                             MonoException** exception, void** rawResult)
{
    // A record with a direct entry bypasses the runtime's invoke. The entry gets just the target
    // and the exception slot, and its return value comes back as a bare word through rawResult,
    // since it need not be an object; the function's own result is then null.
    if (DirectCompiledEntry entry = record->DirectEntry())
    {
        void* word = entry(target, exception);
        if (rawResult)
            *rawResult = word;
        return nullptr;
    }
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(record->method, target, arguments, &thrown);
    *exception = reinterpret_cast<MonoException*>(thrown);
    if (rawResult)
        *rawResult = result;
    return thrown ? nullptr : result;
}

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs() : ScriptingInvocationNoArgs(nullptr) {}

ScriptingInvocationNoArgs::ScriptingInvocationNoArgs(ScriptingMethodRecord* m)
    : method(m), target(nullptr), logContextObject(nullptr), logExceptions(true), lastException(nullptr)
{
}

int ScriptingInvocationNoArgs::LogContextInstanceID() const
{
    return logContextObject ? logContextObject->GetInstanceID() : 0;
}

// lastException is set when a call throws and left alone when one succeeds, so it holds the latest
// failure, not the state of the latest call.
MonoObject* ScriptingInvocationNoArgs::FinishCall(MonoObject* result, MonoException* exception)
{
    if (exception == nullptr)
        return result;
    lastException = exception;
    if (logExceptions)
        LogManagedException(exception, LogContextInstanceID(), "");
    return nullptr;
}

// Needs a non-null method, which Validate checks and Call does not. The exception slot is cleared
// first because on the direct path only the entry itself writes to it.
MonoObject* ScriptingInvocationNoArgs::CallCatching(MonoException** exception)
{
    *exception = nullptr;
    InvocationArgumentList none;
    void* raw = nullptr;
    MonoObject* result = CallMethodRecord(method, target, none.GetArgumentPointers(), exception, &raw);
    // On the direct path CallMethodRecord returned null and the answer is the word in raw. For a
    // method that returns a plain value, the pointer given back is that value in disguise and must
    // not be followed.
    if (method->DirectEntry() != nullptr)
        result = static_cast<MonoObject*>(raw);
    return FinishCall(result, *exception);
}

bool ScriptingInvocationNoArgs::Validate()
{
    if (method == nullptr)
    {
        EmitLogMessage("Failed to call function because it was null", 0, "", __LINE__, kLogModeError, 0, 0);
        return false;
    }
    // Method and target must agree: an instance method needs an object, a static one must have
    // none. Either mismatch is logged against the context object and refused before the runtime
    // sees it.
    const bool isInstance = mono_signature_is_instance(mono_method_signature(method->method));
    if (isInstance && target == nullptr)
    {
        EmitLogMessage(FormatToString("Failed to call instance function %s because the no object was provided",
                                      mono_method_get_name(method->method))
                           .c_str(),
                       0, "", __LINE__, kLogModeError, LogContextInstanceID(), 0);
        return false;
    }
    if (!isInstance && target != nullptr)
    {
        EmitLogMessage(FormatToString("Failed to call static function %s because an object was provided",
                                      mono_method_get_name(method->method))
                           .c_str(),
                       0, "", __LINE__, kLogModeError, LogContextInstanceID(), 0);
        return false;
    }
    return true;
}

MonoObject* ScriptingInvocationNoArgs::Call()
{
    MonoException* exception = nullptr;
    return CallCatching(&exception);
}

MonoObject* ScriptingInvocationNoArgs::ValidateThenCall()
{
    if (!Validate())
        return nullptr;
    MonoException* exception = nullptr;
    return CallCatching(&exception);
}

ScriptingInvocation::ScriptingInvocation() : ScriptingInvocationNoArgs(nullptr) {}

ScriptingInvocation::ScriptingInvocation(ScriptingMethodRecord* m) : ScriptingInvocationNoArgs(m) {}

// Without a manager the invocation is still built, but with a null method. Validate then reports
// it, so the failure shows at the call and not here.
ScriptingInvocation ScriptingInvocation::ByName(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingManager* manager = CurrentScriptingManager();
    return ScriptingInvocation(manager ? manager->GetMethodLookup().FindMethod(nameSpace, className, methodName, 0)
                                       : nullptr);
}

ScriptingInvocation ScriptingInvocation::InClass(ScriptingClassPtr klass, const char* methodName)
{
    ScriptingManager* manager = CurrentScriptingManager();
    return ScriptingInvocation(manager && klass ? manager->GetMethodLookup().MethodInClass(klass, methodName, 0)
                                                : nullptr);
}

MonoObject* ScriptingInvocation::CallCatching(MonoException** exception)
{
    *exception = nullptr;
    void* raw = nullptr;
    MonoObject* result = CallMethodRecord(method, target, arguments.GetArgumentPointers(), exception, &raw);
    if (method->DirectEntry() != nullptr)
        result = static_cast<MonoObject*>(raw);
    return FinishCall(result, *exception);
}

bool ScriptingInvocation::Validate()
{
    // The order matters: MatchesMethod reads the method record, and the base check has ruled out a
    // null one by then. A mismatch in count or class returns false without a message.
    return ScriptingInvocationNoArgs::Validate() && arguments.MatchesMethod(method);
}

bool ScriptingInvocation::CallBoolean(MonoException** exception)
{
    // A false answer can mean that the method returned false, returned nothing or threw;
    // *exception tells the last case apart.
    MonoObject* result = CallCatching(exception);
    if (*exception != nullptr)
        return false;
    // A compiled bool defines only the low byte of the returned word, so the rest is masked off:
    // 0x1200 is false, 0x1201 is true.
    if (method->DirectEntry() != nullptr)
        return (reinterpret_cast<uintptr_t>(result) & 0xFF) != 0;
    // The runtime's invoke boxes value-type results, so the byte has to be unboxed first.
    return result != nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}

// Drops surplus arguments from the end and adds none: three pushed for a method with one parameter
// leave the first. It has to run before Validate, which demands equal counts.
void ScriptingInvocation::AdjustArgumentCount()
{
    if (method == nullptr)
        return;
    const int parameters = int(mono_signature_get_param_count(mono_method_signature(method->method)));
    if (arguments.GetCount() > parameters)
        arguments.SetCount(parameters);
}

// ---------------------------------------------------------------------------
// Static calls by name

MonoObject* CallOnAttachedThread(ScriptingMethodPtr method, void** arguments, MonoException** exception)
{
    *exception = nullptr;
    // A null result alone does not prove a failure, because a void method gives null too.
    // *exception is set only when the method threw; it stays null when the thread is refused here.
    if (!CurrentThreadIsAttachedToScripting())
    {
        ReportNotAttached();
        return nullptr;
    }
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        *exception = reinterpret_cast<MonoException*>(thrown);
        LogManagedException(*exception, 0, "");
        return nullptr;
    }
    return result;
}

// Every runtime call needs a thread the runtime knows, metadata lookups
// included, so the check comes first.
MonoObject* CallStaticMethodInClass(ScriptingClassPtr klass, const char* methodName, void** arguments)
{
    if (!CurrentThreadIsAttachedToScripting())
    {
        ReportNotAttached();
        return nullptr;
    }
    // The -1 accepts any parameter count, so nothing compares the array with the method: it must
    // already hold as many entries as the method takes. Between overloads the name alone cannot
    // choose.
    MonoMethod* method = klass ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        EmitLogMessage(FormatToString("Couldn't call method %s in class %s because it wasn't found.", methodName,
                                      klass ? mono_class_get_name(klass) : "")
                           .c_str(),
                       0, "", __LINE__, kLogModeError, 0, 0);
        return nullptr;
    }
    MonoException* exception = nullptr;
    return CallOnAttachedThread(method, arguments, &exception);
}

MonoObject* CallStaticMethodInNamedClass(const char* className, const char* methodName, void** arguments)
{
    if (!CurrentThreadIsAttachedToScripting())
    {
        ReportNotAttached();
        return nullptr;
    }
    // The order decides: the first namespace that holds a class of this name supplies the method,
    // and later ones are not searched.
    static const char* const kNamespaces[] = {"RarodEngine", "RarodEditor", "RarodEditorInternal"};
    MonoMethod* method = nullptr;
    if (ScriptingManager* manager = CurrentScriptingManager())
    {
        for (const char* nameSpace : kNamespaces)
        {
            ScriptingClassPtr klass = manager->FindClass(nameSpace, className);
            if (klass == nullptr)
                continue;
            method = mono_class_get_method_from_name(klass, methodName, -1);
            break;
        }
    }
    if (method == nullptr)
    {
        EmitLogMessage(
            FormatToString("Couldn't call method %s because the class %s couldn't be found.", methodName, className)
                .c_str(),
            0, "", __LINE__, kLogModeError, 0, 0);
        return nullptr;
    }
    MonoException* exception = nullptr;
    return CallOnAttachedThread(method, arguments, &exception);
}

void CallDefaultConstructor(MonoObject* object, MonoException** exception)
{
    *exception = nullptr;
    if (!CurrentThreadIsAttachedToScripting())
    {
        ReportNotAttached();
        return;
    }
    MonoClass* klass = mono_object_get_class(object);
    MonoMethod* constructor = nullptr;
    void* iter = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iter))
    {
        // The runtime names instance constructors ".ctor" and the static one ".cctor", so the
        // static one cannot match. The search covers the object's own class, since constructors
        // are not inherited.
        if (std::strcmp(mono_method_get_name(method), ".ctor") == 0 &&
            mono_signature_get_param_count(mono_method_signature(method)) == 0)
        {
            constructor = method;
            break;
        }
    }
    // A class without a parameterless constructor is left as it is with *exception null, which
    // looks like success to the caller.
    if (constructor == nullptr)
        return;
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(constructor, object, nullptr, &thrown);
    *exception = reinterpret_cast<MonoException*>(thrown);
}

// The exception ends in the log; a caller that has to react to a failed constructor uses
// CallDefaultConstructor instead.
void CallDefaultConstructorLogged(MonoObject* object)
{
    if (object == nullptr)
        return;
    MonoException* exception = nullptr;
    CallDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, "");
}

// ---------------------------------------------------------------------------
// Thread attachment

namespace
{
// count is the number of open attachments of the thread. 0 marks the slot as free, and the other
// two fields mean something only while it is above 0.
struct AttachmentSlot
{
    ThreadHandle thread;
    MonoThread* runtimeThread;
    int count;
};

// At most four threads can hold an attachment here at a time; nested attachments of one thread
// share a slot.
AttachmentSlot g_AttachmentSlots[4];

// Never deleted, so a thread that detaches while the process exits still finds a live mutex.
Mutex& AttachmentMutex()
{
    static Mutex* mutex = new Mutex();
    return *mutex;
}
} // namespace

// Returns the thread's handle as an opaque token, or null when other threads occupy all slots.
// Attachments nest: attach, attach, detach, detach takes the count through 1, 2, 1, 0, and only
// the last step detaches from Mono. Each successful attach therefore needs one detach on the same
// thread.
void* AttachCurrentThreadToScripting(MonoDomain* domain)
{
    Mutex::AutoLock lock(AttachmentMutex());
    const ThreadHandle self = CurrentThreadHandle();
    AttachmentSlot* freeSlot = nullptr;
    for (AttachmentSlot& slot : g_AttachmentSlots)
    {
        if (slot.count > 0 && pthread_equal(slot.thread, self))
        {
            ++slot.count;
            return reinterpret_cast<void*>(slot.thread);
        }
        // The first free slot is remembered but the search goes on, since this thread's own slot
        // may come after it.
        if (slot.count == 0 && freeSlot == nullptr)
            freeSlot = &slot;
    }
    if (freeSlot == nullptr)
        return nullptr;
    freeSlot->thread = self;
    freeSlot->runtimeThread = mono_thread_attach(domain);
    freeSlot->count = 1;
    return reinterpret_cast<void*>(freeSlot->thread);
}

void** ManagedNativeSlot(MonoObject* object)
{
    if (object == nullptr)
        return nullptr;
    // The base classes' fields come first (a request keeps its operation in
    // the field of its AsyncOperation base): the slot is the first instance
    // field of the most basic class that declares one. Every record read and
    // write asks, so the chain is walked once, upward, keeping nothing.
    void** slot = nullptr;
    // A later pass overwrites slot: if B derives from A and both declare instance fields, B's
    // first field is noted and then replaced by A's. The answer is null when no class in the chain
    // has an instance field.
    for (MonoClass* klass = mono_object_get_class(object); klass != nullptr; klass = mono_class_get_parent(klass))
    {
        void* iter = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iter))
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0)
            {
                // Mono counts the field offsets of a class from the start of the object, header
                // included, so the offset is added to the object pointer itself.
                slot = reinterpret_cast<void**>(reinterpret_cast<char*>(object) + mono_field_get_offset(field));
                break;
            }
    }
    return slot;
}

bool CurrentThreadIsAttachedToScripting()
{
    // There is no root domain until the runtime is up, and no current domain on a thread the
    // runtime does not know.
    return mono_get_root_domain() != nullptr && mono_domain_get() != nullptr;
}

// Answers false for a thread without a slot in the table, such as one that the runtime created
// itself, and leaves its attachment alone.
bool DetachCurrentThreadFromScripting()
{
    Mutex::AutoLock lock(AttachmentMutex());
    const ThreadHandle self = CurrentThreadHandle();
    for (AttachmentSlot& slot : g_AttachmentSlots)
    {
        if (slot.count > 0 && pthread_equal(slot.thread, self))
        {
            if (--slot.count == 0)
            {
                mono_thread_detach(slot.runtimeThread);
                slot = AttachmentSlot();
            }
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Exceptions

static char* Utf8OfManagedString(MonoString* string)
{
    return string ? mono_string_to_utf8(string) : nullptr;
}

void LogManagedException(MonoException* exception, int instanceID, const char* prefix)
{
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    MonoObject* secondException = nullptr;

    MonoManager* manager = CurrentMonoManagerIfAny();
    ScriptingMethodRecord* extract =
        manager ? manager->GetCommonClasses().Method(kCommonExtractStringFromException) : nullptr;
    if (extract != nullptr)
    {
        // The last two are out parameters: the runtime gets the addresses of the two locals and
        // the helper fills them in.
        void* args[3] = {exception, &message, &stackTrace};
        mono_runtime_invoke(extract->method, exception, args, &secondException);
    }
    // Logs just the class of the second exception and stops. Handing it to this function again
    // could fail the same way and recurse without end.
    if (secondException != nullptr)
    {
        std::string text = "Couldn't extract exception string from exception (another exception of class '";
        text += mono_class_get_name(mono_object_get_class(secondException));
        text += "' was thrown while processing the stack trace)";
        EmitLogMessage(text.c_str(), 0, "", __LINE__, kLogModeError, 0, 0);
        return;
    }

    // Without the helper both strings are null, and the exception is still logged with whatever
    // prefix was given and an empty message.
    char* messageUtf8 = Utf8OfManagedString(message);
    char* traceUtf8 = Utf8OfManagedString(stackTrace);
    EngineString text = messageUtf8 ? messageUtf8 : "";
    if (prefix != nullptr && prefix[0] != '\0')
        text.insert(0, prefix);

    EngineString file;
    EngineString processed;
    // The -1 and the empty file name stand when the trace is empty or names no file.
    int line = -1;
    if (traceUtf8 != nullptr && traceUtf8[0] != '\0')
    {
        processed = RunPostprocessStacktrace(traceUtf8);
        ExtractFileAndLineFromStackTrace(processed.c_str(), line, file);
    }
    // Reads the raw trace beside the processed one, so the two UTF-8 buffers are freed only after
    // this call.
    EmitLogMessageToOutputs(text.c_str(), processed.c_str(), traceUtf8, 0, file.c_str(), line,
                            kLogModeException | kLogModeScriptError | kLogModeLog, instanceID, 0);
    if (messageUtf8)
        mono_free(messageUtf8);
    if (traceUtf8)
        mono_free(traceUtf8);
}

// Finds the next "(at file:line)" part. In "Foo () (at Assets/A.cs:12)" the mark is at 7, so
// fileBegin is 11, past the four characters of "(at ", and colon is 22. On false, colon may
// already have been changed.
static bool FindFrame(const std::string& trace, size_t from, size_t& fileBegin, size_t& colon)
{
    const size_t at = trace.find("(at ", from);
    if (at == std::string::npos)
        return false;
    colon = trace.find(':', at);
    if (colon == std::string::npos)
        return false;
    fileBegin = at + 4;
    return true;
}

static EngineString FrameFile(const std::string& trace, size_t fileBegin, size_t colon)
{
    EngineString file(trace.substr(fileBegin, colon - fileBegin).c_str());
    for (char& c : file)
        if (c == '\\')
            c = '/';
    return file;
}

// Leaves line and file untouched when the trace holds no frame with a file, so the caller sets
// their defaults beforehand.
void ExtractFileAndLineFromStackTrace(const char* traceText, int& line, EngineString& file)
{
    const std::string trace(traceText ? traceText : "");
    size_t fileBegin, colon;
    if (!FindFrame(trace, 0, fileBegin, colon))
        return;
    file = FrameFile(trace, fileBegin, colon);
    // atoi stops at the first character that is not a digit, so "12)" gives 12.
    line = std::atoi(trace.c_str() + colon + 1);

    const EngineString base = GetBaseFolderPath();
    // A relative path, or one that starts with the base folder, is accepted as it is.
    if (file.compare(0, base.size(), base) == 0 || !IsAbsolutePath(file))
        return;
    // An absolute file outside the project: prefer the next relative frame.
    size_t from = colon + 1;
    while (FindFrame(trace, from, fileBegin, colon))
    {
        EngineString candidate = FrameFile(trace, fileBegin, colon);
        if (!IsAbsolutePath(candidate))
        {
            file = candidate;
            line = std::atoi(trace.c_str() + colon + 1);
            return;
        }
        // Continues behind this colon so the same frame is not found again. If no relative frame
        // follows, the absolute file and line set above remain the answer.
        from = colon + 1;
    }
}

// ---------------------------------------------------------------------------
// Strings

static MonoString* EmptyManagedString()
{
    return mono_string_new_wrapper("");
}

MonoString* CreateManagedStringFromUtf8(const char* utf8)
{
    // Null input and a failed conversion both end in an empty managed string.
    MonoString* s = utf8 ? mono_string_new_wrapper(utf8) : nullptr;
    return s ? s : EmptyManagedString();
}

MonoString* CreateManagedStringFromEngineStringRef(const EngineString& text)
{
    return CreateManagedStringFromUtf8(text.c_str());
}

// No length is passed, so the units must end with a zero unit.
MonoString* CreateManagedStringFromUtf16(const uint16_t* units)
{
    MonoString* s = units ? mono_string_from_utf16(const_cast<mono_unichar2*>(units)) : nullptr;
    return s ? s : EmptyManagedString();
}

// length counts UTF-8 bytes, not characters, and must not be negative, since the cast would turn
// -1 into about four billion. The text needs no terminator.
MonoString* CreateManagedStringFromRange(const char* utf8, int length)
{
    MonoString* s = utf8 ? mono_string_new_len(mono_domain_get(), utf8, unsigned(length)) : nullptr;
    return s ? s : EmptyManagedString();
}

// Kept per thread, so a conversion elsewhere cannot change the answer between converting and
// asking. It is true only after a conversion that took the short ASCII path.
static thread_local bool t_LastConversionNarrowed = false;

bool LastManagedStringConversionWasNarrowed()
{
    return t_LastConversionNarrowed;
}

bool IsAsciiUtf16(const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
        if (units[i] >= 128)
            return false;
    return true;
}

// On false the destination already holds the units before the one that failed: for 97, 98, 233 it
// has written "ab". No terminator is added, and the destination needs room for count characters.
bool CopyAsciiUtf16(char* destination, const uint16_t* units, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (units[i] >= 128)
            return false;
        destination[i] = char(units[i]);
    }
    return true;
}

void ConvertManagedString(EngineString& out, MonoString* string)
{
    t_LastConversionNarrowed = false;
    if (string == nullptr)
    {
        out.clear();
        return;
    }
    const int length = mono_string_length(string);
    const uint16_t* units = reinterpret_cast<const uint16_t*>(mono_string_chars(string));
    // Exactly 256 units still fit, because the length goes to assign and no terminator is stored;
    // 257 units go to the runtime's converter even when they are plain ASCII.
    if (length <= 256)
    {
        char buffer[256];
        if (CopyAsciiUtf16(buffer, units, length))
        {
            out.assign(buffer, size_t(length));
            t_LastConversionNarrowed = true;
            return;
        }
    }
    // The runtime allocates this buffer, so it goes back through mono_free once its text has been
    // copied into out.
    char* utf8 = mono_string_to_utf8(string);
    out = utf8 ? utf8 : "";
    mono_free(utf8);
}

EngineString ManagedStringToEngineString(MonoString* string)
{
    EngineString out;
    ConvertManagedString(out, string);
    return out;
}

// Only a boxed Boolean can be true: a boxed int 1 gives false. Testing the type first keeps the
// unboxing below from reading some other object's data as a flag.
bool IsManagedTrue(MonoObject* object)
{
    if (object == nullptr)
        return false;
    MonoClass* klass = mono_object_get_class(object);
    if (mono_type_get_type(mono_class_get_type(klass)) != MONO_TYPE_BOOLEAN)
        return false;
    return *static_cast<MonoBoolean*>(mono_object_unbox(object)) != 0;
}

ScriptingClassPtr ClassOfType(MonoType* type)
{
    return mono_type_get_class(type);
}

// True for classes of the manager's first image that do not derive from the class listed as
// kCommonMonoBehaviour. When that class is not available, the image alone decides.
bool IsEngineNativeClass(ScriptingClassPtr klass)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    if (manager == nullptr || klass == nullptr || manager->GetImageCount() == 0)
        return false;
    if (mono_class_get_image(klass) != manager->GetImage(0))
        return false;
    ScriptingClassPtr behaviour = manager->GetCommonClasses().Class(kCommonMonoBehaviour);
    return behaviour == nullptr || !mono_class_is_subclass_of(klass, behaviour, false);
}

MonoClassField* GenericListSecondField(int typeCode, MonoType* type)
{
    if (typeCode != MONO_TYPE_GENERICINST || type == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_mono_type(type);
    // The image test turns away a class of the same name from another assembly. The "`1" is the
    // metadata's mark for one type parameter, so List<int> and List<string> both pass.
    if (klass == nullptr || mono_class_get_image(klass) != mono_get_corlib() ||
        std::strcmp(mono_class_get_name(klass), "List`1") != 0)
        return nullptr;
    void* iter = nullptr;
    // Only moves iter past the first field, so that the next call returns the second one, or null
    // if there is none.
    mono_class_get_fields(klass, &iter);
    return mono_class_get_fields(klass, &iter);
}

// Without a manager the answer is null whatever allowMissing says.
ScriptingClassPtr GetEngineClass(const char* name, bool allowMissing)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    return manager ? manager->EngineClassByName(name, allowMissing) : nullptr;
}
