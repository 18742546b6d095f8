#pragma once
// The one record every native GUI operation and GUI internal call works on
// during an OnGUI pass: the current event, the scripts' colours and flags,
// the clip stack, tooltips, keyboard and hot controls and the control IDs of
// the running behaviour or window.
#include <cstdint>
#include <map>
#include "Runtime/Filters/Misc/UTF16String.h"
#include "Runtime/IMGUI/BehaviourGUIState.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Input/NativeEvent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/EngineString.h"

class GUIWindowSet;

enum GUIFocusType
{
    kGUIFocusNative = 0,   // not keyboard-focusable
    kGUIFocusKeyboard = 1, // takes part in Tab cycling
    kGUIFocusPassive = 2   // not focusable, never takes a pending control name
};

// Shared by every pass, created on first use and never freed.
struct GUIGlobalControlState
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
    bool hoverEnabled = true; // false while the mouse is over a window other than the one drawn
};
GUIGlobalControlState& GetGUIGlobalControlState();

struct NamedGUIControl
{
    int32_t controlID;
    int32_t windowID; // -1 outside windows
};
// Ordered by name: the focused-name lookup returns the first match in name order.
typedef std::map<EngineString, NamedGUIControl> NamedGUIControls;

struct IMGUIState
{
    int32_t keyboardControl = 0;
    NamedGUIControls* namedControls = nullptr;
    GUIWindowSet* windows = nullptr;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t hasKeyboardFocus = 1;
    EngineString* nextControlName = nullptr;
    UTF16String* mouseTooltip = nullptr;
    UTF16String* keyboardTooltip = nullptr;
    BehaviourGUIState* currentGUIState = nullptr;
    GUIClipStack clipStack;
    int32_t mouseUsed = 0;
    GUIGlobalControlState* globalControls = nullptr;
    NativeEvent* currentEvent = nullptr;
    int32_t onGUIDepth = 0;

    static IMGUIState& Create();
    static void Destroy();
    // The singleton; null outside Create ... Destroy.
    static IMGUIState* Get();

    // Makes the managed master event current, then copies the event into the current event.
    void SetMasterEvent(const NativeEvent& event);
    void SetCurrentEvent(NativeEvent* event) { currentEvent = event; }

    void BeginBehaviour(BehaviourGUIState& state);
    void EndBehaviour();

    int32_t GetControlID(int32_t hint, int32_t focusType);
    int32_t GetControlIDWithRect(int32_t hint, int32_t focusType, const Rectf& rect);
    int32_t GetPermanentControlID();

    void SetNextControlName(const char* name);
    EngineString GetNameOfFocusedControl() const;
    void FocusControl(const char* name);

    void SetMouseTooltip(const UTF16String& text);
    void SetKeyboardTooltip(const UTF16String& text);

    // The control that Tab (forward) or Shift-Tab moves to; 0 when none is focusable.
    static int32_t CycleKeyboardControl(BehaviourGUIState* const* list, size_t count, bool forward);

    // The event type scripts see.
    int32_t GetFilteredEventType(const NativeEvent& event) const;

private:
    int32_t AllocateControlID(int32_t hint, int32_t focusType, const Rectf* rect);
    NativeEvent m_OwnEvent;
};
