/*
 * Lets tests run the player loop with time and outside calls under their control. The engine
 * starts once per process; each test then gets emptied manager slots, five new managers and
 * default hook tables. A test that wants calls recorded installs the tracing tables itself, adds
 * behaviours, advances Now() and runs frames, then compares or counts the recorded names. The
 * trace, the clock and the device switches are shared by the whole process, so SetUp resets them.
 * TearDown puts the default tables back and destroys what the test left.
 */
#pragma once
// A started engine without data: the managers the player loop reads made in
// their slots, a fake real-time clock, and every hook of the player host
// writing its name to one trace.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Platform/SystemInfo.h"
#include "Player/PlayerHost.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Player/PlayerClasses.h"

namespace hosttest
{
// A static inside an inline function is a single object for the program, so every source file
// including this header appends to the same trace.
inline std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}
// The text is copied into a std::string, so the caller's pointer need only live for the call.
inline void T(const char* step)
{
    Trace().push_back(step);
}
// Returned by reference so that a test moves time by writing to it; FakeClock reads the same
// variable.
inline double& Now()
{
    static double now = 1000.0;
    return now;
}
inline double FakeClock()
{
    return Now();
}

// Traces the three update hooks; one instance per list it is linked into.
class TraceBehaviour : public Behaviour
{
  public:
    // Each node carries this object's address, and the nodes are members, so they must leave their
    // lists before the behaviour is destroyed.
    TraceBehaviour() : Behaviour(kMemBaseObject, kCreateObjectDefault), update(this), fixed(this), late(this) {}
    void Update() override
    {
        // Recorded before the callback runs, so anything onUpdate traces comes after this
        // behaviour's own name.
        T(updateName);
        if (onUpdate)
            onUpdate();
    }
    void FixedUpdate() override { T("FixedUpdate"); }
    void LateUpdate() override { T("LateUpdate"); }
    void Unlink()
    {
        update.RemoveFromList();
        fixed.RemoveFromList();
        late.RemoveFromList();
    }

    BehaviourListNode update, fixed, late;
    // Give each behaviour its own name to tell their updates apart in the trace; only the pointer
    // is kept, so the text must outlive the behaviour.
    const char* updateName = "Update";
    void (*onUpdate)() = nullptr;
};

inline PlayerServiceHooks TracingServiceHooks()
{
    PlayerServiceHooks h;
    h.applyFinishedProceduralTextures = [] { T("applyFinishedProceduralTextures"); };
    h.updateDirtyRenderers = [] { T("updateDirtyRenderers"); };
    h.releaseStaleTempRenderTextures = [] { T("releaseStaleTempRenderTextures"); };
    h.purgeUnusedTextMeshLayouts = [] { T("purgeUnusedTextMeshLayouts"); };
    h.physicsSimulateZeroStep = [] { T("physicsSimulateZeroStep"); };
    h.physicsRestoreBodyTransforms = [] { T("physicsRestoreBodyTransforms"); };
    h.physicsSimulate = [] { T("physicsSimulate"); };
    h.physicsInterpolateBodies = [] { T("physicsInterpolateBodies"); };
    h.physicsSimulateClothScenes = [] { T("physicsSimulateClothScenes"); };
    h.audioFixedUpdate = [] { T("audioFixedUpdate"); };
    h.audioUpdate = [] { T("audioUpdate"); };
    // The argument becomes part of the step name, so Count needs the full "audioSetPause true" or
    // "audioSetPause false".
    h.audioSetPause = [](bool paused) { T(paused ? "audioSetPause true" : "audioSetPause false"); };
    // The yes-or-no queries answer without tracing, so they add no entries between the steps.
    h.animatorRegistryExists = [] { return true; };
    h.animatorFixedUpdatePrepare = [] { T("animatorFixedUpdatePrepare"); };
    h.animatorFixedUpdateWrite = [] { T("animatorFixedUpdateWrite"); };
    h.animatorFrameUpdatePrepare = [] { T("animatorFrameUpdatePrepare"); };
    h.animatorFrameUpdateWrite = [] { T("animatorFrameUpdateWrite"); };
    h.animationUpdate = [] { T("animationUpdate"); };
    h.dispatchQueuedGUIEvents = [] { T("dispatchQueuedGUIEvents"); };
    h.navMeshModuleRegistered = [] { return true; };
    h.navMeshUpdate = [] { T("navMeshUpdate"); };
    h.networkManagerFrameUpdate = [](Object&) { T("networkManagerFrameUpdate"); };
    h.networkManagerQuit = [](Object&) { T("networkManagerQuit"); };
    h.particleSystemStartFrameUpdate = [] { T("particleSystemStartFrameUpdate"); };
    h.particleEmitterUpdateAll = [] { T("particleEmitterUpdateAll"); };
    h.particleSystemFinishFrameUpdate = [] { T("particleSystemFinishFrameUpdate"); };
    h.flushRendererUpdates = [] { T("flushRendererUpdates"); };
    h.skinAllRegistered = [] { T("skinAllRegistered"); };
    h.rendererSceneEndOfFrameCleanup = [] { T("rendererSceneEndOfFrameCleanup"); };
    h.advanceFontCacheFrame = [] { T("advanceFontCacheFrame"); };
    h.deliverOneGameCenterCallback = [] { T("deliverOneGameCenterCallback"); };
    h.renderTextureCameras = [] { T("renderTextureCameras"); };
    h.renderScreenCameras = [] { T("renderScreenCameras"); };
    h.guiRepaint = [] { T("guiRepaint"); };
    return h;
}

