#pragma once
// The banner bridge the scripts' native functions use: it owns the
// promotional banner system (set 300) and the interstitial system (set 301),
// remembers the interstitial being shown, and opens the links of clicked
// banners: "http:" links in the browser, store links ("lk:app:<id>") as the
// in-app store view over the root view controller (from system 6.0 on) or
// as the store's web page. The store view is the shell's recorded modal
// controller: it is shown, not drawn; its user (or a test) finishes it.
#include <memory>
#include <string>
#include "Classes/UI/ViewControllers.h"
#include "Classes/banners/InterstitialBannerSystem.h"

class StoreProductViewController;

class StoreProductViewDelegate
{
  public:
    virtual ~StoreProductViewDelegate() {}
    virtual void productViewControllerDidFinish(StoreProductViewController* view) = 0;
};

class StoreProductViewController : public ShellModalViewController
{
  public:
    const char* Kind() const override { return "store"; }
    // Starts loading the product; its completion does nothing.
    void loadProductWithIdentifier(const std::string& identifier) { loadedIdentifier = identifier; }
    // The user closes the view: its delegate hears it.
    void finish()
    {
        if (delegate != nullptr)
            delegate->productViewControllerDidFinish(this);
    }
    std::string storeItemIdentifier;
    std::string loadedIdentifier;
    StoreProductViewDelegate* delegate = nullptr; // refers to
};

class RarodBannerSystem : public WLObject, public BannerSystemDelegate, public StoreProductViewDelegate
{
  public:
    // Creates the bridge once, under a lock on the class with a second check.
    static RarodBannerSystem* sharedInstance();
    // The bridge when it exists, else null.
    static RarodBannerSystem* existing();
    // Forgets the bridge (tests: a new launch in the same process).
    static void destroyShared();

    void init();
    BannerSize getBannerSize() override;
    void postUpdate() override;
    bool openInternalLink(const std::string& link) override;
    // False when the link is no store link.
    static bool openInternalAppLink(const std::string& link, StoreProductViewDelegate* delegate);
    void productViewControllerDidFinish(StoreProductViewController* view) override;

    BannerSystem* bannerSystem() const { return m_BannerSystem.get(); }
    InterstitialBannerSystem* interstitialBannerSystem() const { return m_InterstitialBannerSystem.get(); }
    InterstitialBanner* currentInterstitialBanner() const { return m_CurrentInterstitialBanner.get(); }
    void setCurrentInterstitialBanner(InterstitialBanner* banner) { m_CurrentInterstitialBanner = banner; }

  protected:
    ~RarodBannerSystem() override;

  private:
    WLRef<BannerSystem> m_BannerSystem;
    WLRef<InterstitialBannerSystem> m_InterstitialBannerSystem;
    WLRef<InterstitialBanner> m_CurrentInterstitialBanner;
};

// The controller the store view is presented over; null: the application's root.
void SetStorePresentingController(RarodViewControllerBase* controller);
// The store view on screen, or null.
StoreProductViewController* PresentedStoreView();
