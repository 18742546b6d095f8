// Native side of the internal calls of Input (the touch table, the emulated
// mouse and text composition) and of the two on-screen keyboard objects.
#include <cstdint>
#include <cstring>
#include "Classes/UI/KeyboardBridge.h"
#include "Player/PlayerInternal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// A button whose key code lies outside the key sets reads false.
bool MouseButtonKey(int button, int& keyCode)
{
    // The sum is made in 64 bits because a script may pass a button near the limits of int; there
    // it simply lands outside 0 to kKeyCodeCount - 1 and is refused, where an int addition would
    // overflow.
    const int64_t key = int64_t(kMouseButtonKeyBase) + button;
    if (key < 0 || key >= kKeyCodeCount)
        return false;
    keyCode = int(key);
    return true;
}

MonoBoolean Input_CUSTOM_GetMouseButton(int button)
{
    InputManager* input = InputManagerInstance();
    int key = 0;
    // The tests must keep this order: key holds a usable code only after MouseButtonKey has
    // returned true, so GetKey is not asked about a code outside the key sets.
    return input != nullptr && MouseButtonKey(button, key) && input->GetKey(key);
}

MonoBoolean Input_CUSTOM_GetMouseButtonDown(int button)
{
    InputManager* input = InputManagerInstance();
    int key = 0;
    return input != nullptr && MouseButtonKey(button, key) && input->GetKeyDown(key);
}

