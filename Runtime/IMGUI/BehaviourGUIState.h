#pragma once
// The control IDs one behaviour or one GUI window asked for, in call order,
// with the Tab-focus bookkeeping of the running pass. Plain data: the
// behaviour (or window) owns it, the GUI state works on it.
#include <cstdint>
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ControlIDEntry
{
    int32_t hint;
    int32_t id;
    bool focusable;
    Rectf rect; // the rectangle variant of the request stores it; nothing reads it back
};

struct BehaviourGUIState
{
    enum FocusScan
    {
        kBeforeKeyboardControl = 1,
        kAfterKeyboardControl = 2,
        kNextFocusableFound = 3
    };

    int32_t focusScan = kBeforeKeyboardControl;
    int32_t firstFocusableID = -1;
    int32_t lastFocusableID = -1;
    int32_t previousFocusableID = -1;
    int32_t nextFocusableID = -1;
    bool holdsKeyboardControl = false;
    dynamic_array<ControlIDEntry> idList{kMemDynamicArray}; // only grows
    uint32_t cursor = 0; // index after the last entry matched in this pass

    // The start of a pass: the ID list keeps its entries.
    void ResetForPass()
    {
        focusScan = kBeforeKeyboardControl;
        firstFocusableID = lastFocusableID = previousFocusableID = nextFocusableID = -1;
        holdsKeyboardControl = false;
        cursor = 0;
    }
};
