// Native side of the internal calls of script components, behaviours,
// coroutines and script objects.
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Scripting/ScriptingServices.h"

namespace
{
// MonoBehaviour

// Script components are made by the engine with their script; the managed
// constructor has nothing to do.
void MonoBehaviour_CUSTOM_ctor(MonoObject*)
{
}

// The last argument is fixed at 0.0f, so a script can set only the method name and the time. The
// conversion of self is made as the call's argument, and a self that does not convert raises there
// before anything is scheduled.
void MonoBehaviour_CUSTOM_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    InvokeDelayed(ScriptingObjectToMonoBehaviourOrThrow(self), methodName, time, 0.0f);
}

// The routine is an enumerator that the script has already made, so no method lookup by name is
// needed here.
MonoObject* MonoBehaviour_CUSTOM_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    // A null routine is refused before self is looked at, so with both bad the exception is the
    // one for the routine.
    if (routine == nullptr)
        RaiseNullReferenceException("(null)");
    return ScriptingObjectToMonoBehaviourOrThrow(self)->BeginCoroutineFromEnumerator(routine);
}

MonoObject* MonoBehaviour_CUSTOM_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    if (methodName == nullptr)
        RaiseNullReferenceException("(null)");
    // Converted before the name is copied, so a raise for self leaves no UTF-8 buffer behind.
    MonoBehaviour* behaviour = ScriptingObjectToMonoBehaviourOrThrow(self);
    // mono_string_to_utf8 allocates a buffer that the caller owns and must give back with
    // mono_free.
    char* name = mono_string_to_utf8(methodName);
    MonoObject* coroutine = behaviour->BeginCoroutineByName(name, value);
    // The buffer goes as soon as the call returns, so BeginCoroutineByName must not keep the
    // pointer.
    mono_free(name);
    return coroutine;
}

// Behaviour

MonoBoolean Behaviour_Get_Custom_PropEnabled(MonoObject* self)
{
    return ScriptingObjectToBehaviourOrThrow(self)->GetEnabled();
}

void Behaviour_Set_Custom_PropEnabled(MonoObject* self, MonoBoolean value)
{
    // The managed boolean arrives as a number; the comparison turns every nonzero value, 2 as well
    // as 1, into true.
    ScriptingObjectToBehaviourOrThrow(self)->SetEnabled(value != 0);
}

// Coroutine

void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self)
{
    // The slot is read but not cleared here. An object without a slot passes on null, which
    // ReleaseFromManaged has to accept.
    void** slot = ManagedNativeSlot(self);
    NativeCoroutine::ReleaseFromManaged(slot != nullptr ? static_cast<NativeCoroutine*>(*slot) : nullptr);
}

// ScriptableObject

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(MonoObject* self)
{
    CreateScriptableObjectFromConstructor(self);
}
} // namespace

// Each name is the managed class with its namespace, then "::" and the method, with properties
// under their get_ and set_ names. For an instance method the native function takes the managed
// object as its first parameter.
void RegisterMonoBehaviourInternalCalls()
{
    RegisterInternalCall("RarodEngine.MonoBehaviour::.ctor", &MonoBehaviour_CUSTOM_ctor);
    RegisterInternalCall("RarodEngine.MonoBehaviour::Invoke", &MonoBehaviour_CUSTOM_Invoke);
    RegisterInternalCall("RarodEngine.MonoBehaviour::StartCoroutine_Auto", &MonoBehaviour_CUSTOM_StartCoroutine_Auto);
    RegisterInternalCall("RarodEngine.MonoBehaviour::StartCoroutine", &MonoBehaviour_CUSTOM_StartCoroutine);
    RegisterInternalCall("RarodEngine.Behaviour::get_enabled", &Behaviour_Get_Custom_PropEnabled);
    RegisterInternalCall("RarodEngine.Behaviour::set_enabled", &Behaviour_Set_Custom_PropEnabled);
    RegisterInternalCall("RarodEngine.Coroutine::ReleaseCoroutine", &Coroutine_CUSTOM_ReleaseCoroutine);
    RegisterInternalCall("RarodEngine.ScriptableObject::Internal_CreateScriptableObject",
                         &ScriptableObject_CUSTOM_Internal_CreateScriptableObject);
}
