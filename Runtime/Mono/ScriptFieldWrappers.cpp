// Internal calls of the managed AnimationCurve and Gradient wrappers: each
// wrapper owns one native record, made by its constructor and freed by its
// finalizer. The GUI style wrappers register with the native GUI.
#include <atomic>
#include <cstring>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ManagedRecords.h"

namespace
{
// Gives a wrapper its native record only if it has none, so a repeated Init keeps the record and
// the values already in it. The record is held as an untyped pointer, which is why the deleter
// handed over with it casts back to T. It must free with kMemMono, the same label used for the
// allocation.
template <class T>
void InitNative(MonoObject* self)
{
    if (ManagedRecordOf(self) == nullptr)
        AttachManagedRecord(self, RAROD_NEW(T, kMemMono), [](void* record) { RAROD_DELETE(static_cast<T*>(record), kMemMono); });
}

// The curve behind a managed curve; a freed one raises as a null reference does.
AnimationCurveFloat& Curve(MonoObject* self)
{
    // The record is looked up on each call rather than cached, so a curve whose record was freed
    // is noticed here. A null wrapper also yields null and takes the same path. The dereference
    // below relies on the raise not returning.
    AnimationCurveFloat* curve = NativeAnimationCurveOf(self);
    if (curve == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *curve;
}

// Replaces the curve's keys with the array's. A null array and an empty one both become a count of
// 0 with a null pointer, so no element address is taken from an array without elements. Elements
// are read in place as KeyframeFloat, so the managed key struct must keep the same layout and
// size.
void SetCurveKeys(AnimationCurveFloat& curve, MonoArray* keys)
{
    const int count = keys ? int(mono_array_length(keys)) : 0;
    const KeyframeFloat* first =
        count ? reinterpret_cast<const KeyframeFloat*>(mono_array_addr_with_size(keys, sizeof(KeyframeFloat), 0)) : nullptr;
    curve.SetKeys(first, count);
}

void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    InitNative<AnimationCurveFloat>(self);
    // A null array leaves the curve as it stands, unlike AnimationCurve_SetKeys, where null counts
    // as zero keys.
    if (keys != nullptr)
        SetCurveKeys(Curve(self), keys);
}
// Goes to the record directly instead of through Curve(), so the null reference raised there
// cannot come from this call.
void AnimationCurve_Cleanup(MonoObject* self) { FreeManagedRecord(self); }
// Returns a new managed array holding a copy of the keys, so changing its elements does not alter
// the curve until the array is passed back through SetKeys.
MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    AnimationCurveFloat& curve = Curve(self);
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoClass* keyClass = manager ? manager->GetCommonClasses().Class(kCommonKeyframe) : nullptr;
    // The array needs an element class, so a missing manager or key class raises before anything
    // is allocated.
    if (keyClass == nullptr)
        RaiseNullReferenceExceptionEmpty();
    MonoArray* array = mono_array_new(mono_domain_get(), keyClass, uintptr_t(curve.GetKeyCount()));
    // A curve without keys returns an array of length 0, not null, and skips the copy. With 3 keys
    // the copy covers 3 * sizeof(KeyframeFloat) bytes.
    if (curve.GetKeyCount())
        memcpy(mono_array_addr_with_size(array, sizeof(KeyframeFloat), 0), curve.GetKeys(),
               sizeof(KeyframeFloat) * size_t(curve.GetKeyCount()));
    return array;
}
void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys) { SetCurveKeys(Curve(self), keys); }
int AnimationCurve_GetLength(MonoObject* self) { return Curve(self).GetKeyCount(); }
// Key indices outside the curve raise IndexOutOfRangeException with no
// message, before anything changes.
AnimationCurveFloat& CurveAt(MonoObject* self, int index)
{
    AnimationCurveFloat& curve = Curve(self);
    // With 3 keys, indices 0 to 2 pass while -1 and 3 raise; on an empty curve no index passes.
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", "");
    return curve;
}
float AnimationCurve_Evaluate(MonoObject* self, float time) { return Curve(self).Evaluate(time); }
int AnimationCurve_AddKey(MonoObject* self, float time, float value) { return Curve(self).AddKeySmoothed(time, value); }
// The key arrives by pointer, while AddKey above takes a bare time and value and goes through
// AddKeySmoothed instead.
int AnimationCurve_AddKeyInternal(MonoObject* self, const KeyframeFloat* key) { return Curve(self).InsertKey(*key); }
// The result is the one the curve's own MoveKey returns, so callers should use it rather than
// assume the key kept its index.
int AnimationCurve_MoveKey(MonoObject* self, int index, const KeyframeFloat* key)
{
    return CurveAt(self, index).MoveKey(index, *key);
}
// One key is passed as the range from index to index + 1: removing key 2 calls RemoveKeys(2, 3).
void AnimationCurve_RemoveKey(MonoObject* self, int index) { CurveAt(self, index).RemoveKeys(index, index + 1); }
KeyframeFloat AnimationCurve_GetKeyInternal(MonoObject* self, int index) { return CurveAt(self, index).GetKey(index); }
void AnimationCurve_SmoothTangents(MonoObject* self, int index, float weight)
{
    CurveAt(self, index).SmoothKeyTangents(index, weight);
}
// Wrap modes cross the managed boundary as plain ints. These four calls pass them on unchanged,
// leaving conversion to and from the stored form to the curve.
int AnimationCurve_GetPreWrapMode(MonoObject* self) { return Curve(self).GetPreWrapAsWrapMode(); }
int AnimationCurve_GetPostWrapMode(MonoObject* self) { return Curve(self).GetPostWrapAsWrapMode(); }
void AnimationCurve_SetPreWrapMode(MonoObject* self, int mode) { Curve(self).SetPreWrapFromWrapMode(mode); }
void AnimationCurve_SetPostWrapMode(MonoObject* self, int mode) { Curve(self).SetPostWrapFromWrapMode(mode); }