// These are at namespace scope because the hooks are lambdas without captures and can reach only
// such state.
inline int g_DeviceToken = 0;
inline bool g_DeviceUsable = true;
inline int g_PresentPolicy = 1;

inline GfxDeviceHooks TracingDeviceHooks()
{
    GfxDeviceHooks g;
    // Only api 2, the value ContextShell reports, yields a device. The token's address merely
    // serves as a non-null handle.
    g.makeDevice = [](int api) -> void* { return api == 2 ? &g_DeviceToken : nullptr; };
    g.presentPolicy = [](void*) { return g_PresentPolicy; };
    g.isDeviceUsable = [](void*) { return g_DeviceUsable; };
    g.isInsideFrame = [](void*) { return false; };
    g.startFrame = [](void*) { T("startFrame"); };
    g.finishFrame = [](void*) { T("finishFrame"); };
    g.showFrame = [](void*) { T("showFrame"); };
    g.clearFrameStats = [](void*) { T("clearFrameStats"); };
    g.recoverFromInvalidState = [](void*) { T("recoverFromInvalidState"); };
    return g;
}

inline ShellCallbacks ContextShell()
{
    ShellCallbacks s;
    s.createMainContext = [](void** window, int* width, int* height, int* api)
    {
        *window = nullptr;
        *width = 320;
        *height = 480;
        *api = 2;
        return true;
    };
    s.setFrameInterval = [](int rate) { T(("setFrameInterval " + std::to_string(rate)).c_str()); };
    return s;
}

// The user data must be a C string that is still alive when the delayed call fires, since it is
// read only then.
inline void DelayedTrace(Object*, void* name)
{
    T(static_cast<const char*>(name));
}

