#pragma once
// One promotional or interstitial banner from the feed, and the banner list
// of one set as the feed last delivered it. Both are kept between launches
// as keyed archives in the Documents folder; a banner's image lies beside
// them as "banner_<id>_<width>_<height>.png", with the bytes as delivered.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "Classes/banners/KeyedArchive.h"
#include "Classes/wickerlib/core/WLObject.h"

class XMLNode;

// The most banners one set keeps, and the most of a reply's "banner"
// elements read (in reply order; the rest are left out): three times the
// maker's eleven other products, each rotated in its own banner. Each fetched
// banner is decoded whole on the main thread when the reply arrives and its
// header is read at every launch, so the cap bounds both, and the images on
// the device.
constexpr size_t kMaxBannersPerSet = 32;

struct BannerSize
{
    int32_t width = 0;
    int32_t height = 0;
};

class Banner : public WLObject
{
  public:
    // A banner from a "banner" element of the reply, with its image written
    // beside the stored files; null (nothing written) without "url" or
    // "data", or when the data is no image.
    static WLRef<Banner> parse(XMLNode* node, BannerSize size);

    std::string getImagePath() const { return getImagePathForId(identifier, width, height); }
    static std::string getImagePathForId(int32_t identifier, int32_t width, int32_t height);
    // The image file exists and its header names a picture within the
    // screen's budget (it is decoded whole when fetched and when shown).
    bool valid() const;
    // The caption in the current banner language; null when it has none.
    const std::string* getString() const;
    static void changeLanguage(const std::string& code);

    KeyedRecord encode() const;
    // The forced flag is not kept: a reloaded banner is not forced.
    static WLRef<Banner> decode(const KeyedRecord& record);

    int32_t identifier = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool forced = false;
    std::optional<std::string> url;
    std::map<std::string, std::string> lang;

    const WLFieldTable& fieldTable() const override;
};

class BannersConfig : public WLObject
{
  public:
    // From the reply's root; null when one of "promowidth", "promoheight",
    // "promolist" or "promoweights" is missing.
    static WLRef<BannersConfig> parse(XMLNode* root);

    KeyedRecord encode() const;
    static WLRef<BannersConfig> decode(const KeyedRecord& record);

    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::string> list;
    std::vector<std::string> weights;

    const WLFieldTable& fieldTable() const override;
};

typedef std::vector<WLRef<Banner>> BannerList;

// The text with control characters trimmed from both ends.
std::string TrimControlCharacters(const std::string& text);
// The text split at every separator (an empty text gives one empty part).
std::vector<std::string> SplitText(const std::string& text, char separator);
// The direct children of a node, in order.
std::vector<XMLNode*> ChildNodes(XMLNode* node);
// The character data directly inside the node ("" for none).
std::string NodeText(XMLNode* node);
