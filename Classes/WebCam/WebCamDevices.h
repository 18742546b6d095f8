#pragma once
// The cameras of this machine: sources named by the player's settings (video
// files, image-sequence patterns such as "frames/%03d.png", V4L2 device
// paths), then the V4L2 capture devices found under /dev, in that order.
#include <vector>
#include "Runtime/Utilities/EngineString.h"

struct WebCamSource
{
    EngineString name;  // empty: the file name of the path
    EngineString path;  // file, printf-style image pattern, or /dev/videoN
    bool frontFacing = false;
};

// Replaces the configured sources.
void SetWebCamSources(const std::vector<WebCamSource>& sources);
// Whether the V4L2 devices found on the machine are listed after the
// configured sources (on by default).
void SetWebCamDeviceScan(bool scan);
// The configured sources, then the found devices.
std::vector<WebCamSource> GetWebCamSources();

// One entry of the device list the scripting interface shows.
struct WebCamDeviceEntry
{
    EngineString name;
    int flags = 0; // bit 0: the camera faces the user
};
enum
{
    kWebCamFrontFacing = 1
};

// Appends the entry, its name made unique against the list first: while an
// entry already has the name, " 1", " 2", ... is appended to the name built
// so far.
void MakeWebCamDeviceNameUnique(std::vector<WebCamDeviceEntry>& list, WebCamDeviceEntry entry);
// Clears the list and fills it with every camera, in source order.
void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list);
// The index of the named camera (an empty name: the first one), or -1 after
// reporting why there is none.
int FindWebCamDeviceIndex(const EngineString& name);
