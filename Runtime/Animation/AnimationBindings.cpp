// Native side of the internal calls of the managed Animation component and
// its states. A state reaches script as one managed object per state, held
// by a pinned handle in the state's slot; deleting the state clears the
// object's pointer, so later calls on it raise NullReferenceException.
#include "Runtime/Animation/AnimationBindings.h"
#include <mono/metadata/object.h>
#include <cmath>
#include "Runtime/Animation/Animation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_SCRIPTING_CONVERTERS(Animation, CLASS_Animation, CheckedCastToAnimation)

namespace
{
// Returns a reference without a null test of its own: the OrThrow converter raises on a bad object
// instead of handing back null. Methods that go through here therefore stop before they touch the
// component.
Animation& Self(MonoObject* self)
{
    return *ScriptingObjectToAnimationOrThrow(self);
}

// The result is a temporary in the calls below, alive until the end of the full expression. It can
// be read by reference during the call, but a pointer into it must not be kept.
EngineString Name(MonoString* name)
{
    return ManagedStringToEngineString(name);
}

// Reads the native pointer that ManagedState stored in the managed object. A null object, an
// object without a slot and a slot already cleared all end in the same exception.
AnimationState& StateOf(MonoObject* self)
{
    void** slot = self != nullptr ? ManagedNativeSlot(self) : nullptr;
    // The raise must not return, because the dereference below has no other guard.
    if (slot == nullptr || *slot == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *static_cast<AnimationState*>(*slot);
}

// Hands out the one managed object of a state, creating it on first request. Repeated calls for
// the same state give the same object while its handle still has a target, so script can compare
// states by reference. A null state gives null, which script sees as "no such state".
MonoObject* ManagedState(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    if (state->GetScriptHandle() != 0)
    {
        if (MonoObject* living = GCHandleTarget(state->GetScriptHandle()))
            return living;
        // The handle has no target left. It is freed and zeroed before a new object is made, so it
        // is not leaked when the new handle overwrites it, and a failed creation below leaves 0
        // rather than a freed handle.
        FreeGCHandle(state->GetScriptHandle());
        state->SetScriptHandle(0);
    }
    ScriptingClassPtr klass = GetEngineClass("AnimationState", true);
    // A missing class or a failed allocation gives null to the caller and leaves the script handle
    // at 0, so the next request tries again.
    MonoObject* object = klass != nullptr ? NewManagedObjectOrNull(klass) : nullptr;
    if (object == nullptr)
        return nullptr;
    // This is the pointer StateOf reads back.
    if (void** slot = ManagedNativeSlot(object))
        *slot = state;
    // The state remembers the handle, which is how the next ManagedState call finds this object
    // instead of making a second one.
    state->SetScriptHandle(NewPinnedGCHandle(object));
    return object;
}

// The static_cast relies on the class ID passed to the converter, so the two must name the same
// class.
AnimationClip* ClipOf(MonoObject* clip)
{
    return static_cast<AnimationClip*>(ScriptingObjectToObjectOfClass(clip, CLASS_AnimationClip));
}

// Animation

MonoObject* Animation_Get_Custom_PropClip(MonoObject* self)
{
    return ManagedWrapperOf(Self(self).GetDefaultClip());
}

void Animation_Set_Custom_PropClip(MonoObject* self, MonoObject* clip)
{
    // Keeps an instance ID instead of a pointer, so the clip object need not be resolved here. A
    // null clip becomes ID 0, which clears the reference.
    Self(self).SetDefaultClipRef(PPtr<AnimationClip>::FromInstanceID(clip != nullptr ? ManagedObjectInstanceID(clip) : 0));
}

MonoBoolean Animation_Get_Custom_PropPlayAutomatically(MonoObject* self)
{
    return Self(self).GetPlayAutomatically();
}

void Animation_Set_Custom_PropPlayAutomatically(MonoObject* self, MonoBoolean value)
{
    // A MonoBoolean is a byte, so any nonzero value is turned into a plain true before it goes on.
    Self(self).SetPlayAutomatically(value != 0);
}

int Animation_Get_Custom_PropWrapMode(MonoObject* self)
{
    return Self(self).GetWrapMode();
}

void Animation_Set_Custom_PropWrapMode(MonoObject* self, int mode)
{
    Self(self).SetWrapModeForAll(mode);
}

void Animation_CUSTOM_INTERNAL_CALL_Stop(MonoObject* self)
{
    Self(self).StopAllStates();
}

void Animation_CUSTOM_Internal_StopByName(MonoObject* self, MonoString* name)
{
    Self(self).StopStatesByName(Name(name));
}

void Animation_CUSTOM_INTERNAL_CALL_Rewind(MonoObject* self)
{
    Self(self).RewindAllStates();
}

void Animation_CUSTOM_Internal_RewindByName(MonoObject* self, MonoString* name)
{
    Self(self).RewindStateByName(Name(name));
}

void Animation_CUSTOM_INTERNAL_CALL_Sample(MonoObject* self)
{
    Self(self).SampleNow();
}

MonoBoolean Animation_Get_Custom_PropIsPlaying(MonoObject* self)
{
    return Self(self).IsAnyStatePlaying();
}

MonoBoolean Animation_CUSTOM_IsPlaying(MonoObject* self, MonoString* name)
{
    return Self(self).IsStatePlayingByName(Name(name));
}

MonoBoolean Animation_CUSTOM_Play(MonoObject* self, MonoString* name, int mode)
{
    return Self(self).PlayStateByName(Name(name), mode);
}

void Animation_CUSTOM_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int mode)
{
    Self(self).CrossFadeByName(Name(name), fadeLength, mode);
}

void Animation_CUSTOM_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    Self(self).BlendByName(Name(name), targetWeight, fadeLength);
}

