/*
 * Picks the table entry nearest in width to a request, among those the caller's test accepts.
 */
#include "Classes/WebCam/CapturePresets.h"
#include <cstdlib>

const CapturePreset kCapturePresetTable[kCapturePresetCount] = {
    {192, 144, "AVCaptureSessionPresetLow"},
    {480, 360, "AVCaptureSessionPresetMedium"},
    {640, 480, "AVCaptureSessionPreset640x480"},
    {1280, 720, "AVCaptureSessionPreset1280x720"},
};

int ChooseCapturePreset(int requestedWidth, const std::function<bool(int presetIndex)>& canSetPreset)
{
    int chosen = -1;
    for (int i = 0; i < kCapturePresetCount; ++i)
    {
        // If all can be set, a request for 800 takes 640 (160 away) over 480, and 1280 (480 away)
        // is not even tested; a tie keeps the earlier entry.
        const bool closer = chosen < 0 || std::abs(kCapturePresetTable[i].width - requestedWidth) <
                                              std::abs(kCapturePresetTable[chosen].width - requestedWidth);
        if (closer && canSetPreset(i))
            chosen = i;
    }
    return chosen;
}
