#pragma once
// The interstitial banners (set 301): one full-screen banner handed out at
// chosen moments (replays, after the main menu, after a level), within the
// per-session and per-day limits the feed's game parameters set. The day is
// a rolling window of 86400 seconds on the banners' clock.
#include <cstdint>
#include <set>
#include <string>
#include "Classes/banners/BannerSystem.h"

class InterstitialBannerDelegate
{
  public:
    virtual ~InterstitialBannerDelegate() {}
    virtual void interstitialActionButtonPressed() {}
    virtual void interstitialCancelButtonPressed() {}
};

class InterstitialBanner : public WLObject
{
  public:
    void initWithBanner(Banner* banner) { internalBanner = banner; }
    // 1 the action button, 0 the cancel button; others do nothing.
    void onButtonPressed(int button);

    Banner* banner() const { return internalBanner.get(); }
    const std::optional<std::string>* url() const { return internalBanner ? &internalBanner->url : nullptr; }
    int32_t identifier() const { return internalBanner ? internalBanner->identifier : 0; }
    // Null when it wraps no banner.
    const std::string* imagePath() const;
    const std::string* caption() const { return internalBanner ? internalBanner->getString() : nullptr; }

    WLRef<Banner> internalBanner;
    InterstitialBannerDelegate* delegate = nullptr; // refers to

  private:
    mutable std::string m_ImagePath;
};

class InterstitialBannerSystem : public BannerSystem
{
  public:
    void init();
    // Made on first use (main thread only, no lock); the bridge makes its own.
    static InterstitialBannerSystem* sharedInstance();

    BannerSize getBannerSize() override;
    void parseLocationsString(const std::string& text);
    void recalculateShowCountsForDayAndSession();
    void parseBanners(XMLNode* root) override;

    // Counts the show and chooses a banner; null when a limit is reached or
    // there is nothing to show (the show is counted even then).
    WLRef<InterstitialBanner> getBannerToShow();
    WLRef<InterstitialBanner> getBannerToShowOnReplay();
    WLRef<InterstitialBanner> getBannerToShowAfterMainMenuLoaded();
    WLRef<InterstitialBanner> getBannerToShowAfterPackLevel(int32_t pack, int32_t level);

    int32_t gamesCounter() const { return m_GamesCounter; }
    int32_t bannersProvidedCount() const { return m_BannersProvidedCount; }
    const std::set<std::string>& locations() const { return m_Locations; }

  private:
    void parseLocationsPreference();

    int32_t m_GamesCounter = 0;
    int32_t m_BannersProvidedCount = 0;
    std::set<std::string> m_Locations;
};