void Gradient_Init(MonoObject* self) { InitNative<GradientNEW>(self); }
void Gradient_Cleanup(MonoObject* self) { FreeManagedRecord(self); }

} // namespace

void RegisterScriptFieldWrapperInternalCalls()
{
    // Registration needs a running runtime.
    static std::atomic<bool> done{false};
    // The runtime test comes first so that a call made too early returns without setting the flag,
    // and a later call can still register. The exchange returns the previous value, so one caller
    // alone gets past this line even when several threads arrive together.
    if (mono_get_root_domain() == nullptr || done.exchange(true))
        return;
    struct Row
    {
        const char* name;
        const void* function;
    };
    // Each name is the managed class and method the runtime binds to. The casts drop the function
    // types, so the compiler cannot notice a parameter list that disagrees with the managed
    // declaration; change both sides together.
    const Row rows[] = {
        {"RarodEngine.AnimationCurve::Init", reinterpret_cast<const void*>(&AnimationCurve_Init)},
        {"RarodEngine.AnimationCurve::Cleanup", reinterpret_cast<const void*>(&AnimationCurve_Cleanup)},
        {"RarodEngine.AnimationCurve::GetKeys", reinterpret_cast<const void*>(&AnimationCurve_GetKeys)},
        {"RarodEngine.AnimationCurve::SetKeys", reinterpret_cast<const void*>(&AnimationCurve_SetKeys)},
        {"RarodEngine.AnimationCurve::get_length", reinterpret_cast<const void*>(&AnimationCurve_GetLength)},
        {"RarodEngine.AnimationCurve::Evaluate", reinterpret_cast<const void*>(&AnimationCurve_Evaluate)},
        {"RarodEngine.AnimationCurve::AddKey", reinterpret_cast<const void*>(&AnimationCurve_AddKey)},
        {"RarodEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal", reinterpret_cast<const void*>(&AnimationCurve_AddKeyInternal)},
        {"RarodEngine.AnimationCurve::INTERNAL_CALL_MoveKey", reinterpret_cast<const void*>(&AnimationCurve_MoveKey)},
        {"RarodEngine.AnimationCurve::RemoveKey", reinterpret_cast<const void*>(&AnimationCurve_RemoveKey)},
        {"RarodEngine.AnimationCurve::GetKey_Internal", reinterpret_cast<const void*>(&AnimationCurve_GetKeyInternal)},
        {"RarodEngine.AnimationCurve::SmoothTangents", reinterpret_cast<const void*>(&AnimationCurve_SmoothTangents)},
        {"RarodEngine.AnimationCurve::get_preWrapMode", reinterpret_cast<const void*>(&AnimationCurve_GetPreWrapMode)},
        {"RarodEngine.AnimationCurve::get_postWrapMode", reinterpret_cast<const void*>(&AnimationCurve_GetPostWrapMode)},
        {"RarodEngine.AnimationCurve::set_preWrapMode", reinterpret_cast<const void*>(&AnimationCurve_SetPreWrapMode)},
        {"RarodEngine.AnimationCurve::set_postWrapMode", reinterpret_cast<const void*>(&AnimationCurve_SetPostWrapMode)},
        {"RarodEngine.Gradient::Init", reinterpret_cast<const void*>(&Gradient_Init)},
        {"RarodEngine.Gradient::Cleanup", reinterpret_cast<const void*>(&Gradient_Cleanup)},
    };
    for (const Row& row : rows)
        RegisterInternalCall(row.name, row.function);
}
