// Internal calls of the managed GUI, GUIUtility, GUILayoutUtility, GUIClip,
// Event and iPhone classes. Each fetches the one GUI state, converts its
// arguments and calls the native GUI core.
#include "Runtime/IMGUI/GUIEventBindings.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIControls.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/IMGUI/IMGUIState.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ManagedRecords.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Bindings that need the GUI state ask for it here on each call and keep no reference to it after
// they return.
IMGUIState& State()
{
    return IMGUIState::Create();
}

// The native-pointer field of a managed event; a missing object raises.
void** SlotOf(MonoObject* self)
{
    // The address of the field is returned rather than its content, so that a caller such as
    // Event_Init can test the field and also have it filled.
    void** slot = ManagedNativeSlot(self);
    if (slot == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return slot;
}

// The record a managed event wraps; a missing object or record raises.
NativeEvent& EventOf(MonoObject* self)
{
    // Two different failures raise the same exception: SlotOf raises for a missing object, the
    // test below for an object whose record was not attached yet. Callers can therefore use the
    // reference without a test of their own.
    void** slot = SlotOf(self);
    if (*slot == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *static_cast<NativeEvent*>(*slot);
}

// Turns the style pointer from managed code into a reference. The dereference relies on the raise
// not returning.
const GUIStyle& StyleAt(const GUIStyle* style)
{
    if (style == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *style;
}

// A null managed string becomes an empty one, so callers can take c_str() without a test. The
// result is a temporary at the call sites, and its characters last only until the end of the
// statement that uses them.
EngineString Utf8Of(MonoString* text)
{
    return text != nullptr ? ManagedStringToEngineString(text) : EngineString();
}

// Null for a missing or empty tooltip.
MonoString* TooltipString(const UTF16String* tooltip)
{
    // The length and the character pointer are tested separately, so a record that has a length
    // but no characters also counts as empty.
    if (tooltip == nullptr || tooltip->length == 0 || tooltip->text == nullptr)
        return nullptr;
    return tooltip->GetScriptingString();
}

// GUI

void GUI_INTERNAL_get_color(ColorRGBAf* out) { *out = State().color; }
// Colours cross the managed boundary through pointers, as do the rectangles, vectors and matrices
// below, while numbers and flags go by value.
void GUI_INTERNAL_set_color(const ColorRGBAf* value) { State().color = *value; }
void GUI_INTERNAL_get_backgroundColor(ColorRGBAf* out) { *out = State().backgroundColor; }
void GUI_INTERNAL_set_backgroundColor(const ColorRGBAf* value) { State().backgroundColor = *value; }
void GUI_INTERNAL_get_contentColor(ColorRGBAf* out) { *out = State().contentColor; }
void GUI_INTERNAL_set_contentColor(const ColorRGBAf* value) { State().contentColor = *value; }
// The comparison gives exactly 0 or 1 whatever nonzero value the state holds. The setters
// normalise in the same way before they store.
MonoBoolean GUI_get_changed() { return State().changed != 0; }
void GUI_set_changed(MonoBoolean value) { State().changed = value != 0; }
MonoBoolean GUI_get_enabled() { return State().enabled != 0; }
void GUI_set_enabled(MonoBoolean value) { State().enabled = value != 0; }
// This switch and the next belong to GUIStyle as a whole and not to the GUI state, so they are set
// through static calls.
void GUI_Internal_SetStyleDrawsSkipped(MonoBoolean value) { GUIStyle::SetDrawsSkipped(value != 0); }
void GUI_Internal_SetStyleTextsSkipped(MonoBoolean value) { GUIStyle::SetTextsSkipped(value != 0); }

// A mouse tooltip, even an empty one, hides the keyboard tooltip.
MonoString* GUI_Internal_GetTooltip()
{
    // The choice depends on the pointer alone: a mouse tooltip that is present but empty is still
    // chosen, and TooltipString then returns null without a look at the keyboard tooltip.
    IMGUIState& state = State();
    return TooltipString(state.mouseTooltip != nullptr ? state.mouseTooltip : state.keyboardTooltip);
}

// Sets the mouse and the keyboard tooltip to the same text, so it does not matter which of the two
// a later read prefers. Null text is passed on as an empty tooltip.
void GUI_Internal_SetTooltip(MonoString* text)
{
    const UTF16String tooltip(Utf8Of(text).c_str());
    IMGUIState& state = State();
    state.SetMouseTooltip(tooltip);
    state.SetKeyboardTooltip(tooltip);
}

// Reads the mouse tooltip alone and does not fall back to the keyboard tooltip as
// GUI_Internal_GetTooltip does.
MonoString* GUI_Internal_GetMouseTooltip() { return TooltipString(State().mouseTooltip); }
int GUI_get_depth() { return State().depth; }
void GUI_set_depth(int depth) { State().depth = depth; }

void GUI_INTERNAL_CALL_DoLabel(const Rectf* position, MonoObject* content, const GUIStyle* style)
{
    // The style is checked in a statement of its own, before the content is converted. A missing
    // style thus raises before FromScript overwrites its shared record or warns about null
    // content.
    const GUIStyle& native = StyleAt(style);
    IMGUI::DoLabel(State(), *position, GUIContent::FromScript(content), native);
}

void GUI_InitializeGUIClipTexture() { IMGUI::InitializeClipTexture(); }
// The material is made on the first request. While its shader cannot be found, the wrapper
// conversion receives null.
MonoObject* GUI_get_blendMaterial() { return ManagedWrapperOf(IMGUI::GetBlendMaterial()); }
MonoObject* GUI_get_blitMaterial() { return ManagedWrapperOf(IMGUI::GetBlitMaterial()); }

MonoBoolean GUI_INTERNAL_CALL_DoButton(const Rectf* position, MonoObject* content, const GUIStyle* style)
{
    // As in the label binding, the style check comes before the conversion. The converted content
    // is the shared record of FromScript, which is only good until the next conversion.
    const GUIStyle& native = StyleAt(style);
    return IMGUI::DoButton(State(), *position, GUIContent::FromScript(content), native);
}

// The string made by Utf8Of lives until this call has returned, which is long enough for c_str().
// A null name arrives as an empty string.
void GUI_SetNextControlName(MonoString* name) { State().SetNextControlName(Utf8Of(name).c_str()); }
MonoString* GUI_GetNameOfFocusedControl()
{
    return CreateManagedStringFromEngineStringRef(State().GetNameOfFocusedControl());
}
// Null asks for the control with the empty name, because Utf8Of does not pass null on.
void GUI_FocusControl(MonoString* name) { State().FocusControl(Utf8Of(name).c_str()); }

MonoBoolean GUI_INTERNAL_CALL_DoToggle(const Rectf* position, int controlID, MonoBoolean value, MonoObject* content,
                                       const GUIStyle* style)
{
    const GUIStyle& native = StyleAt(style);
    // The argument order differs from the managed call: the control ID comes second there and last
    // here, and the value moves ahead of the content.
    return IMGUI::DoToggle(State(), *position, value != 0, GUIContent::FromScript(content), native, controlID);
}

// A constant answer that does not depend on the GUI state.
MonoBoolean GUI_get_usePageScrollbars() { return true; }
// Does nothing, but is listed in the table below so that the managed call has a function to reach.
void GUI_InternalRepaintEditorWindow() {}

// Shared by the modal and the ordinary window binding, which differ only in the last two
// arguments. The returned rectangle is the one GUIWindows settles on, and the bindings write it to
// their result pointer.
Rectf DoWindow(int id, const Rectf& clientRect, MonoObject* function, MonoObject* title, MonoObject* style,
               MonoObject* skin, bool forceRectOnLayout, bool modal)
{
    // The function, style and skin stay managed objects in the declaration. No StyleAt check is
    // made here, so a null style is handed on as it is.
    GUIWindows::Declaration declaration;
    declaration.function = function;
    declaration.style = style;
    declaration.skin = skin;
    // A null title gives the warning of FromScript and an empty title, not an exception.
    return GUIWindows::DoWindow(State(), id, clientRect, declaration, GUIContent::FromScript(title),
                                forceRectOnLayout, modal);
}

// A modal window has no managed flag for forcing its rectangle during layout: it is always passed
// as true.
void GUI_INTERNAL_CALL_DoModalWindow(Rectf* result, int id, const Rectf* clientRect, MonoObject* function,
                                     MonoObject* title, MonoObject* style, MonoObject* skin)
{
    *result = DoWindow(id, *clientRect, function, title, style, skin, true, true);
}

void GUI_INTERNAL_CALL_DoWindow(Rectf* result, int id, const Rectf* clientRect, MonoObject* function,
                                MonoObject* title, MonoObject* style, MonoObject* skin, MonoBoolean forceRectOnLayout)
{
    *result = DoWindow(id, *clientRect, function, title, style, skin, forceRectOnLayout != 0, false);
}

void GUI_INTERNAL_CALL_DragWindow(const Rectf* area) { GUIWindows::DragWindow(State(), *area); }
void GUI_BringWindowToFront(int id) { GUIWindows::BringWindowToFront(State(), id); }
void GUI_BringWindowToBack(int id) { GUIWindows::BringWindowToBack(State(), id); }
void GUI_FocusWindow(int id) { GUIWindows::FocusWindow(State(), id); }
// Takes the same path as focusing a window, with -1 in place of a window ID.
void GUI_UnfocusWindow() { GUIWindows::FocusWindow(State(), -1); }
void GUI_Internal_BeginWindows() { GUIWindows::BeginWindows(State(), false, true); }
void GUI_Internal_EndWindows() { GUIWindows::EndWindows(State(), true); }

// GUILayoutUtility

void GUILayoutUtility_Internal_GetWindowRect(int id, Rectf* out) { *out = GUIWindows::GetWindowRect(State(), id); }
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int id, const Rectf* rect)
{
    GUIWindows::MoveWindow(State(), id, *rect);
}

// GUIUtility

int GUIUtility_GetControlID(int hint, int focus) { return State().GetControlID(hint, focus); }
// Takes the control's rectangle in addition to the hint and focus values that
// GUIUtility_GetControlID passes.
int GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focus, const Rectf* rect)
{
    return State().GetControlIDWithRect(hint, focus, *rect);
}
int GUIUtility_GetPermanentControlID() { return State().GetPermanentControlID(); }
// The hot control is reached through the globalControls pointer, while the keyboard control below
// is a field of the state itself.
int GUIUtility_Internal_GetHotControl() { return State().globalControls->hotControl; }
void GUIUtility_Internal_SetHotControl(int value) { State().globalControls->hotControl = value; }
// Does nothing, but keeps the managed call bound.
void GUIUtility_UpdateUndoName() {}
int GUIUtility_get_keyboardControl() { return State().keyboardControl; }
// A plain write of the ID that does not go through FocusControl, which works by control name.
void GUIUtility_set_keyboardControl(int value) { State().keyboardControl = value; }

void GUIUtility_SetDidGUIWindowsEatLastEvent(MonoBoolean value)
{
    // The flag lives in the manager and not in the GUI state, so without a manager the value is
    // dropped.
    if (IMGUIManager* manager = IMGUIManager::Instance())
        manager->SetWindowsAteLastEvent(value != 0);
}

MonoString* GUIUtility_get_systemCopyBuffer() { return CreateManagedStringFromUtf8(ReadLocalClipboard().c_str()); }
// Null text writes an empty string to the clipboard.
void GUIUtility_set_systemCopyBuffer(MonoString* text) { WriteLocalClipboard(Utf8Of(text).c_str()); }
// Has no native work to do; the entry only gives the managed call a target.
void GUIUtility_Internal_ExitGUI() {}
// This is onGUIDepth, a different field from the depth that GUI_get_depth and GUI_set_depth use.
int GUIUtility_Internal_GetGUIDepth() { return State().onGUIDepth; }
MonoBoolean GUIUtility_get_mouseUsed() { return State().mouseUsed != 0; }
void GUIUtility_set_mouseUsed(MonoBoolean value) { State().mouseUsed = value != 0; }
MonoBoolean GUIUtility_get_hasModalWindow() { return GUIWindows::HasModalWindow(State()); }

// Text-field input is a flag of the input manager. Without a manager the answer is false, and the
// setter below ignores the value.
MonoBoolean GUIUtility_get_textFieldInput()
{
    InputManager* input = InputManagerInstance();
    // The null test must come first, since the short circuit is what keeps the call off a missing
    // manager.
    return input != nullptr && input->IsTextFieldInput();
}

void GUIUtility_set_textFieldInput(MonoBoolean value)
{
    if (InputManager* input = InputManagerInstance())
        input->SetTextFieldInput(value != 0);
}

// GUIClip

void GUIClip_INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset,
                                MonoBoolean resetOffset)
{
    IMGUIState& state = State();
    // The current event is dereferenced without a test, so one must be set before any clip call.
    // Event_Internal_SetNativeEvent refuses null for this reason.
    state.clipStack.Push(*state.currentEvent, *screenRect, *scrollOffset, *renderOffset, resetOffset != 0);
}

