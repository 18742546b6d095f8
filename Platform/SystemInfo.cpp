/*
 * Answers questions about the machine from uname, sysconf, the environment, the preferences and
 * /etc/machine-id, and holds a few process-wide values such as the clipboard text. The device
 * chain runs from the model string to a generation code and on to the screen density; the language
 * answers share one raw text. Several results are kept in function statics without locks, so later
 * changes to their sources do not alter them.
 */
#include "Platform/SystemInfo.h"
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nettle/md5.h>
#include <strings.h>
#include <sys/utsname.h>
#include <unistd.h>
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const int kUnknownLanguage = 40;
struct LanguageCode
{
    const char* code;
    int value;
};
// Values run from 0 to 39, which leaves 40 free for unknown. Some codes share a value: he and iw
// give 17, id and in give 20, hr and sr give 31.
const LanguageCode kLanguages[] = {
    {"af", 0},  {"ar", 1},  {"eu", 2},  {"be", 3},  {"bg", 4},  {"ca", 5},  {"zh", 6},  {"hr", 31}, {"cs", 7},
    {"da", 8},  {"nl", 9},  {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
    {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
};

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, strlen(prefix), prefix) == 0;
}

struct utsname& Uname()
{
    static struct utsname name;
    static bool done = false;
    if (!done)
    {
        // On failure the struct is zeroed, so its fields read as empty strings; uname is not tried
        // again.
        if (uname(&name) != 0)
            memset(&name, 0, sizeof(name));
        done = true;
    }
    return name;
}

std::string g_Clipboard;
bool g_IdleTimerEnabled = true;
void* g_MainContext = nullptr;
} // namespace

int LanguageFromLocaleText(const std::string& text)
{
    if (text.size() < 2)
        return kUnknownLanguage;
    for (const LanguageCode& language : kLanguages)
        if (strncasecmp(text.c_str(), language.code, 2) == 0)
            return language.value;
    return kUnknownLanguage;
}

namespace
{
std::string RawPreferredLanguage()
{
    std::string text = PlayerPrefsGetString("AppleLanguages", "");
    text = text.substr(0, text.find(','));
    if (text.empty())
    {
        const char* lang = getenv("LANG");
        text = lang != nullptr ? lang : "";
    }
    return text;
}
} // namespace

std::string PreferredLanguageText()
{
    std::string text = RawPreferredLanguage();
    // "sr_RS.UTF-8@latin" loses everything from the dot and "de_DE@euro" everything from the at
    // sign, giving "sr-RS" and "de-DE". The locale names C and POSIX name no language and become
    // "en".
    text = text.substr(0, text.find('.'));
    text = text.substr(0, text.find('@'));
    for (char& c : text)
        if (c == '_')
            c = '-';
    return text.empty() || text == "C" || text == "POSIX" ? "en" : text;
}

int SystemLanguage()
{
    // -1 marks not yet computed, since 0 is a real code.
    static int cached = -1;
    if (cached >= 0)
        return cached;
    // Uses the raw text, so when LANG supplies "C" this gives 40 while PreferredLanguageText says
    // "en".
    cached = LanguageFromLocaleText(RawPreferredLanguage());
    return cached;
}

std::string DeviceModelString()
{
    static std::string cached;
    if (cached.empty())
    {
        const char* setting = getenv("RAROD_DEVICE_MODEL");
        cached = (setting != nullptr && *setting) ? setting : Uname().machine;
    }
    return cached;
}

int DeviceGenerationFromModel(const std::string& m)
{
    if (m == "iPhone1,1") return 1;
    if (m == "iPhone1,2") return 2;
    if (m == "iPhone2,1") return 3;
    if (StartsWith(m, "iPhone3,")) return 8;
    if (StartsWith(m, "iPhone4,")) return 11;
    if (StartsWith(m, "iPhone6,")) return 18;
    if (m == "iPod1,1") return 4;
    if (m == "iPod2,1") return 5;
    if (m == "iPod3,1") return 6;
    if (m == "iPod4,1") return 9;
    if (StartsWith(m, "iPod5,")) return 14;
    if (m == "iPad1,1") return 7;
    // The number after the comma splits these families: "iPhone5,2" gives atoi("2") = 2, below 3,
    // so 13, while "iPhone5,3" gives 17. The offsets 8 and 6 are the prefix lengths.
    if (StartsWith(m, "iPhone5,")) return atoi(m.c_str() + 8) < 3 ? 13 : 17;
    if (StartsWith(m, "iPad2,")) return atoi(m.c_str() + 6) < 5 ? 10 : 15;
    if (StartsWith(m, "iPad3,")) return atoi(m.c_str() + 6) < 4 ? 12 : 16;
    // These catch-alls must stay after the specific tests, or known models would end here; a name
    // of another family gives 0.
    if (StartsWith(m, "iPhone")) return 10001;
    if (StartsWith(m, "iPad")) return 10002;
    if (StartsWith(m, "iPod")) return 10003;
    return 0;
}

