/*
 * Turns feed XML into banner lists and named game parameters, and keeps both as keyed archives in
 * the Documents folder. A list is read back by init through load; a new feed goes to
 * rebuildFromNode, which replaces what is in memory and saves it. The parameter store inherits the
 * file naming of path() but overrides load, save and rebuildFromNode, so its file holds parameters
 * instead of banners. Each encoder and decoder pair must agree on the key texts, since files
 * written by earlier runs are read with them.
 */
#include "Classes/banners/BaseBannerSystem.h"
#include "Classes/banners/Banner.h"
#include "Classes/banners/BannerSettings.h"
#include "Classes/wickerlib/support/XMLDocument.h"
#include "Platform/Folders.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
const char* const kBannerElementNames[] = {"banner"};
const char* const kParameterPrefix = "ptq_game_parameter_";

bool IsBannerElementName(const std::string& name)
{
    for (const char* n : kBannerElementNames)
        if (name == n)
            return true;
    return false;
}

bool BeginsWith(const std::string& text, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

WLRef<BaseBanner> BaseBanner::parse(XMLNode* node, const std::string& imagePath)
{
    if (node == nullptr)
        return WLRef<BaseBanner>();
    WLRef<BaseBanner> banner = WLRef<BaseBanner>::adopt(new BaseBanner());
    // The weight is read before the name test because a placeholder carries it too.
    banner->weight = node->intAttr("weight");
    if (!IsBannerElementName(node->name))
    {
        banner->fakeBanner = true;
        return banner;
    }
    // Null tells rebuildFromNode to leave the element out of its list.
    XMLNode* url = node->findChildWithTagName("url", false);
    if (url == nullptr)
        return WLRef<BaseBanner>();
    banner->identifier = node->intAttr("id");
    banner->imgPath = imagePath;
    banner->url = NodeText(url);
    // Captions are keyed by element name, so when a name repeats the last one wins.
    if (XMLNode* text = node->findChildWithTagName("text", false))
        for (XMLNode* caption : ChildNodes(text))
            banner->text[caption->name] = NodeText(caption);
    return banner;
}

// The key texts are the stored format: a key changed here but not in decode loses that field on
// the next load.
KeyedRecord BaseBanner::encode() const
{
    KeyedRecord r;
    r.set("key_identifier", int64_t(identifier));
    r.set("key_imgPath", imgPath);
    r.set("key_text", KeyedTextMap(text.begin(), text.end()));
    r.set("key_url", url);
    r.set("key_weight", int64_t(weight));
    r.set("key_forced", forced);
    r.set("key_fakeBanner", fakeBanner);
    return r;
}

WLRef<BaseBanner> BaseBanner::decode(const KeyedRecord& r)
{
    WLRef<BaseBanner> banner = WLRef<BaseBanner>::adopt(new BaseBanner());
    banner->identifier = r.getInt32("key_identifier");
    banner->weight = r.getInt32("key_weight");
    banner->forced = r.getBool("key_forced");
    banner->fakeBanner = r.getBool("key_fakeBanner");
    // The texts and captions are copied only when the record has them under the expected type;
    // otherwise the new banner keeps its empty defaults.
    if (const std::string* s = r.get<std::string>("key_imgPath"))
        banner->imgPath = *s;
    if (const std::string* s = r.get<std::string>("key_url"))
        banner->url = *s;
    if (const KeyedTextMap* dict = r.get<KeyedTextMap>("key_text"))
        banner->text.insert(dict->begin(), dict->end());
    return banner;
}

const WLFieldTable& BaseBanner::fieldTable() const
{
    // Lists the plain number and flag fields; url, text and imgPath are not in the table. The last
    // entry of the table links to the WLObject fields.
    static const WLField fields[] = {WL_FIELD(BaseBanner, identifier), WL_FIELD(BaseBanner, weight),
                                     WL_FIELD(BaseBanner, forced), WL_FIELD(BaseBanner, fakeBanner)};
    static const WLFieldTable table = {fields, sizeof(fields) / sizeof(fields[0]), &WLObject::fieldTable()};
    return table;
}

// ---------------------------------------------------------------------------

void BaseBannerSystem::init(const std::string& type, const std::string& location)
{
    // Both names must be set before load, which builds the file path from them.
    m_Type = type;
    m_Location = location;
    load();
}

// Type "small" at location "menu" gives "bannersList_small_menu"; an empty location leaves the
// trailing underscore.
std::string BaseBannerSystem::path() const
{
    return DocumentsDirectoryPath() + "/bannersList_" + m_Type + "_" + m_Location;
}

// The old list is dropped first, so banners absent from the node are gone from memory and from the
// saved file. Document order is kept.
void BaseBannerSystem::rebuildFromNode(XMLNode* node, const std::map<std::string, std::string>& imagePaths)
{
    m_Banners.clear();
    for (XMLNode* child : ChildNodes(node))
    {
        if (!IsBannerElementName(child->name) || !child->hasAttr("type") || child->attributes["type"] != m_Type)
            continue;
        // A location attribute of "menu,shop" puts the banner in the lists of both "menu" and
        // "shop"; each name must match exactly.
        const std::vector<std::string> locations =
            SplitText(child->hasAttr("location") ? child->attributes["location"] : std::string(), ',');
        bool here = false;
        for (const std::string& l : locations)
            here = here || l == m_Location;
        if (!here)
            continue;
        // A missing or unknown image_id does not reject the banner: it is kept with an empty image
        // path.
        const auto image = child->hasAttr("image_id") ? imagePaths.find(child->attributes["image_id"]) : imagePaths.end();
        if (WLRef<BaseBanner> banner = BaseBanner::parse(child, image != imagePaths.end() ? image->second : ""))
            m_Banners.push_back(banner);
    }
    save();
}

bool BaseBannerSystem::save()
{
    std::vector<KeyedRecord> records;
    for (const WLRef<BaseBanner>& banner : m_Banners)
        records.push_back(banner->encode());
    KeyedRecord root;
    root.set("banners", std::move(records));
    MakeDirectoryTree(DocumentsDirectoryPath());
    return WriteKeyedArchive(path(), root);
}

// With no readable archive, or one without "banners", the list ends up empty instead of keeping
// its former content.
void BaseBannerSystem::load()
{
    m_Banners.clear();
    std::optional<KeyedRecord> root = ReadKeyedArchive(path());
    // The pointer refers into root, which therefore has to outlive the loop.
    const std::vector<KeyedRecord>* records = root ? root->get<std::vector<KeyedRecord>>("banners") : nullptr;
    if (records != nullptr)
        for (const KeyedRecord& r : *records)
            m_Banners.push_back(BaseBanner::decode(r));
}

// ---------------------------------------------------------------------------

void AdditionalParametersSystem::init()
{
    m_Type = "additional_parameters";
    m_Location = "";
    // This read only tests for an archive; load reads it again. An archive that reads but has no
    // usable "parameters" leaves the store empty, because the default list is meant for the case
    // of no archive.
    if (ReadKeyedArchive(path()))
    {
        load();
        return;
    }
    m_Parameters.clear();
    m_Parameters["app_list"] = BannerSystemSettings().defaultAppList;
    save();
}

// Replaces the whole store, so a parameter the node lacks disappears, the default "app_list"
// included. Names matching no branch are ignored, and the image paths are not used.
void AdditionalParametersSystem::rebuildFromNode(XMLNode* node, const std::map<std::string, std::string>&)
{
    m_Parameters.clear();
    for (XMLNode* child : ChildNodes(node))
    {
        const std::string& name = child->name;
        if (BeginsWith(name, kParameterPrefix))
        {
            // The key is the name without the prefix: "ptq_game_parameter_coins" is stored as
            // "coins". The loop removes repeated prefixes too.
            std::string key = name;
            for (size_t at; (at = key.find(kParameterPrefix)) != std::string::npos;)
                key.erase(at, std::char_traits<char>::length(kParameterPrefix));
            // An empty text stores nothing, so objectForKey gives null for it unless an earlier
            // element set the same key.
            if (!NodeText(child).empty())
                m_Parameters[key] = NodeText(child);
        }
        else if (BeginsWith(name, "app_list"))
        {
            // The full element name is the key, so "app_list_2" is kept apart from "app_list". The
            // list is stored even when no app has a text.
            std::vector<std::string> apps;
            for (XMLNode* app : ChildNodes(child))
                if (!NodeText(app).empty())
                    apps.push_back(NodeText(app));
            m_Parameters[name] = apps;
        }
        else if (BeginsWith(name, "interstitialbannersperiod"))
        {
            if (!NodeText(child).empty())
                m_Parameters[name] = NodeText(child);
        }
        else if (name == "hidesocialnetworks")
        {
            // The value comes from the attribute here, not from the element's text.
            if (child->hasAttr("value") && !child->attributes["value"].empty())
                m_Parameters[name] = child->attributes["value"];
        }
        else if (name == "hide-coppa-popup")
        {
            if (!NodeText(child).empty())
                m_Parameters[name] = NodeText(child);
        }
    }
    save();
}

bool AdditionalParametersSystem::save()
{
    KeyedRecord parameters;
    for (const auto& [key, value] : m_Parameters)
    {
        if (const std::string* text = std::get_if<std::string>(&value))
            parameters.set(key, *text);
        else
            parameters.set(key, KeyedTextList(std::get<std::vector<std::string>>(value)));
    }
    KeyedRecord root;
    // The parameters go in as a list of exactly one record, the shape load insists on.
    root.set("parameters", std::vector<KeyedRecord>{parameters});
    MakeDirectoryTree(DocumentsDirectoryPath());
    return WriteKeyedArchive(path(), root);
}

void AdditionalParametersSystem::load()
{
    m_Parameters.clear();
    std::optional<KeyedRecord> root = ReadKeyedArchive(path());
    const std::vector<KeyedRecord>* records = root ? root->get<std::vector<KeyedRecord>>("parameters") : nullptr;
    // Any other number of records counts as no parameters, and the store stays empty.
    if (records == nullptr || records->size() != 1)
        return;
    for (const auto& [key, value] : records->front().values())
    {
        // The stored type decides which alternative is restored; values that are neither a text
        // nor a text list are skipped.
        if (const std::string* text = std::get_if<std::string>(&value))
            m_Parameters[key] = *text;
        else if (const KeyedTextList* list = std::get_if<KeyedTextList>(&value))
            m_Parameters[key] = *list;
    }
}

// The pointer refers into the map, so it must not be kept across load or rebuildFromNode, which
// clear it.
const AdditionalParametersSystem::Parameter* AdditionalParametersSystem::objectForKey(const std::string& key) const
{
    auto it = m_Parameters.find(key);
    return it != m_Parameters.end() ? &it->second : nullptr;
}