void GUIClip_Pop()
{
    IMGUIState& state = State();
    // Needs a current event just as the push does.
    state.clipStack.Pop(*state.currentEvent);
}

// The argument is both input and output: the converted point replaces the one passed in. The next
// two bindings work the same way.
void GUIClip_INTERNAL_CALL_Unclip_Vector2(Vector2f* point) { *point = State().clipStack.UnclipPoint(*point); }
void GUIClip_INTERNAL_CALL_Unclip_Rect(Rectf* rect) { *rect = State().clipStack.UnclipRect(*rect); }
void GUIClip_INTERNAL_CALL_Clip_Vector2(Vector2f* point) { *point = State().clipStack.ClipPoint(*point); }
void GUIClip_GetMatrix(Matrix4x4f* out) { *out = State().clipStack.GetMatrix(); }

void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    IMGUIState& state = State();
    // Setting the matrix needs the current event as well, while reading it with GUIClip_GetMatrix
    // does not.
    state.clipStack.SetMatrix(*state.currentEvent, *matrix);
}

// iPhone

int iPhone_get_generation() { return DeviceGenerationCode(); }

// Event

void DeleteEvent(void* record)
{
    // The memory label must match the one used by the allocations in Event_Init and
    // Event_InitCopy. The parameter is an untyped pointer because the function is handed over as
    // the callback for an attached record.
    RAROD_DELETE(static_cast<NativeEvent*>(record), kMemUtility);
}