MonoObject* Animation_CUSTOM_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, int queue,
                                             int mode)
{
    // The queued state comes back to script through ManagedState, so a null result reaches script
    // as null and raises nothing.
    return ManagedState(Self(self).CrossFadeQueuedByName(Name(name), fadeLength, queue, mode));
}

MonoObject* Animation_CUSTOM_PlayQueued(MonoObject* self, MonoString* name, int queue, int mode)
{
    // Queued play is a queued cross-fade with a fade length of 0, so both calls share one native
    // path.
    return ManagedState(Self(self).CrossFadeQueuedByName(Name(name), 0.0f, queue, mode));
}

void Animation_CUSTOM_AddClip(MonoObject* self, MonoObject* clip, MonoString* newName, int firstFrame,
                              int lastFrame, MonoBoolean addLoopFrame)
{
    // The component is resolved in a statement of its own, so a dead one raises before the clip
    // and the name are converted.
    Animation& animation = Self(self);
    animation.AddClipAs(ClipOf(clip), Name(newName), firstFrame, lastFrame, addLoopFrame != 0);
}

void Animation_CUSTOM_RemoveClip(MonoObject* self, MonoObject* clip)
{
    Animation& animation = Self(self);
    animation.RemoveClipRef(ClipOf(clip));
}

void Animation_CUSTOM_RemoveClip2(MonoObject* self, MonoString* name)
{
    Self(self).RemoveClipByName(Name(name));
}

int Animation_CUSTOM_GetClipCount(MonoObject* self)
{
    return Self(self).GetClipCount();
}

MonoBoolean Animation_CUSTOM_PlayDefaultAnimation(MonoObject* self, int mode)
{
    return Self(self).PlayDefaultClip(mode);
}

void Animation_CUSTOM_INTERNAL_CALL_SyncLayer(MonoObject* self, int layer)
{
    Self(self).SyncLayer(layer);
}

MonoObject* Animation_CUSTOM_GetState(MonoObject* self, MonoString* name)
{
    Animation& animation = Self(self);
    // An unknown name yields null here, unlike GetStateAtIndex, which raises for an index out of
    // range.
    return ManagedState(animation.FindStateByName(Name(name)));
}

MonoObject* Animation_CUSTOM_GetStateAtIndex(MonoObject* self, int index)
{
    Animation& animation = Self(self);
    // With three states the indices 0 to 2 pass, while -1 and 3 raise. The check must come first,
    // since GetStateAt is called with the index as it is.
    if (index < 0 || index >= animation.GetStateCount())
        RaiseRarodException("%s", "Animation State out of bounds!");
    return ManagedState(animation.GetStateAt(index));
}

