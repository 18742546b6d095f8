#pragma once
// Camera recordings written by the tests (an MJPG video and a PNG image
// sequence) and a wait for the first captured frame to reach a texture.
#include <gtest/gtest.h>
#include <string>
#include "Classes/WebCam/WebCamDevices.h"

class WebCamTexture;

// Every frame: the top half `top`, the bottom half `bottom` (B, G, R).
struct TwoToneFrames
{
    int width = 192, height = 144;
    unsigned char top[3] = {20, 40, 220};    // red-ish
    unsigned char bottom[3] = {200, 60, 30}; // blue-ish
};

// The pattern path of `count` PNG frames written into the folder.
std::string WriteImageSequence(const std::string& folder, const TwoToneFrames& frames, int count);
// The path of an MJPG .avi of `count` frames at `fps` written into the folder.
std::string WriteVideo(const std::string& folder, const TwoToneFrames& frames, int count, double fps);

// Only the given sources, no machine devices.
void UseSources(const std::vector<WebCamSource>& sources);

// Pumps the video-texture update until a captured frame (not the first,
// cleared texture) was uploaded; false after a few seconds without one.
bool PumpUntilFrameUploaded(WebCamTexture& texture);
