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
    DirectCompiledEntry directEntry;
    unsigned char isInstance;

    bool IsInstance() const { return (isInstance & 1) != 0; }
};
