#pragma once
// Internal calls of the managed GUIStyle, GUIStyleState, RectOffset and
// GUISettings, and the built-in skin loader of GUIUtility. A call on a
// wrapper whose object or native record is missing raises the empty
// NullReferenceException; Cleanup calls then do nothing.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

void RegisterGUIStyleBindings();

// The managed draw records, pointer first, then 32-bit fields.
struct InternalDrawArguments
{
    void* target;
    Rectf position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};

struct InternalDrawWithTextSelectionArguments
{
    void* target;
    Rectf position;
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};

