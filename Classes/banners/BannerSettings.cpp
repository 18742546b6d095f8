/*
 * Supplies the banner code with its settings, its time and random sources, and the marker files
 * that show which sibling applications are present. The settings are one shared, changeable
 * object, so a new value counts from the next read. Marker reads and writes both check the name
 * before a path is built from it, and both take the folder from PresenceFolder at each call.
 */
#include "Classes/banners/BannerSettings.h"
#include <ctime>
#include <random>
#include "Classes/wickerlib/core/WLFiles.h"
#include "Platform/Folders.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
std::function<double()> g_Clock;
std::function<uint32_t()> g_Random;
} // namespace

// The second list has neither "_hd" names nor this application's own identifier.
BannerSettings::BannerSettings()
    : defaultAppList{"glow_marten",      "glow_marten_hd",   "frost_otter",     "frost_otter_hd",
                     "pebble_drop",      "pebble_drop_hd",   "lantern_bay",     "lantern_bay_hd",
                     "copper_kite",      "copper_kite_hd",   "moss_runner",     "moss_runner_hd",
                     "tidal_tumble",     "tidal_tumble_hd",  "amber_orchard",   "amber_orchard_hd",
                     "quill_quest",      "quill_quest_hd",   "cinder_cubs",     "cinder_cubs_hd",
                     "velvet_valley",    "velvet_valley_hd", "puzzle_pantry"},
      secondSiblingList{"frost_otter", "pebble_drop",   "lantern_bay",  "copper_kite",   "moss_runner",  "tidal_tumble",
                        "amber_orchard", "quill_quest", "cinder_cubs", "velvet_valley", "puzzle_pantry"}
{
}

BannerSettings& BannerSystemSettings()
{
    static BannerSettings settings;
    return settings;
}

double BannerClockNow()
{
    // An empty function tests false, so setting null brings back the system clock.
    if (g_Clock)
        return g_Clock();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void SetBannerClock(std::function<double()> clock)
{
    g_Clock = std::move(clock);
}

uint32_t BannerRandom32()
{
    if (g_Random)
        return g_Random();
    // Seeded once, on the first call that finds no replacement.
    static std::mt19937 generator{std::random_device{}()};
    return uint32_t(generator());
}

void SetBannerRandom(std::function<uint32_t()> random)
{
    g_Random = std::move(random);
}

std::string PresenceFolder()
{
    const std::string& folder = BannerSystemSettings().presenceFolder;
    return folder.empty() ? GetPlatformRootFolder() + "/Pasteboards" : folder;
}

bool IsPresenceMarkerName(const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos)
        return false;
    // Unsigned, so UTF-8 bytes from 0x80 up do not compare as below 0x20 and are accepted.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::optional<std::string> ReadPresenceMarker(const std::string& name)
{
    if (!IsPresenceMarkerName(name))
        return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!WLReadFile(PresenceFolder() + "/" + name, bytes))
        return std::nullopt;
    // An empty file gives an empty text, which callers must tell apart from no marker.
    return std::string(bytes.begin(), bytes.end());
}

bool WritePresenceMarker(const std::string& name, const std::string& text)
{
    if (!IsPresenceMarkerName(name) || !MakeDirectoryTree(PresenceFolder()))
        return false;
    return WLWriteFileAtomically(PresenceFolder() + "/" + name, reinterpret_cast<const uint8_t*>(text.data()),
                                 text.size());
}