// The manager's position has two coordinates and the script's vector three, so z is 0; without a
// manager the whole vector is zero.
Vector3f Input_Get_Custom_PropMousePosition()
{
    InputManager* input = InputManagerInstance();
    if (input == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(input->GetMousePosition()[0], input->GetMousePosition()[1], 0.0f);
}

int Input_Get_Custom_PropTouchCount()
{
    return int(TouchCount());
}

Touch Input_CUSTOM_GetTouch(int index)
{
    Touch touch;
    // A field that the lookup does not fill reaches the script as zero, not as leftover stack
    // bytes.
    std::memset(&touch, 0, sizeof(touch));
    // Valid indices run from 0 to TouchCount() - 1: with two touches, 2 raises. The lines below
    // rely on the raise not coming back.
    if (index < 0 || uint32_t(index) >= TouchCount())
        RaiseRarodException("Index out of bounds.");
    // The table may change between the count and the walk.
    if (!GetTouchByIndex(uint32_t(index), touch))
        RaiseRarodException("Internal error.");
    return touch;
}

MonoString* Input_Get_Custom_PropCompositionString()
{
    InputManager* input = InputManagerInstance();
    // Without a manager an empty engine string goes through the same conversion, so scripts need
    // no case of their own for it.
    return CreateManagedStringFromEngineStringRef(input != nullptr ? input->GetCompositionString() : EngineString());
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* position)
{
    if (InputManager* input = InputManagerInstance())
        input->SetCompositionCursorPos(position->x, position->y);
}

// The keyboard objects keep their native record in their first field.
struct KeyboardConstructorArguments
{
    // The managed caller fills this record by layout, so field order and 32-bit widths must match
    // on both sides. The constructor helper turns the four flags into bool by comparing with 0.
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

// Null stands both for an object without a slot and for a slot that is empty, before opening or
// after Destroy, so the property getters need one test.
TouchScreenKeyboardRecord* KeyboardRecordOf(MonoObject* self)
{
    void** slot = ManagedNativeSlot(self);
    return slot != nullptr ? static_cast<TouchScreenKeyboardRecord*>(*slot) : nullptr;
}

// The slot is checked before anything is allocated, so the raise leaks nothing, and it is filled
// last, once the record has been opened.
void TouchScreenKeyboard_CUSTOM_InternalConstructorHelper(MonoObject* self,
                                                          const KeyboardConstructorArguments* arguments,
                                                          MonoString* text, MonoString* placeholder)
{
    void** slot = ManagedNativeSlot(self);
    if (slot == nullptr)
        RaiseNullReferenceExceptionEmpty();
    void* storage = RAROD_MALLOC(kMemScriptManager, sizeof(TouchScreenKeyboardRecord));
    const EngineString initial = text != nullptr ? ManagedStringToEngineString(text) : EngineString();
    const EngineString hint = placeholder != nullptr ? ManagedStringToEngineString(placeholder) : EngineString();
    // The two strings are named locals so that their c_str() pointers stay valid for the whole
    // call; a null managed string is passed on as empty text.
    TouchScreenKeyboardOpen(static_cast<TouchScreenKeyboardRecord*>(storage), initial.c_str(),
                            int(arguments->keyboardType), arguments->autocorrection != 0, arguments->multiline != 0,
                            arguments->secure != 0, arguments->alert != 0, hint.c_str());
    *slot = storage;
}

// Finalizers call it: it never raises.
void Keyboard_CUSTOM_Destroy(MonoObject* self)
{
    // An empty slot ends the call here, so a finalizer that follows an explicit Destroy does not
    // free the record twice.
    void** slot = ManagedNativeSlot(self);
    if (slot == nullptr || *slot == nullptr)
        return;
    TouchScreenKeyboardRecord* record = static_cast<TouchScreenKeyboardRecord*>(*slot);
    // Release comes first because it still works on the record, whose memory the next line gives
    // back.
    TouchScreenKeyboardRelease(record);
    RAROD_FREE(kMemScriptManager, record);
    *slot = nullptr;
}

// The record serves as a gate: the text comes from a call that takes no record, so two open
// keyboard objects read the same text.
MonoString* TouchScreenKeyboard_Get_Custom_PropText(MonoObject* self)
{
    if (KeyboardRecordOf(self) == nullptr)
        return CreateManagedStringFromUtf8("");
    return CreateManagedStringFromUtf8(TouchScreenKeyboardText().c_str());
}

MonoBoolean TouchScreenKeyboard_Get_Custom_PropDone(MonoObject* self)
{
    return KeyboardRecordOf(self) != nullptr && TouchScreenKeyboardIsDone();
}
} // namespace

void RegisterInputInternalCalls()
{
    RegisterInternalCall("RarodEngine.Input::GetMouseButton", &Input_CUSTOM_GetMouseButton);
    RegisterInternalCall("RarodEngine.Input::GetMouseButtonDown", &Input_CUSTOM_GetMouseButtonDown);
    RegisterInternalCall("RarodEngine.Input::get_mousePosition", &Input_Get_Custom_PropMousePosition);
    RegisterInternalCall("RarodEngine.Input::get_touchCount", &Input_Get_Custom_PropTouchCount);
    RegisterInternalCall("RarodEngine.Input::GetTouch", &Input_CUSTOM_GetTouch);
    RegisterInternalCall("RarodEngine.Input::get_compositionString", &Input_Get_Custom_PropCompositionString);
    RegisterInternalCall("RarodEngine.Input::INTERNAL_set_compositionCursorPos",
                         &Input_CUSTOM_INTERNAL_set_compositionCursorPos);

    RegisterInternalCall("RarodEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                         &TouchScreenKeyboard_CUSTOM_InternalConstructorHelper);
    RegisterInternalCall("RarodEngine.TouchScreenKeyboard::Destroy", &Keyboard_CUSTOM_Destroy);
    RegisterInternalCall("RarodEngine.TouchScreenKeyboard::get_text", &TouchScreenKeyboard_Get_Custom_PropText);
    RegisterInternalCall("RarodEngine.TouchScreenKeyboard::get_done", &TouchScreenKeyboard_Get_Custom_PropDone);
    // The older keyboard class shares this function, since both keep the native record in their
    // first field.
    RegisterInternalCall("RarodEngine.iPhoneKeyboard::Destroy", &Keyboard_CUSTOM_Destroy);
}
