// Native side of the internal calls of animation clips and animation events.
// Receivers are converted to the clip (class 74) or to the event record that
// the managed event holds in its first field.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Shared entry check of the clip calls: a receiver that does not convert to class 74 raises inside
// the conversion, so callers use the returned reference without testing it.
AnimationClip& Clip(MonoObject* self)
{
    return *static_cast<AnimationClip*>(ScriptingObjectToObjectOfClassOrThrow(self, CLASS_AnimationClip));
}

// Gives null both when the managed event has no slot and when its slot is empty, which is the
// state AnimationEvent_CUSTOM_Destroy leaves behind. The slot is an untyped pointer, so the caller
// must pass a managed event and nothing else.
AnimationEvent* NativeEventOf(MonoObject* event)
{
    void** slot = ManagedNativeSlot(event);
    return slot != nullptr ? static_cast<AnimationEvent*>(*slot) : nullptr;
}

// The receiver does not go through Clip() here because its native clip is only being made. The
// clip has its instance ID and its managed wrapper before AwakeAfterLoad runs, so keep the awake
// call last.
void AnimationClip_CUSTOM_Internal_CreateAnimationClip(MonoObject* self)
{
    AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
    AssignNewInstanceID(clip);
    BindManagedWrapper(self, clip);
    clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

float AnimationClip_Get_Custom_PropLength(MonoObject* self)
{
    return Clip(self).GetRange().second;
}

float AnimationClip_Get_Custom_PropStartTime(MonoObject* self)
{
    return Clip(self).GetRange().first;
}

float AnimationClip_Get_Custom_PropStopTime(MonoObject* self)
{
    return Clip(self).GetRange().second;
}

float AnimationClip_Get_Custom_PropFrameRate(MonoObject* self)
{
    return Clip(self).GetSampleRate();
}

// Failures come in a fixed order: a bad receiver or a null type raises, an unknown script class
// logs an error and returns, and a curve object without a native curve raises. The clip is changed
// only by the last statement, so each of these leaves its curves as they were.
void AnimationClip_CUSTOM_SetCurve(MonoObject* self, MonoString* relativePath, MonoObject* type, MonoString* property,
                                   MonoObject* curve)
{
    AnimationClip& clip = Clip(self);
    ScriptingClassPtr klass = ClassOfTypeOrThrow(type);
    int classID = EngineClassIDOfScriptingClass(klass);
    // A class that is not a component is folded into -1, the value that also stands for no engine
    // class, so SetCurveByName sees one case for both.
    if (classID != -1 && !IsDerivedFromClassID(classID, CLASS_Component))
        classID = -1;
    // Stays empty for anything but MonoBehaviour. All script classes share that one class ID, so
    // the script reference is what tells two of them apart.
    PPtr<MonoScript> script;
    if (classID == CLASS_MonoBehaviour)
    {
        MonoManager* manager = CurrentMonoManagerIfAny();
        script = manager != nullptr ? manager->FindScriptByClass(klass) : nullptr;
        // Covers both a missing mono manager and a class for which the manager finds no script,
        // since either leaves the instance ID at 0.
        if (script.GetInstanceID() == 0)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
    }
    // A null curve argument is legal and reaches SetCurveByName as a null pointer; only a managed
    // curve whose native part is missing is an error.
    const AnimationCurveFloat* native = nullptr;
    if (curve != nullptr)
    {
        native = NativeAnimationCurveOf(curve);
        if (native == nullptr)
            RaiseNullReferenceExceptionEmpty();
    }
    clip.SetCurveByName(ManagedStringToEngineString(relativePath), classID, script,
                        ManagedStringToEngineString(property), native);
}

void AnimationClip_CUSTOM_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self)
{
    Clip(self).EnsureQuaternionContinuity();
}

void AnimationClip_CUSTOM_INTERNAL_CALL_ClearCurves(MonoObject* self)
{
    Clip(self).ClearCurves();
}

int AnimationClip_Get_Custom_PropWrapMode(MonoObject* self)
{
    return Clip(self).GetWrapMode();
}

