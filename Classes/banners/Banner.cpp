/*
 * Turns promotional XML into stored banners and their settings. Banner::parse checks a node,
 * writes its picture to a file and keeps the identifier, size, link and captions in the object;
 * encode and decode carry those through a keyed record, while valid() checks the picture's file.
 * BannersConfig does the same for a size and two comma-separated lists, with no file. Both parsers
 * return an empty reference when a required part is missing, so callers must test the result.
 */
#include "Classes/banners/Banner.h"
#include <cstdio>
#include "Classes/Rarod/OpenURL.h"
#include "Classes/banners/BannerLanguage.h"
#include "Classes/wickerlib/core/WLFiles.h"
#include "Classes/wickerlib/net/Base64.h"
#include "Classes/wickerlib/support/QZImage.h"
#include "Classes/wickerlib/support/XMLDocument.h"
#include "Platform/Folders.h"
#include "Runtime/Utilities/FileUtilities.h"

std::string TrimControlCharacters(const std::string& text)
{
    // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and pass the < 0x20 test.
    // Spaces are no control characters and stay: "\n 12,15\r\n" becomes " 12,15".
    auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && control(text[begin]))
        ++begin;
    while (end > begin && control(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        // Empty parts are kept: "5,,7" gives "5", "" and "7", and an empty text gives one empty
        // part, so the result is never empty.
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::vector<XMLNode*> ChildNodes(XMLNode* node)
{
    std::vector<XMLNode*> children;
    if (node == nullptr || !node->childs)
        return children;
    for (int32_t i = 0; i < node->childs->count(); ++i)
        if (XMLNode* child = static_cast<XMLNode*>(node->childs->objectAtIndex(i)))
            children.push_back(child);
    return children;
}

std::string NodeText(XMLNode* node)
{
    return node != nullptr && node->hasData ? node->data : std::string();
}

// ---------------------------------------------------------------------------

std::string Banner::getImagePathForId(int32_t identifier, int32_t width, int32_t height)
{
    // The longest name, with three 11-character numbers, is 46 characters and a terminator, so it
    // fits. 12, 320 and 480 give "banner_12_320_480.png".
    char name[64];
    std::snprintf(name, sizeof(name), "banner_%i_%i_%i.png", identifier, width, height);
    return DocumentsDirectoryPath() + "/" + name;
}

bool Banner::valid() const
{
    // Its header only: every stored banner is checked at each launch, and a
    // full decode of each (a screen's picture apiece) made launches take
    // minutes. The image was decoded whole when it was fetched, and is again
    // when it is shown.
    std::vector<uint8_t> bytes;
    return WLReadFile(getImagePath(), bytes) && QZImageHeaderFits(bytes.data(), bytes.size(), kScreenImageBudget);
}

const std::string* Banner::getString() const
{
    // The language is asked for at each call, not stored in the banner. The result points into
    // lang, and is null without a caption for that language.
    auto it = lang.find(BannerCurrentLanguage());
    return it != lang.end() ? &it->second : nullptr;
}

void Banner::changeLanguage(const std::string& code)
{
    BannerChangeLanguage(code);
}

WLRef<Banner> Banner::parse(XMLNode* node, BannerSize size)
{
    if (node == nullptr)
        return WLRef<Banner>();
    WLRef<Banner> banner = WLRef<Banner>::adopt(new Banner());
    banner->identifier = node->intAttr("id");
    banner->width = size.width;
    banner->height = size.height;
    XMLNode* url = node->findChildWithTagName("url", false);
    if (url == nullptr)
        return WLRef<Banner>();
    // The url tag must exist, but an empty or malformed link only leaves the banner without one.
    const std::string link = TrimControlCharacters(NodeText(url));
    if (!link.empty() && IsWellFormedURL(link))
        banner->url = link;
    // Captions are keyed by their tag name, which getString matches with the current language; the
    // last of two equal names wins.
    if (XMLNode* text = node->findChildWithTagName("text", false))
        for (XMLNode* caption : ChildNodes(text))
            banner->lang[caption->name] = NodeText(caption);
    XMLNode* data = node->findChildWithTagName("data", false);
    if (data == nullptr)
        return WLRef<Banner>();
    const std::vector<uint8_t> bytes = Base64DecodeText(NodeText(data));
    // The picture is decoded just to prove that it can be, within the budget; the fetched bytes
    // themselves are stored.
    if (QZImageFromFileBytes(bytes.data(), bytes.size(), kScreenImageBudget) == nullptr)
        return WLRef<Banner>();
    MakeDirectoryTree(DocumentsDirectoryPath());
    // The file is written after the other checks, so a node rejected above leaves none behind.
    if (!WLWriteFileAtomically(banner->getImagePath(), bytes.data(), bytes.size()))
        return WLRef<Banner>();
    return banner;
}

KeyedRecord Banner::encode() const
{
    KeyedRecord r;
    r.set("key_id", int64_t(identifier));
    r.set("key_width", int64_t(width));
    r.set("key_height", int64_t(height));
    // A missing key stands for no link, and decode then leaves url unset.
    if (url)
        r.set("key_url", KeyedURL{*url});
    r.set("key_dict", KeyedTextMap(lang.begin(), lang.end()));
    return r;
}

WLRef<Banner> Banner::decode(const KeyedRecord& r)
{
    // Decoding doesn't look at the picture's file; valid() has to be asked for that.
    WLRef<Banner> banner = WLRef<Banner>::adopt(new Banner());
    banner->identifier = r.getInt32("key_id");
    banner->width = r.getInt32("key_width");
    banner->height = r.getInt32("key_height");
    if (const KeyedURL* url = r.get<KeyedURL>("key_url"))
        banner->url = url->text;
    if (const KeyedTextMap* dict = r.get<KeyedTextMap>("key_dict"))
        banner->lang.insert(dict->begin(), dict->end());
    return banner;
}

const WLFieldTable& Banner::fieldTable() const
{
    // Static, because the returned table points at the array. The count follows the list by
    // itself. The qualified call fetches the base table; an unqualified one would call this
    // function again.
    static const WLField fields[] = {WL_FIELD(Banner, identifier), WL_FIELD(Banner, width), WL_FIELD(Banner, height),
                                     WL_FIELD(Banner, forced)};
    static const WLFieldTable table = {fields, sizeof(fields) / sizeof(fields[0]), &WLObject::fieldTable()};
    return table;
}

// ---------------------------------------------------------------------------

WLRef<BannersConfig> BannersConfig::parse(XMLNode* root)
{
    if (root == nullptr)
        return WLRef<BannersConfig>();
    XMLNode* width = root->findChildWithTagName("promowidth", false);
    XMLNode* height = root->findChildWithTagName("promoheight", false);
    XMLNode* list = root->findChildWithTagName("promolist", false);
    XMLNode* weights = root->findChildWithTagName("promoweights", false);
    // All four tags must be present, but their texts may be empty.
    if (width == nullptr || height == nullptr || list == nullptr || weights == nullptr)
        return WLRef<BannersConfig>();
    WLRef<BannersConfig> config = WLRef<BannersConfig>::adopt(new BannersConfig());
    // The numbers in the texts, truncated.
    config->width = LeadingInt32(NodeText(width).c_str());
    config->height = LeadingInt32(NodeText(height).c_str());
    // Entries stay text, and only the ends of the whole list are trimmed: "12, 15" gives "12" and
    // " 15".
    config->list = SplitText(TrimControlCharacters(NodeText(list)), ',');
    config->weights = SplitText(TrimControlCharacters(NodeText(weights)), ',');
    return config;
}

KeyedRecord BannersConfig::encode() const
{
    KeyedRecord r;
    r.set("key_width", int64_t(width));
    r.set("key_height", int64_t(height));
    r.set("key_list", KeyedTextList(list));
    r.set("key_weights", KeyedTextList(weights));
    return r;
}

WLRef<BannersConfig> BannersConfig::decode(const KeyedRecord& r)
{
    WLRef<BannersConfig> config = WLRef<BannersConfig>::adopt(new BannersConfig());
    config->width = r.getInt32("key_width");
    config->height = r.getInt32("key_height");
    // A list without its key stays empty, unlike the single empty entry that parse makes of an
    // empty text.
    if (const KeyedTextList* list = r.get<KeyedTextList>("key_list"))
        config->list = *list;
    if (const KeyedTextList* weights = r.get<KeyedTextList>("key_weights"))
        config->weights = *weights;
    return config;
}

const WLFieldTable& BannersConfig::fieldTable() const
{
    static const WLField fields[] = {WL_FIELD(BannersConfig, width), WL_FIELD(BannersConfig, height)};
    static const WLFieldTable table = {fields, sizeof(fields) / sizeof(fields[0]), &WLObject::fieldTable()};
    return table;
}