int Animation_CUSTOM_GetStateCount(MonoObject* self)
{
    return Self(self).GetStateCount();
}

MonoBoolean Animation_Get_Custom_PropAnimatePhysics(MonoObject* self)
{
    return Self(self).GetAnimatePhysics();
}

void Animation_Set_Custom_PropAnimatePhysics(MonoObject* self, MonoBoolean value)
{
    Self(self).SetAnimatePhysics(value != 0);
}

MonoBoolean Animation_Get_Custom_PropAnimateOnlyIfVisible(MonoObject* self)
{
    // A two-valued view of the culling type: only kCulling_BasedOnRenderers reads as true, so
    // every other type reads as false.
    return Self(self).GetCullingType() == Animation::kCulling_BasedOnRenderers;
}

void Animation_Set_Custom_PropAnimateOnlyIfVisible(MonoObject* self, MonoBoolean value)
{
    // Setting false stores kCulling_AlwaysAnimate, so a different type set earlier through
    // cullingType is overwritten even though it already read as false.
    Self(self).SetCullingMode(value != 0 ? Animation::kCulling_BasedOnRenderers : Animation::kCulling_AlwaysAnimate);
}

int Animation_Get_Custom_PropCullingType(MonoObject* self)
{
    return Self(self).GetCullingType();
}

void Animation_Set_Custom_PropCullingType(MonoObject* self, int type)
{
    Self(self).SetCullingMode(type);
}

// The bounds cross by pointer: the caller supplies the storage and this fills it. The managed
// struct must have the same layout as AABB.
void Animation_CUSTOM_INTERNAL_get_localBounds(MonoObject* self, AABB* out)
{
    *out = Self(self).GetLocalCullingBounds();
}

void Animation_CUSTOM_INTERNAL_set_localBounds(MonoObject* self, const AABB* value)
{
    Self(self).SetUserBounds(*value);
}

// AnimationState

void AnimationState_Set_Custom_PropWrapMode(MonoObject* self, int mode)
{
    // Changes this one state, whereas the component's own wrapMode setter goes through
    // SetWrapModeForAll.
    StateOf(self).SetWrapMode(mode);
}

void AnimationState_Set_Custom_PropSpeed(MonoObject* self, float speed)
{
    AnimationState& state = StateOf(self);
    // A speed that is not a finite number would carry the state's time, and
    // every pose sampled from it, off every clip.
    if (!std::isfinite(speed))
    {
        // The state keeps its old speed: one running at 1 and given NaN stays at 1. Both
        // infinities are reported as "infinite". Zero and negative speeds are finite, so they
        // pass.
        ErrorString(FormatToString("Attempt to set the speed of the animation state %s to %s value ignored!",
                                   state.GetName().c_str(), std::isnan(speed) ? "NaN" : "infinite")
                        .c_str());
        return;
    }
    state.SetSpeed(speed);
}

float AnimationState_Get_Custom_PropLength(MonoObject* self)
{
    return StateOf(self).GetLength();
}

MonoObject* AnimationState_Get_Custom_PropClip(MonoObject* self)
{
    return ManagedWrapperOf(StateOf(self).GetClip());
}
} // namespace

