/*
 * Script behaviours are taken through their life cycle, calls by name, engine messages and
 * serialization, with a shared log showing which script methods ran and in what order. Most tests
 * add a script to an inactive object, activate it, step frames and compare the log. TakeLog
 * empties the log, so each expectation lists exactly the calls since the previous one. Errors that
 * the engine should report are caught by a LogCapture, which has to exist before the step that
 * raises them.
 */
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

TEST_F(ScriptComponentTest, LifeCycleRunsAwakeOnEnableStartThenUpdatesAndOnDestroyLast)
{
    GameObject* go = MakeGameObject("life");
    AddScript(go, Script("LifeA"));
    EXPECT_EQ("", TakeLog()); // inactive: nothing yet
    go->MakeActive();
    // Activation runs these two at once, while Start waits for the next frame.
    EXPECT_EQ("A:Awake,A:OnEnable", TakeLog());
    Frame();
    EXPECT_EQ("A:Start,A:Update,A:LateUpdate", TakeLog());
    Frame();
    EXPECT_EQ("A:Update,A:LateUpdate", TakeLog());
    go->MakeInactive(kNormalDeactivate);
    EXPECT_EQ("A:OnDisable", TakeLog());
    go->MakeActive();
    EXPECT_EQ("A:OnEnable", TakeLog()); // Awake and Start only once
    DestroyGameObjectForTest(go);
    // The object is still active when destroyed, so the disable call comes first.
    EXPECT_EQ("A:OnDisable,A:OnDestroy", TakeLog());
}

TEST_F(ScriptComponentTest, UpdatesFollowTheScriptsExecutionOrder)
{
    GameObject* go = MakeGameObject("order");
    // B is added first but has the higher order value. Running in order of addition would put B
    // ahead, so only sorting by execution order passes.
    AddScript(go, Script("LifeB", 5));
    AddScript(go, Script("LifeA", -5));
    go->MakeActive();
    TakeLog();
    Frame();
    const std::string log = TakeLog();
    EXPECT_LT(log.find("A:Update"), log.find("B:Update")) << log;
}

TEST_F(ScriptComponentTest, StartRunsBeforeTheFirstUpdateWhenEnabledMidFrame)
{
    GameObject* go = MakeGameObject("mid");
    go->MakeActive();
    // The object is already active, so Awake runs while the script is being added, even though the
    // behaviour is disabled.
    MonoBehaviour* behaviour = AddScript(go, Script("LifeA"), false);
    EXPECT_EQ("A:Awake", TakeLog()); // a disabled behaviour is awoken, not enabled
    // Enabled after this frame's delayed-call passes, just before Update.
    GetDelayedCallClock().currentTime += 0.1;
    ++GetDelayedCallClock().frameCount;
    // From here one frame is played by hand, pass by pass, because Frame would leave no point
    // between the early passes and Update at which to enable the behaviour.
    m_Calls->Update(kRunStartupFrame);
    m_Calls->Update(kRunFixedFrameRate);
    behaviour->SetEnabled(true);
    EXPECT_EQ("A:OnEnable", TakeLog());
    // The early passes are over, so Update itself has to run the outstanding Start first.
    BehaviourManagerInstance().Update();
    EXPECT_EQ("A:Start,A:Update", TakeLog());
    m_Calls->Update(kRunDynamicFrameRate);
    LateBehaviourManagerInstance().Update();
    m_Calls->Update(kEndOfFrame);
    Frame(); // the queued delayed start finds it started
    // The first LateUpdate ends the frame played by hand and the other two entries come from
    // Frame. A second A:Start would mean that the queued start had run again.
    EXPECT_EQ("A:LateUpdate,A:Update,A:LateUpdate", TakeLog());
}

TEST_F(ScriptComponentTest, ExceptionInAwakeDisablesTheBehaviourAndNoDisableOrDestroyWithoutAwake)
{
    GameObject* go = MakeGameObject("throws");
    MonoBehaviour* throwing = AddScript(go, Script("ThrowingAwake"));
    LogCapture capture;
    go->MakeActive();
    EXPECT_EQ(1, capture.Count("Awake failed on purpose"));
    // The exception does not escape from MakeActive; it is logged once and the behaviour is
    // switched off.
    EXPECT_FALSE(throwing->GetEnabled());
    // Disabling after the failed Awake is an OnDisable after Awake; no OnEnable.
    EXPECT_EQ("T:OnDisable", TakeLog());
    Frame();
    EXPECT_EQ("", TakeLog()); // no Update

    // A disabled behaviour on an inactive object never awakes: no OnDisable, no OnDestroy.
    GameObject* other = MakeGameObject("never");
    MonoBehaviour* never = AddScript(other, Script("LifeA"), false);
    // OnDisable and OnDestroy both depend on Awake having been called, so this flag explains why
    // destroying the object adds nothing to the log.
    EXPECT_FALSE(never->IsAwakeCalled());
    DestroyGameObjectForTest(other);
    DestroyGameObjectForTest(go);
    EXPECT_EQ("T:OnDestroy", TakeLog()); // its Awake did run (and threw)
}

