#pragma once
// The engine side of the on-screen keyboard that scripts open: the record of
// an open keyboard and the calls that show, read and hide the shell's
// keyboard.
#include <new>
#include <string>

struct TouchScreenKeyboardRecord
{
    int keyboardType;
    std::string placeholder;
    bool autocorrection;
    bool multiline;
    bool secure;
    bool alert;
};

// Constructs the record in storage that holds none yet (the scripting
// side's keyboard object owns that storage). A null placeholder is empty.
void TouchScreenKeyboardInit(TouchScreenKeyboardRecord* storage, int keyboardType, bool autocorrection, bool multiline,
                             bool secure, bool alert, const char* placeholder);
// Constructs the record, then shows the keyboard with the text and the record's settings.
void TouchScreenKeyboardOpen(TouchScreenKeyboardRecord* storage, const char* text, int keyboardType,
                             bool autocorrection, bool multiline, bool secure, bool alert, const char* placeholder);
// Destroys what Init/Open constructed; the storage stays the caller's.
void TouchScreenKeyboardRelease(TouchScreenKeyboardRecord* record);
bool TouchScreenKeyboardIsDone();
std::string TouchScreenKeyboardText();
// The player calls it after every level load.
void HideKeyboard();
