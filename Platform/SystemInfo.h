#pragma once
// Device and system information as this machine gives them. Main
// thread; the cached answers are computed once for the life of the process.
#include <cstddef>
#include <cstdint>
#include <string>

// The clock and the processor count are the engine's own (the core library
// has them); they are here too for the platform's callers.
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/SystemClock.h"

// The language code of a locale text ("pt-BR", "zh_Hans.UTF-8"): the first
// two characters compared ignoring case; 40 when nothing matches.
int LanguageFromLocaleText(const std::string& text);
// The first preferred language as text: the preferences key "AppleLanguages"
// (its first comma-separated entry), else LANG without its encoding and with
// "-" for "_" ("en-US"); "en" when neither names one.
std::string PreferredLanguageText();
// The code of that text; cached, also when it is 40.
int SystemLanguage();

// The model string: the setting "RAROD_DEVICE_MODEL" in the environment when
// set, else the machine's hardware name from uname; cached.
std::string DeviceModelString();
// The generation code of a model string.
int DeviceGenerationFromModel(const std::string& model);
int DeviceGenerationCode();
// 160, or for an "iPad" model 167 at generation 15 and 130 otherwise, times the screen scale.
float DotsPerInchFor(const std::string& model, int generation, float screenScale);
float DotsPerInch();

int SystemMemoryMegabytes();
std::string OperatingSystemName();
std::string OperatingSystemVersion();
std::string OperatingSystemDescription();
std::string ProcessorTypeName();
// Numeric comparison of dotted versions: low <= version < high.
bool VersionInRange(const std::string& version, const std::string& low, const std::string& high);
bool SystemVersionInRange(const std::string& low, const std::string& high);

bool IsIdleTimerEnabled();
void SetIdleTimerEnabled(bool enabled);

// 16-byte MD5 digest; always true.
bool MD5Digest(const void* data, size_t length, uint8_t digest[16]);
// 32 lower-case hexadecimal digits: the MD5 of the machine identifier
// (/etc/machine-id), so that the raw identifier never leaves the machine;
// empty when there is none. Cached.
std::string DeviceUniqueIdentifier();
std::string DeviceIdentifierForStatistics();

std::string ReadLocalClipboard();
void WriteLocalClipboard(const std::string& text);

// The platform's search-path directories, numbered as the platform numbers them.
enum SearchPathDirectory
{
    kLibraryDirectory = 5,
    kDocumentDirectory = 9,
    kCachesDirectory = 13
};
// The user's folder of that kind, asked anew on every call; empty for a
// directory the platform gives no folder for.
std::string SystemDirectoryPath(int directory);

// The main rendering context that the graphics device was created with.
void RememberMainContext(void* context);
void* RememberedMainContext();
