#pragma once
// Native callees for the OnGUI pass: each runs a function as its GUI code,
// bracketed as a behaviour's OnGUI call is, and records what it saw; and the
// tests' window function.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIEventBindings.h"
#include "Runtime/IMGUI/GUIStyleBindings.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingManager.h"

// The scripts' texture drawing has no drawer in these tests: one that counts
// the textures that reach it. Registered before any test's script resolves the
// call (a call resolved while missing stays missing).
inline int& DrawnGUITextures()
{
    static int drawn = 0;
    return drawn;
}
inline void RegisterCountingTextureDrawer()
{
    RegisterInternalCall("RarodEngine.Graphics::DrawTexture", static_cast<void (*)(void*)>([](void*) { ++DrawnGUITextures(); }));
}

struct NativeGUICallee
{
    typedef std::function<void(IMGUIState& state, NativeGUICallee& self)> Code;

    NativeGUICallee(std::vector<std::string>& log, const std::string& name, bool layout, Code code = Code())
        : log(log), name(name), usesLayout(layout), code(std::move(code)), node(&callee)
    {
        callee.entry.target = this;
        callee.entry.invoke = &Invoke;
        callee.entry.getGUIState = [](void* target) -> BehaviourGUIState& { return Self(target).ids; };
        callee.usesGUILayout = [](void* target) { return Self(target).usesLayout; };
    }
    ~NativeGUICallee()
    {
        // What a behaviour's destruction does.
        if (IMGUIManager* manager = IMGUIManager::Instance())
            manager->ForgetCallee(this);
    }

    static NativeGUICallee& Self(void* target) { return *static_cast<NativeGUICallee*>(target); }
    static bool Invoke(void* target, int layoutMode, int)
    {
        NativeGUICallee& self = Self(target);
        IMGUIState& state = *IMGUIState::Get();
        NativeEvent& event = *state.currentEvent;
        state.clipStack.BeginOnGUI(event);
        state.BeginBehaviour(self.ids);
        self.log.push_back(self.name + ":" + std::to_string(event.type) + (layoutMode ? "" : ":nolayout"));
        if (self.depth != 1)
            state.depth = self.depth;
        if (self.code)
            self.code(state, self);
        state.EndBehaviour();
        state.clipStack.EndOnGUI(event);
        return state.currentEvent->type == kNativeEventUsed;
    }

    std::vector<std::string>& log;
    std::string name;
    bool usesLayout;
    int depth = 1;
    Code code;
    BehaviourGUIState ids;
    GUICallee callee;
    GUICalleeNode node;
};

// A manager for the test's life, with its GUI state.
class IMGUIPassTest : public testing::Test
{
protected:
    void SetUp() override { m_Manager = &IMGUIManager::Create(); }
    void TearDown() override { IMGUIManager::Destroy(); }

    IMGUIManager& Manager() { return *m_Manager; }
    static NativeEvent Event(int type, float x = 0.0f, float y = 0.0f)
    {
        NativeEvent event;
        event.type = type;
        event.mousePosition[0] = x;
        event.mousePosition[1] = y;
        return event;
    }
    static NativeEvent Key(uint16_t character, int modifiers = 0)
    {
        NativeEvent event = Event(kNativeEventKeyPress);
        event.character = character;
        event.modifiers = modifiers;
        return event;
    }
    // One event through the pass, as the queue dispatches it.
    void Send(NativeEvent event) { Manager().DispatchEvent(event, true); }
    void Repaint(NativeEvent event = Event(kNativeEventRepaintPass)) { Manager().DispatchEvent(event, false); }
    void Add(NativeGUICallee& callee) { Manager().AddGUIBehaviour(callee.node); }

    std::vector<std::string> m_Log;

private:
    IMGUIManager* m_Manager = nullptr;
};

// A window function of the tests: a managed delegate of the test scripts'
// GUIWindowProbe whose every run calls the test's code with the window's ID.
// While one lives the scripting manager's window call is the probe's, which
// runs the delegate alone (the managed GUI's own brackets it in a managed
// layout pass these tests do not make). One at a time.
class TestWindowFunction
{
public:
    typedef std::function<void(IMGUIState& state, int id)> Code;

    explicit TestWindowFunction(Code code = Code()) : code(std::move(code))
    {
        MonoManager* manager = SharedLoadedManager();
        static bool registered = false;
        if (!registered)
        {
            RegisterInternalCall("GUIWindowProbe::Ran", &Ran);
            registered = true;
        }
        // The style and event wrappers' own calls: their finalizers run them too,
        // when the managed runtime shuts down.
        AddInternalCallGroup(&RegisterGUIStyleBindings);
        AddInternalCallGroup(&RegisterGUIEventBindings);
        CommonScriptingClasses& table = manager->GetCommonClasses();
        m_SavedCall = table.slots[kCommonCallWindowDelegate];
        table.slots[kCommonCallWindowDelegate] =
            manager->GetMethodLookup().FindMethod("", "GUIWindowProbe", "CallWindowDelegate", 0);
        EXPECT_NE(nullptr, table.slots[kCommonCallWindowDelegate]);
        m_Delegate = Pin("Callback");
        s_Current = this;
    }
    ~TestWindowFunction()
    {
        SharedLoadedManager()->GetCommonClasses().slots[kCommonCallWindowDelegate] = m_SavedCall;
        mono_gchandle_free(m_Delegate);
        for (uint32_t handle : m_Styles)
            mono_gchandle_free(handle);
        s_Current = nullptr;
    }
    TestWindowFunction(const TestWindowFunction&) = delete;
    TestWindowFunction& operator=(const TestWindowFunction&) = delete;

    // A declaration with this function and, when given, the style.
    GUIWindows::Declaration Declaration(MonoObject* style = nullptr) const
    {
        GUIWindows::Declaration declaration;
        declaration.function = mono_gchandle_get_target(m_Delegate);
        declaration.style = style;
        return declaration;
    }
    // A new managed style, kept for the function's life, and its native record.
    MonoObject* NewStyle(GUIStyle*& native)
    {
        m_Styles.push_back(Pin("Style"));
        MonoObject* style = mono_gchandle_get_target(m_Styles.back());
        native = NativeGUIStyleOf(style);
        return style;
    }

    Code code;

private:
    static uint32_t Pin(const char* method)
    {
        ManagedOutcome made = CallStaticProbe("GUIWindowProbe", method, {});
        EXPECT_EQ("", made.exceptionClass) << method;
        return mono_gchandle_new(made.value, true);
    }
    static void Ran(int id)
    {
        if (s_Current != nullptr && s_Current->code)
            s_Current->code(*IMGUIState::Get(), id);
    }

    inline static TestWindowFunction* s_Current = nullptr;
    void* m_SavedCall = nullptr;
    uint32_t m_Delegate = 0;
    std::vector<uint32_t> m_Styles;
};
