#pragma once
// Shared fixtures of the input tests: a live InputManager in its manager
// slot, host hooks with a fixed screen and time step that record the GUI
// events, and a capture of what the engine reports.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputHost.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/MotionSensors.h"
#include "Runtime/Input/NativeEvent.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Testing/ReportCapture.h"


struct TestHost
{
    static int& Width()
    {
        static int w = 320;
        return w;
    }
    static int& Height()
    {
        static int h = 480;
        return h;
    }
    static int& Orientation()
    {
        static int o = 1;
        return o;
    }
    static float& DeltaTime()
    {
        static float dt = 1.0f / 60.0f;
        return dt;
    }
    static std::vector<NativeEvent>& GUIEvents()
    {
        static std::vector<NativeEvent> events;
        return events;
    }
    static void Install()
    {
        Width() = 320;
        Height() = 480;
        Orientation() = 1;
        DeltaTime() = 1.0f / 60.0f;
        GUIEvents().clear();
        InputHostHooks hooks = {};
        hooks.deltaTime = [] { return DeltaTime(); };
        hooks.screenSize = [](int* w, int* h)
        {
            *w = Width();
            *h = Height();
        };
        hooks.shellOrientation = [] { return Orientation(); };
        hooks.queueGUIEvent = [](const NativeEvent& e) { GUIEvents().push_back(e); };
        hooks.accelerometerFrequency = [] { return 60; };
        SetInputHostHooks(hooks);
    }
};

// A fresh InputManager in slot 1, a reset touch table and emulation state.
class InputFixture : public testing::Test
{
  protected:
    void SetUp() override
    {
        TestHost::Install();
        input = RAROD_NEW(InputManager, kMemManager, kMemManager, kCreateObjectDefault);
        SetManagerSlot(kInputManager, input);
        ResetMouseEmulationState();
        ResetTouchSlots();
    }
    void TearDown() override
    {
        SetManagerSlot(kInputManager, nullptr);
        RAROD_DELETE(input, kMemManager);
        SetInputHostHooks(InputHostHooks());
    }
    InputManager* input = nullptr;
};
