/*
 * Builds a keyboard record in memory the caller provides and passes its settings to the shell's
 * keyboard, which the remaining calls query or hide without needing the record.
 */
#include "Classes/UI/KeyboardBridge.h"
#include "Classes/UI/Keyboard.h"

void TouchScreenKeyboardInit(TouchScreenKeyboardRecord* storage, int keyboardType, bool autocorrection, bool multiline,
                             bool secure, bool alert, const char* placeholder)
{
    if (storage == nullptr)
        return;
    // Placement new allocates no storage for the record and destroys no earlier one, so a reused
    // block needs Release first or the old placeholder string could leak.
    new (storage) TouchScreenKeyboardRecord{
        keyboardType, placeholder ? placeholder : "", autocorrection, multiline, secure, alert};
}

void TouchScreenKeyboardOpen(TouchScreenKeyboardRecord* storage, const char* text, int keyboardType,
                             bool autocorrection, bool multiline, bool secure, bool alert, const char* placeholder)
{
    if (storage == nullptr)
        return;
    TouchScreenKeyboardInit(storage, keyboardType, autocorrection, multiline, secure, alert, placeholder);
    // The placeholder pointer belongs to the record and only has to last for this call, as the
    // keyboard copies the text.
    ShellShowKeyboard(storage->keyboardType, storage->autocorrection, storage->multiline, storage->secure,
                      storage->alert, text, storage->placeholder.c_str());
}

void TouchScreenKeyboardRelease(TouchScreenKeyboardRecord* record)
{
    if (record != nullptr)
        record->~TouchScreenKeyboardRecord();
}

bool TouchScreenKeyboardIsDone()
{
    return ShellKeyboardDone();
}

std::string TouchScreenKeyboardText()
{
    std::string text;
    ShellKeyboardText(text);
    return text;
}

void HideKeyboard()
{
    ShellHideKeyboard();
}
