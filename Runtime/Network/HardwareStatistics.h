#pragma once
// The one-time hardware report: an anonymous description of the device,
// form-encoded and signed with an MD5 digest over a salt and some of its
// fields, posted to "/HWStats.cgi" of the statistics endpoint. The entry
// points the player calls are in WebRequests.h.
#include <string>
#include "Runtime/Network/WebRequests.h"

// What the graphics device reports about itself. The device fills it at its
// start-up; until then every text is empty and the video memory 0.
struct StatisticsGraphicsInfo
{
    std::string renderer;
    std::string vendor;
    std::string version;
    std::string driver;
    float videoMemoryMB = 0.0f;
};
void SetStatisticsGraphicsInfo(const StatisticsGraphicsInfo& info);
const StatisticsGraphicsInfo& GetStatisticsGraphicsInfo();

// The endpoint: a base URL ("https://stats.example.com"), to which
// "/HWStats.cgi" is appended; without a scheme https is used. Empty: no
// report is sent. Defaults to the environment's RAROD_HWSTATS_URL, else empty.
void SetHardwareStatisticsEndpoint(const std::string& url);
std::string GetHardwareStatisticsEndpoint();
// The report's URL for an endpoint setting; empty for an empty setting.
std::string HardwareStatisticsURL(const std::string& endpoint);

// The 28-character salt the endpoint checks the digest with; must be the
// same in every build reporting to one endpoint. Defaults to the
// environment's RAROD_HWSTATS_SALT, else the built-in default. Never logged.
void SetHardwareStatisticsSalt(const std::string& salt);

// Spaces become '+'; control bytes, bytes above 0x7E and @&;:<>=?"'/\!#%+
// become "%" and two lower-case hexadecimal digits; anything else is copied.
std::string UrlEncodeFormValue(const std::string& value);

// The version text without the driver text: when the driver text occurs at
// position 2 or later, it and the character before it are removed.
std::string VersionWithoutDriver(const std::string& version, const std::string& driver);

// The report as it is posted (the gathered values, encoded and signed).
std::string BuildHardwareStatisticsText();
