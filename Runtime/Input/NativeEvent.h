#pragma once
// One input event of the immediate-mode GUI in the engine's native form.
// The event owns its command name: copies duplicate it, destruction frees it.
#include <cstdint>

struct IMGUIState;

enum NativeEventType
{
    kNativeEventMouseDown = 0,
    kNativeEventMouseUp = 1,
    kNativeEventMouseMove = 2,
    kNativeEventMouseDrag = 3,
    kNativeEventKeyPress = 4,
    kNativeEventKeyRelease = 5,
    kNativeEventWheelScroll = 6,
    kNativeEventRepaintPass = 7,
    kNativeEventLayoutPass = 8,
    kNativeEventDragHover = 9,
    kNativeEventDragDrop = 10,
    kNativeEventIgnore = 11, // the value after Init; the GUI's queue drops it
    kNativeEventUsed = 12,
    kNativeEventDragLeave = 15
};

struct NativeEvent
{
    int32_t type;
    float mousePosition[2]; // GUI coordinates, origin top-left
    float delta[2];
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
    // The event type one GUI control sees (the native GUI core defines it).
    static int32_t GetTypeForControl(const IMGUIState& state, const NativeEvent& event, int32_t controlID);
};
