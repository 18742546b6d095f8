/*
 * Lets script event handlers act on native animation objects while a state is being advanced. The
 * fixture registers three internal calls with Mono, and these work on whatever the single
 * HookTargets record points to. SetUp fills in the clip, Start the state, and TearDown clears
 * both. A test adds events with AddEvent or AddMarks, calls Start, steps with Advance and reads
 * what the scripts logged.
 */
#pragma once
// A live level with the managed runtime for the playback tests: a clip over
// [0, 1] with events, a game object whose scripts receive them, and native
// hooks the scripts call to act on the state being updated.
#include <string>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Testing/ReportCapture.h"

// Borrowed pointers; a null one turns the hooks that use it into no-ops.
struct AnimationHookTargets
{
    AnimationState* state = nullptr;
    AnimationClip* clip = nullptr;
};

inline AnimationHookTargets& HookTargets()
{
    // A static local of an inline function is one object for the whole program, so the hooks and
    // every test file that includes this header see the same targets.
    static AnimationHookTargets targets;
    return targets;
}

inline void AnimationTestHooks_SetStateSpeed(float speed)
{
    if (HookTargets().state != nullptr)
        HookTargets().state->SetSpeed(speed);
}

inline void AnimationTestHooks_SetStateTime(float time)
{
    if (HookTargets().state != nullptr)
        HookTargets().state->SetTime(time);
}

// Enough events that the clip's list has to move.
inline void AnimationTestHooks_AddEventsToPlayingClip(int count)
{
    AnimationClip* clip = HookTargets().clip;
    for (int i = 0; clip != nullptr && i < count; ++i)
    {
        AnimationEvent event;
        // Close to the end of the clip's [0, 1], so an advance that stops earlier does not reach
        // these events. If one is reached, no script has the method and nothing is logged.
        event.time = 0.99f;
        event.functionName = "NoSuchMethod";
        clip->AddEventSorted(event);
    }
}

class AnimationPlaybackTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        // Registrations belong to the runtime and not to one test, so they are made once per
        // process. The flag is shared by the fixtures derived from this class.
        static bool hooks = false;
        if (!hooks)
        {
            hooks = true;
            mono_add_internal_call("AnimationTestHooks::SetStateSpeed",
                                   reinterpret_cast<const void*>(&AnimationTestHooks_SetStateSpeed));
            mono_add_internal_call("AnimationTestHooks::SetStateTime",
                                   reinterpret_cast<const void*>(&AnimationTestHooks_SetStateTime));
            mono_add_internal_call("AnimationTestHooks::AddEventsToPlayingClip",
                                   reinterpret_cast<const void*>(&AnimationTestHooks_AddEventsToPlayingClip));
        }
        AnimationState::RegisterClipChangedCallback();
        m_GameObject = MakeGameObject("Animated");
        m_Probe = AddScript(m_GameObject, Script("AnimationEventProbe"));
        m_GameObject->MakeActive();
        m_Owner = m_GameObject->QueryComponent<Transform>();
        m_Clip = MakeClip();
        HookTargets() = AnimationHookTargets{nullptr, m_Clip};
        TakeLog();
    }

    void TearDown() override
    {
        HookTargets() = AnimationHookTargets();
        // A test may have destroyed the clip itself, leaving m_Clip dangling. Looking up the ID
        // and comparing addresses tells that without touching the memory, so the clip is not
        // destroyed twice.
        if (m_Clip != nullptr && FindObjectByInstanceID(m_ClipID) == m_Clip)
            DestroyObjectNow(m_Clip);
        ScriptComponentTest::TearDown();
    }

    // A clip whose one curve spans [0, 1].
    AnimationClip* MakeClip()
    {
        AnimationClip* clip = AnimationClip::Create(kMemAnimation, kCreateObjectDefault);
        AssignNewInstanceID(clip);
        // Must stay paired with m_Clip, since TearDown destroys the clip only if this ID still
        // leads to it.
        m_ClipID = clip->GetInstanceID();
        FloatCurve curve;
        curve.attribute = "m_Value";
        curve.classID = CLASS_MonoBehaviour;
        curve.curve.InsertKey(KeyframeFloat(0.0f, 0.0f));
        curve.curve.InsertKey(KeyframeFloat(1.0f, 1.0f));
        clip->GetFloatCurves().push_back(curve);
        // Needed because the curve went in through the list reference, which the clip does not
        // notice by itself.
        clip->ClipWasModified();
        return clip;
    }

    void AddEvent(float time, const char* function, const char* data = "", float floatParameter = 0.0f,
                  int intParameter = 0)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = function;
        event.data = data;
        event.floatParameter = floatParameter;
        event.intParameter = intParameter;
        m_Clip->AddEventSorted(event);
    }

    // Marks at 0.1, 0.5, 0.85 and 0.95; each logs "A:<time>".
    void AddMarks()
    {
        // The text serves both as the time and as the event's data, so the log shows "0.85" as
        // written here, without float formatting.
        for (const char* time : {"0.1", "0.5", "0.85", "0.95"})
            AddEvent(float(atof(time)), "Mark", time);
    }

    // A playing state of the clip at the time.
    void Start(AnimationState& state, int wrapMode, double time)
    {
        state.Init("Take", m_Clip, 0.0, wrapMode, false);
        state.SetEnabled(true);
        state.SetTime(time);
        HookTargets().state = &state;
    }

    // UpdateTime takes an absolute global time, so the step is added to the last one seen: from
    // 2.0, a step of 0.1 asks for 2.1.
    bool Advance(AnimationState& state, double by) { return state.UpdateTime(state.GetLastGlobalTime() + by, m_Owner); }

    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Probe = nullptr;
    Transform* m_Owner = nullptr;
    AnimationClip* m_Clip = nullptr;
    int m_ClipID = 0;
};
