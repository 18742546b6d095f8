// Delivery of one animation event to the scripts of the animated object.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The script-side event of the call in progress: a pinned handle, 0 when none.
uint32_t s_ScriptEventHandle = 0;

// What PushArgument does for a handler: each kind stands for one pushed argument, except
// kNoParameter, which pushes nothing, and kUnsupportedParameter, which makes the call fail with an
// error.
enum ParameterKind
{
    kNoParameter,
    kFloatParameter,
    kIntParameter,
    kStringParameter,
    kEventParameter,
    kObjectParameter,
    kUnsupportedParameter
};

// Decides by the number of parameters first and then by the class of the only one. parameterClass
// stays null for zero or several parameters; otherwise it holds the declared class, which the
// kObjectParameter case needs for its own check.
ParameterKind KindOfParameter(ScriptingMethodRecord* method, ScriptingClassPtr& parameterClass)
{
    parameterClass = nullptr;
    const int count = ManagedMethodParameterCount(method);
    if (count == 0)
        return kNoParameter;
    if (count > 1)
        return kUnsupportedParameter;
    parameterClass = ManagedMethodFirstParameterClass(method);
    const ScriptingManager* manager = CurrentScriptingManager();
    if (parameterClass == nullptr || manager == nullptr)
        return kUnsupportedParameter;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (parameterClass == common.Class(kCommonSingle))
        return kFloatParameter;
    if (parameterClass == common.Class(kCommonInt32))
        return kIntParameter;
    if (parameterClass == common.Class(kCommonString))
        return kStringParameter;
    if (parameterClass == common.Class(kCommonAnimationEvent))
        return kEventParameter;
    // The tests above need the exact class, while this one takes every class derived from the
    // common Object class.
    if (common.Class(kCommonObject) != nullptr && ManagedClassDerivesFrom(parameterClass, common.Class(kCommonObject)))
        return kObjectParameter;
    // An enum parameter is served like an int and receives the event's intParameter.
    if (ManagedClassIsEnum(parameterClass))
        return kIntParameter;
    return kUnsupportedParameter;
}

// A script-side event that refers to the record without owning it (its
// collection frees nothing).
MonoObject* MakeScriptEvent(AnimationEvent& record)
{
    // Gives null when there is no scripting manager, no event class or no new object; the handler
    // is then called with a null argument.
    const ScriptingManager* manager = CurrentScriptingManager();
    ScriptingClassPtr klass = manager != nullptr ? manager->GetCommonClasses().Class(kCommonAnimationEvent) : nullptr;
    MonoObject* object = klass != nullptr ? NewManagedObjectOrNull(klass) : nullptr;
    if (object == nullptr)
        return nullptr;
    // The slot points at the record in Fire's frame, so it holds good only until
    // ReleaseScriptEvent clears it.
    if (void** slot = ManagedNativeSlot(object))
        *slot = &record;
    s_ScriptEventHandle = NewPinnedGCHandle(object);
    return object;
}

// The native slot is cleared before the handle is freed, because a script may keep the event
// object after the call while the record ends with Fire. A handle of 0 means that the handler took
// no event, and nothing is done.
void ReleaseScriptEvent()
{
    if (s_ScriptEventHandle == 0)
        return;
    if (MonoObject* object = GCHandleTarget(s_ScriptEventHandle))
        if (void** slot = ManagedNativeSlot(object))
            *slot = nullptr;
    FreeGCHandle(s_ScriptEventHandle);
    s_ScriptEventHandle = 0;
}

// Pushes the argument the method takes; false (nothing pushed) when it
// takes one the events cannot give.
bool PushArgument(ScriptingInvocation& invocation, ScriptingMethodRecord* method, AnimationEvent& record)
{
    ScriptingClassPtr parameterClass = nullptr;
    switch (KindOfParameter(method, parameterClass))
    {
    case kNoParameter:
        return true;
    case kFloatParameter:
        invocation.arguments.PushFloat(record.floatParameter);
        return true;
    case kIntParameter:
        invocation.arguments.PushInt(record.intParameter);
        return true;
    case kStringParameter:
        invocation.arguments.PushString(record.data.c_str());
        return true;
    case kEventParameter:
        invocation.arguments.PushObject(MakeScriptEvent(record));
        return true;
    case kObjectParameter:
    {
        MonoObject* object = ManagedWrapperOfResolved(record.objectReferenceParameter.GetInstanceID());
        // An object of another class than the parameter's is passed as null.
        if (object != nullptr && !ManagedClassDerivesFrom(ClassOfManagedObject(object), parameterClass))
            object = nullptr;
        invocation.arguments.PushObject(object);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

// Calls the named method on each script of the owner's game object that has one. The result is
// false only for a missing owner or game object or an inactive one; a method that is not found or
// cannot take the event still gives true.
bool AnimationEvent::Fire(const AnimationEvent& event, AnimationState* state, Rarod::Component* owner)
{
    Rarod::GameObject* go = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
    if (go == nullptr || !go->IsActiveInHierarchy())
        return false;
    // The clip's list may move while a handler runs.
    AnimationEvent record = event;
    // The count is read on each pass, since a handler may add or remove components while the loop
    // runs.
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        if (go->GetComponentClassIDAtIndex(i) != CLASS_MonoBehaviour)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodRecord* method = behaviour->MethodByName(record.functionName.c_str());
        if (method == nullptr)
            continue;
        ScriptingInvocation invocation(method);
        invocation.target = behaviour->GetInstance();
        invocation.logContextObject = behaviour;
        invocation.logExceptions = true;
        if (!PushArgument(invocation, method, record))
        {
            // A refused argument is reported against this script only, and the loop goes on so
            // that the others still receive the event.
            ErrorStringObject(FormatToString("Failed to call AnimationEvent %s of class %s.\nThe function must have "
                                             "either 0 or 1 parameters and the parameter can only be: string, float, "
                                             "int, enum, Object and AnimationEvent.",
                                             record.functionName.c_str(), behaviour->ScriptClassName().c_str())
                                  .c_str(),
                              behaviour);
            continue;
        }
        // The former setting is restored after the call instead of being reset to false, so an
        // event fired where immediate destruction was already forbidden leaves it forbidden.
        const bool wasForbidden = IsDestroyImmediateForbidden();
        SetDestroyImmediateForbidden(true);
        // Setting the state after the argument was pushed is enough, because the script event
        // points at this record and holds no copy of it.
        record.sendingState = state;
        MonoException* exception = nullptr;
        MonoObject* result = invocation.CallCatching(&exception);
        SetDestroyImmediateForbidden(wasForbidden);
        // A handler may return an enumerator, which then runs as a coroutine. The instance is
        // tested again because the handler itself may have ended it.
        if (result != nullptr && exception == nullptr && IsManagedInstanceAlive(behaviour->GetInstance()))
            behaviour->BeginCoroutineIfEnumerator(method, result);
        record.sendingState = nullptr;
        ReleaseScriptEvent();
    }
    return true;
}
