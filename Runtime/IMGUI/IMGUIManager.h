#pragma once
// The engine-side driver of the immediate-mode GUI: the callees that have
// OnGUI, the queue of input events, and the OnGUI pass that gives each
// event (after a layout pass) and each frame's repaint to them.
#include <deque>
#include "Runtime/IMGUI/GUICallee.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Input/NativeEvent.h"
#include "Runtime/Utilities/dynamic_array.h"

class MonoBehaviour;

// The part of the GUI state that survives from one pass to the next.
struct GUIFocusState
{
    int32_t keyboardControl = 0;
    bool hasKeyboardFocus = true;
    GUIWindowSet* windows = nullptr;           // owned
    NamedGUIControls* namedControls = nullptr; // owned

    void Free();
};

struct GUIDepthEntry
{
    GUICallbackEntry entry;
    int32_t depth;
};

class IMGUIManager
{
public:
    static IMGUIManager& Create();
    static void Destroy();
    static IMGUIManager* Instance();

    void AddGUIBehaviour(GUICalleeNode& node);
    void QueueEvent(const NativeEvent& event);
    void DispatchQueuedEvents();
    void Repaint();
    // The OnGUI pass; input is true for queued events and false for the repaint
    // (the pass tells them apart by the event's type).
    void DispatchEvent(NativeEvent& event, bool input);

    float GetLastInputTime() const { return m_LastInputTime; }
    void SetWindowsAteLastEvent(bool ate) { m_WindowsAteLastEvent = ate; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    const NativeEvent& GetLastEvent() const { return m_LastEvent; }
    size_t GetQueuedEventCount() const { return m_EventQueue.size(); }
    GUIFocusState& GetSavedFocus() { return m_SavedFocus; }

    // A callee that is being destroyed: the running pass no longer calls it.
    void ForgetCallee(void* target);

    // The callee of a script behaviour.
    static GUICallbackEntry MakeBehaviourEntry(MonoBehaviour& behaviour);

private:
    IMGUIManager() = default;
    ~IMGUIManager();
    void MoveFocusInto(IMGUIState& state);
    void MoveFocusOut(IMGUIState& state);

    GUICalleeList m_GUIBehaviours;
    std::deque<NativeEvent> m_EventQueue;
    bool m_MouseUsed = false;
    bool m_WindowsAteLastEvent = false;
    struct DepthList;
    DepthList* m_DepthList = nullptr;
    dynamic_array<GUICallbackEntry>* m_Callees = nullptr; // the running pass's collected callees
    float m_LastInputTime = 0.0f;
    NativeEvent m_LastEvent;
    GUIFocusState m_SavedFocus;
};
