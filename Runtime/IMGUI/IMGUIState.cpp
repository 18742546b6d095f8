/*
 * Holds the one state that GUI code works on during a pass and decides which control sees which
 * event. Behaviours are bracketed by BeginBehaviour and EndBehaviour; in between, control IDs come
 * from the behaviour's own list, so a control keeps its ID from the layout pass to the real event.
 * On a key press the same allocation notes the focusable neighbours of the focused control, which
 * CycleKeyboardControl reads afterwards.
 */
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
IMGUIState* g_State = nullptr;

template <class T>
void FreeOwned(T*& pointer)
{
    if (pointer != nullptr)
        RAROD_DELETE(pointer, kMemUtility);
    pointer = nullptr;
}

bool IsMouseType(int32_t type)
{
    return type >= kNativeEventMouseDown && type <= kNativeEventMouseDrag;
}
} // namespace

GUIGlobalControlState& GetGUIGlobalControlState()
{
    // Made on first use and not freed by IMGUIState::Destroy, so a state created later goes on
    // with the same hot control and ID counter.
    static GUIGlobalControlState* shared = new GUIGlobalControlState();
    return *shared;
}

IMGUIState& IMGUIState::Create()
{
    if (g_State == nullptr)
    {
        g_State = RAROD_NEW(IMGUIState, kMemUtility);
        g_State->globalControls = &GetGUIGlobalControlState();
        g_State->currentEvent = &g_State->m_OwnEvent;
    }
    return *g_State;
}

void IMGUIState::Destroy()
{
    if (g_State == nullptr)
        return;
    IMGUIState* state = g_State;
    // Cleared first, so Get already returns null while the parts are being freed.
    g_State = nullptr;
    FreeOwned(state->nextControlName);
    FreeOwned(state->mouseTooltip);
    FreeOwned(state->keyboardTooltip);
    FreeOwned(state->namedControls);
    FreeOwned(state->windows);
    RAROD_DELETE(state, kMemUtility);
}

IMGUIState* IMGUIState::Get()
{
    return g_State;
}

// The managed call comes before the copy, so the event is written to wherever currentEvent points
// after that call.
void IMGUIState::SetMasterEvent(const NativeEvent& event)
{
    ScriptingManager* manager = CurrentScriptingManager();
    if (ScriptingMethodRecord* method =
            manager != nullptr ? manager->GetCommonClasses().Method(kCommonMakeMasterEventCurrent) : nullptr)
    {
        ScriptingInvocationNoArgs invocation(method);
        invocation.Call();
    }
    *currentEvent = event;
}

// Resets the colours, enabled, changed and depth, so one script's settings do not reach the next.
// The record is kept by pointer and has to live until EndBehaviour; outside the two calls, control
// IDs come straight from the global counter.
void IMGUIState::BeginBehaviour(BehaviourGUIState& state)
{
    currentGUIState = &state;
    color = backgroundColor = contentColor = ColorRGBAf(1, 1, 1, 1);
    enabled = 1;
    changed = 0;
    depth = 1;
    state.ResetForPass();
    ++onGUIDepth;
}

void IMGUIState::EndBehaviour()
{
    // Tooltips live within one behaviour's call.
    FreeOwned(nextControlName);
    FreeOwned(mouseTooltip);
    FreeOwned(keyboardTooltip);
    currentGUIState = nullptr;
    --onGUIDepth;
}

int32_t IMGUIState::GetControlID(int32_t hint, int32_t focusType)
{
    return AllocateControlID(hint, focusType, nullptr);
}

int32_t IMGUIState::GetControlIDWithRect(int32_t hint, int32_t focusType, const Rectf& rect)
{
    return AllocateControlID(hint, focusType, &rect);
}

int32_t IMGUIState::GetPermanentControlID()
{
    return globalControls->nextControlID++;
}

