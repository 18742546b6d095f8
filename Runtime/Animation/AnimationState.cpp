/*
 * Advances one clip's playback, fires the clip events passed on the way and fades the state's
 * weight. UpdateTime drives it: it turns global time into a step of m_Time, derives m_WrappedTime
 * from the wrap mode, has FireEvents run the handlers and ends with UpdateFade, which may stop the
 * state. Handlers can call SetTime, SetSpeed or Stop in the middle of a step, so the event scan
 * bits in m_Flags and a changed m_WrappedTime tell the running step that it has been overtaken.
 * Init has to come before playback, since it links the state into its clip's list, through which
 * OnClipChanged reaches it.
 */
#include "Runtime/Animation/AnimationState.h"
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The largest weight and fade length a state takes: blends of weights this
// large and fades this long stay finite.
const float kMaxFadeWeight = 1e6f;
const float kMaxFadeLength = 1e7f;
int SignOf(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

// The ping-pong cycle a time lies in; negative cycles round down.
int PingPongCycle(double time, float start, float length)
{
    float cycle = float((time - start) / length);
    // The int conversion cuts toward zero, so -0.5 would land in cycle 0 together with 0.5. The
    // subtraction makes it about -1.5, which cuts to -1, an odd cycle that runs backward.
    if (cycle < 0.0f)
        cycle -= 0.99999994f;
    return int(cycle);
}

const AnimationClip::Events* EventsOf(const AnimationClip* clip)
{
    // Null stands for no clip here, because an event handler can cause the state to lose its clip
    // in the middle of a step.
    return clip != nullptr ? &clip->GetEvents() : nullptr;
}

int EventCount(const AnimationClip* clip)
{
    return clip != nullptr ? int(clip->GetEvents().size()) : 0;
}
} // namespace

float WrapTimeByMode(float time, const std::pair<float, float>& range, int wrapMode)
{
    const float start = range.first, stop = range.second;
    // Half-open test: a time equal to stop goes on to the switch, where clamping and ping-pong
    // give stop but repeat gives start. An empty range never passes it.
    if (time >= start && time < stop)
        return time;
    const float length = stop - start;
    const float d = time - start;
    switch (wrapMode)
    {
    case 1:
    case 8:
        return time < start ? start : stop;
    case 2:
        // An empty range has nowhere to repeat into.
        if (!(length > 0.0f))
            return start;
        // Floor keeps times before the start in range too. For the range 0 to 2, time 5 gives 5 -
        // 2 * 2 = 1, and time -0.5 gives -0.5 + 2 = 1.5.
        return start + d - length * std::floor(d / length);
    case 4:
        if (!(length > 0.0f))
            return start;
        // One period is two lengths, up and back down. For the range 0 to 2, time 3 gives 2 - |3 -
        // 0 - 2| = 1, on the way back, and time 5 gives 2 - |5 - 4 - 2| = 1, on the way up again.
        return start + (length - std::fabs(d - 2.0f * length * std::floor(d / (2.0f * length)) - length));
    default:
        return time;
    }
}

// The clip node gets this state as its owner, which is what OnClipChanged reads back from the
// list. Speed stays 0 until Init sets it to 1.
AnimationState::AnimationState()
    : m_ScriptHandle(0), m_BoundCurves(nullptr), m_BoundCurveCount(0), m_Weight(0.0f), m_WrappedTime(0.0f),
      m_Time(0.0), m_LastGlobalTime(0.0), m_Layer(0), m_Speed(0.0f), m_EffectiveSpeed(0.0f), m_StopTime(0.0f),
      m_FadeOutLength(0.0f), m_TargetWeight(0.0f), m_Flags(0), m_EventIndex(0), m_ChangeMask(0), m_WrapMode(0),
      m_FadeSpeed(0.0f), m_StoppedWrappedTime(0.0f), m_SavedWeight(0.0f), m_ClipRange(0.0f, 0.0f), m_Clip(nullptr),
      m_ClipNode(this)
{
}

AnimationState::~AnimationState()
{
    m_MixingTransforms.clear();
    m_Clip = nullptr;
    FreeBoundCurves();
    // The node must leave the clip's list before the memory goes, or the next OnClipChanged would
    // walk into a destroyed state.
    m_ClipNode.RemoveFromList();
    ReleaseScriptHandle();
}