void Event_Init(MonoObject* self)
{
    // A second call on the same event finds the slot filled and keeps the record with its values.
    // DeleteEvent goes along with the new record so that it can be freed later.
    if (*SlotOf(self) == nullptr)
        AttachManagedRecord(self, RAROD_NEW(NativeEvent, kMemUtility), &DeleteEvent);
}

// Leaves the whole release to FreeManagedRecord and does not go through SlotOf, so a missing
// object is not turned into an exception at this point.
void Event_Cleanup(MonoObject* self)
{
    FreeManagedRecord(self);
}

// Copies the record and not the pointer, so two different events have separate records afterwards
// and setting the type of one leaves the other alone.
void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    void** slot = SlotOf(self);
    // The source is checked before anything is allocated, so a missing source raises while the
    // target is still unchanged.
    const NativeEvent& source = EventOf(other);
    // An empty target gets a new record built from the source; a filled one keeps its record and
    // has the contents overwritten.
    if (*slot == nullptr)
        AttachManagedRecord(self, RAROD_NEW(NativeEvent, kMemUtility, source), &DeleteEvent);
    else
        *static_cast<NativeEvent*>(*slot) = source;
}

// Wraps a record that already exists elsewhere. Unlike Event_Init it attaches no DeleteEvent, and
// later accessors on this event work directly on the given record.
void Event_InitPtr(MonoObject* self, NativeEvent* record)
{
    void** slot = SlotOf(self);
    *slot = record;
}

