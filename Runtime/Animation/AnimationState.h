#pragma once
// One clip playing (or ready to play) on one Animation component: its time
// and wrapped time, wrap mode, weight and weight fade, speed, layer, the
// transforms it is restricted to, and its progress through the clip's
// events. States are owned by their component and never serialized.
#include <cstdint>
#include <map>
#include <utility>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/EngineString.h"

class Transform;
namespace Rarod
{
class Component;
}

// The time wrapped into (start, stop) by the wrap mode: 1 and 8 clamp, 2
// repeats, 4 ping-pongs, any other mode leaves it.
float WrapTimeByMode(float time, const std::pair<float, float>& range, int wrapMode);

class AnimationState
{
public:
    enum
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kDestroyWhenStopped = 0x8,
        kOwnsBoundCurves = 0x10,
        kAutomaticFadeOutStarted = 0x20,
        kMarkedForRemoval = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
        kEventScanShift = 9,
        kEventScanMask = 0x600
    };
    // Where the event scan stands.
    enum EventScan
    {
        kEventIndexValid = 0,
        kSearchEventIndex = 1,
        kNoEventAhead = 2,
        kHeldAtEvent = 3
    };
    // Bits the component merges into its dirty flags at each update.
    enum
    {
        kRebindCurves = 1,
        kSortByLayer = 2
    };
    // One entry per curve binding: the address of the clip curve that feeds
    // it, or null.
    typedef const void* BoundCurve;
    // Instance ID of a transform -> whether its descendants count as well.
    typedef std::map<int, bool> MixingTransforms;

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const EngineString& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);

    // Advances to the global time, firing the events passed on the way.
    // True when a fade that was to stop the state ended (it is stopped).
    bool UpdateTime(double globalTime, Rarod::Component* owner);

    void SetTime(double time);
    void SetSpeed(float speed);
    void SetWrapMode(int wrapMode);
    void SetEnabled(bool enabled);
    void Stop();

    void FadeWeight(float target, float length, bool stopWhenFaded);
    void SetWeightImmediately(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }

    // The mixing set: empty means every transform.
    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    const MixingTransforms& GetMixingTransforms() const { return m_MixingTransforms; }
    bool ShouldMixTransform(Transform* transform) const;

    void AllocateBoundCurves(int count);
    void ShareBoundCurves(const AnimationState& other);
    void FreeBoundCurves();
    BoundCurve* GetBoundCurves() const { return m_BoundCurves; }
    int GetBoundCurveCount() const { return m_BoundCurveCount; }
    bool OwnsBoundCurves() const { return (m_Flags & kOwnsBoundCurves) != 0; }

    // The sample once more at the pose where an automatic fade-out stopped it.
    void BeginFinalSample();
    void EndFinalSample();

    // Registered once with the clip class: states forget a destroyed clip
    // and re-read a modified one.
    static void OnClipChanged(AnimationClip* clip, AnimationClip::StateList& states);
    static void RegisterClipChangedCallback();

    // The script-side object of this state, held by a GC handle (0: none).
    void SetScriptHandle(uint32_t handle) { m_ScriptHandle = handle; }
    uint32_t GetScriptHandle() const { return m_ScriptHandle; }
    // Clears the script object's reference to the state, then frees the handle.
    void ReleaseScriptHandle();

    // Accessors.
    float GetLength() const { return m_ClipRange.second; }
    AnimationClip* GetClip() const { return m_Clip; }
    const EngineString& GetName() const { return m_Name; }
    void SetName(const EngineString& name) { m_Name = name; }
    const EngineString& GetParentName() const { return m_ParentName; }
    void SetParentName(const EngineString& name) { m_ParentName = name; }
    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    float GetStoppedWrappedTime() const { return m_StoppedWrappedTime; }
    double GetLastGlobalTime() const { return m_LastGlobalTime; }
    float GetSpeed() const { return m_Speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    float GetStopTime() const { return m_StopTime; }
    int GetWrapMode() const { return m_WrapMode; }
    const std::pair<float, float>& GetClipRange() const { return m_ClipRange; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsClone() const { return (m_Flags & kIsClone) != 0; }
    bool HasEvents() const { return (m_Flags & kHasEvents) != 0; }
    void SetDestroyWhenStopped(bool destroy) { SetFlag(kDestroyWhenStopped, destroy); }
    bool ShouldDestroyWhenStopped() const { return (m_Flags & kDestroyWhenStopped) != 0; }
    bool IsMarkedForRemoval() const { return (m_Flags & kMarkedForRemoval) != 0; }
    void MarkForRemoval() { m_Flags |= kMarkedForRemoval; }
    int GetEventIndex() const { return m_EventIndex; }
    int GetEventScan() const { return int((m_Flags & kEventScanMask) >> kEventScanShift); }
    int GetChangeMask() const { return m_ChangeMask; }
    void ClearChangeMask() { m_ChangeMask = 0; }
    void AddToChangeMask(int bits) { m_ChangeMask |= bits; }
    ListNode<AnimationState>& GetClipNode() { return m_ClipNode; }

private:
    void SetFlag(uint32_t bit, bool on) { m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit); }
    void SetEventScan(int scan) { m_Flags = (m_Flags & ~uint32_t(kEventScanMask)) | (uint32_t(scan) << kEventScanShift); }
    void UpdateStopTime();
    bool StepFade(float deltaTime, bool instant);
    bool UpdateFade(float deltaTime);
    // Fires the events between the wrapped time at entry and to; true when
    // the scan completed (ran past to or off the list) without a handler
    // moving the state.
    bool FireEvents(float to, bool forward, Rarod::Component* owner, float reference, double base, bool reversed);
    int FirstEventIndex(float from, bool forward) const;

    uint32_t m_ScriptHandle;
    BoundCurve* m_BoundCurves;
    int m_BoundCurveCount;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastGlobalTime;
    int m_Layer;
    float m_Speed;
    float m_EffectiveSpeed;
    float m_StopTime;
    float m_FadeOutLength;
    float m_TargetWeight;
    uint32_t m_Flags;
    int m_EventIndex;
    int m_ChangeMask;
    int m_WrapMode;
    float m_FadeSpeed;
    float m_StoppedWrappedTime;
    float m_SavedWeight;
    std::pair<float, float> m_ClipRange;
    AnimationClip* m_Clip;
    ListNode<AnimationState> m_ClipNode;
    EngineString m_Name;
    EngineString m_ParentName;
    MixingTransforms m_MixingTransforms;
};
