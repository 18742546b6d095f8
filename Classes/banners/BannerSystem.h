#pragma once
// The banner system of one set: the stored banners, the rotation by weight
// across launches, navigation for the scripts, forced banners, and the feed
// (the request sent once at creation, the reply applied when it arrives,
// the stored files and their clean-up). Main thread.
//
// Set 300 holds the promotional banners, set 301 the interstitials; file
// names and preference keys carry the set and the banner size.
#include <cstdint>
#include <string>
#include <vector>
#include "Classes/banners/Banner.h"
#include "Classes/wickerlib/net/Loader.h"

// The receiver of a banner system's size queries and notifications. Every
// operation but getBannerSize is optional: the defaults do nothing.
class BannerSystemDelegate
{
  public:
    virtual ~BannerSystemDelegate() {}
    virtual BannerSize getBannerSize() = 0;
    virtual void getContext() {}
    virtual void addPrefixToEvent() {}
    virtual void updated() {}
    virtual void postUpdate() {}
    virtual void notificationModeOn() {}
    virtual void notificationModeOff() {}
    // False: the delegate does not open links.
    virtual bool openInternalLink(const std::string& link) { (void)link; return false; }
};

class BannerSystem : public WLObject, public XMLDomLoaderDelegate
{
  public:
    // Loads the stored banners, advances the rotation, sends the feed
    // request and publishes the presence marker.
    void initWithSetAndDelegate(int32_t set, BannerSystemDelegate* delegate);

    void prepare();
    void iterateBanner();
    void skipBanner();
    Banner* getCurrentBanner();
    bool canShowNextBanner() const;
    bool canShowPrevBanner() const;
    bool gotoNextBanner();
    bool gotoPrevBanner();
    Banner* getBannerWithID(int32_t identifier) const;
    Banner* findForcedBanner();
    bool shouldForce() const;
    void setForceShowed();
    void onButtonPressed(int button);
    virtual BannerSize getBannerSize();

    // The feed.
    void requestBanners();
    std::string getSisterApps() const;
    static std::string getAdditionalParameters();
    // The whole request address (head and tail, values encoded).
    std::string requestAddress() const;
    void xmlLoaderFinishedWith(XMLNode* root, const std::string& from, bool success) override;
    virtual void parseBanners(XMLNode* root);
    BannerList getStoredBanners() const;
    bool hasStoredBanners() const;
    WLRef<BannersConfig> getStoredConfig() const;
    static WLRef<BannersConfig> getStoredConfigFromFile(const std::string& name);
    std::string getStoredBannersPath() const;
    std::string getStoredConfigPath() const;
    void cleanBanners();
    // Publishes "com.torvenic.<application>" with the bundle version.
    static void publishPresence();

    int32_t set() const { return m_Set; }
    const BannerList& bannersList() const { return m_BannersList; }
    BannersConfig* config() const { return m_Config.get(); }
    int32_t totalBanners() const { return m_TotalBanners; }
    int32_t currentBannerID() const { return m_CurrentBannerID; }
    int32_t currentWeight() const { return m_CurrentWeight; }
    Banner* currentBanner() const { return m_CurrentBanner.get(); }
    int32_t forceshow() const { return m_Forceshow; }
    int32_t forcebanner() const { return m_Forcebanner; }
    bool requestInFlight() const { return bool(m_Loader); }

    // "KEY_CURRENT_BANNER_ID_<set>" and "KEY_CURRENT_WEIGHT_<set>".
    std::string currentBannerKey() const;
    std::string currentWeightKey() const;

  protected:
    // A request still in flight reports to no one.
    ~BannerSystem() override;
    // The integer value of the weight at a list position (0 beyond the end).
    int32_t weightAt(int32_t position) const;
    // Moves the in-flight loader to the pool (it may be reporting right now).
    void dropLoader();

    int32_t m_Set = 0;
    BannerList m_BannersList;
    WLRef<BannersConfig> m_Config;
    int32_t m_TotalBanners = 0;
    int32_t m_CurrentBannerID = 0;
    int32_t m_CurrentWeight = 0;
    WLRef<Banner> m_CurrentBanner;
    int32_t m_Forceshow = -1;
    int32_t m_Forcebanner = -1;
    BannerSystemDelegate* m_Delegate = nullptr; // refers to
    WLRef<XMLDomLoader> m_Loader;
};

// The text percent-encoded for a query value: letters, digits and "-._~"
// stay, and so do the characters of keep; every other byte is "%XX".
std::string PercentEncodeQueryValue(const std::string& text, const char* keep = "");