// The mode is handed on as the plain integer it arrives as, so any limit on its values has to be
// kept by the clip.
void AnimationClip_Set_Custom_PropWrapMode(MonoObject* self, int mode)
{
    Clip(self).SetWrapMode(mode);
}

void AnimationClip_CUSTOM_AddEvent(MonoObject* self, MonoObject* event)
{
    AnimationClip& clip = Clip(self);
    // A null event and an event whose record is gone end in the same exception. Adding an event
    // after its Destroy therefore raises instead of reading freed memory.
    const AnimationEvent* record = event != nullptr ? NativeEventOf(event) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceException("(null)");
    clip.AddEventSorted(*record);
}

// The bounds travel through a pointer in both directions, here and in the setter below, so the
// managed side must supply valid storage for one AABB.
void AnimationClip_CUSTOM_INTERNAL_get_localBounds(MonoObject* self, AABB* out)
{
    *out = Clip(self).GetBounds();
}

void AnimationClip_CUSTOM_INTERNAL_set_localBounds(MonoObject* self, const AABB* value)
{
    Clip(self).SetBounds(*value);
}

// Frees the record that the managed event owns. The slot is cleared afterwards, which makes a
// second call return early and lets NativeEventOf report the record as gone.
void AnimationEvent_CUSTOM_Destroy(MonoObject* self)
{
    void** slot = ManagedNativeSlot(self);
    if (slot == nullptr || *slot == nullptr)
        return;
    // The label has to match the one the record was allocated under.
    RAROD_DELETE(static_cast<AnimationEvent*>(*slot), kMemAnimation);
    *slot = nullptr;
}
} // namespace

// Each string must match the managed class and method name exactly, and the function's parameters
// must match the managed declaration, with the receiver first for instance methods. The function
// pointers carry no check against the managed side, so change both together.
void RegisterAnimationInternalCalls()
{
    RegisterInternalCall("RarodEngine.AnimationClip::Internal_CreateAnimationClip",
                         &AnimationClip_CUSTOM_Internal_CreateAnimationClip);
    RegisterInternalCall("RarodEngine.AnimationClip::get_length", &AnimationClip_Get_Custom_PropLength);
    RegisterInternalCall("RarodEngine.AnimationClip::get_startTime", &AnimationClip_Get_Custom_PropStartTime);
    RegisterInternalCall("RarodEngine.AnimationClip::get_stopTime", &AnimationClip_Get_Custom_PropStopTime);
    RegisterInternalCall("RarodEngine.AnimationClip::get_frameRate", &AnimationClip_Get_Custom_PropFrameRate);
    RegisterInternalCall("RarodEngine.AnimationClip::SetCurve", &AnimationClip_CUSTOM_SetCurve);
    RegisterInternalCall("RarodEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity",
                         &AnimationClip_CUSTOM_INTERNAL_CALL_EnsureQuaternionContinuity);
    RegisterInternalCall("RarodEngine.AnimationClip::INTERNAL_CALL_ClearCurves",
                         &AnimationClip_CUSTOM_INTERNAL_CALL_ClearCurves);
    RegisterInternalCall("RarodEngine.AnimationClip::get_wrapMode", &AnimationClip_Get_Custom_PropWrapMode);
    RegisterInternalCall("RarodEngine.AnimationClip::set_wrapMode", &AnimationClip_Set_Custom_PropWrapMode);
    RegisterInternalCall("RarodEngine.AnimationClip::AddEvent", &AnimationClip_CUSTOM_AddEvent);
    RegisterInternalCall("RarodEngine.AnimationClip::INTERNAL_get_localBounds",
                         &AnimationClip_CUSTOM_INTERNAL_get_localBounds);
    RegisterInternalCall("RarodEngine.AnimationClip::INTERNAL_set_localBounds",
                         &AnimationClip_CUSTOM_INTERNAL_set_localBounds);
    RegisterInternalCall("RarodEngine.AnimationEvent::Destroy", &AnimationEvent_CUSTOM_Destroy);
}
