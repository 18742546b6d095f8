#pragma once
// One input event as the GUI sees it: the platform layer fills it (touches
// emulate a mouse), the managed Event wraps it, the clip stack rewrites its
// mouse position into the innermost clip's space. Copies own their own
// command-name text.
#include <cstdint>
#include "Runtime/Math/Vector2.h"

enum NativeEventType
{
    kEventMousePress = 0,
    kEventMouseRelease = 1,
    kEventMouseMotion = 2,
    kEventMouseDragMotion = 3,
    kEventKeyPress = 4,
    kEventKeyRelease = 5,
    kEventWheelScroll = 6,
    kEventRepaintPass = 7,
    kEventLayoutPass = 8,
    kEventDragHover = 9,
    kEventDragDrop = 10,
    kEventIgnored = 11,
    kEventConsumed = 12,
    kEventDragLeave = 15
};

struct NativeEvent
{
    int32_t type;
    Vector2f mousePosition;
    Vector2f mouseDelta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    char* commandName;

    NativeEvent() { Init(); }
    NativeEvent(const NativeEvent& other);
    NativeEvent& operator=(const NativeEvent& other);
    ~NativeEvent();

    // Every field zero, no command name, type Ignored.
    void Init();
    // Replaces the command name with a copy of the text (null for none).
    void SetCommandName(const char* name);
};
