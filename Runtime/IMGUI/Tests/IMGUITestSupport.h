#pragma once
// Native callees for the OnGUI pass: each runs a function as its GUI code,
// bracketed as a behaviour's OnGUI call is, and records what it saw.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/IMGUI/IMGUIState.h"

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
