/*
 * Keeps the GUI windows of an IMGUIState, passes events to them and runs their script callbacks.
 * DoWindow records a window's rect, title, pinned callback objects and current GUI state, and
 * GUIWindow::OnGUI later runs the callback under that state. BeginWindows gives an input event to
 * at most one window, while EndWindows runs the layout and repaint passes. A layout pass has to
 * call BeginWindows, DoWindow for each live window, then EndWindows, which deletes list windows
 * that were not declared. The list is kept front to back by depth, with a modal window held apart
 * from it.
 */
#include "Runtime/IMGUI/GUIWindows.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// One drag at a time, shared by every window.
struct DragState
{
    // The distance from the window's corner to the mouse, in absolute space, taken at mouse down.
    Vector2f offset = Vector2f(0, 0);
    // The size at mouse down, put back on each move so that a drag cannot resize the window.
    Vector2f size = Vector2f(0, 0);
} g_Drag;

// A handle of 0 stands for no object, which is what FreeHandle and the tests in this code rely on.
uint32_t PinOrZero(MonoObject* object)
{
    return object != nullptr ? NewPinnedGCHandle(object) : 0;
}

// Zeroing the handle makes a second release do nothing. That matters because DoWindow, EndWindows
// and RepaintModalWindow may each release the same window.
void FreeHandle(uint32_t& handle)
{
    if (handle != 0)
        FreeGCHandle(handle);
    handle = 0;
}

// The affine part of a matrix applied to a point (no perspective division).
Vector2f ApplyAffine(const Matrix4x4f& m, const Vector2f& p)
{
    const Vector3f r = m.MultiplyPoint3(Vector3f(p.x, p.y, 0.0f));
    return Vector2f(r.x, r.y);
}

// What a window pass saves and puts back.
struct SavedGUIState
{
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;

    explicit SavedGUIState(const IMGUIState& state)
        : matrix(state.clipStack.GetMatrix()), color(state.color), backgroundColor(state.backgroundColor),
          contentColor(state.contentColor), enabled(state.enabled)
    {
    }
    void Restore(IMGUIState& state) const
    {
        // The matrix goes back through SetMatrix, because the event's mouse position has to be
        // converted along with it.
        state.clipStack.SetMatrix(*state.currentEvent, matrix);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
    }
};

void SortIfNeeded(GUIWindowSet& set)
{
    if (set.needsSort)
        GUIWindows::SortWindows(set);
}

void RunWindow(IMGUIState& state, GUIWindow* window)
{
    if (window != nullptr)
        window->OnGUI(state);
}

void CallWindowDelegate(GUIWindow& window)
{
    ScriptingManager* manager = CurrentScriptingManager();
    ScriptingMethodRecord* method =
        manager != nullptr ? manager->GetCommonClasses().Method(kCommonCallWindowDelegate) : nullptr;
    if (method == nullptr)
        return;
    // The arguments are pushed in the order of the managed method's parameters, so a change here
    // needs the same change on the script side. A missing skin or style is passed as null.
    ScriptingInvocation invocation(method);
    invocation.arguments.PushObject(GCHandleTarget(window.function));
    invocation.arguments.PushInt(window.id);
    invocation.arguments.PushObject(window.skin != 0 ? GCHandleTarget(window.skin) : nullptr);
    invocation.arguments.PushInt(window.layoutFlag ? 1 : 0);
    invocation.arguments.PushFloat(window.position.width);
    invocation.arguments.PushFloat(window.position.height);
    invocation.arguments.PushObject(window.style != 0 ? GCHandleTarget(window.style) : nullptr);
    // An exception escaping the window call is dropped; the window pass goes on.
    invocation.logExceptions = false;
    invocation.Call();
}
} // namespace

void GUIWindow::ReleaseHandles()
{
    FreeHandle(function);
    FreeHandle(skin);
    FreeHandle(style);
}

// No handle, no native slot and an empty slot all give null; OnGUI then skips the frame and still
// runs the window's content.
const GUIStyle* GUIWindow::ResolveStyle() const
{
    if (style == 0)
        return nullptr;
    void** slot = ManagedNativeSlot(GCHandleTarget(style));
    return slot != nullptr ? static_cast<const GUIStyle*>(*slot) : nullptr;
}

