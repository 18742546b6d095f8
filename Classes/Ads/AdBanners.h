#pragma once
// The platform side of the scripts' ad banners and interstitials: the banner
// record, the two delegates that keep the last error and pause the player
// while an ad covers the screen, the observer that hides a banner during a
// rotation and lays it out afterwards, and the content-size operations.
// Main thread only.
#include <memory>
#include <string>
#include "Classes/Ads/ADBannerView.h"

class iPhoneADBannerViewDelegate;

// Layouts: 0 none, 2 bottom, anything else top.
struct iPhoneADBannerView
{
    enum
    {
        kLayoutNone = 0,
        kLayoutBottom = 2
    };
    std::unique_ptr<ADBannerView> view;
    std::unique_ptr<iPhoneADBannerViewDelegate> delegate;
    bool autoSize = false;
    int layout = kLayoutNone;
};

struct iPhoneADError
{
    int code = 0;
    std::string description;
    std::string failureReason;
};

class iPhoneADBannerViewDelegate : public ADBannerViewDelegate
{
  public:
    void ResetError() { m_Error.reset(); }
    const iPhoneADError* GetError() const { return m_Error.get(); }

    // Clears the error and puts a banner that is in no view into the Rarod view.
    void BannerViewDidLoadAd(ADBannerView* banner) override;
    // Pauses the player unless the action leaves the application.
    bool BannerViewActionShouldBegin(ADBannerView* banner, bool willLeaveApplication) override;
    void BannerViewActionDidFinish(ADBannerView* banner) override;
    void BannerViewDidFailToReceiveAd(ADBannerView* banner, const PlatformError* error) override;

  private:
    std::unique_ptr<iPhoneADError> m_Error;
};

class iPhoneADInterstitialAdDelegate : public ADInterstitialAdDelegate
{
  public:
    void ResetError() { m_Error.reset(); }
    const iPhoneADError* GetError() const { return m_Error.get(); }

    void InterstitialAdDidLoad(ADInterstitialAd* ad) override;
    // Resumes the player, whether or not it was paused.
    void InterstitialAdDidUnload(ADInterstitialAd* ad) override;
    bool InterstitialAdActionShouldBegin(ADInterstitialAd*, bool) override { return true; }
    void InterstitialAdActionDidFinish(ADInterstitialAd*) override {}
    void InterstitialAdDidFail(ADInterstitialAd* ad, const PlatformError* error) override;

  private:
    std::unique_ptr<iPhoneADError> m_Error;
};

// Hides the banner of a record while the view rotates and lays it out again
// afterwards. The record is not owned and must outlive the observer.
class ADBannerViewObserver
{
  public:
    explicit ADBannerViewObserver(iPhoneADBannerView* record);
    ~ADBannerViewObserver();
    ADBannerViewObserver(const ADBannerViewObserver&) = delete;
    ADBannerViewObserver& operator=(const ADBannerViewObserver&) = delete;

    void OrientationWillChange();
    void OrientationDidChange();
    // Follows the Rarod view's "kRarodViewWillRotate" and "kRarodViewDidRotate"
    // notifications until the observer goes.
    void ObserveRotations();

    bool Visible() const { return m_Visible; }

  private:
    bool BannerShowing() const;

    iPhoneADBannerView* m_View;
    bool m_Visible;
    int m_Observers[2] = {0, 0};
};

// Kinds: 1 portrait, 2 landscape, 0 anything else.
int BannerContentSizeKind(const char* identifier);
int BannerContentSizeKindOf(const iPhoneADBannerView& record);
void SetBannerContentSizeKind(iPhoneADBannerView& record, int kind);
ShellSize BannerSizeForKind(int kind);
void MoveBannerOrigin(iPhoneADBannerView& record, float x, float y);
// The banner's place after a rotation, from the screen manager's size and
// orientation (see ADBannerViewObserver::OrientationDidChange).
void LayoutBanner(iPhoneADBannerView& record);
