// Animation events delivered to real scripts on the managed runtime.
#include "Runtime/Animation/Tests/AnimationPlaybackTestSupport.h"

namespace
{
// Adds a second script behind the base fixture's probe, so one event can reach two receivers,
// logged as A and B. The state is initialised but not enabled; tests fire events directly through
// Fire unless they need the state's own advance.
class AnimationEventTest : public AnimationPlaybackTest
{
protected:
    void SetUp() override
    {
        AnimationPlaybackTest::SetUp();
        m_Second = AddScript(m_GameObject, Script("AnimationEventSecondProbe"));
        m_State.Init("Take", m_Clip, 0.0, 2, false);
        // Reading the log also empties it, so whatever the scripts wrote while being set up does
        // not reach the first expectation.
        TakeLog();
    }

    // Builds the event on the stack and delivers it at once, without putting it in the clip. The
    // record is gone when this returns, so nothing a script keeps may depend on it. The result is
    // that of AnimationEvent::Fire.
    bool Fire(const char* function, const char* data = "", float floatParameter = 0.0f, int intParameter = 0,
              Object* object = nullptr)
    {
        AnimationEvent event;
        event.functionName = function;
        event.data = data;
        event.floatParameter = floatParameter;
        event.intParameter = intParameter;
        event.objectReferenceParameter = PPtr<Object>(object);
        return AnimationEvent::Fire(event, &m_State, m_Owner);
    }

    // Finds the probe class through Mono's list of loaded assemblies, so the script assembly must
    // be loaded before this is called. The name object serves only the lookup and has to be freed
    // here.
    static MonoClass* ProbeClass()
    {
        MonoAssemblyName* name = mono_assembly_name_new("ScriptProbes");
        MonoAssembly* assembly = mono_assembly_loaded(name);
        mono_assembly_name_free(name);
        return mono_class_from_name(mono_assembly_get_image(assembly), "", "AnimationEventProbe");
    }

    // The probe's static field that its OnEvent fills.
    static MonoObject* HeldEvent()
    {
        MonoObject* value = nullptr;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), ProbeClass()),
                                    mono_class_get_field_from_name(ProbeClass(), "Held"), &value);
        return value;
    }

    // A static field is a garbage collection root: while it holds the event, no collection can
    // finalise it. For a reference field the value passed is the object itself, so nullptr stores
    // null.
    static void ForgetHeldEvent()
    {
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), ProbeClass()),
                                    mono_class_get_field_from_name(ProbeClass(), "Held"), nullptr);
    }

    MonoBehaviour* m_Second = nullptr;
    AnimationState m_State;
};
} // namespace