// Overwrites the colours, enabled flag and matrix of the state and leaves them so; BeginWindows
// and EndWindows wrap their calls in a SavedGUIState for that reason. The frame is drawn before
// the clip is pushed, since position is in the space around the window.
void GUIWindow::OnGUI(IMGUIState& state)
{
    NativeEvent& event = *state.currentEvent;
    GUIWindowSet& set = *state.windows;
    state.color = savedColor;
    state.backgroundColor = savedBackgroundColor;
    state.contentColor = savedContentColor;
    state.enabled = savedEnabled;
    state.clipStack.SetMatrix(event, savedMatrix);
    set.currentWindow = this;

    // This needs the matrix set above: SetMatrix has by now converted the mouse position into the
    // space that position is in.
    const bool mouseInside = position.Contains(event.mousePosition[0], event.mousePosition[1]);
    if (event.type == kNativeEventRepaintPass && mouseInside)
        state.mouseUsed = 1;
    const int32_t hadKeyboardFocus = state.hasKeyboardFocus;
    const bool focused = set.focusedWindowID == id;
    if (event.type == kNativeEventRepaintPass)
        if (const GUIStyle* frame = ResolveStyle())
            frame->Draw(state, position, title, mouseInside, false, focused, false);

    state.clipStack.Push(event, position, Vector2f(0, 0), Vector2f(0, 0), false);
    // Windows run in the middle of another GUI pass, so the outer GUI state and depth are kept
    // aside while the window's own guiState is current. They go back only after EndBehaviour has
    // closed the window's state.
    BehaviourGUIState* outer = state.currentGUIState;
    const int32_t outerDepth = state.depth;
    state.BeginBehaviour(guiState);
    state.hasKeyboardFocus = focused;
    CallWindowDelegate(*this);
    state.EndBehaviour();
    state.currentGUIState = outer;
    state.depth = outerDepth;
    state.clipStack.Pop(event);
    // From here on DragWindow reports an error again, as no window callback is running.
    set.currentWindow = nullptr;
    state.hasKeyboardFocus = hadKeyboardFocus;
}

// The set owns its windows. A window is either in the list or the modal one, not both, so none is
// deleted twice.
GUIWindowSet::~GUIWindowSet()
{
    for (GUIWindow* window : windowList)
        RAROD_DELETE(window, kMemUtility);
    windowList.clear();
    if (modalWindow != nullptr)
        RAROD_DELETE(modalWindow, kMemUtility);
    modalWindow = nullptr;
}

