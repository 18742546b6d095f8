/*
 * Describes the device, its graphics, the screen and the build as form text and posts that once.
 * The graphics values, endpoint and salt live in function-local statics that the setters
 * overwrite, so they must be set before the report is built. SendHardwareStatistics passes a row
 * of checks, records the attempt, builds the text and starts the request through the caller's
 * pointer; ReleaseHardwareStatisticsDownload later gives up that reference.
 */
#include "Runtime/Network/HardwareStatistics.h"
#include <cstdlib>
#include <cstring>
#include "Platform/SystemInfo.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Network/iPhoneWWW.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Platform/Settings.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char kDefaultSalt[] = "Rarod-HWStats-4.2-salt-2013!";
const char kReportPath[] = "/HWStats.cgi";

StatisticsGraphicsInfo& GraphicsInfo()
{
    static StatisticsGraphicsInfo info;
    return info;
}

// The fallback stands in only for an absent variable; one that is set but empty yields the empty
// string.
std::string FromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

std::string& Endpoint()
{
    // The environment is read on the first use only. A setter goes through this function too, so
    // its value replaces the environment's even when it is called first.
    static std::string endpoint = FromEnvironment("RAROD_HWSTATS_URL", "");
    return endpoint;
}

std::string& Salt()
{
    static std::string salt = FromEnvironment("RAROD_HWSTATS_SALT", kDefaultSalt);
    return salt;
}

std::string HexDigest(const std::string& text)
{
    // An MD5 digest is 16 bytes long, which makes 32 hexadecimal digits.
    uint8_t digest[16];
    MD5Digest(text.data(), text.size(), digest);
    return EncodeHexDigits(digest, sizeof(digest));
}
} // namespace

void SetStatisticsGraphicsInfo(const StatisticsGraphicsInfo& info)
{
    GraphicsInfo() = info;
}

const StatisticsGraphicsInfo& GetStatisticsGraphicsInfo()
{
    return GraphicsInfo();
}

void SetHardwareStatisticsEndpoint(const std::string& url)
{
    Endpoint() = url;
}

std::string GetHardwareStatisticsEndpoint()
{
    return Endpoint();
}

void SetHardwareStatisticsSalt(const std::string& salt)
{
    Salt() = salt;
}

std::string HardwareStatisticsURL(const std::string& endpoint)
{
    if (endpoint.empty())
        return std::string();
    // "host/" gains the https scheme, then loses its slash below, so that joining the path does
    // not produce a double one.
    std::string url = endpoint.find("://") == std::string::npos ? "https://" + endpoint : endpoint;
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url + kReportPath;
}

std::string UrlEncodeFormValue(const std::string& value)
{
    static const char kHex[] = "0123456789abcdef";
    static const char kReserved[] = "@&;:<>=?\"'/\\!#%+";
    std::string out;
    out.reserve(value.size());
    for (char c : value)
    {
        // Where char is signed, bytes from 0x80 up would be negative, and the shift below would
        // index outside kHex. For example '/' is 0x2F and becomes "%2f".
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == ' ')
            out += '+';
        else if (byte < 0x20 || byte > 0x7E || std::strchr(kReserved, c) != nullptr)
        {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
        else
            out += c;
    }
    return out;
}

std::string VersionWithoutDriver(const std::string& version, const std::string& driver)
{
    const size_t at = version.find(driver);
    // An empty driver is found at position 0 and must leave the version whole. Requiring position
    // 2 keeps at least one character in front of the separator that is removed.
    if (driver.empty() || at == std::string::npos || at < 2)
        return version;
    std::string out = version;
    // With version "4.1 drv-7" and driver "drv-7", the match is at 4, so 6 characters go from
    // position 3 and "4.1" remains.
    out.erase(at - 1, driver.size() + 1);
    return out;
}

