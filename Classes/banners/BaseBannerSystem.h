#pragma once
// Typed banner lists: the banners of one type at one location, kept in the
// Documents folder as "bannersList_<type>_<location>"; and the game-parameter
// store built on the same file scheme (type "additional_parameters", no
// location), which holds a dictionary of parameter names to texts or lists
// of texts.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>
#include "Classes/banners/KeyedArchive.h"
#include "Classes/wickerlib/core/WLObject.h"

class XMLNode;

class BaseBanner : public WLObject
{
  public:
    // A "banner" element gives a banner (null without a "url" child); any
    // other element a placeholder with only its weight.
    static WLRef<BaseBanner> parse(XMLNode* node, const std::string& imagePath);

    KeyedRecord encode() const;
    static WLRef<BaseBanner> decode(const KeyedRecord& record);

    int32_t identifier = 0;
    int32_t weight = 0;
    bool forced = false;
    bool fakeBanner = false;
    std::string url;
    std::map<std::string, std::string> text;
    std::string imgPath;

    const WLFieldTable& fieldTable() const override;
};

class BaseBannerSystem : public WLObject
{
  public:
    // Loads the list's file, or starts empty.
    void init(const std::string& type, const std::string& location);
    // Keeps the "banner" children of that type whose locations include this
    // one, with image paths looked up by their "image_id"; then saves.
    virtual void rebuildFromNode(XMLNode* node, const std::map<std::string, std::string>& imagePaths);
    virtual bool save();
    virtual void load();
    std::string path() const;

    const std::string& type() const { return m_Type; }
    const std::string& location() const { return m_Location; }
    const std::vector<WLRef<BaseBanner>>& banners() const { return m_Banners; }

  protected:
    std::string m_Type;
    std::string m_Location;
    std::vector<WLRef<BaseBanner>> m_Banners;
};

class AdditionalParametersSystem : public BaseBannerSystem
{
  public:
    typedef std::variant<std::string, std::vector<std::string>> Parameter;

    // Loads the file; when it is missing, starts with "app_list" set to the
    // default list of the build's settings and saves it at once.
    void init();
    void rebuildFromNode(XMLNode* node, const std::map<std::string, std::string>& imagePaths) override;
    bool save() override;
    void load() override;
    // Null when there is no such parameter.
    const Parameter* objectForKey(const std::string& key) const;

  private:
    std::map<std::string, Parameter> m_Parameters;
};