// Ties each managed method name to its function above. The string must match the managed
// declaration exactly and the function's parameters must match that method's, with the object
// itself first.
void RegisterAnimationBindings()
{
// Adjacent string literals are joined at compile time, so "Play" becomes
// "RarodEngine.Animation::Play". The name argument must therefore be a literal.
#define ANIMATION_CALL(name, function) RegisterInternalCall("RarodEngine.Animation::" name, &function)
    ANIMATION_CALL("get_clip", Animation_Get_Custom_PropClip);
    ANIMATION_CALL("set_clip", Animation_Set_Custom_PropClip);
    ANIMATION_CALL("get_playAutomatically", Animation_Get_Custom_PropPlayAutomatically);
    ANIMATION_CALL("set_playAutomatically", Animation_Set_Custom_PropPlayAutomatically);
    ANIMATION_CALL("get_wrapMode", Animation_Get_Custom_PropWrapMode);
    ANIMATION_CALL("set_wrapMode", Animation_Set_Custom_PropWrapMode);
    ANIMATION_CALL("INTERNAL_CALL_Stop", Animation_CUSTOM_INTERNAL_CALL_Stop);
    ANIMATION_CALL("Internal_StopByName", Animation_CUSTOM_Internal_StopByName);
    ANIMATION_CALL("INTERNAL_CALL_Rewind", Animation_CUSTOM_INTERNAL_CALL_Rewind);
    ANIMATION_CALL("Internal_RewindByName", Animation_CUSTOM_Internal_RewindByName);
    ANIMATION_CALL("INTERNAL_CALL_Sample", Animation_CUSTOM_INTERNAL_CALL_Sample);
    ANIMATION_CALL("get_isPlaying", Animation_Get_Custom_PropIsPlaying);
    ANIMATION_CALL("IsPlaying", Animation_CUSTOM_IsPlaying);
    ANIMATION_CALL("Play", Animation_CUSTOM_Play);
    ANIMATION_CALL("CrossFade", Animation_CUSTOM_CrossFade);
    ANIMATION_CALL("Blend", Animation_CUSTOM_Blend);
    ANIMATION_CALL("CrossFadeQueued", Animation_CUSTOM_CrossFadeQueued);
    ANIMATION_CALL("PlayQueued", Animation_CUSTOM_PlayQueued);
    ANIMATION_CALL("AddClip", Animation_CUSTOM_AddClip);
    ANIMATION_CALL("RemoveClip", Animation_CUSTOM_RemoveClip);
    // The registered names carry no parameter list, so removal by clip and removal by name need
    // two different names.
    ANIMATION_CALL("RemoveClip2", Animation_CUSTOM_RemoveClip2);
    ANIMATION_CALL("GetClipCount", Animation_CUSTOM_GetClipCount);
    ANIMATION_CALL("PlayDefaultAnimation", Animation_CUSTOM_PlayDefaultAnimation);
    ANIMATION_CALL("INTERNAL_CALL_SyncLayer", Animation_CUSTOM_INTERNAL_CALL_SyncLayer);
    ANIMATION_CALL("GetState", Animation_CUSTOM_GetState);
    ANIMATION_CALL("GetStateAtIndex", Animation_CUSTOM_GetStateAtIndex);
    ANIMATION_CALL("GetStateCount", Animation_CUSTOM_GetStateCount);
    ANIMATION_CALL("get_animatePhysics", Animation_Get_Custom_PropAnimatePhysics);
    ANIMATION_CALL("set_animatePhysics", Animation_Set_Custom_PropAnimatePhysics);
    ANIMATION_CALL("get_animateOnlyIfVisible", Animation_Get_Custom_PropAnimateOnlyIfVisible);
    ANIMATION_CALL("set_animateOnlyIfVisible", Animation_Set_Custom_PropAnimateOnlyIfVisible);
    ANIMATION_CALL("get_cullingType", Animation_Get_Custom_PropCullingType);
    ANIMATION_CALL("set_cullingType", Animation_Set_Custom_PropCullingType);
    ANIMATION_CALL("INTERNAL_get_localBounds", Animation_CUSTOM_INTERNAL_get_localBounds);
    ANIMATION_CALL("INTERNAL_set_localBounds", Animation_CUSTOM_INTERNAL_set_localBounds);
#undef ANIMATION_CALL
    // Spelled out because the macro above fixes the Animation prefix. The class part keeps this
    // set_wrapMode apart from the one of Animation.
    RegisterInternalCall("RarodEngine.AnimationState::set_wrapMode", &AnimationState_Set_Custom_PropWrapMode);
    RegisterInternalCall("RarodEngine.AnimationState::set_speed", &AnimationState_Set_Custom_PropSpeed);
    RegisterInternalCall("RarodEngine.AnimationState::get_length", &AnimationState_Get_Custom_PropLength);
    RegisterInternalCall("RarodEngine.AnimationState::get_clip", &AnimationState_Get_Custom_PropClip);
}
