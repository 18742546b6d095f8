#pragma once
// One input event of the immediate-mode GUI in the engine's native form.
// The event owns its command name: copies duplicate it, destruction frees it.
#include <cstdint>
#include "Runtime/Math/Vector2.h"

struct IMGUIState;

enum NativeEventType
{
    kEventMousePress = 0,
    kEventMouseRelease = 1,
    kEventMouseMotion = 2, // replaces the GUI's last event; never queued
    kEventMouseDragMotion = 3,
    kEventKeyPress = 4,
    kEventKeyRelease = 5,
    kEventWheelScroll = 6,
    kEventRepaintPass = 7,
    kEventLayoutPass = 8,
    kEventDragHover = 9,
    kEventDragDrop = 10,
    kEventIgnored = 11, // the value after Init; the GUI's queue drops it
    kEventConsumed = 12,
    kEventDragLeave = 15
};

struct NativeEvent
{
    int32_t type;
    Vector2f mousePosition; // GUI coordinates, origin top-left
    Vector2f mouseDelta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    char* commandName; // owned, null when none

    NativeEvent() { Init(*this); }
    NativeEvent(const NativeEvent& source) { CopyConstruct(*this, source); }
    NativeEvent& operator=(const NativeEvent& source)
    {
        if (this != &source)
            Assign(*this, source);
        return *this;
    }
    ~NativeEvent() { Destroy(*this); }

    // Type 11, every other field 0, no command name (the old one is not freed).
    static void Init(NativeEvent& event);
    static void Destroy(NativeEvent& event);
    static void CopyConstruct(NativeEvent& event, const NativeEvent& source);
    static void Assign(NativeEvent& target, const NativeEvent& source);
    // Replaces the command name with a copy of the text (null clears it).
    static void SetCommandName(NativeEvent& event, const char* name);
    void SetCommandName(const char* name) { SetCommandName(*this, name); }
    // The event type one GUI control sees (the native GUI core defines it).
    static int32_t GetTypeForControl(const IMGUIState& state, const NativeEvent& event, int32_t controlID);
};
