#pragma once
// The banner system's settings of the build, the presence markers through
// which the maker's applications on one device see each other, and the two
// sources the rotation and the interstitial limits use (the wall clock and
// a uniform random 32-bit number), which tests replace.
//
// Presence markers: a shared store of named texts, one file per name in one
// folder (a setting, default "Pasteboards" under the platform root). A name
// is one entry, never a path: a name that is empty, holds "/", "\", "..",
// or a control character names no marker (nothing is read or written).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BannerSettings
{
    // Ends with the path and the first query item "/feeder/csp?z"; empty:
    // no request is sent. The bundle setting "RarodBannerFeedAddress" replaces
    // it when the banner bridge is made.
    std::string feedBaseAddress = "http://banners.torvenic.com/feeder/csp?z";
    std::string applicationIdentifier = "glow_marten";
    // The store identifier of the maker's other product (the fallback link).
    std::string fallbackStoreIdentifier = "587401924";
    // The store's web address for systems below 6.0 ("app/id%@?mt=8" follows).
    std::string storeWebAddress = "http://itunes.apple.com/";
    // "app_list" of the game-parameter store when its file is missing.
    std::vector<std::string> defaultAppList;
    // The second sibling list of the request's tail.
    std::vector<std::string> secondSiblingList;
    // Empty: "Pasteboards" under the platform root.
    std::string presenceFolder;

    BannerSettings();
};
BannerSettings& BannerSystemSettings();

// Seconds since 1970 (the wall clock unless replaced; null puts it back).
double BannerClockNow();
void SetBannerClock(std::function<double()> clock);
// A uniform random 32-bit number (the system's generator unless replaced).
uint32_t BannerRandom32();
void SetBannerRandom(std::function<uint32_t()> random);

std::string PresenceFolder();
bool IsPresenceMarkerName(const std::string& name);
// The marker's text; none when there is no such marker or the name names none.
std::optional<std::string> ReadPresenceMarker(const std::string& name);
// Creates or replaces the marker; false when the name names none or it cannot be written.
bool WritePresenceMarker(const std::string& name, const std::string& text);