// Gives the stored type as it is, with no filtering by the GUI state.
int Event_get_rawType(MonoObject* self) { return EventOf(self).type; }
int Event_get_type(MonoObject* self)
{
    // The event is checked before the state is fetched. The state then decides which type scripts
    // see, so the answer can differ from the raw type.
    const NativeEvent& event = EventOf(self);
    return State().GetFilteredEventType(event);
}
// Writes the stored type, which is the value Event_get_rawType returns.
void Event_set_type(MonoObject* self, int type) { EventOf(self).type = type; }
// Answers for one control: the state and the control ID are both part of the decision, so the same
// event can have different types for different controls.
int Event_GetTypeForControl(MonoObject* self, int controlID)
{
    const NativeEvent& event = EventOf(self);
    return NativeEvent::GetTypeForControl(State(), event, controlID);
}

void Event_INTERNAL_CALL_Internal_SetMousePosition(MonoObject* self, const Vector2f* value)
{
    // EventOf runs before the first write, so a missing record raises and leaves no half-stored
    // position.
    NativeEvent& event = EventOf(self);
    event.mousePosition[0] = value->x;
    event.mousePosition[1] = value->y;
}

// Rebuilds a vector from the two array elements in which the record keeps the position, x first.
void Event_Internal_GetMousePosition(MonoObject* self, Vector2f* out)
{
    const NativeEvent& event = EventOf(self);
    *out = Vector2f(event.mousePosition[0], event.mousePosition[1]);
}