void AnimationState::ReleaseScriptHandle()
{
    if (m_ScriptHandle == 0)
        return;
    // The script object can outlive the state, so its native pointer is cleared first. This has to
    // happen while the handle still exists, because the object is found through it.
    if (MonoObject* object = GCHandleTarget(m_ScriptHandle))
        if (void** slot = ManagedNativeSlot(object))
            *slot = nullptr;
    FreeGCHandle(m_ScriptHandle);
    m_ScriptHandle = 0;
}

void AnimationState::Init(const EngineString& name, AnimationClip* clip, double globalTime, int wrapMode,
                          bool isClone)
{
    // With a null clip the name, the range and the list link are left as they were, and no events
    // are flagged.
    m_Clip = clip;
    SetFlag(kIsClone, isClone);
    SetFlag(kHasEvents, false);
    if (clip != nullptr)
    {
        m_ClipRange = clip->GetRange();
        clip->GetStateList().push_back(m_ClipNode);
        m_Name = name;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventIndex = -1;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_EffectiveSpeed = 1.0f;
    // The clone, event and curve ownership bits are not in this mask, so they survive. Losing
    // kOwnsBoundCurves here would leak an allocated array.
    m_Flags &= ~uint32_t(kFading | kEnabled | kStopWhenFaded | kDestroyWhenStopped | kAutomaticFadeOutStarted |
                         kMarkedForRemoval | kEventScanMask);
    SetEventScan(kSearchEventIndex);
    // Needs m_Speed and m_ClipRange already set, because UpdateStopTime picks the stop time from
    // them.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTimeByMode(0.0f, m_ClipRange, wrapMode);
    SetEventScan(kSearchEventIndex);
    m_ChangeMask = kRebindCurves | kSortByLayer;
}

// Modes 0 and 1 end at the range edge that play runs toward: for the range 0 to 2 that is 2 at
// speed 1 and 0 at speed -1. Other modes get an infinite stop time. It depends on speed and wrap
// mode, so both setters call it.
void AnimationState::UpdateStopTime()
{
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_WrapMode == 0 || m_WrapMode == 1)
        m_StopTime = m_Speed < 0.0f ? m_ClipRange.first : m_ClipRange.second;
    else
        m_StopTime = m_Speed < 0.0f ? -infinity : infinity;
}

void AnimationState::SetWrapMode(int wrapMode)
{
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTimeByMode(float(m_Time), m_ClipRange, wrapMode);
    UpdateStopTime();
}

// Jumps without firing the events in between. The kept event index no longer fits the new
// position, so the next FireEvents searches again; a running FireEvents also reads this scan state
// as a sign that its handler moved the state.
void AnimationState::SetTime(double time)
{
    m_Time = time;
    m_WrappedTime = WrapTimeByMode(float(time), m_ClipRange, m_WrapMode);
    SetEventScan(kSearchEventIndex);
}

