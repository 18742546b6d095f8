#pragma once
// Every call from engine code into managed code: prepared invocations with up
// to ten arguments, static calls by name, attachment of foreign threads,
// managed exceptions turned into log entries, and string conversions.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/EngineString.h"

class Object;

enum InvocationArgumentKind
{
    kArgumentBoolean = 0,
    kArgumentInt = 1,
    kArgumentFloat = 2,
    kArgumentString = 3,
    kArgumentObject = 4,
    kArgumentPointer = 6
};

class InvocationArgumentList
{
public:
    enum
    {
        kMaxArguments = 10
    };

    InvocationArgumentList();

    void PushBoolean(int value);
    void PushInt(int value);
    void PushFloat(float value);
    void PushString(const char* utf8);
    void PushObject(MonoObject* object);
    void PushPointer(void* pointer);

    int GetCount() const { return m_Count; }
    void SetCount(int count) { m_Count = count; }
    int GetKind(int index) const { return m_Kinds[index]; }
    void** GetArgumentPointers() { return m_Pointers; }
    // A push past the bound was refused.
    bool Overflowed() const { return m_Overflowed; }
    bool MatchesMethod(const ScriptingMethodRecord* record) const;

private:
    bool Reserve(int kind);

    uint32_t m_Values[kMaxArguments];
    void* m_Pointers[kMaxArguments];
    int m_Kinds[kMaxArguments];
    int m_Count;
    bool m_Overflowed;
};

// Calls the record: through its direct entry when it has one, else through
// the runtime.
MonoObject* CallMethodRecord(ScriptingMethodRecord* record, MonoObject* target, void** arguments,
                             MonoException** exception, void** rawResult = nullptr);

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs();
    explicit ScriptingInvocationNoArgs(ScriptingMethodRecord* method);
    virtual ~ScriptingInvocationNoArgs() {}

    virtual MonoObject* CallCatching(MonoException** exception);
    virtual bool Validate();
    MonoObject* Call();
    MonoObject* ValidateThenCall();

    ScriptingMethodRecord* method;
    MonoObject* target;
    Object* logContextObject;
    bool logExceptions;
    MonoException* lastException;

protected:
    MonoObject* FinishCall(MonoObject* result, MonoException* exception);
    int LogContextInstanceID() const;
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation();
    explicit ScriptingInvocation(ScriptingMethodRecord* method);
    static ScriptingInvocation ByName(const char* nameSpace, const char* className, const char* methodName);
    static ScriptingInvocation InClass(ScriptingClassPtr klass, const char* methodName);

    MonoObject* CallCatching(MonoException** exception) override;
    bool Validate() override;
    bool CallBoolean(MonoException** exception);
    // Drops arguments beyond the method's parameter count.
    void AdjustArgumentCount();

    InvocationArgumentList arguments;
};

// Static calls by class and method name (any parameter count).
MonoObject* CallStaticMethodInClass(ScriptingClassPtr klass, const char* methodName, void** arguments);
MonoObject* CallStaticMethodInNamedClass(const char* className, const char* methodName, void** arguments);
MonoObject* CallOnAttachedThread(ScriptingMethodPtr method, void** arguments, MonoException** exception);
void CallDefaultConstructor(MonoObject* object, MonoException** exception);
void CallDefaultConstructorLogged(MonoObject* object);

// Foreign threads: at most four at a time, nesting per thread.
void* AttachCurrentThreadToScripting(MonoDomain* domain);
bool DetachCurrentThreadFromScripting();
// Whether the runtime knows the calling thread (asking the runtime for the
// thread object of an unknown thread aborts the process).
bool CurrentThreadIsAttachedToScripting();

// Where a managed wrapper (a curve, a style, a download ...) keeps its native
// record: its first instance field. Null for null or a class without one.
void** ManagedNativeSlot(MonoObject* object);

void LogManagedException(MonoException* exception, int instanceID, const char* prefix);
// The file and line of the first frame "(at file:line)" that the engine
// reports: a frame outside the base folder is passed over for a later
// relative one.
void ExtractFileAndLineFromStackTrace(const char* trace, int& line, EngineString& file);

// Strings. The creators never return null.
MonoString* CreateManagedStringFromUtf8(const char* utf8);
MonoString* CreateManagedStringFromEngineStringRef(const EngineString& text);
MonoString* CreateManagedStringFromUtf16(const uint16_t* units);
MonoString* CreateManagedStringFromRange(const char* utf8, int length);
void ConvertManagedString(EngineString& out, MonoString* string);
EngineString ManagedStringToEngineString(MonoString* string);
bool IsAsciiUtf16(const uint16_t* units, int count);
bool CopyAsciiUtf16(char* destination, const uint16_t* units, int count);
// How the last ConvertManagedString went: true when through the stack buffer.
bool LastManagedStringConversionWasNarrowed();

bool IsManagedTrue(MonoObject* object);
ScriptingClassPtr ClassOfType(MonoType* type);
bool IsEngineNativeClass(ScriptingClassPtr klass);
MonoClassField* GenericListSecondField(int typeCode, MonoType* type);
ScriptingClassPtr GetEngineClass(const char* name, bool allowMissing);
