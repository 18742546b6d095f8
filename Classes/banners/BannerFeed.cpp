// The banner system's feed: the request, the reply and the stored files.
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <set>
#include "Classes/RarodAppController.h"
#include "Classes/Platform/InfoDictionary.h"
#include "Classes/Platform/SystemVersion.h"
#include "Classes/banners/BannerSettings.h"
#include "Classes/banners/BannerSystem.h"
#include "Classes/banners/BaseBannerSystem.h"
#include "Classes/banners/Device.h"
#include "Classes/wickerlib/core/Preferences.h"
#include "Classes/wickerlib/support/XMLDocument.h"
#include "Platform/Folders.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// parseBanners looks for this text anywhere in an element's name, then uses the whole name as the
// preference key.
const char* const kParameterMark = "ptq_game_parameter_";
// publishPresence writes markers under this prefix plus the application identifier, and
// SisterEntries tries that form before the bare identifier.
const char* const kPresencePrefix = "com.torvenic.";

std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? separator : "") + parts[i];
    return out;
}

std::string Lower(std::string text)
{
    // tolower is defined only for unsigned char values and EOF, so a byte above 0x7F has to be
    // cast before the call.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string BundleVersion()
{
    const std::string* version = ShellInfoValue("CFBundleVersion");
    return version != nullptr ? *version : std::string();
}

// The reply's numbers are 32-bit; the stored "+ 1" stays at the limit.
int32_t PlusOne(int32_t value)
{
    return value == INT32_MAX ? INT32_MAX : value + 1;
}

// The prefix brings its own trailing underscore: "storedConfig_" with 2, 320 and 50 gives
// "storedConfig_2_320_50".
std::string SizedName(const char* prefix, int32_t a, int32_t b, int32_t c)
{
    return std::string(prefix) + std::to_string(a) + "_" + std::to_string(b) + "_" + std::to_string(c);
}

// The sibling entries of the request: identifier and presence text (empty
// for a bare identifier), for each listed application that is present.
std::vector<std::pair<std::string, std::string>> SisterEntries()
{
    std::vector<std::pair<std::string, std::string>> entries;
    WLRef<AdditionalParametersSystem> parameters = WLRef<AdditionalParametersSystem>::adopt(new AdditionalParametersSystem());
    parameters->init();
    const AdditionalParametersSystem::Parameter* list = parameters->objectForKey("app_list");
    // Null when the entry is missing or holds something other than a list of texts; either way no
    // sibling is reported.
    const std::vector<std::string>* apps = list ? std::get_if<std::vector<std::string>>(list) : nullptr;
    if (apps == nullptr)
        return entries;
    for (const std::string& app : *apps)
    {
        // An empty marker still means the application is present, so the tests are on the optional
        // and not on its text. The bare name is tried only when the prefixed marker cannot be
        // read.
        std::optional<std::string> text = ReadPresenceMarker(kPresencePrefix + app);
        if (!text)
            text = ReadPresenceMarker(app);
        if (!text)
            continue;
        entries.emplace_back(app, *text);
        ShellLog("%s\n", (text->empty() ? app : app + ":" + *text).c_str());
    }
    return entries;
}

std::string RawEntries(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<std::string> parts;
    for (const auto& [app, text] : entries)
        parts.push_back(text.empty() ? app : app + ":" + text);
    return Join(parts, ",");
}

// Both sides of an entry are encoded before ":" and "," are added, so a ":" inside a text becomes
// "%3A" and cannot be taken for the separator. An entry without text is the identifier alone.
std::string EncodeEntries(const std::vector<std::pair<std::string, std::string>>& entries, bool lower)
{
    std::vector<std::string> parts;
    for (const auto& [app, text] : entries)
    {
        std::string part = PercentEncodeQueryValue(lower ? Lower(app) : app);
        if (!text.empty())
            part += ":" + PercentEncodeQueryValue(lower ? Lower(text) : text);
        parts.push_back(part);
    }
    return Join(parts, ",");
}

// Gives the local offset as sign, hours and minutes, such as "+0200". The plus sign must still be
// encoded, which getAdditionalParameters does ("%2B").
std::string TimeZoneOffset()
{
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[16] = {};
    strftime(text, sizeof(text), "%z", &local);
    return text;
}
} // namespace