void AnimationState::SetSpeed(float speed)
{
    // A speed that is not finite would carry the time, and every pose sampled
    // from it, off every clip.
    if (!std::isfinite(speed))
        return;
    // A handler that set the speed to 0 left m_EventIndex on the event just fired. Starting again
    // steps past it so that it does not fire twice: from index 3, speed 1 goes on to 4.
    if (GetEventScan() == kHeldAtEvent && speed != 0.0f)
    {
        int direction = speed > 0.0f ? 1 : -1;
        const float length = m_ClipRange.second - m_ClipRange.first;
        // In an odd ping-pong cycle clip time runs against the speed, so the index moves the other
        // way, from 3 to 2 at speed 1. The length test keeps an empty range out of the division.
        if (m_WrapMode == 4 && length > 0.0f && (PingPongCycle(m_Time, m_ClipRange.first, length) & 1) != 0)
            direction = -direction;
        SetEventScan(kEventIndexValid);
        m_EventIndex += direction;
    }
    else if (SignOf(speed) != SignOf(m_Speed))
        SetEventScan(kSearchEventIndex);
    m_Speed = speed;
    m_EffectiveSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Only the change from disabled to enabled moves the time base, so the time spent disabled is
    // not played back in one large step. Enabling a running state must not drop the time since its
    // last update.
    if (enabled && !GetEnabled())
        if (TimeManager* time = TimeManagerInstanceIfAny())
            m_LastGlobalTime = time->GetCurrentTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::Stop()
{
    // Has to be tested before kEnabled is cleared: stopping a state that is not running does not
    // mark it for removal.
    if (GetEnabled() && (m_Flags & kDestroyWhenStopped))
        m_Flags |= kMarkedForRemoval;
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapTimeByMode(0.0f, m_ClipRange, m_WrapMode);
    m_Flags &= ~uint32_t(kFading | kStopWhenFaded);
    SetEventScan(kSearchEventIndex);
}

void AnimationState::FadeWeight(float target, float length, bool stopWhenFaded)
{
    target = CheckNumber(target, "AnimationState fade", "target weight", m_Weight, -kMaxFadeWeight, kMaxFadeWeight);
    length = CheckNumber(length, "AnimationState fade", "length", 0.0f, -kMaxFadeLength, kMaxFadeLength);
    // Speed is in weight per second: from 0 to 1 in 0.5 seconds gives 2. Lengths up to 0.001 take
    // the large factor instead, which avoids dividing by zero or a negative length.
    const float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // Asking again for the same target must not slow a faster fade. Halfway through a 0.5 second
    // fade to 1 the same call would work out speed 1, but the running speed of 2 is kept.
    const bool keepRunning =
        (m_Flags & kFading) && std::fabs(m_TargetWeight - target) < 1e-4f && std::fabs(m_FadeSpeed) > std::fabs(speed);
    if (!keepRunning)
        m_FadeSpeed = speed;
    // With the weight already at its target the speed would be 0, and StepFade would never see the
    // target passed. The large speed overshoots in the next step, so the fade ends and a requested
    // stop still happens.
    if (std::fabs(m_FadeSpeed) < 1e-4f)
        m_FadeSpeed = 100000.0f;
    m_Flags &= ~uint32_t(kFading | kStopWhenFaded | kAutomaticFadeOutStarted);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    m_Flags |= kFading;
    m_TargetWeight = target;
}

void AnimationState::SetWeightImmediately(float weight, bool stopWhenFaded)
{
    weight = CheckNumber(weight, "AnimationState", "weight", m_Weight, -kMaxFadeWeight, kMaxFadeWeight);
    m_Weight = weight;
    // Cancels a running fade. Clearing the automatic fade-out bit also lets UpdateFade begin that
    // fade-out anew if the time is already in its stretch.
    m_Flags &= ~uint32_t(kFading | kStopWhenFaded | kAutomaticFadeOutStarted);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

bool AnimationState::StepFade(float deltaTime, bool instant)
{
    m_Weight += m_FadeSpeed * deltaTime;
    // A fade ends only once the weight is beyond the target, and is then set to it exactly: 0.9 at
    // speed 2 over 0.1 seconds reaches 1.1 and becomes 1.
    const bool ended =
        instant || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) || (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
    if (!ended)
        return false;
    m_Weight = m_TargetWeight;
    m_Flags &= ~uint32_t(kFading | kAutomaticFadeOutStarted);
    if ((m_Flags & kStopWhenFaded) == 0)
        return false;
    // Stop rewinds the wrapped time, so the pose time is saved first for BeginFinalSample.
    m_StoppedWrappedTime = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFade(float deltaTime)
{
    bool result = false;
    if ((m_Flags & kAutomaticFadeOutStarted) == 0 && (m_WrapMode == 0 || m_WrapMode == 1))
    {
        // How far the time is past the start of the fade-out. With stop time 2, fade-out length
        // 0.3 and time 1.8 it is about 0.1; at negative speed the same is measured down from the
        // other edge.
        const float over = m_Speed >= 0.0f ? float(m_Time - double(m_StopTime - m_FadeOutLength))
                                           : float(double(m_StopTime + m_FadeOutLength) - m_Time);
        if (over > 0.0f)
        {
            FadeWeight(0.0f, m_FadeOutLength, true);
            m_Flags |= kAutomaticFadeOutStarted;
            // The first step covers the stretch already overrun. In the example above, weight 1
            // falls at about 3.33 per second for 0.1 and reaches about 0.67. A zero length ends at
            // once.
            result = StepFade(over, m_FadeOutLength == 0.0f);
        }
    }
    // If the fade-out above stopped the state, Stop has cleared kFading, so this step is skipped
    // and the true result is kept.
    if (m_Flags & kFading)
        result = StepFade(deltaTime, false);
    return result;
}

// Relies on the events being in ascending time order. Both directions include an event exactly at
// from, and -1 means that none lies ahead.
int AnimationState::FirstEventIndex(float from, bool forward) const
{
    const AnimationClip::Events* events = EventsOf(m_Clip);
    if (events == nullptr)
        return -1;
    const int count = int(events->size());
    if (forward)
    {
        for (int i = 0; i < count; ++i)
            if ((*events)[i].time >= from)
                return i;
        return -1;
    }
    for (int i = count - 1; i >= 0; --i)
        if ((*events)[i].time <= from)
            return i;
    return -1;
}

// When a handler turns the state around, m_Time is rebuilt as base plus, or if reversed minus, the
// distance of the event from reference. In repeat mode over 0 to 2 with m_Time 5, the caller
// passes base 4, so an event at 0.5 gives 4.5.
bool AnimationState::FireEvents(float to, bool forward, Rarod::Component* owner, float reference, double base,
                                bool reversed)
{
    const float startWrapped = m_WrappedTime;
    const float startSpeed = m_EffectiveSpeed;
    if (GetEventScan() == kSearchEventIndex)
    {
        const int first = FirstEventIndex(startWrapped, forward);
        if (first < 0)
            SetEventScan(kNoEventAhead);
        else
        {
            m_EventIndex = first;
            SetEventScan(kEventIndexValid);
        }
    }
    // Nothing lies ahead: an index kept from before points behind the time.
    if (GetEventScan() == kNoEventAhead)
        return true;

    float firedTime = 0.0f;
    bool handlerMoved = false;
    // The list is read again at every step: a handler may add events.
    while (m_Clip != nullptr && m_EventIndex >= 0 && m_EventIndex < EventCount(m_Clip))
    {
        const AnimationEvent& event = m_Clip->GetEvents()[size_t(m_EventIndex)];
        // Copied before the handler runs, since the handler may change the list that event refers
        // to.
        firedTime = event.time;
        // The index stays on the first event beyond to, ready for the next update. An event
        // exactly at to still fires here, and the index then moves past it.
        if (forward ? firedTime > to : firedTime < to)
            return true;
        AnimationEvent::Fire(event, this, owner);
        // SetTime, Stop and a speed of another sign all ask for a new search, so this is how a
        // handler's interference shows.
        if (GetEventScan() == kSearchEventIndex)
        {
            handlerMoved = true;
            break;
        }
        m_EventIndex += forward ? 1 : -1;
    }
    // A handler may have destroyed the clip. False then keeps the caller from starting a second
    // leg.
    if (!handlerMoved)
        return m_Clip != nullptr;

    // With the sign unchanged or the wrapped time altered, the handler chose its own position,
    // which must stand.
    if (SignOf(m_EffectiveSpeed) == SignOf(startSpeed) || m_WrappedTime != startWrapped)
        return false;
    // The handler turned the state around where it was: resume from the event.
    m_Time = reversed ? base - double(firedTime - reference) : base + double(firedTime - reference);
    m_WrappedTime = firedTime;
    if (m_Speed == 0.0f)
        SetEventScan(kHeldAtEvent);
    else
    {
        // The fired event is stepped over in the new direction: after index 3 going forward, the
        // scan goes on at 2.
        SetEventScan(kEventIndexValid);
        m_EventIndex += forward ? -1 : 1;
    }
    return false;
}

bool AnimationState::UpdateTime(double globalTime, Rarod::Component* owner)
{
    const float deltaTime = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float advance = deltaTime * m_EffectiveSpeed;
    if (advance != 0.0f)
    {
        const double oldTime = m_Time;
        // Time moves on before any handler runs, so a time set by a handler is not added to
        // afterward.
        m_Time += advance;
        const float oldWrapped = m_WrappedTime;
        const float candidate = oldWrapped + advance;
        const bool forward = m_EffectiveSpeed >= 0.0f;
        const float start = m_ClipRange.first, stop = m_ClipRange.second;
        const float length = stop - start;
        const bool events = (m_Flags & kHasEvents) != 0 && m_Clip != nullptr;
        float newWrapped = candidate;
        switch (m_WrapMode)
        {
        case 0:
            if (events)
                FireEvents(candidate, forward, owner, start, start, false);
            break;
        case 1:
        case 8:
            newWrapped = float(m_Time) < start ? start : (float(m_Time) > stop ? stop : float(m_Time));
            // The end passed is the unclamped time, while the stored wrapped time is held inside
            // the range.
            if (events)
                FireEvents(float(m_Time), forward, owner, start, start, false);
            break;
        case 2:
            if (candidate >= start && candidate < stop)
            {
                if (events)
                    FireEvents(candidate, forward, owner, start, m_Time - double(candidate - start), false);
                break;
            }
            newWrapped = length > 0.0f
                             ? float(start + (m_Time - start) - length * std::floor((m_Time - start) / length))
                             : start;
            if (!events)
                break;
            if (candidate >= stop)
            {
                // The time at which the old cycle began. For the range 0 to 2, a step of 1 from
                // 1.5 gives m_Time 2.5, wrapped 0.5 and base 0. The first leg fires up to 2, the
                // second from the start up to 0.5 with base 2.
                const double base = m_Time - double(newWrapped - start) - length;
                if (FireEvents(stop, forward, owner, start, base, false))
                {
                    m_EventIndex = 0;
                    SetEventScan(kEventIndexValid);
                    FireEvents(newWrapped, forward, owner, start, base + length, false);
                }
            }
            else
            {
                // Backward, base is the time of the start edge just crossed: a step of -1 from 0.5
                // gives m_Time -0.5, wrapped 1.5 and base 0. The second leg then runs down from
                // the last event with base -2.
                const double base = m_Time + double(stop - newWrapped);
                if (FireEvents(start, forward, owner, start, base, false))
                {
                    m_EventIndex = EventCount(m_Clip) - 1;
                    SetEventScan(kEventIndexValid);
                    FireEvents(newWrapped, forward, owner, start, base - length, false);
                }
            }
            break;
        case 4:
        {
            newWrapped = WrapTimeByMode(float(m_Time), m_ClipRange, 4);
            if (!events || !(length > 0.0f))
                break;
            const int oldCycle = PingPongCycle(oldTime, start, length);
            const int newCycle = PingPongCycle(m_Time, start, length);
            // Odd cycles play the clip backward, so there the clip direction is the opposite of
            // the speed's.
            const bool clipForward = (newCycle & 1) != 0 ? !forward : forward;
            if (oldCycle == newCycle)
                FireEvents(newWrapped, clipForward, owner, start, m_Time - double(newWrapped - start), false);
            else if (clipForward)
            {
                // The bounce was at the range start.
                const double base = forward ? m_Time - double(newWrapped - start) : m_Time + double(newWrapped - start);
                // The old cycle is finished down to the start first. For the range 0 to 2, going
                // from time 3.5 to 4.5 gives base 4, so an event at 0.25 belongs to time 3.75.
                if (FireEvents(start, false, owner, start, base, forward))
                {
                    const AnimationClip::Events* list = EventsOf(m_Clip);
                    // An event exactly at the start has fired in the leg before, so the way back
                    // up begins after it.
                    m_EventIndex = list != nullptr && !list->empty() && (*list)[0].time == start ? 1 : 0;
                    SetEventScan(kEventIndexValid);
                    FireEvents(newWrapped, true, owner, stop, base, !forward);
                }
            }
            else
            {
                // The bounce was at the range stop.
                const double base = forward ? m_Time - double(stop - newWrapped) : m_Time + double(stop - newWrapped);
                // Going from time 1.5 to 2.5 over the range 0 to 2 puts the bounce at base 2, so
                // an event at 1.75 belongs to time 1.75.
                if (FireEvents(stop, true, owner, stop, base, !forward))
                {
                    const AnimationClip::Events* list = EventsOf(m_Clip);
                    const int count = EventCount(m_Clip);
                    // An event exactly at the stop has already fired. With three events and the
                    // last one there, the scan goes on at index 1; with a single one it gets -1
                    // and nothing more fires.
                    m_EventIndex = list != nullptr && count > 0 && (*list)[size_t(count - 1)].time == stop ? count - 2
                                                                                                         : count - 1;
                    SetEventScan(kEventIndexValid);
                    FireEvents(newWrapped, false, owner, start, base, forward);
                }
            }
            break;
        }
        default:
            ErrorString("Unknown wrapMode");
            break;
        }
        // A handler that moved the state has left a different wrapped time, which the result of
        // this step must not overwrite.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = newWrapped;
    }
    // Fades run on unscaled time, even at speed 0, and come after the events so that a fade begun
    // by a handler counts in this same update.
    return UpdateFade(deltaTime);
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    // Adding a transform again replaces its recursive setting.
    m_MixingTransforms[transform.GetInstanceID()] = recursive;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    m_MixingTransforms.erase(transform.GetInstanceID());
}

bool AnimationState::ShouldMixTransform(Transform* transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    const int id = transform != nullptr ? transform->GetInstanceID() : 0;
    for (const auto& [entryID, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            // An entry whose transform no longer resolves matches nothing, but it keeps the set
            // from being empty, so the state stays restricted.
            Transform* entry = PPtr<Transform>::FromInstanceID(entryID).Resolve();
            if (entry != nullptr && transform != nullptr && transform->IsDescendantOf(entry))
                return true;
        }
        else if (entryID == id)
            return true;
    }
    return false;
}

void AnimationState::AllocateBoundCurves(int count)
{
    FreeBoundCurves();
    if (count > 0)
    {
        m_BoundCurves = static_cast<BoundCurve*>(RAROD_MALLOC(kMemAnimation, sizeof(BoundCurve) * size_t(count)));
        // The allocation is raw memory, and a null entry means that no curve feeds the binding.
        for (int i = 0; i < count; ++i)
            m_BoundCurves[i] = nullptr;
    }
    m_BoundCurveCount = count;
    m_Flags |= kOwnsBoundCurves;
}

// The array is only borrowed: other must keep it for as long as this state uses it, because
// freeing it there does not reset the pointer here.
void AnimationState::ShareBoundCurves(const AnimationState& other)
{
    FreeBoundCurves();
    m_BoundCurves = other.m_BoundCurves;
    m_BoundCurveCount = other.m_BoundCurveCount;
    m_Flags &= ~uint32_t(kOwnsBoundCurves);
}

void AnimationState::FreeBoundCurves()
{
    if ((m_Flags & kOwnsBoundCurves) && m_BoundCurves != nullptr)
        RAROD_FREE(kMemAnimation, m_BoundCurves);
    m_BoundCurves = nullptr;
    m_BoundCurveCount = 0;
    m_Flags &= ~uint32_t(kOwnsBoundCurves);
}

// Puts back the pose time that StepFade saved and gives the stopped state a tiny nonzero weight.
// EndFinalSample must follow, since the swap and the saved weight are undone only there. The flag
// is set directly, which leaves m_LastGlobalTime alone.
void AnimationState::BeginFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_SavedWeight = m_Weight;
    m_Weight = 0.0001001f;
    m_Flags |= kEnabled;
}

void AnimationState::EndFinalSample()
{
    std::swap(m_WrappedTime, m_StoppedWrappedTime);
    m_Weight = m_SavedWeight;
    m_Flags &= ~uint32_t(kEnabled);
}

void AnimationState::OnClipChanged(AnimationClip* clip, AnimationClip::StateList& states)
{
    for (ListNode<AnimationState>* node = states.first(); node != states.end(); node = node->GetNext())
    {
        AnimationState& state = *node->GetOwner();
        if (clip == nullptr)
        {
            state.m_Clip = nullptr;
            state.SetFlag(kHasEvents, false);
        }
        else
        {
            state.m_ClipRange = clip->GetRange();
            state.SetFlag(kHasEvents, !clip->GetEvents().empty());
        }
        state.m_ChangeMask |= kRebindCurves;
    }
    // The list is emptied only after the walk, which needs its links to reach the next state.
    if (clip == nullptr)
        states.clear();
}

void AnimationState::RegisterClipChangedCallback()
{
    SetClipChangedCallback(&AnimationState::OnClipChanged);
}