std::string BuildHardwareStatisticsText()
{
    const StatisticsGraphicsInfo& gfx = GraphicsInfo();
    const std::string os = OperatingSystemDescription();
    const std::string cpu = ProcessorTypeName();
    const std::string gfxVersion = VersionWithoutDriver(gfx.version, gfx.driver);
    const std::string uuid = DeviceIdentifierForStatistics();
    // The digest covers the raw values, before form encoding, joined in this order with no
    // separators. A receiver has to decode the fields and join them identically, so changing the
    // order or the trimmed version text breaks the match.
    const std::string hash = HexDigest(Salt() + uuid + os + cpu + gfx.renderer + gfx.vendor + gfxVersion);

    // Without a screen manager both stay 0 and the field is sent as "0+x+0".
    unsigned width = 0, height = 0;
    if (ScreenManagerIPhone* screen = ScreenManagerExists())
    {
        width = unsigned(screen->GetWidth());
        height = unsigned(screen->GetHeight());
    }
    PlayerSettings* player = PlayerSettingsInstanceIfAny();
    BuildSettings* build = BuildSettingsInstanceIfAny();
    const std::string appId = player != nullptr ? player->iPhoneBundleIdentifier.c_str() : "";
    const std::string buildVersion = build != nullptr ? build->m_Version.c_str() : "0.0.0";

    std::string text;
    text += "os=" + UrlEncodeFormValue(os);
    text += "&cpu=" + UrlEncodeFormValue(cpu);
    text += "&gfxname=" + UrlEncodeFormValue(gfx.renderer);
    text += "&gfxvendor=" + UrlEncodeFormValue(gfx.vendor);
    text += "&gfxversion=" + UrlEncodeFormValue(gfxVersion);
    text += "&gfxdriver=" + UrlEncodeFormValue(gfx.driver);
    text += FormatToString("&cpucount=%i", ProcessorCount()).c_str();
    text += FormatToString("&ram=%i", SystemMemoryMegabytes()).c_str();
    text += FormatToString("&vram=%i", int(gfx.videoMemoryMB)).c_str();
    text += "&screen=" + UrlEncodeFormValue(FormatToString("%u x %u", width, height).c_str());
    text += "&platform=8";
    text += FormatToString("&flags=%i", build != nullptr ? 2 : 0).c_str();
    text += "&hash=" + hash;
    text += "&appId=" + UrlEncodeFormValue(appId);
    // Appended without encoding, unlike the other text values, so the identifier must contain only
    // characters that a form value may carry as they are.
    text += "&uuid=" + uuid;
    // The model and build come from settings that may hold any text.
    text += "&model=" + UrlEncodeFormValue(DeviceModelString());
    text += "&rarod=4.2.2f1";
    text += "&build=" + UrlEncodeFormValue(buildVersion);
    return text;
}

void SendHardwareStatistics(WWW** download)
{
    // Each early return leaves *download untouched, so the caller must have set it to null for the
    // later release to work.
    if (!IsInteractiveRun())
        return;
    PlayerSettings* player = PlayerSettingsInstanceIfAny();
    if (player == nullptr || !player->enableHWStatistics)
        return;
    const std::string url = HardwareStatisticsURL(Endpoint());
    if (url.empty())
        return;
    // Checked after the other conditions, so a run with reports disabled or no endpoint does not
    // use up the single attempt.
    if (ReadYesNoSetting("StatsDone", false))
        return;
    // Marked first: the report is attempted once, whatever becomes of it.
    WriteYesNoSetting("StatsDone", true);

    const std::string text = BuildHardwareStatisticsText();
    WWWHeaders headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    *download = CreateIPhoneWWW(url.c_str(), text.data(), int(text.size()), headers, false, 0, 0);
}

void ReleaseHardwareStatisticsDownload(WWW** download)
{
    // Clearing the pointer makes a second call harmless, and null covers the case where no report
    // was started.
    if (*download != nullptr)
        (*download)->DropReference();
    *download = nullptr;
}