void Event_INTERNAL_CALL_Internal_SetMouseDelta(MonoObject* self, const Vector2f* value)
{
    // The delta is stored on its own, so setting it does not move the mouse position.
    NativeEvent& event = EventOf(self);
    event.delta[0] = value->x;
    event.delta[1] = value->y;
}

void Event_Internal_GetMouseDelta(MonoObject* self, Vector2f* out)
{
    const NativeEvent& event = EventOf(self);
    *out = Vector2f(event.delta[0], event.delta[1]);
}

int Event_get_button(MonoObject* self) { return EventOf(self).button; }
// The setters from here to the key code store what they are given without a range check.
void Event_set_button(MonoObject* self, int value) { EventOf(self).button = value; }
int Event_get_modifiers(MonoObject* self) { return EventOf(self).modifiers; }
void Event_set_modifiers(MonoObject* self, int value) { EventOf(self).modifiers = value; }
float Event_get_pressure(MonoObject* self) { return EventOf(self).pressure; }
void Event_set_pressure(MonoObject* self, float value) { EventOf(self).pressure = value; }
int Event_get_clickCount(MonoObject* self) { return EventOf(self).clickCount; }
void Event_set_clickCount(MonoObject* self, int value) { EventOf(self).clickCount = value; }
// The character is one 16-bit unit, so a code point above U+FFFF does not fit in a single event.
uint16_t Event_get_character(MonoObject* self) { return EventOf(self).character; }
void Event_set_character(MonoObject* self, uint16_t value) { EventOf(self).character = value; }
// The managed key code is an int-sized enumeration over the 16-bit field.
int Event_get_keyCode(MonoObject* self) { return EventOf(self).keyCode; }
// Only the low 16 bits are kept: 65549 is stored as 13.
void Event_set_keyCode(MonoObject* self, int value) { EventOf(self).keyCode = uint16_t(value); }

MonoString* Event_get_commandName(MonoObject* self)
{
    // A record without a command name gives an empty managed string, so scripts do not receive
    // null from this path.
    const char* name = EventOf(self).commandName;
    return CreateManagedStringFromUtf8(name != nullptr ? name : "");
}

