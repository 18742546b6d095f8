#pragma once
// The registration functions of the engine assembly's binding files; each
// registers the internal calls of its classes.
#include "Runtime/Scripting/ScriptingTypes.h"

void RegisterObjectInternalCalls();
void RegisterMonoBehaviourInternalCalls();
void RegisterTransformInternalCalls();
void RegisterResourceInternalCalls();
void RegisterAnimationInternalCalls();

// The managed class of a System.Type argument; a null type raises the
// NullReferenceException "(null)".
ScriptingClassPtr ClassOfTypeOrThrow(MonoObject* type);