class PlayerHostTest : public testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The test framework runs this for each suite, including those of derived fixtures, so the
        // flag keeps the engine from being started twice in a process.
        static bool started = false;
        if (started)
            return;
        started = true;
        InitializeEngine();
        CreateBehaviourManagers();
        CreateActiveGameObjectLists();
        CreateScreenManager();
    }

    void SetUp() override
    {
        // Death tests re-run the test in a fresh process, not a fork of this one.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Trace().clear();
        Now() = 1000.0;
        g_DeviceUsable = true;
        g_PresentPolicy = 1;
        // Installed before the managers are made, so time read through this function while they
        // are set up is already the fake 1000.0.
        SetSecondsSinceStartupFunction(&FakeClock);
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetManagerSlot(slot, nullptr);
        time = static_cast<TimeManager*>(Make(CLASS_TimeManager, kTimeManager));
        input = static_cast<InputManager*>(Make(CLASS_InputManager, kInputManager));
        calls = static_cast<DelayedCallManager*>(Make(CLASS_DelayedCallManager, kDelayedCallManager));
        Make(CLASS_BuildSettings, kBuildSettings);
        Make(CLASS_PlayerSettings, kPlayerSettings);
        GetDelayedCallClock() = DelayedCallClock();
        SetPlayerServiceHooks(PlayerServiceHooks());
        SetGfxDeviceHooks(GfxDeviceHooks());
        SetShellCallbacks(ShellCallbacks());
        // Comes after the three tables are replaced, so it does not run with hooks from an earlier
        // test.
        StartGraphicsDevice();
        ScreenManagerInstance().SetNativeSize(320, 480);
    }

    void TearDown() override
    {
        // SetUp does not reset the pause state, so a test that paused would otherwise pass it on
        // to the next.
        PlayerSetPauseState(0);
        SetPlayerServiceHooks(PlayerServiceHooks());
        SetGfxDeviceHooks(GfxDeviceHooks());
        SetShellCallbacks(ShellCallbacks());
        StartGraphicsDevice();
        for (TraceBehaviour* b : behaviours)
        {
            b->Unlink();
            DestroyObjectNow(b);
        }
        behaviours.clear();
        // Must come before the loop over made, which destroys this manager too.
        calls->ClearAll();
        // Managers a level load made go with the test.
        for (int slot = 0; slot < kManagerCount; ++slot)
        {
            Object* manager = GetManagerSlotOrNull(slot);
            SetManagerSlot(slot, nullptr);
            // Objects in made are skipped here because the next loop destroys them; doing both
            // would destroy them twice.
            if (manager != nullptr && std::find(made.begin(), made.end(), manager) == made.end())
                DestroyObjectNow(manager);
        }
        for (Object* o : made)
            DestroyObjectNow(o);
        made.clear();
        SetSecondsSinceStartupFunction(nullptr);
    }

    Object* Make(int classID, int slot)
    {
        Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
        EXPECT_NE(object, nullptr) << classID;
        object->SetDefaults();
        object->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // A negative slot gives an object that no slot refers to but the fixture still destroys.
        if (slot >= 0)
            SetManagerSlot(slot, object);
        // The fixture owns the object from here on, so a test must not destroy it itself.
        made.push_back(object);
        return object;
    }

    // A stand-in object for a manager slot whose subsystem is not built.
    void FillSlot(int slot, int classID = CLASS_GameManager)
    {
        FakeObject* fake = MakeLiveFake(classID);
        SetManagerSlot(slot, fake);
        made.push_back(fake);
    }

    TraceBehaviour* AddBehaviour()
    {
        // Created directly rather than by class ID as in Make, so the instance ID is assigned by
        // hand before the behaviour is linked.
        TraceBehaviour* b = RAROD_NEW(TraceBehaviour, kMemBaseObject);
        AssignNewInstanceID(b);
        BehaviourManagerInstance().AddBehaviourAtOrder(b->update, 0);
        FixedBehaviourManagerInstance().AddBehaviourAtOrder(b->fixed, 0);
        LateBehaviourManagerInstance().AddBehaviourAtOrder(b->late, 0);
        behaviours.push_back(b);
        return b;
    }

    // Frames until the clock's restart and skip frames are behind.
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
        {
            // Three steps of 0.02 take a fresh clock from 1000.0 to about 1000.06.
            Now() += 0.02;
            PlayerLoop(false, true, nullptr);
        }
        // The settling frames' steps are dropped, so a test sees only what happens afterwards.
        Trace().clear();
    }

    int Count(const char* step) const
    {
        int n = 0;
        // Whole strings are compared and each match adds 1, so a prefix such as "setFrameInterval"
        // without its rate counts nothing.
        for (const std::string& s : Trace())
            n += s == step;
        return n;
    }

    TimeManager* time = nullptr;
    InputManager* input = nullptr;
    DelayedCallManager* calls = nullptr;
    std::vector<Object*> made;
    std::vector<TraceBehaviour*> behaviours;
};
} // namespace hosttest