// Looks from the cursor for the next entry with the same hint and moves the cursor past it;
// without one it appends a new entry. With hints A, B, A holding IDs 5, 6, 7, asking for B gives 6
// and cursor 2, then A gives 7 and cursor 3, then C adds a fourth entry. Calls in the same order
// thus get the same IDs.
int32_t IMGUIState::AllocateControlID(int32_t hint, int32_t focusType, const Rectf* rect)
{
    BehaviourGUIState* ids = currentGUIState;
    if (ids == nullptr)
        return GetPermanentControlID();

    int32_t result = -1;
    const int32_t type = currentEvent->type;
    // Once the event is used, the controls that follow get -1 and neither the list nor the cursor
    // moves.
    if (type != kNativeEventUsed)
    {
        ControlIDEntry* entry = nullptr;
        for (uint32_t i = ids->cursor; i < ids->idList.size(); ++i)
        {
            if (ids->idList[i].hint != hint)
                continue;
            ids->cursor = i + 1;
            if (ids->idList[i].id != 0)
                entry = &ids->idList[i];
            break;
        }
        if (entry == nullptr)
        {
            ControlIDEntry added = {hint, GetPermanentControlID(), focusType == kGUIFocusKeyboard,
                                    Rectf(-1, -1, -1, -1)};
            ids->idList.push_back(added);
            ids->cursor = uint32_t(ids->idList.size());
            entry = &ids->idList.back();
        }
        result = entry->id;

        if (type == kNativeEventKeyPress && enabled && focusType == kGUIFocusKeyboard)
        {
            // Tested before the branch below, so the focused control is not taken for its own
            // successor. With focusable IDs 11, 12, 13 and keyboardControl 12, the scan ends with
            // first 11, previous 11, next 13 and last 13.
            if (ids->focusScan == BehaviourGUIState::kAfterKeyboardControl)
            {
                ids->nextFocusableID = result;
                ids->focusScan = BehaviourGUIState::kNextFocusableFound;
            }
            if (ids->focusScan == BehaviourGUIState::kBeforeKeyboardControl)
            {
                if (ids->firstFocusableID == -1)
                    ids->firstFocusableID = result;
                if (result == keyboardControl)
                {
                    ids->focusScan = BehaviourGUIState::kAfterKeyboardControl;
                    ids->holdsKeyboardControl = true;
                }
                else
                    ids->previousFocusableID = result;
            }
            ids->lastFocusableID = result;
        }
        if (rect != nullptr && type != kNativeEventLayoutPass && focusType != kGUIFocusNative &&
            focusType != kGUIFocusPassive)
            entry->rect = *rect;
    }

    // The pending name goes to the first control that is not passive; a passive one leaves it
    // waiting. A window ID of -1 means the control is outside any window.
    if (focusType != kGUIFocusPassive && nextControlName != nullptr)
    {
        if (namedControls == nullptr)
            namedControls = RAROD_NEW(NamedGUIControls, kMemUtility);
        GUIWindow* window = windows != nullptr ? windows->currentWindow : nullptr;
        (*namedControls)[*nextControlName] = NamedGUIControl{result, window != nullptr ? window->id : -1};
        FreeOwned(nextControlName);
    }
    return result;
}

void IMGUIState::SetNextControlName(const char* name)
{
    FreeOwned(nextControlName);
    nextControlName = RAROD_NEW(EngineString, kMemUtility, name != nullptr ? name : "");
}

EngineString IMGUIState::GetNameOfFocusedControl() const
{
    if (namedControls != nullptr)
        for (const auto& named : *namedControls)
            if (named.second.controlID == keyboardControl)
                return named.first;
    return EngineString();
}

// An unknown or null name clears the keyboard focus and passes -1 as the window.
void IMGUIState::FocusControl(const char* name)
{
    const NamedGUIControl* found = nullptr;
    if (namedControls != nullptr && name != nullptr)
    {
        auto it = namedControls->find(EngineString(name));
        if (it != namedControls->end())
            found = &it->second;
    }
    keyboardControl = found != nullptr ? found->controlID : 0;
    GUIWindows::FocusWindow(*this, found != nullptr ? found->windowID : -1);
}

