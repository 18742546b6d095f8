/*
 * Builds the shared banner bridge and routes the links of clicked banners to the browser or to a
 * store view. Creating the bridge applies the bundle's feed address and then starts both banner
 * systems, with the bridge as delegate of the promotional one. A store link replaces the single
 * held store view and presents it; when that view finishes it is dismissed but stays allocated.
 * Destroying the bridge also drops the view.
 */
#include "Classes/banners/RarodBannerSystem.h"
#include <mutex>
#include "Classes/RarodAppController.h"
#include "Classes/Rarod/OpenURL.h"
#include "Classes/Platform/InfoDictionary.h"
#include "Classes/Platform/SystemVersion.h"
#include "Classes/banners/BannerSettings.h"

namespace
{
std::mutex g_BridgeLock;
RarodBannerSystem* g_Bridge = nullptr;
// The last store view made; it stays until the next one (a finishing view
// is still running its own code when it is dismissed).
std::unique_ptr<StoreProductViewController> g_StoreView;
RarodViewControllerBase* g_Presenting = nullptr;

RarodViewControllerBase* PresentingController()
{
    return g_Presenting != nullptr ? g_Presenting : ShellRootViewController();
}
} // namespace

void SetStorePresentingController(RarodViewControllerBase* controller)
{
    g_Presenting = controller;
}

RarodBannerSystem* RarodBannerSystem::sharedInstance()
{
    if (g_Bridge == nullptr)
    {
        std::lock_guard<std::mutex> lock(g_BridgeLock);
        if (g_Bridge == nullptr)
        {
            RarodBannerSystem* bridge = new RarodBannerSystem();
            // init() runs under the lock and must not call sharedInstance(), as std::mutex is not
            // recursive. Until it returns, existing() still answers null.
            bridge->init();
            g_Bridge = bridge;
        }
    }
    return g_Bridge;
}

RarodBannerSystem* RarodBannerSystem::existing()
{
    return g_Bridge;
}

void RarodBannerSystem::destroyShared()
{
    std::lock_guard<std::mutex> lock(g_BridgeLock);
    if (g_Bridge != nullptr)
        g_Bridge->release();
    g_Bridge = nullptr;
    RarodViewControllerBase* root = PresentingController();
    // The view has to leave the root before it is freed below, or the root would keep a dangling
    // pointer.
    if (root != nullptr && g_StoreView && root->PresentedViewController() == g_StoreView.get())
        root->DismissViewController(false, nullptr);
    g_StoreView.reset();
}

RarodBannerSystem::~RarodBannerSystem() = default;

void RarodBannerSystem::init()
{
    // The bundle may name another feed (an empty one reaches none).
    if (const std::string* address = ShellInfoValue("RarodBannerFeedAddress"))
        BannerSystemSettings().feedBaseAddress = *address;
    m_BannerSystem = WLRef<BannerSystem>::adopt(new BannerSystem());
    m_BannerSystem->initWithSetAndDelegate(300, this);
    m_InterstitialBannerSystem = WLRef<InterstitialBannerSystem>::adopt(new InterstitialBannerSystem());
    m_InterstitialBannerSystem->init();
}

BannerSize RarodBannerSystem::getBannerSize()
{
    // These numbers reach the feed request as "w=640&h=220".
    BannerSize size;
    size.width = 640;
    size.height = 220;
    return size;
}

void RarodBannerSystem::postUpdate()
{
    ShellLog("Banners updated\n");
}

bool RarodBannerSystem::openInternalLink(const std::string& link)
{
    if (link.rfind("lk:app", 0) == 0)
        openInternalAppLink(link, this);
    // Only plain web links go to the browser; store links are handled above.
    if (link.rfind("http:", 0) == 0)
        OpenURLInSystem(link.c_str());
    // The answer is true for every link, also for one that matched neither prefix.
    return true;
}

bool RarodBannerSystem::openInternalAppLink(const std::string& link, StoreProductViewDelegate* delegate)
{
    if (link.rfind("lk:app:", 0) != 0)
        return false;
    // The prefix "lk:app:" is 7 characters long, so "lk:app:123" gives "123" and, before system
    // 6.0, a page ending in "app/id123?mt=8".
    const std::string identifier = link.substr(7);
    if (!ShellIsOSVersionAtLeast(6, 0))
    {
        const std::string page =
            BannerSystemSettings().storeWebAddress + "app/id" + PercentEncodeQueryValue(identifier) + "?mt=8";
        OpenURLInSystem(page.c_str());
        return true;
    }
    RarodViewControllerBase* root = PresentingController();
    if (root != nullptr && g_StoreView && root->PresentedViewController() == g_StoreView.get())
        return true; // one store view at a time, as the platform presents
    // The previous view is destroyed here, which is possible because the check above found it no
    // longer presented. Without a root the new view is made and loaded but not shown.
    g_StoreView = std::make_unique<StoreProductViewController>();
    g_StoreView->storeItemIdentifier = identifier;
    g_StoreView->delegate = delegate;
    g_StoreView->loadProductWithIdentifier(identifier);
    if (root != nullptr)
        root->PresentViewController(g_StoreView.get(), true);
    return true;
}

void RarodBannerSystem::productViewControllerDidFinish(StoreProductViewController* view)
{
    // Only the dismissal happens here: the view is still inside finish(), so g_StoreView keeps it.
    RarodViewControllerBase* root = PresentingController();
    if (root != nullptr && view != nullptr && root->PresentedViewController() == view)
        root->DismissViewController(true, []() {});
}

StoreProductViewController* PresentedStoreView()
{
    RarodViewControllerBase* root = PresentingController();
    // A held view that was already dismissed does not count as presented.
    if (root == nullptr || !g_StoreView || root->PresentedViewController() != g_StoreView.get())
        return nullptr;
    return g_StoreView.get();
}