TEST_F(AnimationEventTest, EveryScriptWithTheMethodIsCalledInComponentOrder)
{
    EXPECT_TRUE(Fire("OnNoArg"));
    EXPECT_EQ(TakeLog(), "A:OnNoArg,B:OnNoArg");
    // A method no script has is passed over quietly.
    ReportCapture capture;
    // True does not mean that some script ran: a missing method still gives true, while an
    // inactive object gives false.
    EXPECT_TRUE(Fire("NoSuchMethod"));
    EXPECT_EQ(capture.Stop(), "");
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(AnimationEventTest, TheParameterGetsTheFieldOfItsClass)
{
    // Each handler gets the one event field that fits its parameter type, so the integer 2 arrives
    // at the enum handler as Run. The second script has none of these methods, hence no B entries
    // in the log.
    Fire("OnInt", "", 0.0f, 7);
    Fire("OnEnum", "", 0.0f, 2);
    Fire("OnString", "hello");
    Fire("OnFloat", "", 2.5f);
    Fire("OnObject", "", 0.0f, 0, m_GameObject);
    Fire("OnGameObject", "", 0.0f, 0, m_GameObject);
    Fire("OnObject");
    // An object of another class than the parameter's comes as null.
    Fire("OnGameObject", "", 0.0f, 0, m_Clip);
    EXPECT_EQ(TakeLog(), "A:OnInt 7,A:OnEnum Run,A:OnString hello,A:OnFloat 2.5,A:OnObject Animated,"
                         "A:OnGameObject Animated,A:OnObject null,A:OnGameObject null");
}

TEST_F(AnimationEventTest, TheScriptEventIsValidDuringTheCallOnlyAndOwnsNothing)
{
    EXPECT_TRUE(Fire("OnEvent"));
    EXPECT_EQ(TakeLog(), "A:OnEvent event");
    MonoObject* held = HeldEvent();
    ASSERT_NE(held, nullptr);
    MonoClass* klass = mono_object_get_class(held);
    // Both variables start at values the checks reject, so a read that never wrote them could not
    // pass for a cleared field.
    void* pointer = reinterpret_cast<void*>(1);
    int owner = 1;
    mono_field_get_value(held, mono_class_get_field_from_name(klass, "m_Ptr"), &pointer);
    mono_field_get_value(held, mono_class_get_field_from_name(klass, "m_Owner"), &owner);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(owner, 0);
    // Collecting it frees nothing (the record was the call's own copy).
    ForgetHeldEvent();
    // With the last reference dropped, a forced collection can finalise the event. That must not
    // free the native record, which belonged to the finished call.
    ScriptingInvocation collect = ScriptingInvocation::ByName("", "AnimationEventProbe", "CollectAll");
    ASSERT_NE(collect.method, nullptr);
    collect.Call();
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

TEST_F(AnimationEventTest, AWrongSignatureIsReportedAndTheOtherScriptsStillRun)
{
    // The unsupported signature is reported exactly once, for the first script. The second has a
    // method of the same name that can be called, so its entry is the only one in the log.
    ReportCapture capture;
    EXPECT_TRUE(Fire("OnTwo"));
    EXPECT_EQ(capture.Count("Failed to call AnimationEvent OnTwo of class AnimationEventProbe.\nThe function must "
                            "have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, "
                            "Object and AnimationEvent."),
              1);
    EXPECT_EQ(TakeLog(), "B:OnTwo");
}

TEST_F(AnimationEventTest, AnExceptionIsLoggedAndTheOtherScriptsStillRun)
{
    ReportCapture capture;
    EXPECT_TRUE(Fire("OnThrow"));
    EXPECT_EQ(capture.Count("thrown by the event"), 1);
    EXPECT_EQ(TakeLog(), "A:OnThrow,B:OnThrow");
    // The exception must not leave immediate destruction forbidden for whatever runs after the
    // event.
    EXPECT_FALSE(IsDestroyImmediateForbidden());
}

TEST_F(AnimationEventTest, AnEnumeratorRunsAsACoroutine)
{
    // The handler runs up to its first yield inside the call, which is why "begin" is logged
    // before any frame. The rest needs the next Frame.
    Fire("OnCoroutine");
    EXPECT_EQ(TakeLog(), "A:OnCoroutine begin");
    Frame();
    EXPECT_EQ(TakeLog(), "A:OnCoroutine end");
}

TEST_F(AnimationEventTest, AnInactiveObjectGetsNothing)
{
    m_GameObject->MakeInactive(kNormalDeactivate);
    EXPECT_FALSE(Fire("OnNoArg"));
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(AnimationEventTest, AHandlerMayAddEventsToThePlayingClip)
{
    // The 64 is the number of events the handler adds to the clip, through the hook that places
    // them at 0.99. The advance of 0.6 covers 0.2 and 0.5 but not 0.99, so none of them fire, and
    // the clip ends with 2 + 64 = 66. The event at 0.5 must still be delivered after the list has
    // grown during the walk.
    AddEvent(0.2f, "Grow", "", 0.0f, 64);
    AddEvent(0.5f, "OnNoArg");
    m_State.SetEnabled(true);
    HookTargets().state = &m_State;
    m_State.UpdateTime(m_State.GetLastGlobalTime() + 0.6, m_Owner);
    EXPECT_EQ(TakeLog(), "A:Grow,A:OnNoArg,B:OnNoArg");
    EXPECT_EQ(m_Clip->GetEvents().size(), 66u);
}