// Replaces any earlier text, so of several overlapping labels the last one drawn wins.
void IMGUIState::SetMouseTooltip(const UTF16String& text)
{
    FreeOwned(mouseTooltip);
    mouseTooltip = RAROD_NEW(UTF16String, kMemUtility, text);
}

void IMGUIState::SetKeyboardTooltip(const UTF16String& text)
{
    FreeOwned(keyboardTooltip);
    keyboardTooltip = RAROD_NEW(UTF16String, kMemUtility, text);
}

// Returns the neighbour inside the holder's record if there is one, otherwise goes round the other
// records and comes back to the holder's own last. With three records and holder 2, forward tries
// 0, 1, 2. A result of 0 means nothing can take the focus.
int32_t IMGUIState::CycleKeyboardControl(BehaviourGUIState* const* list, size_t count, bool forward)
{
    if (count == 0)
        return 0;
    const int n = int(count);
    int holder = -1;
    for (int i = 0; i < n; ++i)
        if (list[i]->holdsKeyboardControl)
        {
            holder = i;
            break;
        }
    if (forward)
    {
        if (holder >= 0 && list[holder]->nextFocusableID != -1)
            return list[holder]->nextFocusableID;
        const int start = holder >= 0 ? (holder + 1) % n : 0;
        for (int step = 0; step < n; ++step)
        {
            const BehaviourGUIState* candidate = list[(start + step) % n];
            if (candidate->firstFocusableID != -1)
                return candidate->firstFocusableID;
        }
        return 0;
    }
    if (holder >= 0 && list[holder]->previousFocusableID != -1)
        return list[holder]->previousFocusableID;
    // From the record before the holder backwards, the holder itself last.
    const int start = holder >= 0 ? holder : n;
    for (int step = 1; step <= n; ++step)
    {
        // The remainder of a negative number is negative in C++, hence the added n: with n 3 and
        // holder 0 the steps give 2, 1, 0. Without a holder, start is n and the order is the same.
        const BehaviourGUIState* candidate = list[((start - step) % n + n) % n];
        if (candidate->lastFocusableID != -1)
            return candidate->lastFocusableID;
    }
    return 0;
}

// A disabled GUI still lays out and repaints but sees no input. Outside the clip, presses,
// releases and drag-and-drop events are ignored, while the remaining types pass.
int32_t IMGUIState::GetFilteredEventType(const NativeEvent& event) const
{
    const int32_t type = event.type;
    if (!enabled)
        return type == kNativeEventRepaintPass || type == kNativeEventLayoutPass || type == kNativeEventUsed
                   ? type
                   : kNativeEventIgnore;
    if (clipStack.IsMouseInside() || type > 10)
        return type;
    if (type == kNativeEventMouseDown || type == kNativeEventMouseUp || type == kNativeEventDragHover ||
        type == kNativeEventDragDrop)
        return kNativeEventIgnore;
    return type;
}

// With no hot control the plain filter decides. Otherwise the hot control also gets mouse events
// from outside the clip: if 12 is hot, a release out there reaches 12 and is ignored for 13, which
// lets a button end its press. Key and wheel events also reach the control with keyboard focus.
int32_t NativeEvent::GetTypeForControl(const IMGUIState& state, const NativeEvent& event, int32_t controlID)
{
    const int32_t hot = state.globalControls->hotControl;
    if (hot == 0)
        return state.GetFilteredEventType(event);
    const int32_t type = event.type;
    const bool inside = state.clipStack.IsMouseInside();
    if (type == kNativeEventKeyPress || type == kNativeEventKeyRelease || type == kNativeEventWheelScroll)
    {
        if (!state.enabled)
            return kNativeEventIgnore;
        return inside || controlID == hot || controlID == state.keyboardControl ? type : kNativeEventIgnore;
    }
    if (type >= kNativeEventRepaintPass)
        return type;
    if (IsMouseType(type))
    {
        if (!state.enabled)
            return kNativeEventIgnore;
        return inside || controlID == hot ? type : kNativeEventIgnore;
    }
    return type;
}
