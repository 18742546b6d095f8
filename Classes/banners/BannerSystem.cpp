/*
 * Runs the rotation of one banner set: it picks the banner for this launch by weight, lets the
 * user page through the others, and handles forced showings and button presses.
 * initWithSetAndDelegate loads the stored list, advances the rotation, then asks the feed for
 * news. Position, launch count and forced identifiers are kept in Preferences under keys that
 * carry the set number. A position of -1 means there is nothing to show, and the methods that hand
 * out a banner check for it.
 */
#include "Classes/banners/BannerSystem.h"
#include "Classes/Rarod/OpenURL.h"
#include "Classes/wickerlib/core/Preferences.h"
#include "Classes/wickerlib/core/WLAssert.h"
#include "Classes/wickerlib/support/XMLDocument.h"

namespace
{
std::string KeyWithNumber(const char* key, int64_t number)
{
    return std::string(key) + "_" + std::to_string(number);
}

// Showing 7 in set 2 gives "forceshow_7_2", so each showing is remembered separately for each set.
std::string ForceShowKey(int32_t forceshow, int32_t set)
{
    return "forceshow_" + std::to_string(forceshow) + "_" + std::to_string(set);
}

// A stored "value + 1" read back; saturated like the write.
int32_t MinusOne(int32_t value)
{
    return value == INT32_MIN ? INT32_MIN : value - 1;
}
} // namespace

std::string BannerSystem::currentBannerKey() const
{
    return KeyWithNumber("KEY_CURRENT_BANNER_ID", m_Set);
}

std::string BannerSystem::currentWeightKey() const
{
    return KeyWithNumber("KEY_CURRENT_WEIGHT", m_Set);
}

BannerSystem::~BannerSystem()
{
    // The loader may outlive this object, and its pointer back is not an owning one.
    if (m_Loader)
        m_Loader->setDelegate(nullptr);
}

void BannerSystem::initWithSetAndDelegate(int32_t set, BannerSystemDelegate* delegate)
{
    // A loader left from an earlier call would make requestBanners return at once.
    m_Loader.reset();
    // Set and delegate must be in place before prepare, since the file names are built from the
    // set number and the delegate's size.
    m_Set = set;
    m_Delegate = delegate;
    prepare();
    m_CurrentBannerID = Preferences::GetIntForKey(currentBannerKey());
    // A position equal to the count stays here; the rotation corrects it.
    if (m_CurrentBannerID > m_TotalBanners || m_CurrentBannerID < 0)
        m_CurrentBannerID = 0;
    m_CurrentWeight = Preferences::GetIntForKey(currentWeightKey());
    iterateBanner();
    requestBanners();
    // The names must match those parseBanners writes, "LAST_FORCESHOW_" and "LAST_FORCEBANNER_"
    // plus the set number.
    m_Forceshow = MinusOne(Preferences::GetIntForKey(KeyWithNumber("LAST_FORCESHOW", m_Set)));
    m_Forcebanner = MinusOne(Preferences::GetIntForKey(KeyWithNumber("LAST_FORCEBANNER", m_Set)));
    publishPresence();
}

void BannerSystem::prepare()
{
    m_BannersList = getStoredBanners();
    m_Config = getStoredConfig();
    m_TotalBanners = int32_t(m_BannersList.size());
}

int32_t BannerSystem::weightAt(int32_t position) const
{
    // A position without a weight counts as weight 0.
    if (!m_Config || position < 0 || size_t(position) >= m_Config->weights.size())
        return 0;
    return LeadingInt32(m_Config->weights[size_t(position)].c_str());
}

void BannerSystem::iterateBanner()
{
    const size_t listLength = m_Config ? m_Config->list.size() : 0;
    WL_CHECK(!m_Config || m_Config->list.size() == m_Config->weights.size(), "list and weights differ in length");
    if (m_TotalBanners == 0)
        return;
    // A position past the list or past the stored banners starts over.
    if (size_t(m_CurrentBannerID) >= listLength || m_CurrentBannerID >= m_TotalBanners)
    {
        m_CurrentBannerID = 0;
        m_CurrentWeight = 0;
    }
    // Summed in 64 bits, since several 32-bit weights can exceed the 32-bit range.
    int64_t sum = 0;
    if (m_Config)
        for (const std::string& w : m_Config->weights)
            sum += LeadingInt32(w.c_str());
    if (sum <= 0)
    {
        m_CurrentBannerID = -1;
        return;
    }
    // A banner of weight w leads on w launches in a row; the walk goes on
    // only past weights of 0, and gives up after a whole cycle of them.
    int32_t zeroWeights = 0;
    // With two banners of weights 2 and 1, successive launches lead with positions 0, 0, 1, 0, 0,
    // 1. On the third launch the count 2 has reached the weight 2, so the count restarts and the
    // position moves to 1.
    for (;;)
    {
        const int32_t w = weightAt(m_CurrentBannerID);
        if (m_CurrentWeight >= w)
        {
            m_CurrentWeight = 0;
            m_CurrentBannerID = (m_CurrentBannerID + 1) % m_TotalBanners;
        }
        if (w != 0)
            break;
        if (++zeroWeights > m_TotalBanners)
        {
            m_CurrentBannerID = -1;
            return;
        }
    }
    m_CurrentWeight += 1;
    m_CurrentBanner = m_BannersList[size_t(m_CurrentBannerID)];
    Preferences::SetInt(m_CurrentBannerID, currentBannerKey());
    Preferences::SetInt(m_CurrentWeight, currentWeightKey());
    Preferences::SavePreferences();
}

