#pragma once
// The player started in this process on the build's data folder, with the
// play scene (level 1, the file "level0") loaded fresh for every test: the game's real scripts
// on Mono, real animation clips and the physics kit, driven frame by frame on
// a fake clock at 60 frames a second, with touches fed into the touch table.
// The tests' probes ("GameTestScripts") find the scene's scripts and report.
#include <gtest/gtest.h>
#include <cstdarg>
#include <string>
#include <vector>
#include "Platform/Analytics.h"
#include "Platform/Folders.h"
#include "Platform/ScreenManager.h"
#include "Classes/banners/NativeEntryPoints.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Player/PlayerHost.h"
#include "Player/PlayerServices.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/SystemClock.h"

namespace playtest
{
inline double& Now()
{
    static double now = 1000.0;
    return now;
}
inline double FakeClock()
{
    return Now();
}

inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}
inline void CollectLog(int, const char* format, va_list args)
{
    LogLines().push_back(FormatStringV(format, args));
}

inline bool LogHas(const std::string& text)
{
    for (const std::string& line : LogLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

inline int LogCount(const std::string& text)
{
    int n = 0;
    for (const std::string& line : LogLines())
        n += line.find(text) != std::string::npos;
    return n;
}

constexpr double kFrame = 1.0 / 60.0;

inline bool& PlayerStarted()
{
    static bool started = false;
    return started;
}

// The player shuts down after the last test, before the process's statics
// go (the sound kit's mixer thread runs until then).
class PlayerShutdownEnvironment : public testing::Environment
{
  public:
    void TearDown() override
    {
        if (PlayerStarted())
            HostShutdown();
    }
};
inline testing::Environment* const g_PlayerShutdown = testing::AddGlobalTestEnvironment(new PlayerShutdownEnvironment);

class PlaySceneTest : public testing::Test
{
  protected:
    // Once a process, in the first test (its folder holds the preferences).
    static void StartPlayer()
    {
        if (PlayerStarted())
            return;
        PlayerStarted() = true;
        const std::string root = MakeTestFolder() + "/PlayScene";
        MakeDirectoryTree(root.c_str());
        SetPlatformRootFolder(root);
        AnalyticsSetLogPath(root + "/analytics.log");
        const char* argv[] = {"player"};
        HostPreInitialize(1, argv);
        // The player's own internal calls and the scripts' native entry points.
        InstallPlayerServices();
        RegisterAotModulesAndNativeEntryPoints();
        RegisterMakerNativeEntryPoints();
        // The tracker kit, as the player has it (no camera source here).
        RegisterTrakNativeEntryPoints();
        InstallTrakKit();
        const std::string data = RAROD_TEST_DATA_DIR;
        HostStartEngine(data.substr(0, data.find_last_of('/')).c_str());
        // No display here: the screen is the size the touches are given in.
        ScreenManagerInstance().SetNativeSize(320, 480);
        MonoManager* manager = CurrentMonoManagerIfAny();
        ASSERT_NE(nullptr, manager);
        MonoManager::AssemblyNames names = manager->GetAssemblyNames();
        names.push_back("GameTestScripts.dll");
        manager->SetAssemblyNames(names);
        std::vector<bool> load(names.size(), true);
        load[1] = false; // the editor's slot
        ASSERT_EQ(0, manager->ReloadAssembly(load));
        // After the reload, so the shared prefabs' behaviours load with instances.
        HostLoadFirstLevel();
        AddLogListener(&CollectLog);
        SetSecondsSinceStartupFunction(&FakeClock);
    }

    void SetUp() override
    {
        StartPlayer();
        Call("ResetStatics");
        PreloadLevelOperation* operation = LoadLevelAsync("level0", "", 1, kLoadLevelReplace, true);
        PreloadManagerInstance().WaitForAllOperations();
        operation->DropReference();
        if (CameraManager* cameras = CameraManagerInstanceUnchecked())
            cameras->SetWindowRect(Rectf(0, 0, 320, 480));
        ReleaseTouches();
        // Awake ran with the load; Start and the first frames run here.
        Frames(3);
        Call("RetireSceneMenu");
        LogLines().clear();
    }

    void Frames(int count, double step = kFrame)
    {
        for (int i = 0; i < count; ++i)
        {
            Now() += step;
            HostUpdateInputSources();
            PlayerLoop(false, true, nullptr);
            for (PlatformTouch& touch : m_Touches)
                if (touch.phase == kTouchBegan || touch.phase == kTouchMoved)
                    touch.phase = kTouchStationary;
        }
    }

    void Seconds(double seconds) { Frames(int(seconds / kFrame + 0.5)); }

    // A finger at view point (x, y), origin top left; one touch at a time.
    void Touch(int phase, float x, float y)
    {
        static const PlatformView view = {320, 480};
        PlatformTouch& touch = m_Touches[0];
        touch.previousLocation[0] = phase == kTouchBegan ? x : touch.location[0];
        touch.previousLocation[1] = phase == kTouchBegan ? y : touch.location[1];
        touch.location[0] = x;
        touch.location[1] = y;
        touch.phase = phase;
        touch.tapCount = 1;
        touch.timestamp = Now();
        touch.view = &view;
        const PlatformTouch* changed[1] = {&touch};
        UpdateTouchSlots(changed, 1, changed, phase == kTouchEnded ? 0 : 1);
    }

    void ReleaseTouches() { ResetTouchSlots(); }

    static MonoImage* Image()
    {
        static MonoImage* image = nullptr;
        if (image == nullptr)
        {
            const std::string path = std::string(RAROD_TEST_DATA_DIR) + "/Managed/GameTestScripts.dll";
            MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
            image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
        }
        return image;
    }

    // A static method of the probe class (GameProbe unless named).
    MonoObject* Call(const char* name, std::vector<void*> args = {}, const char* probe = "GameProbe")
    {
        MonoClass* klass = mono_class_from_name(Image(), "", probe);
        EXPECT_NE(nullptr, klass) << probe;
        MonoMethod* method = klass ? mono_class_get_method_from_name(klass, name, int(args.size())) : nullptr;
        EXPECT_NE(nullptr, method) << name;
        if (method == nullptr)
            return nullptr;
        MonoObject* thrown = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, args.data(), &thrown);
        EXPECT_EQ(nullptr, thrown) << name << ": "
                                   << (thrown ? mono_class_get_name(mono_object_get_class(thrown)) : "");
        return result;
    }

    std::string Text(const char* name, std::vector<void*> args = {}, const char* probe = "GameProbe")
    {
        MonoObject* text = Call(name, std::move(args), probe);
        return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
    }

    int Int(const char* name, std::vector<void*> args = {}, const char* probe = "GameProbe")
    {
        MonoObject* value = Call(name, std::move(args), probe);
        return value ? *static_cast<int*>(mono_object_unbox(value)) : -9999;
    }

    void Send(const char* message)
    {
        MonoString* text = mono_string_new(mono_domain_get(), message);
        Call("Send", {text});
    }

    PlatformTouch m_Touches[1] = {};
};
} // namespace playtest
