/*
 * Decides whether an interstitial may appear now and which stored banner it wraps. The replay,
 * main menu and level calls first look for their moment in m_Locations, then go on to
 * getBannerToShow, which checks the limits, counts the show and picks by weight. The show counts
 * are kept in preferences and outlive the process, while m_GamesCounter and m_BannersProvidedCount
 * start again from zero at init. Locations are read from preferences at init and again after each
 * feed.
 */
#include "Classes/banners/InterstitialBannerSystem.h"
#include "Classes/RarodAppController.h"
#include "Classes/banners/BannerSettings.h"
#include "Classes/wickerlib/core/Preferences.h"
#include "Classes/wickerlib/core/WLAssert.h"
#include "Classes/wickerlib/support/XMLDocument.h"

namespace
{
// Holds a comma-separated list of moments: a replay number such as 3, the word afterload, or a
// pack and level such as 1-5.
const char* const kLocationsKey = "ptq_game_parameter_interstitials_locations";
const char* const kLastSession = "KEY_INTERSTITIALS_LAST_SESSION";
const char* const kShowsSession = "KEY_INTERSTITIALS_SHOWS_SESSION";
const char* const kLastDay = "KEY_INTERSTITIALS_LAST_DAY";
const char* const kShowsDay = "KEY_INTERSTITIALS_SHOWS_DAY";
const double kDaySeconds = 86400.0;

// The text of a preference, when there is one.
std::optional<std::string> TextPreference(const std::string& key)
{
    std::optional<Preferences::Value> value = Preferences::GetStringForKey(key);
    if (!value)
        return std::nullopt;
    if (value->type == PreferencesStore::kString)
        return value->text;
    // Numbers become decimal text, so callers handle one form only. A real loses its fraction: 2.9
    // gives "2".
    return std::to_string(value->type == PreferencesStore::kInteger ? value->integer : int64_t(value->real));
}

// Count reached: a limit parameter exists and its value is not above the count.
bool LimitReached(const char* key, int32_t count)
{
    std::optional<std::string> limit = TextPreference(key);
    // With a limit of 3, counts 0, 1 and 2 pass and 3 is refused, so three shows are allowed.
    // Without the parameter there is no limit.
    return limit && count >= LeadingInt32(limit->c_str());
}
} // namespace

void InterstitialBanner::onButtonPressed(int button)
{
    if (delegate == nullptr)
        return;
    if (button == 1)
        delegate->interstitialActionButtonPressed();
    else if (button == 0)
        delegate->interstitialCancelButtonPressed();
}

const std::string* InterstitialBanner::imagePath() const
{
    if (!internalBanner)
        return nullptr;
    // The path is kept in a member so that a pointer can be returned. The next call overwrites it,
    // and it lasts no longer than this object.
    m_ImagePath = internalBanner->getImagePath();
    return &m_ImagePath;
}

// ---------------------------------------------------------------------------

void InterstitialBannerSystem::init()
{
    initWithSetAndDelegate(301, nullptr);
    m_GamesCounter = 0;
    m_BannersProvidedCount = 0;
    parseLocationsPreference();
    recalculateShowCountsForDayAndSession();
}

// The instance is held by a plain static pointer and is not deleted.
InterstitialBannerSystem* InterstitialBannerSystem::sharedInstance()
{
    static InterstitialBannerSystem* instance = nullptr;
    if (instance == nullptr)
    {
        instance = new InterstitialBannerSystem();
        instance->init();
    }
    return instance;
}

BannerSize InterstitialBannerSystem::getBannerSize()
{
    BannerSize size;
    size.width = 640;
    size.height = 1136;
    return size;
}

// Replaces the whole set. "3, afterload, 1-5" loses its spaces and becomes three entries; a
// repeated entry counts once. Only the space character is removed, so a tab would stay part of its
// entry and keep it from matching.
void InterstitialBannerSystem::parseLocationsString(const std::string& text)
{
    std::string compact;
    for (char c : text)
        if (c != ' ')
            compact += c;
    ShellLog("%s\n", compact.c_str());
    m_Locations.clear();
    for (const std::string& part : SplitText(compact, ','))
        m_Locations.insert(part);
}

void InterstitialBannerSystem::parseLocationsPreference()
{
    // Without the preference the locations already held stay in force.
    if (std::optional<std::string> locations = TextPreference(kLocationsKey))
        parseLocationsString(*locations);
}

void InterstitialBannerSystem::recalculateShowCountsForDayAndSession()
{
    const int sessions = VandrelPreferences::getGameSessionsCount();
    // Only a higher session number clears the count, so repeated calls within one session leave it
    // alone.
    if (Preferences::GetIntForKey(kLastSession) < sessions)
    {
        Preferences::SetInt(sessions, kLastSession);
        Preferences::SetInt(0, kShowsSession);
    }
    const double now = BannerClockNow();
    const bool hasDay = Preferences::GetObjectForKey(kLastDay).has_value();
    // The window starts at the call that opens it, not at midnight. Opened at 1000, it is renewed
    // by the first call after 87400.
    if (!hasDay || now > Preferences::GetDoubleForKey(kLastDay) + kDaySeconds)
    {
        Preferences::SetDouble(now, kLastDay);
        Preferences::SetInt(0, kShowsDay);
    }
}