// Works byte by byte, so a UTF-8 character becomes one escape for each of its bytes. The
// characters in keep pass through unchanged; keep must be a valid C string, since it goes straight
// to strchr.
std::string PercentEncodeQueryValue(const std::string& text, const char* keep)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text)
    {
        // strchr also finds the terminating zero, so without the test for 0 a zero byte in the
        // text would pass unescaped.
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
            (c != 0 && std::strchr(keep, c) != nullptr))
            out += char(c);
        else
        {
            out += '%';
            // The high four bits give the first digit and the low four the second: a space, 0x20,
            // becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string BannerSystem::getSisterApps() const
{
    return RawEntries(SisterEntries());
}

// Builds the tail of the address, starting with "&" so that requestAddress can append it directly.
// Here an application counts as present only under the prefixed marker name, and sister_apps is
// left out altogether when none is found.
std::string BannerSystem::getAdditionalParameters()
{
    // Every value is lower-cased, then encoded; "," and ":" inside a value
    // stay as the feed reads them ("iphone5,2").
    std::vector<std::string> present;
    for (const std::string& app : BannerSystemSettings().secondSiblingList)
        if (ReadPresenceMarker(kPresencePrefix + app))
            present.push_back(PercentEncodeQueryValue(Lower(app)));
    std::string tail = present.empty() ? std::string() : "&sister_apps=" + Join(present, ",");
    // A missing preference, or one stored as something other than a string, falls back to "en".
    std::optional<Preferences::Value> locale = Preferences::GetStringForKey("PREFS_LOCALE");
    const std::string lang = locale && locale->type == PreferencesStore::kString ? locale->text : "en";
    const std::pair<const char*, std::string> items[] = {
        {"model", Device::platform()},          {"os", ShellOSVersionText()}, {"locale", PreferredLanguageText()},
        {"lang", lang},                         {"version", BundleVersion()}, {"net", std::to_string(NetworkStatus())},
        {"tz", TimeZoneOffset()}};
    for (const auto& [key, value] : items)
        tail += std::string("&") + key + "=" + PercentEncodeQueryValue(Lower(value), ",:");
    return tail;
}

// The base address already ends inside the query, so each item here starts with "&". The width and
// height are those the delegate reports now, the same ones that name the stored files, so the
// banners listed as existing belong to the size being asked for.
std::string BannerSystem::requestAddress() const
{
    const BannerSettings& settings = BannerSystemSettings();
    const BannerSize size = const_cast<BannerSystem*>(this)->getBannerSize();
    // Existing banners: only with a stored configuration; a trailing "," stays
    // when the last banner is not valid.
    std::string existing;
    if (getStoredConfig())
    {
        const BannerList stored = getStoredBanners();
        for (size_t i = 0; i < stored.size(); ++i)
            if (stored[i]->valid())
            {
                existing += std::to_string(stored[i]->identifier);
                if (i + 1 != stored.size())
                    existing += ",";
            }
    }
    // Read once and used twice: percent-encoded in the address and in plain form in the log.
    const std::vector<std::pair<std::string, std::string>> sisters = SisterEntries();
    std::string head = settings.feedBaseAddress + "&app=" + PercentEncodeQueryValue(settings.applicationIdentifier) +
                       "&platform=iphone&store=AppleAppStore&set=" + std::to_string(m_Set) +
                       "&w=" + std::to_string(size.width) + "&h=" + std::to_string(size.height) +
                       "&fv=1&sister_apps=" + EncodeEntries(sisters, false);
    if (!existing.empty())
        head += "&existing=" + existing;
    ShellLog("%s\n", RawEntries(sisters).c_str());
    return head + getAdditionalParameters();
}

void BannerSystem::requestBanners()
{
    // A loader that is still held means a request is in flight, so a second call does nothing
    // until xmlLoaderFinishedWith has dropped it.
    if (m_Loader || BannerSystemSettings().feedBaseAddress.empty())
        return;
    const std::string address = requestAddress();
    // In flight from here until the loader reports, also when it fails at once.
    m_Loader = WLRef<XMLDomLoader>::adopt(new XMLDomLoader());
    // load may report before it returns, and dropLoader then clears m_Loader; this second
    // reference keeps the loader alive for the rest of the call.
    WLRef<XMLDomLoader> loader = m_Loader;
    loader->setDelegate(this);
    loader->load(address);
}

// Lets go of the loader from within its own callback. Clearing m_Loader ends the in-flight state,
// so requestBanners can start a new request.
void BannerSystem::dropLoader()
{
    if (!m_Loader)
        return;
    // The extra reference is given up by the autorelease pool later, so the loader is not
    // destroyed while its own method is still on the stack.
    m_Loader->retain();
    m_Loader->autorelease();
    m_Loader->setDelegate(nullptr);
    m_Loader.reset();
}

void BannerSystem::xmlLoaderFinishedWith(XMLNode* root, const std::string&, bool success)
{
    // A reply that does not parse as a whole is not applied in part.
    XMLDocument* document = m_Loader ? m_Loader->document() : nullptr;
    const bool parsed = document == nullptr || document->nsparser() == nullptr || document->nsparser()->parserError().empty();
    // The delegate calls made by parseBanners may release the last outside reference to this
    // object; it must survive until dropLoader has run.
    WLRef<BannerSystem> keep(this);
    if (success && root != nullptr && parsed)
        parseBanners(root);
    // Dropped after the reply has been applied, and also when it was refused. Until then
    // requestBanners turns calls away, including those a delegate makes from updated or
    // postUpdate.
    dropLoader();
}

// Applies a reply in two stages. Parameters, system flags and forced identifiers are taken from
// each reply that has a "response" element; the stored banners and configuration are rewritten
// only when that element's text starts with "change". The delegate hears updated after the first
// stage and postUpdate after the second.
void BannerSystem::parseBanners(XMLNode* root)
{
    XMLNode* response = root != nullptr ? root->findChildWithTagName("response", false) : nullptr;
    if (response == nullptr)
        return;
    for (XMLNode* child : ChildNodes(root))
        if (child->name.find(kParameterMark) != std::string::npos)
        {
            // An element without text passes null instead of an empty string, so SetString can
            // tell the two apart.
            const std::string text = NodeText(child);
            Preferences::SetString(text.empty() ? nullptr : &text, child->name);
        }
    if (XMLNode* system = root->findChildWithTagName("bannersystem", false))
    {
        Preferences::SetInt(system->intAttr("system"), "BANNER_SYSTEM_STATE");
        const int32_t params = system->intAttr("params");
        // The flags for 1 to 256 are written whatever params holds, so one the feed has switched
        // off goes back to false. With params 5, BANNER_PARAMS_1 and BANNER_PARAMS_4 become true
        // and the other seven false. The 64-bit counter and the limit of 2^30 keep the shift from
        // overflowing.
        const int64_t most = std::max<int64_t>(params, 256);
        for (int64_t bit = 1; bit <= most && bit <= (int64_t(1) << 30); bit <<= 1)
            Preferences::SetBoolean((params & bit) > 0, "BANNER_PARAMS_" + std::to_string(bit));
    }
    if (XMLNode* force = root->findChildWithTagName("forceshow", false))
    {
        // The attribute names the showing and the element's text names the banner to show;
        // shouldForce needs both to differ from -1.
        m_Forceshow = force->intAttr("id");
        m_Forcebanner = LeadingInt32(NodeText(force).c_str());
        // Stored one higher, so that a stored 0 reads back in initWithSetAndDelegate as -1,
        // meaning nothing is forced: identifier 7 is kept as 8.
        Preferences::SetInt(PlusOne(m_Forceshow), "LAST_FORCESHOW_" + std::to_string(m_Set));
        Preferences::SetInt(PlusOne(m_Forcebanner), "LAST_FORCEBANNER_" + std::to_string(m_Set));
    }
    if (m_Delegate != nullptr)
        m_Delegate->updated();
    // rfind with position 0 tests the start of the text only, so "changed" also counts but "
    // change" does not.
    if (NodeText(response).rfind("change", 0) != 0)
    {
        Preferences::SavePreferences();
        return;
    }
    // The saved position belongs to the old list, so the next launch starts the rotation at the
    // first banner with no launches counted.
    Preferences::SetInt(0, currentBannerKey());
    Preferences::SetInt(0, currentWeightKey());
    Preferences::SavePreferences();
    BannerList working = getStoredBanners();
    // An incomplete configuration ends the update before a file is written, so the earlier stored
    // banners and configuration stay in use.
    WLRef<BannersConfig> config = BannersConfig::parse(root);
    if (!config)
        return;
    BannerSize size;
    // BannersConfig::parse has returned null if either element was missing, so both lookups find
    // their node here.
    size.width = root->findChildWithTagName("promowidth", false)->intAttr("value");
    size.height = root->findChildWithTagName("promoheight", false)->intAttr("value");
    BannerList fresh;
    // Counts each "banner" element, including those past the cap and those Banner::parse refuses.
    // With 40 elements the first 32 are parsed and the log reports 40.
    size_t offered = 0;
    for (XMLNode* child : ChildNodes(root))
        if (child->name == "banner" && offered++ < kMaxBannersPerSet)
            if (WLRef<Banner> banner = Banner::parse(child, size))
                fresh.push_back(banner);
    if (offered > kMaxBannersPerSet)
        ShellLog("The banner feed sent %zu banners; set %i keeps the first %zu\n", offered, m_Set, kMaxBannersPerSet);
    std::set<int32_t> freshIds;
    for (const WLRef<Banner>& banner : fresh)
        freshIds.insert(banner->identifier);
    // A banner sent again replaces its stored copy and moves to the end. Stored 3, 5, 7 with fresh
    // 5, 9 gives 3, 7, 5, 9; if the list names 5, 7 and 9, the next step drops 3 and leaves 7, 5,
    // 9.
    std::erase_if(working, [&](const WLRef<Banner>& b) { return freshIds.count(b->identifier) != 0; });
    working.insert(working.end(), fresh.begin(), fresh.end());
    std::set<int32_t> listed;
    for (const std::string& entry : config->list)
        listed.insert(LeadingInt32(entry.c_str()));
    // Walks from the back, so an erase shifts only entries already checked. The test runs before
    // the decrement takes effect, which ends the loop at 0 although the index is unsigned.
    for (size_t i = working.size(); i-- > 0;)
        if (listed.count(working[i]->identifier) == 0)
            working.erase(working.begin() + std::ptrdiff_t(i));
    // The newest stay: the reply's own come last.
    if (working.size() > kMaxBannersPerSet)
        working.erase(working.begin(), working.end() - std::ptrdiff_t(kMaxBannersPerSet));
    // The folder must exist before either archive is written.
    MakeDirectoryTree(DocumentsDirectoryPath());
    WriteKeyedArchive(getStoredConfigPath(), config->encode());
    std::vector<KeyedRecord> records;
    for (const WLRef<Banner>& banner : working)
        records.push_back(banner->encode());
    KeyedRecord stored;
    stored.set("banners", std::move(records));
    WriteKeyedArchive(getStoredBannersPath(), stored);
    // Reloads list, configuration and count from the files just written. It leaves
    // m_CurrentBannerID alone, so code that indexes the new list has to check the position first.
    prepare();
    // Must follow the writing of the configuration: cleaning reads the lists from disk, and with
    // the old one it would delete the images that have just arrived.
    cleanBanners();
    if (m_Delegate != nullptr)
        m_Delegate->postUpdate();
}

// Set and size are both part of the name, so each combination has its own archive. The size comes
// from the delegate, so the path changes if the delegate reports another one.
std::string BannerSystem::getStoredBannersPath() const
{
    const BannerSize size = const_cast<BannerSystem*>(this)->getBannerSize();
    return DocumentsDirectoryPath() + "/" + SizedName("storedBanners_", m_Set, size.width, size.height);
}

std::string BannerSystem::getStoredConfigPath() const
{
    const BannerSize size = const_cast<BannerSystem*>(this)->getBannerSize();
    return DocumentsDirectoryPath() + "/" + SizedName("storedConfig_", m_Set, size.width, size.height);
}

// A missing or unreadable archive, or one without "banners", gives an empty list and not an error.
BannerList BannerSystem::getStoredBanners() const
{
    BannerList banners;
    std::optional<KeyedRecord> root = ReadKeyedArchive(getStoredBannersPath());
    const std::vector<KeyedRecord>* records = root ? root->get<std::vector<KeyedRecord>>("banners") : nullptr;
    if (records != nullptr)
        for (const KeyedRecord& r : *records)
            banners.push_back(Banner::decode(r));
    return banners;
}

// Tells whether the archive can be read, not whether it holds a banner; an archive with an empty
// list also gives true.
bool BannerSystem::hasStoredBanners() const
{
    return ReadKeyedArchive(getStoredBannersPath()).has_value();
}

WLRef<BannersConfig> BannerSystem::getStoredConfig() const
{
    const std::string path = getStoredConfigPath();
    return getStoredConfigFromFile(path.substr(path.rfind('/') + 1));
}

WLRef<BannersConfig> BannerSystem::getStoredConfigFromFile(const std::string& name)
{
    // Takes a bare entry name in the Documents folder; a name with "/" is refused, so it cannot
    // lead into another folder.
    if (name.empty() || name.find('/') != std::string::npos)
        return WLRef<BannersConfig>();
    std::optional<KeyedRecord> root = ReadKeyedArchive(DocumentsDirectoryPath() + "/" + name);
    return root ? BannersConfig::decode(*root) : WLRef<BannersConfig>();
}

// Deletes the images of the current size that no stored configuration lists. Configurations of
// every set are consulted because the sets share one folder and image names carry no set number;
// looking at this set alone would delete images another set still uses.
void BannerSystem::cleanBanners()
{
    const BannerSize size = getBannerSize();
    const std::string tail = "_" + std::to_string(size.width) + "_" + std::to_string(size.height) + ".png";
    PathSet entries;
    ListDirectoryEntries(DocumentsDirectoryPath(), entries);
    std::set<std::string> candidates;
    std::vector<std::string> configs;
    for (const EngineString& entry : entries)
    {
        const std::string path(entry.c_str());
        // Works for a full path and for a bare name: without a "/" rfind gives npos, and adding 1
        // wraps to 0.
        const std::string name = path.substr(path.rfind('/') + 1);
        // The length test comes first because the subtraction after it would wrap for a name
        // shorter than the tail.
        if (name.rfind("banner_", 0) == 0 && name.size() >= tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            candidates.insert(name);
        if (name.rfind("storedConfig_", 0) == 0)
            configs.push_back(name);
    }
    for (const std::string& name : configs)
        if (WLRef<BannersConfig> config = getStoredConfigFromFile(name))
            for (const std::string& entry : config->list)
            {
                // List entry "12" at 320 by 50 protects "banner_12_320_50.png". The name comes
                // from the same function that Banner::getImagePath uses, so the two cannot drift
                // apart.
                const std::string path = Banner::getImagePathForId(LeadingInt32(entry.c_str()), size.width, size.height);
                candidates.erase(path.substr(path.rfind('/') + 1));
            }
    for (const std::string& name : candidates)
        ::unlink((DocumentsDirectoryPath() + "/" + name).c_str());
}

// Leaves this application's version where its siblings look for it with SisterEntries. The result
// of the write is ignored, so a failure goes unnoticed here.
void BannerSystem::publishPresence()
{
    WritePresenceMarker(kPresencePrefix + BannerSystemSettings().applicationIdentifier, BundleVersion());
}
