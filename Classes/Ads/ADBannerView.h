#pragma once
// Stand-ins for the platform's ad views, as state only: no ads are fetched
// or drawn here. A banner has a content-size identifier that sets its size
// (320 x 50 points portrait, 480 x 32 landscape) and a delegate that the
// platform (here the input script or a test) calls; an interstitial only
// has its delegate.
#include <optional>
#include <string>
#include "Classes/Notifications/PlatformError.h"
#include "Classes/Rarod/DisplayManager.h"

class ADBannerView;
class ADInterstitialAd;

// The platform's content-size identifiers: the first two from system 4.2 on,
// the sized ones before.
extern const char* const ADBannerContentSizeIdentifierPortrait;
extern const char* const ADBannerContentSizeIdentifierLandscape;
extern const char* const ADBannerContentSizeIdentifier320x50;
extern const char* const ADBannerContentSizeIdentifier480x32;

class ADBannerViewDelegate
{
  public:
    virtual ~ADBannerViewDelegate() {}
    virtual void BannerViewDidLoadAd(ADBannerView*) {}
    virtual bool BannerViewActionShouldBegin(ADBannerView*, bool /*willLeaveApplication*/) { return true; }
    virtual void BannerViewActionDidFinish(ADBannerView*) {}
    virtual void BannerViewDidFailToReceiveAd(ADBannerView*, const PlatformError*) {}
};

class ADInterstitialAdDelegate
{
  public:
    virtual ~ADInterstitialAdDelegate() {}
    virtual void InterstitialAdDidLoad(ADInterstitialAd*) {}
    virtual void InterstitialAdDidUnload(ADInterstitialAd*) {}
    virtual bool InterstitialAdActionShouldBegin(ADInterstitialAd*, bool /*willLeaveApplication*/) { return true; }
    virtual void InterstitialAdActionDidFinish(ADInterstitialAd*) {}
    virtual void InterstitialAdDidFail(ADInterstitialAd*, const PlatformError*) {}
};

class ADBannerView : public ShellView
{
  public:
    // Portrait size at the origin, with the system's portrait identifier.
    ADBannerView();

    // Null stands for no identifier; a known one also sets the frame's size.
    void SetCurrentContentSizeIdentifier(const char* identifier);
    const char* CurrentContentSizeIdentifier() const;

    // 320 x 50 for the portrait identifiers, 480 x 32 for the landscape ones,
    // zero for anything else.
    static ShellSize SizeFromBannerContentSizeIdentifier(const char* identifier);

    ADBannerViewDelegate* delegate = nullptr; // not owned

  private:
    std::optional<std::string> m_ContentSizeIdentifier;
};

class ADInterstitialAd
{
  public:
    ADInterstitialAdDelegate* delegate = nullptr; // not owned
};

// The banner class as a lookup of the class named "ADBannerView" finds it:
// null while the ad framework is not on the system.
struct ADBannerViewClass
{
    ShellSize (*sizeFromBannerContentSizeIdentifier)(const char* identifier);
};
const ADBannerViewClass* LookUpAdClass(const char* name);
// Whether the system has the ad framework (it has unless told otherwise).
void SetAdFrameworkPresent(bool present);
bool AdFrameworkPresent();

// The content-size identifiers of this system, (null, null) without the ad
// framework.
struct BannerContentSizeIdentifierPair
{
    const char* portrait = nullptr;
    const char* landscape = nullptr;
};
const BannerContentSizeIdentifierPair& BannerContentSizeIdentifiers();
