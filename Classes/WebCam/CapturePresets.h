#pragma once
// The capture sizes a camera session can be set to, smallest first.
#include <functional>

struct CapturePreset
{
    int width;
    int height;
    const char* name;
};

enum
{
    kCapturePresetCount = 4
};
extern const CapturePreset kCapturePresetTable[kCapturePresetCount];

// Walks the table in order and takes an entry the session can set when none is
// taken yet or its width lies strictly closer to the requested width; -1 when
// the session can set none. The requested height takes no part.
int ChooseCapturePreset(int requestedWidth, const std::function<bool(int presetIndex)>& canSetPreset);
