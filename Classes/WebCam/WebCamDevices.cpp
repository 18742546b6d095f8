/*
 * Builds one ordered list of cameras from the configured sources and the V4L2 nodes found on the
 * machine, and turns a camera name into an index in that list. The configured sources and the scan
 * switch are shared by the whole process, while each query copies the sources and scans anew.
 * Device entries are made from the sources one for one, so an entry's index is also its source's
 * position as long as the devices don't change.
 */
#include "Classes/WebCam/WebCamDevices.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<WebCamSource>& ConfiguredSources()
{
    // Created on first use and held by pointer, so no destructor clears the list at exit.
    static std::vector<WebCamSource>* sources = RAROD_NEW(std::vector<WebCamSource>, kMemWebCam);
    return *sources;
}

bool g_ScanDevices = true;

std::string ReadFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::string();
    // getline has already taken the newline; this drops a carriage return and trailing spaces.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Capture nodes of the V4L2 devices: /dev/videoN whose node index is 0 (the
// other nodes of a device carry metadata).
void AppendFoundDevices(std::vector<WebCamSource>& out)
{
    for (int n = 0; n < 64; ++n)
    {
        const std::string node = "/dev/video" + std::to_string(n);
        struct stat info;
        if (stat(node.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
            continue;
        const std::string sys = "/sys/class/video4linux/video" + std::to_string(n);
        const std::string index = ReadFirstLine(sys + "/index");
        // A node without a readable index is kept; only a known non-zero index rules it out.
        if (!index.empty() && index != "0")
            continue;
        std::string name = ReadFirstLine(sys + "/name");
        WebCamSource source;
        source.name = (name.empty() ? "video" + std::to_string(n) : name).c_str();
        source.path = node.c_str();
        out.push_back(source);
    }
}

EngineString DisplayName(const WebCamSource& source)
{
    if (!source.name.empty())
        return source.name;
    const size_t slash = source.path.find_last_of('/');
    // "clips/door.mp4" has its last slash at 5 and gives "door.mp4"; a path without a slash is
    // used whole.
    return slash == EngineString::npos ? source.path : source.path.substr(slash + 1);
}
} // namespace

void SetWebCamSources(const std::vector<WebCamSource>& sources)
{
    ConfiguredSources() = sources;
}

void SetWebCamDeviceScan(bool scan)
{
    g_ScanDevices = scan;
}

std::vector<WebCamSource> GetWebCamSources()
{
    std::vector<WebCamSource> sources = ConfiguredSources();
    if (g_ScanDevices)
        AppendFoundDevices(sources);
    return sources;
}

void MakeWebCamDeviceNameUnique(std::vector<WebCamDeviceEntry>& list, WebCamDeviceEntry entry)
{
    auto taken = [&list](const EngineString& name) {
        return std::any_of(list.begin(), list.end(), [&name](const WebCamDeviceEntry& e) { return e.name == name; });
    };
    // Each suffix goes onto the already extended name: with "Cam" and "Cam 1" listed, another
    // "Cam" becomes "Cam 1", then "Cam 1 2".
    for (int suffix = 1; taken(entry.name); ++suffix)
    {
        char text[16];
        snprintf(text, sizeof(text), " %d", suffix);
        entry.name += text;
    }
    list.push_back(entry);
}

void EnumerateWebCamDevices(std::vector<WebCamDeviceEntry>& list)
{
    list.clear();
    for (const WebCamSource& source : GetWebCamSources())
    {
        WebCamDeviceEntry entry;
        entry.name = DisplayName(source);
        entry.flags = source.frontFacing ? kWebCamFrontFacing : 0;
        MakeWebCamDeviceNameUnique(list, entry);
    }
}

int FindWebCamDeviceIndex(const EngineString& name)
{
    std::vector<WebCamDeviceEntry> devices;
    EnumerateWebCamDevices(devices);
    if (!name.empty())
    {
        // Names are compared after being made unique, so the second of two "Cam" cameras is found
        // as "Cam 1".
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].name == name)
                return int(i);
        ErrorString(("Cannot find webcam device " + name + ".").c_str());
        return -1;
    }
    if (!devices.empty())
        return 0;
    ErrorString("No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                "applications (like Skype).");
    return -1;
}