int DeviceGenerationCode()
{
    // A separate flag is needed because 0 is a valid result.
    static bool done = false;
    static int cached = 0;
    if (!done)
    {
        cached = DeviceGenerationFromModel(DeviceModelString());
        done = true;
    }
    return cached;
}

float DotsPerInchFor(const std::string& model, int generation, float screenScale)
{
    float dpi = 160.0f;
    if (StartsWith(model, "iPad"))
        dpi = generation == 15 ? 167.0f : 130.0f;
    return dpi * screenScale;
}

float DotsPerInch()
{
    // This machine's screen has no scale of its own.
    return DotsPerInchFor(DeviceModelString(), DeviceGenerationCode(), 1.0f);
}

int SystemMemoryMegabytes()
{
    static int cached = 0;
    if (cached == 0)
    {
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGE_SIZE);
        // Multiplied in 64 bits so that a 32-bit long cannot overflow: 2097152 pages of 4096 bytes
        // shift down to 8192. On failure cached stays 0 and the next call asks again.
        if (pages > 0 && pageSize > 0)
            cached = int((uint64_t(pages) * uint64_t(pageSize)) >> 20);
    }
    return cached;
}

std::string OperatingSystemName()
{
    return Uname().sysname;
}

std::string OperatingSystemVersion()
{
    return Uname().release;
}

std::string OperatingSystemDescription()
{
    return OperatingSystemName() + " " + OperatingSystemVersion();
}

std::string ProcessorTypeName()
{
    const char* machine = Uname().machine;
    return *machine ? machine : "UNKNOWN";
}

bool VersionInRange(const std::string& version, const std::string& low, const std::string& high)
{
    // Numeric comparison, part by part; missing parts count as 0.
    auto compare = [](const std::string& a, const std::string& b) {
        const char* pa = a.c_str();
        const char* pb = b.c_str();
        while (*pa || *pb)
        {
            char* endA;
            char* endB;
            unsigned long va = strtoul(pa, &endA, 10);
            unsigned long vb = strtoul(pb, &endB, 10);
            // The first differing part decides, as a number, so 1.10 is above 1.9.
            if (va != vb)
                return va < vb ? -1 : 1;
            pa = *endA == '.' ? endA + 1 : endA;
            pb = *endB == '.' ? endB + 1 : endB;
            // Text after a number that does not start with a dot ends that version: "5.15.0-91"
            // compares as 5.15.0. Without the jump to the end, letters would never be passed and
            // the loop could run forever.
            if (pa == endA && *pa) pa += strlen(pa);
            if (pb == endB && *pb) pb += strlen(pb);
        }
        return 0;
    };
    return compare(version, low) >= 0 && compare(version, high) < 0;
}

bool SystemVersionInRange(const std::string& low, const std::string& high)
{
    return VersionInRange(OperatingSystemVersion(), low, high);
}

bool IsIdleTimerEnabled()
{
    return g_IdleTimerEnabled;
}

void SetIdleTimerEnabled(bool enabled)
{
    // Only the flag changes here; the device screen manager derives its sleep timeout from it.
    g_IdleTimerEnabled = enabled;
}

bool MD5Digest(const void* data, size_t length, uint8_t digest[16])
{
    struct md5_ctx context;
    md5_init(&context);
    md5_update(&context, length, static_cast<const uint8_t*>(data));
    md5_digest(&context, MD5_DIGEST_SIZE, digest);
    return true;
}

std::string DeviceUniqueIdentifier()
{
    static std::string cached;
    if (!cached.empty())
        return cached;
    std::ifstream file("/etc/machine-id");
    std::string id;
    std::getline(file, id);
    // A missing file or an empty first line leaves the cache empty, so the next call tries again.
    if (id.empty())
        return cached;
    uint8_t digest[16];
    MD5Digest(id.data(), id.size(), digest);
    cached = EncodeHexDigits(digest, sizeof(digest));
    return cached;
}

std::string DeviceIdentifierForStatistics()
{
    return DeviceUniqueIdentifier();
}

std::string ReadLocalClipboard()
{
    return g_Clipboard;
}

void WriteLocalClipboard(const std::string& text)
{
    g_Clipboard = text;
}

std::string SystemDirectoryPath(int directory)
{
    switch (directory)
    {
    case kDocumentDirectory:
        return DocumentsDirectoryPath();
    case kLibraryDirectory:
        return LibraryDirectoryPath();
    case kCachesDirectory:
        return CachesDirectoryPath();
    default:
        return std::string();
    }
}

void RememberMainContext(void* context)
{
    // Only the pointer is kept; nothing here uses or frees the context.
    g_MainContext = context;
}

void* RememberedMainContext()
{
    return g_MainContext;
}