namespace GUIWindows
{
// Searches the list and then the modal window; null means an unknown ID or that DoWindow has not
// yet created a set.
GUIWindow* FindWindow(IMGUIState& state, int32_t id)
{
    if (state.windows == nullptr)
        return nullptr;
    for (GUIWindow* window : state.windows->windowList)
        if (window->id == id)
            return window;
    GUIWindow* modal = state.windows->modalWindow;
    return modal != nullptr && modal->id == id ? modal : nullptr;
}

GUIWindow* FindFocusedWindow(IMGUIState& state)
{
    if (state.windows == nullptr)
        return nullptr;
    return FindWindow(state, state.windows->focusedWindowID);
}

bool HasModalWindow(const IMGUIState& state)
{
    return state.windows != nullptr && state.windows->modalWindow != nullptr;
}

// Lower depth is nearer the front. Renumbering from 0 keeps -1 free as the value that puts a
// window before the others: with depths 0, 1, 2, giving the third -1 and sorting makes it 0 and
// the others 1 and 2. Windows of equal depth may end up in either order.
void SortWindows(GUIWindowSet& set)
{
    std::sort(set.windowList.begin(), set.windowList.end(),
              [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < set.windowList.size(); ++i)
        set.windowList[i]->depth = int32_t(i);
    set.needsSort = false;
}

// Finds or creates the window of this ID and refreshes what later passes need. The callback does
// not run here. The returned rect is the window's actual place, which callers should pass in next
// time so that a drag lasts.
Rectf DoWindow(IMGUIState& state, int32_t id, const Rectf& rect, const Declaration& managed, const GUIContent& title,
               bool layoutFlag, bool modal)
{
    if (state.windows == nullptr)
        state.windows = RAROD_NEW(GUIWindowSet, kMemUtility);
    GUIWindowSet& set = *state.windows;
    GUIWindow* window = FindWindow(state, id);
    if (window != nullptr)
    {
        // An ordinary window can become modal if no other is; if one exists, it stays ordinary and
        // is still updated below. Passing modal as false does not turn a modal window back.
        if (modal && window != set.modalWindow)
        {
            if (set.modalWindow == nullptr)
            {
                // It must leave the list before it becomes modal, or the layout pass and the
                // destructor would meet it twice.
                set.windowList.erase(std::find(set.windowList.begin(), set.windowList.end(), window));
                set.modalWindow = window;
                set.needsSort = true;
            }
            else
                ErrorString("Attempting to show modal windows at once; the newer windows will not be modal");
        }
    }
    else
    {
        // A new window is refused outright, unlike an existing one above: nothing is created and
        // the caller gets its own rect back.
        if (modal && set.modalWindow != nullptr)
        {
            ErrorString("You cannot show two modal windows at once");
            return rect;
        }
        window = RAROD_NEW(GUIWindow, kMemUtility);
        window->id = id;
        // Sorts before the renumbered windows, so a new window opens in front.
        window->depth = -1;
        if (modal)
            set.modalWindow = window;
        else
        {
            set.windowList.push_back(window);
            set.needsSort = true;
        }
    }

    // After DragWindow or MoveWindow the stored position wins over the caller's rect once. If the
    // caller passes x 10 and a drag put the window at 40, this call keeps and returns 40, and the
    // next call follows the caller again.
    if (window->moved)
        window->moved = false;
    else
        window->position = rect;
    window->title.text = title.text;
    window->title.tooltip = title.tooltip;
    window->title.image = title.image;
    // The handles of the previous pass must be freed before new ones overwrite them, or those
    // objects would stay pinned.
    window->ReleaseHandles();
    window->function = PinOrZero(managed.function);
    window->skin = PinOrZero(managed.skin);
    window->style = PinOrZero(managed.style);
    window->used = true;
    window->savedColor = state.color;
    window->savedBackgroundColor = state.backgroundColor;
    window->savedContentColor = state.contentColor;
    window->savedEnabled = state.enabled != 0;
    window->savedMatrix = state.clipStack.GetMatrix();
    window->layoutFlag = layoutFlag;
    return window->position;
}

// The list runs front to back, so the first hit is the frontmost window; it must be sorted before
// the call. The search leaves the clip matrix of the last window tested in place, so the caller
// has to restore its own.
GUIWindow* WindowUnderMouse(IMGUIState& state)
{
    if (state.windows == nullptr)
        return nullptr;
    GUIWindowSet& set = *state.windows;
    NativeEvent& event = *state.currentEvent;
    if (set.modalWindow != nullptr && set.modalWindow->position.Contains(event.mousePosition[0], event.mousePosition[1]))
        return set.modalWindow;
    for (GUIWindow* window : set.windowList)
    {
        // The matrix rewrites the event's mouse position into the window's space.
        state.clipStack.SetMatrix(event, window->savedMatrix);
        if (window->position.Contains(event.mousePosition[0], event.mousePosition[1]))
            return window;
    }
    return nullptr;
}

// Picks one target for an input event and runs it here, before the caller's own controls see the
// event. For a layout pass it only clears the used marks, which DoWindow sets again.
void BeginWindows(IMGUIState& state, bool setupClip, bool noModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowSet& set = *state.windows;
    NativeEvent& event = *state.currentEvent;
    const SavedGUIState saved(state);
    if (setupClip)
        state.clipStack.BeginOnGUI(event);
    SortIfNeeded(set);

    GUIWindow* modal = !noModal ? set.modalWindow : nullptr;
    GUIWindow* target = nullptr;
    switch (event.type)
    {
    case kNativeEventMouseDown:
        // Focus is dropped first, so a press outside the windows leaves none focused.
        set.focusedWindowID = -1;
        target = modal != nullptr ? modal : WindowUnderMouse(state);
        if (target != nullptr)
        {
            // Moves the pressed window to the front. The sort follows at once, before the callback
            // runs and reads the new order.
            target->depth = -1;
            set.focusedWindowID = target->id;
            SortWindows(set);
        }
        break;
    case kNativeEventMouseUp:
    case kNativeEventMouseMove:
    case kNativeEventMouseDrag:
        if (modal != nullptr)
            target = modal;
        else if (state.globalControls->hotControl != 0)
            target = FindFocusedWindow(state);
        else
            target = WindowUnderMouse(state);
        break;
    case kNativeEventWheelScroll:
    case kNativeEventDragHover:
    case kNativeEventDragDrop:
    case kNativeEventDragLeave:
        target = modal != nullptr ? modal : WindowUnderMouse(state);
        break;
    case kNativeEventRepaintPass:
        // Controls outside the windows may show hover only if no modal window is up and no window
        // covers the mouse.
        state.globalControls->hoverEnabled = modal != nullptr ? false : WindowUnderMouse(state) == nullptr;
        return;
    case kNativeEventLayoutPass:
        for (GUIWindow* window : set.windowList)
            window->used = false;
        if (modal != nullptr)
            modal->used = false;
        break;
    default:
        // Events not listed above go to the modal or focused window, wherever the mouse is.
        target = modal != nullptr ? modal : FindFocusedWindow(state);
        break;
    }

    if (target != nullptr && target->HasFunction())
    {
        // Read before the callback, which may change the event's type by using it.
        const int32_t type = event.type;
        target->OnGUI(state);
        if (modal != nullptr)
        {
            const bool pointer = type == kNativeEventMouseDown || type == kNativeEventWheelScroll;
            // Under a modal window, pointer events end here so that nothing behind it reacts.
            // Moves and releases pass on while a control is hot, since the holder of the mouse
            // still needs them.
            const bool unheldPointer = (type == kNativeEventMouseUp || type == kNativeEventMouseMove ||
                                        type == kNativeEventMouseDrag) &&
                                       state.globalControls->hotControl == 0;
            if (pointer || unheldPointer)
                event.type = kNativeEventIgnore;
        }
    }
    saved.Restore(state);
    if (setupClip)
        state.clipStack.EndOnGUI(event);
}

// Runs the repaint and layout passes; other events were handled in BeginWindows and here only lead
// to the release of handles.
void EndWindows(IMGUIState& state, bool noModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowSet& set = *state.windows;
    NativeEvent& event = *state.currentEvent;
    const SavedGUIState saved(state);
    const int32_t type = event.type;
    if (type == kNativeEventRepaintPass)
    {
        GUIWindow* hovered = set.modalWindow != nullptr ? set.modalWindow : WindowUnderMouse(state);
        // Back to front, so that nearer windows paint over farther ones. Only the window under the
        // mouse gets hover, and none does while a modal window exists.
        for (size_t i = set.windowList.size(); i-- > 0;)
        {
            GUIWindow* window = set.windowList[i];
            state.globalControls->hoverEnabled = window == hovered && set.modalWindow == nullptr;
            RunWindow(state, window);
        }
        state.globalControls->hoverEnabled = noModal || set.modalWindow == nullptr;
    }
    else if (type == kNativeEventLayoutPass)
    {
        // Walking backwards keeps the remaining indices valid while windows are erased.
        for (size_t i = set.windowList.size(); i-- > 0;)
        {
            GUIWindow* window = set.windowList[i];
            if (window->used)
                continue;
            set.windowList.erase(set.windowList.begin() + i);
            RAROD_DELETE(window, kMemUtility);
            set.needsSort = true;
        }
        bool focusKept = false;
        for (GUIWindow* window : set.windowList)
            focusKept = focusKept || window->id == set.focusedWindowID;
        if (!focusKept)
            set.focusedWindowID = -1;
        if (!noModal && set.modalWindow != nullptr && !set.modalWindow->used)
        {
            RAROD_DELETE(set.modalWindow, kMemUtility);
            set.modalWindow = nullptr;
        }
        SortIfNeeded(set);
        if (!noModal)
            RunWindow(state, set.modalWindow);
        for (size_t i = 0; i < set.windowList.size(); ++i)
            RunWindow(state, set.windowList[i]);
    }
    saved.Restore(state);
    // Handles pinned in a layout pass are kept, because BeginWindows runs callbacks for the next
    // event before DoWindow pins them anew. With a modal window and noModal off they are kept as
    // well, for RepaintModalWindow.
    if (type != kNativeEventLayoutPass && !(set.modalWindow != nullptr && !noModal))
        ReleaseHandles(state);
}

// EndWindows does not paint the modal window. This draws it afterwards, above the others, and then
// frees the handles that were left pinned for it.
void RepaintModalWindow(IMGUIState& state)
{
    if (state.windows == nullptr || state.currentEvent->type != kNativeEventRepaintPass)
        return;
    state.globalControls->hoverEnabled = true;
    RunWindow(state, state.windows->modalWindow);
    ReleaseHandles(state);
}

void ReleaseHandles(IMGUIState& state)
{
    if (state.windows == nullptr)
        return;
    for (GUIWindow* window : state.windows->windowList)
        window->ReleaseHandles();
    if (state.windows->modalWindow != nullptr)
        state.windows->modalWindow->ReleaseHandles();
}

// Must run inside a window's callback, with dragRect in that window's own coordinates. The new
// position reaches the caller through the next DoWindow.
void DragWindow(IMGUIState& state, const Rectf& dragRect)
{
    GUIWindow* window = state.windows != nullptr ? state.windows->currentWindow : nullptr;
    if (window == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    NativeEvent& event = *state.currentEvent;
    // The ID is taken for every event, even those ignored below, so that the controls after this
    // one keep the same IDs from pass to pass.
    const int32_t id = state.GetControlID(0, kGUIFocusPassive);
    GUIGlobalControlState& controls = *state.globalControls;
    switch (NativeEvent::GetTypeForControl(state, event, id))
    {
    case kNativeEventMouseDown:
        if (dragRect.Contains(event.mousePosition[0], event.mousePosition[1]))
        {
            controls.hotControl = id;
            // Measured in absolute space because the window, and with it the event's local mouse
            // position, moves during the drag. With an identity matrix, a window at (100, 50) and
            // the mouse at (110, 60), the offset is (10, 10).
            g_Drag.offset = state.clipStack.GetAbsoluteMousePosition() -
                            ApplyAffine(window->savedMatrix, window->position.GetPosition());
            g_Drag.size = window->position.GetSize();
            event.type = kNativeEventUsed;
        }
        break;
    case kNativeEventMouseDrag:
        if (controls.hotControl == id)
        {
            Matrix4x4f inverse;
            // A matrix that cannot be inverted counts as identity, so the absolute position is
            // used directly.
            if (!Matrix4x4f::InvertFull(window->savedMatrix, inverse))
                inverse.SetIdentity();
            // Continuing the example, the mouse at (150, 80) less the offset puts the window's
            // corner at (140, 70).
            const Vector2f origin = ApplyAffine(inverse, state.clipStack.GetAbsoluteMousePosition() - g_Drag.offset);
            window->position = Rectf(origin.x, origin.y, g_Drag.size.x, g_Drag.size.y);
            window->moved = true;
            event.type = kNativeEventUsed;
        }
        break;
    case kNativeEventMouseUp:
        if (controls.hotControl == id)
        {
            controls.hotControl = 0;
            event.type = kNativeEventUsed;
        }
        break;
    default:
        break;
    }
}

void MoveWindow(IMGUIState& state, int32_t id, const Rectf& rect)
{
    GUIWindow* window = FindWindow(state, id);
    if (window == nullptr)
        return;
    const Rectf& p = window->position;
    // The moved mark is set only for a real change; otherwise the next DoWindow would ignore its
    // caller's rect for nothing.
    if (p.x != rect.x || p.y != rect.y || p.width != rect.width || p.height != rect.height)
    {
        window->position = rect;
        window->moved = true;
    }
}

Rectf GetWindowRect(IMGUIState& state, int32_t id)
{
    GUIWindow* window = FindWindow(state, id);
    return window != nullptr ? window->position : Rectf(0, 0, 0, 0);
}

namespace
{
// Goes one past the lowest or highest depth in the list: with 0, 1, 2 the front is -1 and the back
// is 3. A modal window has no place in this order and is left alone.
void SetListDepth(IMGUIState& state, int32_t id, bool front)
{
    GUIWindow* window = FindWindow(state, id);
    if (window == nullptr || window == state.windows->modalWindow)
        return;
    int32_t bound = 0;
    for (const GUIWindow* other : state.windows->windowList)
        bound = front ? std::min(bound, other->depth) : std::max(bound, other->depth);
    window->depth = front ? bound - 1 : bound + 1;
    // Only marks the list. A window callback may call this while EndWindows loops over the list,
    // and sorting right here would shuffle it during that loop.
    state.windows->needsSort = true;
}
} // namespace

void BringWindowToFront(IMGUIState& state, int32_t id)
{
    SetListDepth(state, id, true);
}

void BringWindowToBack(IMGUIState& state, int32_t id)
{
    SetListDepth(state, id, false);
}

// While a modal window exists only its own ID is accepted. The ID is not looked up otherwise; a
// layout pass resets the focus to -1 if no window in the list has it.
void FocusWindow(IMGUIState& state, int32_t id)
{
    if (state.windows == nullptr)
        return;
    GUIWindow* modal = state.windows->modalWindow;
    if (modal != nullptr && modal->id != id)
        return;
    state.windows->focusedWindowID = id;
}
} // namespace GUIWindows