TEST_F(ScriptComponentTest, DestroyingTheObjectFromOnDestroyIsRefusedOnce)
{
    GameObject* go = MakeGameObject("self");
    AddScript(go, Script("DestroyInOnDestroy"));
    go->MakeActive();
    LogCapture capture;
    DestroyGameObjectForTest(go);
    // One report and one D:OnDestroy show that the nested destroy was turned away rather than
    // starting a second round.
    EXPECT_EQ(1, capture.Count(
                     "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"));
    EXPECT_EQ("D:OnDestroy", TakeLog());
}

TEST_F(ScriptComponentTest, CallByNameConvertsNumbersAndFallsBackToReflection)
{
    GameObject* go = MakeGameObject("byname");
    MonoBehaviour* behaviour = AddScript(go, Script("CallByName"));
    go->MakeActive();
    int seven = 7;
    // Arguments for a call by name travel as managed objects, so the int has to be boxed.
    MonoObject* boxedInt = mono_value_box(mono_domain_get(), mono_get_int32_class(), &seven);

    // The boxed int 7 is converted to the float parameter. The result is null because the method
    // starts no coroutine.
    EXPECT_EQ(nullptr, behaviour->CallMethodOrStartCoroutine(behaviour->MethodByName("TakeFloat"), boxedInt));
    EXPECT_EQ("float:7", TakeLog());

    // The name finds Pick(string); an int does not fit it, so reflection picks Pick(int).
    ScriptingMethodRecord* pick = behaviour->MethodByName("Pick");
    ASSERT_NE(nullptr, pick);
    behaviour->CallMethodOrStartCoroutine(pick, boxedInt);
    EXPECT_EQ("Pick(int):7", TakeLog());

    LogCapture capture;
    // The parameter count is checked before the call, so a mismatch gives one error and the method
    // body never runs.
    behaviour->CallMethodOrStartCoroutine(behaviour->MethodByName("TakeTwo"), nullptr);
    EXPECT_EQ(1, capture.Count("Failed to call function TakeTwo of class CallByName\nCalling function TakeTwo with no "
                               "parameters but the function requires 2."));
    EXPECT_EQ("", TakeLog());
}

TEST_F(ScriptComponentTest, EngineMessagesReachTheScriptWithTheirDatum)
{
    GameObject* go = MakeGameObject("messages");
    AddScript(go, Script("GoodSignatures"));
    go->MakeActive();
    TakeLog();
    // The datum travels as the integer 1 tagged as a bool, and the script receives it as True.
    MessageData data(kMessageParameterBool, 1);
    go->SendMessage(kApplicationPause, data);
    EXPECT_EQ("pause:True", TakeLog());
}

TEST_F(ScriptComponentTest, HeaderRoundTripsAndBindsTheScriptOnRead)
{
    MonoScript* script = Script("LifeB");
    MonoBehaviour* written = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(written);
    // Only a reference to the script is set; the reading side has to find the class again through
    // it.
    written->SetScript(PPtr<MonoScript>(script));
    written->SetName("loose");
    written->SetEnabled(false);
    dynamic_array<uint8_t> bytes;
    {
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetWriter(writer);
        written->TransferWrite(transfer);
        // The transfer must be finished before the bytes are read back.
        ASSERT_TRUE(transfer.Finish());
    }
    MonoBehaviour* read = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    // The copy gets an ID of its own, because the written behaviour is still alive beside it.
    AssignNewInstanceID(read);
    {
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        read->TransferRead(transfer);
    }
    EXPECT_EQ(script->GetInstanceID(), read->GetScript().GetInstanceID());
    EXPECT_STREQ("loose", read->GetName());
    EXPECT_FALSE(read->GetEnabled());
    // No one calls SetScript on the copy, so a matching class and a live instance show that
    // reading the header did the binding.
    EXPECT_EQ(script->ScriptClass(), read->ScriptClass());
    EXPECT_NE(nullptr, read->GetInstance());
    DestroyObjectNow(read);
    DestroyObjectNow(written);
}
