#pragma once
// The registration functions of the engine assembly's binding files; each
// registers the internal calls of its classes.
#include <string>
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;

void RegisterObjectInternalCalls();
void RegisterMonoBehaviourInternalCalls();
void RegisterTransformInternalCalls();
void RegisterResourceInternalCalls();
void RegisterAnimationInternalCalls();

// The managed class of a System.Type argument; a null type raises the
// NullReferenceException "(null)".
ScriptingClassPtr ClassOfTypeOrThrow(MonoObject* type);

// Debug, the log writer, the log callback's switch and Time.
void RegisterApplicationServiceInternalCalls();

// The engine's log callback while scripts have a log handler: calls
// Application.CallLogCallback (attaching a thread the runtime does not know
// for the call); an exception in the handler is dropped.
void LogCallbackToScripts(const std::string& message, const std::string& stackTrace, int logType);

// A new managed AsyncOperation that takes over the caller's reference.
MonoObject* NewManagedAsyncOperation(AsyncOperation* operation);