// Moves to the next banner of positive weight: from position 0 with weights 1, 0, 3 it goes to 2.
// Unlike iterateBanner it saves nothing, so the next launch starts from the position stored
// earlier.
void BannerSystem::skipBanner()
{
    if (m_TotalBanners == 0)
        return;
    m_CurrentWeight = 0;
    bool anyPositive = false;
    if (m_Config)
        for (size_t i = 0; i < m_Config->weights.size(); ++i)
            anyPositive = anyPositive || weightAt(int32_t(i)) > 0;
    if (!anyPositive)
        return;
    // At most one whole cycle: the positive weights may all lie past the stored banners.
    int32_t position = m_CurrentBannerID;
    for (int32_t step = 0; step < m_TotalBanners; ++step)
    {
        // A position of -1 becomes 0 here, so the search then starts at the first banner.
        position = (position + 1) % m_TotalBanners;
        if (position < 0)
            position += m_TotalBanners;
        if (weightAt(position) >= 1)
        {
            m_CurrentBannerID = position;
            m_CurrentBanner = size_t(position) < m_BannersList.size() ? m_BannersList[size_t(position)] : WLRef<Banner>();
            return;
        }
    }
    m_CurrentBannerID = -1;
    m_CurrentBanner.reset();
}

// m_CurrentBanner holds a reference, so the returned pointer outlasts a reload of the list, until
// another banner becomes current.
Banner* BannerSystem::getCurrentBanner()
{
    if (m_CurrentBannerID == -1 || m_CurrentBannerID < 0 || size_t(m_CurrentBannerID) >= m_BannersList.size())
        return nullptr;
    m_CurrentBanner = m_BannersList[size_t(m_CurrentBannerID)];
    return m_CurrentBanner.get();
}

bool BannerSystem::canShowNextBanner() const
{
    return m_CurrentBannerID != -1 && m_BannersList.size() > 1;
}

bool BannerSystem::canShowPrevBanner() const
{
    return canShowNextBanner();
}

// Paging wraps at the end and ignores the weights. Only the position changes; getCurrentBanner
// fetches the banner that goes with it.
bool BannerSystem::gotoNextBanner()
{
    if (!canShowNextBanner())
        return false;
    m_CurrentBannerID += 1;
    if (m_CurrentBannerID >= int32_t(m_BannersList.size()))
        m_CurrentBannerID = 0;
    return true;
}

bool BannerSystem::gotoPrevBanner()
{
    if (!canShowPrevBanner())
        return false;
    m_CurrentBannerID -= 1;
    if (m_CurrentBannerID < 0)
        m_CurrentBannerID = int32_t(m_BannersList.size()) - 1;
    return true;
}

// The pointer is not owning: it depends on m_BannersList, which prepare replaces after an update.
Banner* BannerSystem::getBannerWithID(int32_t identifier) const
{
    for (const WLRef<Banner>& banner : m_BannersList)
        if (banner->identifier == identifier)
            return banner.get();
    return nullptr;
}

// Stays true until setForceShowed records this showing; a new identifier from the feed uses
// another key and can force again.
bool BannerSystem::shouldForce() const
{
    return m_Forceshow != -1 && m_Forcebanner != -1 &&
           !Preferences::GetBooleanForKey(ForceShowKey(m_Forceshow, m_Set));
}

// Marks the banner but does not record the showing, so the caller has to call setForceShowed once
// it has appeared.
Banner* BannerSystem::findForcedBanner()
{
    if (!shouldForce())
        return nullptr;
    Banner* banner = getBannerWithID(m_Forcebanner);
    if (banner != nullptr)
        banner->forced = true;
    return banner;
}

void BannerSystem::setForceShowed()
{
    if (m_Forceshow != -1)
        Preferences::SetBoolean(true, ForceShowKey(m_Forceshow, m_Set));
}

void BannerSystem::onButtonPressed(int)
{
    if (m_CurrentBannerID < 0 || size_t(m_CurrentBannerID) >= m_BannersList.size())
        return;
    m_CurrentBanner = m_BannersList[size_t(m_CurrentBannerID)];
    if (m_CurrentBanner->url)
    {
        const std::string& link = *m_CurrentBanner->url;
        // Links starting with "lk:" go to the delegate with the prefix still on; other links go to
        // the system.
        if (link.rfind("lk:", 0) == 0)
        {
            if (m_Delegate != nullptr)
                m_Delegate->openInternalLink(link);
        }
        else
            OpenURLInSystem(link.c_str());
    }
    // Called even when the banner has no link.
    if (m_Delegate != nullptr)
        m_Delegate->getContext();
}

// Without a delegate the size is 0 by 0, which also ends up in the stored file names.
BannerSize BannerSystem::getBannerSize()
{
    return m_Delegate != nullptr ? m_Delegate->getBannerSize() : BannerSize();
}