void Event_set_commandName(MonoObject* self, MonoString* name)
{
    NativeEvent& event = EventOf(self);
    // The name goes through SetCommandName because the string from Utf8Of ends with this
    // statement; storing its c_str() in the field would leave a dangling pointer. Null is passed
    // as an empty name.
    NativeEvent::SetCommandName(event, Utf8Of(name).c_str());
}

// The state's current event must always name a record.
void Event_Internal_SetNativeEvent(NativeEvent* record)
{
    // The clip bindings dereference the current event without a test, so null has to be stopped
    // before it gets into the state.
    if (record == nullptr)
        RaiseNullReferenceExceptionEmpty();
    State().SetCurrentEvent(record);
}

// Only the type changes. The other fields, such as the position and the key code, can still be
// read from a used event.
void Event_Use(MonoObject* self) { EventOf(self).type = kNativeEventUsed; }

// One row of the registration table: a managed method and the native function that serves it.
struct Binding
{
    // Has the form namespace.class::method and must match the managed declaration exactly, as it
    // is the only link between the two sides.
    const char* name;
    // The signature is lost here, so the compiler cannot notice when parameters differ from the
    // managed declaration. A change to a function above has to be made on the managed side too.
    const void* function;
};

// F is deduced from the argument, so functions of different signatures fit into one table without
// a cast in each row.
template <class F> Binding Bind(const char* name, F* function)
{
    return Binding{name, reinterpret_cast<const void*>(function)};
}
} // namespace