void InterstitialBannerSystem::parseBanners(XMLNode* root)
{
    // The base class goes first, so that the locations are read from the preferences as they stand
    // after the feed was applied.
    BannerSystem::parseBanners(root);
    parseLocationsPreference();
}

WLRef<InterstitialBanner> InterstitialBannerSystem::getBannerToShow()
{
    // Must come before the counts are read, or shows of an earlier session or day would still use
    // up the limits.
    recalculateShowCountsForDayAndSession();
    const int32_t session = Preferences::GetIntForKey(kShowsSession);
    const int32_t day = Preferences::GetIntForKey(kShowsDay);
    if (LimitReached("ptq_game_parameter_interstitials_max_per_session", session) ||
        LimitReached("ptq_game_parameter_interstitials_max_per_day", day))
        return WLRef<InterstitialBanner>();
    // Counted from here on, also when there turns out to be nothing to show.
    Preferences::SetInt(session == INT32_MAX ? session : session + 1, kShowsSession);
    // The counts stop at INT32_MAX instead of overflowing.
    Preferences::SetInt(day == INT32_MAX ? day : day + 1, kShowsDay);
    Preferences::SavePreferences();

    const BannersConfig* config = m_Config.get();
    // The equal, nonzero sizes keep every pick below a valid index into the list.
    if (!WL_CHECK(config != nullptr && config->list.size() == config->weights.size() &&
                      config->list.size() == size_t(m_TotalBanners) && m_TotalBanners != 0 &&
                      m_BannersList.size() == size_t(m_TotalBanners),
                  "interstitial list, weights and stored banners differ"))
        return WLRef<InterstitialBanner>();
    std::vector<float> weights;
    for (const std::string& w : config->weights)
        weights.push_back(LeadingFloat(w.c_str()));
    size_t pick = 0;
    if (m_BannersProvidedCount == 0)
    {
        // The largest weight; ties go to the earlier position.
        float best = 0;
        // The strict comparison keeps the earlier of equal weights. Since best starts at 0,
        // position 0 also wins when no weight is positive.
        for (size_t i = 0; i < weights.size(); ++i)
            if (weights[i] > best)
                best = weights[i], pick = i;
    }
    else
    {
        float sum = 0;
        for (float w : weights)
            sum += w;
        // The random number is divided by 2 to the 32nd, which scales r to the range from 0 up to
        // the sum.
        float r = float(double(sum) * (double(BannerRandom32()) / 4294967296.0));
        // Weights are taken off until r turns negative. With 3, 1, 2 and r = 3.5, the first leaves
        // 0.5 and the second -0.5, so position 1 is picked. If r never turns negative, the last
        // position stands.
        for (size_t i = 0; r >= 0 && i < weights.size(); ++i)
        {
            r -= weights[i];
            pick = i;
        }
    }
    const int32_t identifier = LeadingInt32(config->list[pick].c_str());
    for (size_t i = 0; i < m_BannersList.size(); ++i)
        if (m_BannersList[i]->identifier == identifier)
        {
            // This is the position in m_BannersList, not the banner's identifier.
            m_CurrentBannerID = int32_t(i);
            break;
        }
    m_BannersProvidedCount += 1;
    WLRef<InterstitialBanner> banner = WLRef<InterstitialBanner>::adopt(new InterstitialBanner());
    banner->initWithBanner(getCurrentBanner());
    return banner;
}

WLRef<InterstitialBanner> InterstitialBannerSystem::getBannerToShowOnReplay()
{
    // Counted before the lookup and also when nothing is shown, so the first replay matches "1".
    m_GamesCounter += 1;
    if (m_Locations.count(std::to_string(m_GamesCounter)) == 0)
        return WLRef<InterstitialBanner>();
    return getBannerToShow();
}

WLRef<InterstitialBanner> InterstitialBannerSystem::getBannerToShowAfterMainMenuLoaded()
{
    if (m_Locations.count("afterload") == 0)
        return WLRef<InterstitialBanner>();
    return getBannerToShow();
}

WLRef<InterstitialBanner> InterstitialBannerSystem::getBannerToShowAfterPackLevel(int32_t pack, int32_t level)
{
    // Pack and level count from 0 here and from 1 in the locations: pack 0, level 4 looks for
    // "1-5". The wider type keeps the added 1 from overflowing.
    if (m_Locations.count(std::to_string(int64_t(pack) + 1) + "-" + std::to_string(int64_t(level) + 1)) == 0)
        return WLRef<InterstitialBanner>();
    return getBannerToShow();
}
