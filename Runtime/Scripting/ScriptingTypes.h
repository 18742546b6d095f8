#pragma once
// The managed runtime's handles as the engine names them, and the record of
// one managed method.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>

typedef MonoClass* ScriptingClassPtr;
typedef MonoMethod* ScriptingMethodPtr;
typedef MonoObject* ScriptingObjectHandle;
typedef MonoString* ScriptingStringPtr;
typedef MonoException* ScriptingExceptionPtr;
typedef MonoImage* ScriptingImagePtr;

// The call of a parameterless instance method without the runtime's invoke
// path: (target, exception out) -> the raw returned word.
typedef void* (*DirectCompiledEntry)(MonoObject* target, MonoException** exception);

struct ScriptingMethodRecord
{
    ScriptingMethodPtr method;
    // Made on the record's first call, not with the record: the runtime
    // compiles a wrapper for it, and most records of a class are never called.
    DirectCompiledEntry directEntry;
    unsigned char isInstance;
    // The record qualifies for a direct entry that is not made yet.
    unsigned char directEntryPending;

    bool IsInstance() const { return (isInstance & 1) != 0; }
    // Null when the record calls through the runtime's invoke path.
    DirectCompiledEntry DirectEntry()
    {
        if (directEntryPending != 0)
            MakeDirectEntry();
        return directEntry;
    }

private:
    void MakeDirectEntry();
};