// A function above can be called from scripts only when it has a row here, so a new binding needs
// both the function and the row.
void RegisterGUIEventBindings()
{
    // The table is local and gone after the call, but the names in it are string literals, which
    // live as long as the program.
    const Binding bindings[] = {
        Bind("RarodEngine.GUI::INTERNAL_get_color", &GUI_INTERNAL_get_color),
        Bind("RarodEngine.GUI::INTERNAL_set_color", &GUI_INTERNAL_set_color),
        Bind("RarodEngine.GUI::INTERNAL_get_backgroundColor", &GUI_INTERNAL_get_backgroundColor),
        Bind("RarodEngine.GUI::INTERNAL_set_backgroundColor", &GUI_INTERNAL_set_backgroundColor),
        Bind("RarodEngine.GUI::INTERNAL_get_contentColor", &GUI_INTERNAL_get_contentColor),
        Bind("RarodEngine.GUI::INTERNAL_set_contentColor", &GUI_INTERNAL_set_contentColor),
        Bind("RarodEngine.GUI::get_changed", &GUI_get_changed),
        Bind("RarodEngine.GUI::set_changed", &GUI_set_changed),
        Bind("RarodEngine.GUI::get_enabled", &GUI_get_enabled),
        Bind("RarodEngine.GUI::Internal_SetStyleDrawsSkipped", &GUI_Internal_SetStyleDrawsSkipped),
        Bind("RarodEngine.GUI::Internal_SetStyleTextsSkipped", &GUI_Internal_SetStyleTextsSkipped),
        Bind("RarodEngine.GUI::set_enabled", &GUI_set_enabled),
        Bind("RarodEngine.GUI::Internal_GetTooltip", &GUI_Internal_GetTooltip),
        Bind("RarodEngine.GUI::Internal_SetTooltip", &GUI_Internal_SetTooltip),
        Bind("RarodEngine.GUI::Internal_GetMouseTooltip", &GUI_Internal_GetMouseTooltip),
        Bind("RarodEngine.GUI::get_depth", &GUI_get_depth),
        Bind("RarodEngine.GUI::set_depth", &GUI_set_depth),
        Bind("RarodEngine.GUI::INTERNAL_CALL_DoLabel", &GUI_INTERNAL_CALL_DoLabel),
        Bind("RarodEngine.GUI::InitializeGUIClipTexture", &GUI_InitializeGUIClipTexture),
        Bind("RarodEngine.GUI::get_blendMaterial", &GUI_get_blendMaterial),
        Bind("RarodEngine.GUI::get_blitMaterial", &GUI_get_blitMaterial),
        Bind("RarodEngine.GUI::INTERNAL_CALL_DoButton", &GUI_INTERNAL_CALL_DoButton),
        Bind("RarodEngine.GUI::SetNextControlName", &GUI_SetNextControlName),
        Bind("RarodEngine.GUI::GetNameOfFocusedControl", &GUI_GetNameOfFocusedControl),
        Bind("RarodEngine.GUI::FocusControl", &GUI_FocusControl),
        Bind("RarodEngine.GUI::INTERNAL_CALL_DoToggle", &GUI_INTERNAL_CALL_DoToggle),
        Bind("RarodEngine.GUI::get_usePageScrollbars", &GUI_get_usePageScrollbars),
        Bind("RarodEngine.GUI::InternalRepaintEditorWindow", &GUI_InternalRepaintEditorWindow),
        Bind("RarodEngine.GUI::INTERNAL_CALL_DoModalWindow", &GUI_INTERNAL_CALL_DoModalWindow),
        Bind("RarodEngine.GUI::INTERNAL_CALL_DoWindow", &GUI_INTERNAL_CALL_DoWindow),
        Bind("RarodEngine.GUI::INTERNAL_CALL_DragWindow", &GUI_INTERNAL_CALL_DragWindow),
        Bind("RarodEngine.GUI::BringWindowToFront", &GUI_BringWindowToFront),
        Bind("RarodEngine.GUI::BringWindowToBack", &GUI_BringWindowToBack),
        Bind("RarodEngine.GUI::FocusWindow", &GUI_FocusWindow),
        Bind("RarodEngine.GUI::UnfocusWindow", &GUI_UnfocusWindow),
        Bind("RarodEngine.GUI::Internal_BeginWindows", &GUI_Internal_BeginWindows),
        Bind("RarodEngine.GUI::Internal_EndWindows", &GUI_Internal_EndWindows),

        Bind("RarodEngine.GUILayoutUtility::Internal_GetWindowRect", &GUILayoutUtility_Internal_GetWindowRect),
        Bind("RarodEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
             &GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow),

        Bind("RarodEngine.GUIUtility::GetControlID", &GUIUtility_GetControlID),
        Bind("RarodEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",
             &GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2),
        Bind("RarodEngine.GUIUtility::GetPermanentControlID", &GUIUtility_GetPermanentControlID),
        Bind("RarodEngine.GUIUtility::Internal_GetHotControl", &GUIUtility_Internal_GetHotControl),
        Bind("RarodEngine.GUIUtility::Internal_SetHotControl", &GUIUtility_Internal_SetHotControl),
        Bind("RarodEngine.GUIUtility::UpdateUndoName", &GUIUtility_UpdateUndoName),
        Bind("RarodEngine.GUIUtility::get_keyboardControl", &GUIUtility_get_keyboardControl),
        Bind("RarodEngine.GUIUtility::set_keyboardControl", &GUIUtility_set_keyboardControl),
        Bind("RarodEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", &GUIUtility_SetDidGUIWindowsEatLastEvent),
        Bind("RarodEngine.GUIUtility::get_systemCopyBuffer", &GUIUtility_get_systemCopyBuffer),
        Bind("RarodEngine.GUIUtility::set_systemCopyBuffer", &GUIUtility_set_systemCopyBuffer),
        Bind("RarodEngine.GUIUtility::Internal_ExitGUI", &GUIUtility_Internal_ExitGUI),
        Bind("RarodEngine.GUIUtility::Internal_GetGUIDepth", &GUIUtility_Internal_GetGUIDepth),
        Bind("RarodEngine.GUIUtility::get_mouseUsed", &GUIUtility_get_mouseUsed),
        Bind("RarodEngine.GUIUtility::set_mouseUsed", &GUIUtility_set_mouseUsed),
        Bind("RarodEngine.GUIUtility::get_hasModalWindow", &GUIUtility_get_hasModalWindow),
        Bind("RarodEngine.GUIUtility::get_textFieldInput", &GUIUtility_get_textFieldInput),
        Bind("RarodEngine.GUIUtility::set_textFieldInput", &GUIUtility_set_textFieldInput),

        Bind("RarodEngine.GUIClip::INTERNAL_CALL_Push", &GUIClip_INTERNAL_CALL_Push),
        Bind("RarodEngine.GUIClip::Pop", &GUIClip_Pop),
        Bind("RarodEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2", &GUIClip_INTERNAL_CALL_Unclip_Vector2),
        Bind("RarodEngine.GUIClip::INTERNAL_CALL_Unclip_Rect", &GUIClip_INTERNAL_CALL_Unclip_Rect),
        Bind("RarodEngine.GUIClip::INTERNAL_CALL_Clip_Vector2", &GUIClip_INTERNAL_CALL_Clip_Vector2),
        Bind("RarodEngine.GUIClip::GetMatrix", &GUIClip_GetMatrix),
        Bind("RarodEngine.GUIClip::INTERNAL_CALL_SetMatrix", &GUIClip_INTERNAL_CALL_SetMatrix),

        Bind("RarodEngine.iPhone::get_generation", &iPhone_get_generation),

        Bind("RarodEngine.Event::Init", &Event_Init),
        Bind("RarodEngine.Event::Cleanup", &Event_Cleanup),
        Bind("RarodEngine.Event::InitCopy", &Event_InitCopy),
        Bind("RarodEngine.Event::InitPtr", &Event_InitPtr),
        Bind("RarodEngine.Event::get_rawType", &Event_get_rawType),
        Bind("RarodEngine.Event::get_type", &Event_get_type),
        Bind("RarodEngine.Event::set_type", &Event_set_type),
        Bind("RarodEngine.Event::GetTypeForControl", &Event_GetTypeForControl),
        Bind("RarodEngine.Event::INTERNAL_CALL_Internal_SetMousePosition",
             &Event_INTERNAL_CALL_Internal_SetMousePosition),
        Bind("RarodEngine.Event::Internal_GetMousePosition", &Event_Internal_GetMousePosition),
        Bind("RarodEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", &Event_INTERNAL_CALL_Internal_SetMouseDelta),
        Bind("RarodEngine.Event::Internal_GetMouseDelta", &Event_Internal_GetMouseDelta),
        Bind("RarodEngine.Event::get_button", &Event_get_button),
        Bind("RarodEngine.Event::set_button", &Event_set_button),
        Bind("RarodEngine.Event::get_modifiers", &Event_get_modifiers),
        Bind("RarodEngine.Event::set_modifiers", &Event_set_modifiers),
        Bind("RarodEngine.Event::get_pressure", &Event_get_pressure),
        Bind("RarodEngine.Event::set_pressure", &Event_set_pressure),
        Bind("RarodEngine.Event::get_clickCount", &Event_get_clickCount),
        Bind("RarodEngine.Event::set_clickCount", &Event_set_clickCount),
        Bind("RarodEngine.Event::get_character", &Event_get_character),
        Bind("RarodEngine.Event::set_character", &Event_set_character),
        Bind("RarodEngine.Event::get_commandName", &Event_get_commandName),
        Bind("RarodEngine.Event::set_commandName", &Event_set_commandName),
        Bind("RarodEngine.Event::get_keyCode", &Event_get_keyCode),
        Bind("RarodEngine.Event::set_keyCode", &Event_set_keyCode),
        Bind("RarodEngine.Event::Internal_SetNativeEvent", &Event_Internal_SetNativeEvent),
        Bind("RarodEngine.Event::Use", &Event_Use),
    };
    // Rows are registered in table order, one call for each.
    for (const Binding& binding : bindings)
        RegisterInternalCall(binding.name, binding.function);
}
