/*
 * Turns ad events into player pauses, kept errors and banner placement. Load callbacks clear the
 * last error and failure callbacks replace it, while the banner's action callbacks pause and
 * resume the player. The observer hides the banner when a rotation starts and calls LayoutBanner
 * when it ends. LayoutBanner settles the content size before the origin, because a bottom banner's
 * position depends on its height. Sizes travel as kinds 0, 1 and 2, translated through the
 * identifier pair of the current system.
 */
#include "Classes/Ads/AdBanners.h"
#include <cstring>
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/Platform/NotificationCenter.h"
#include "Classes/Platform/SystemVersion.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/UI/SystemUI.h"
#include "Platform/ScreenManager.h"

namespace
{
// A null error still gives a record, with code 0 and empty texts, so a failure without details
// remains distinct from no failure, where GetError returns null.
std::unique_ptr<iPhoneADError> MakeError(const PlatformError* error)
{
    std::unique_ptr<iPhoneADError> record = std::make_unique<iPhoneADError>();
    if (error != nullptr)
    {
        record->code = error->code;
        record->description = error->localizedDescription.value_or(std::string());
        record->failureReason = error->localizedFailureReason.value_or(std::string());
    }
    return record;
}

// Null matches nothing, not even another null, so a banner without an identifier gets kind 0.
bool Same(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

bool IsLandscape(int orientation)
{
    return orientation == kLandscapeLeft || orientation == kLandscapeRight;
}

// The status bar's frame in screen coordinates: across the top in portrait,
// down the side in landscape, so its thickness is the height in one and the
// width in the other.
ShellRect StatusBarFrame(int orientation)
{
    const float thickness = StatusBar().FrameHeight();
    const ShellScreen* screen = MainScreen();
    ShellRect frame;
    if (IsLandscape(orientation))
    {
        frame.width = thickness;
        frame.height = screen ? screen->boundsHeight : 0;
    }
    else
    {
        frame.width = screen ? screen->boundsWidth : 0;
        frame.height = thickness;
    }
    return frame;
}

float HostScreenScale()
{
    const ShellScreen* screen = MainScreen();
    return screen != nullptr ? screen->scale : 1.0f;
}
} // namespace

// ---------------------------------------------------------------------------
// Delegates

void iPhoneADBannerViewDelegate::BannerViewDidLoadAd(ADBannerView* banner)
{
    ResetError();
    // A banner that already has a superview stays where it is, so repeated loads do not attach it
    // again. Without a Rarod view it stays unattached until a later load.
    if (banner == nullptr || banner->Superview() != nullptr)
        return;
    if (RarodView* view = ShellRarodView())
        view->AddSubview(banner);
}

bool iPhoneADBannerViewDelegate::BannerViewActionShouldBegin(ADBannerView*, bool willLeaveApplication)
{
    if (!willLeaveApplication)
        ShellService<ShellPlayerLoop>().SetPaused(true);
    return true;
}

void iPhoneADBannerViewDelegate::BannerViewActionDidFinish(ADBannerView*)
{
    // Resumes even when the matching begin did not pause because the action left the application.
    ShellService<ShellPlayerLoop>().SetPaused(false);
}

void iPhoneADBannerViewDelegate::BannerViewDidFailToReceiveAd(ADBannerView*, const PlatformError* error)
{
    m_Error = MakeError(error);
}

void iPhoneADInterstitialAdDelegate::InterstitialAdDidLoad(ADInterstitialAd*)
{
    ResetError();
}

void iPhoneADInterstitialAdDelegate::InterstitialAdDidUnload(ADInterstitialAd*)
{
    ShellService<ShellPlayerLoop>().SetPaused(false);
}

void iPhoneADInterstitialAdDelegate::InterstitialAdDidFail(ADInterstitialAd*, const PlatformError* error)
{
    m_Error = MakeError(error);
}

// ---------------------------------------------------------------------------
// Observer

ADBannerViewObserver::ADBannerViewObserver(iPhoneADBannerView* record) : m_View(record), m_Visible(BannerShowing()) {}

ADBannerViewObserver::~ADBannerViewObserver()
{
    // The registered callbacks capture this, so they must be removed before the observer goes.
    // Token 0 marks a slot that was never registered.
    for (int token : m_Observers)
        if (token != 0)
            ShellRemoveObserver(token);
}

bool ADBannerViewObserver::BannerShowing() const
{
    return m_View != nullptr && m_View->view != nullptr && !m_View->view->hidden;
}

void ADBannerViewObserver::OrientationWillChange()
{
    // Read before the banner is hidden, so that one the scripts had hidden stays hidden after the
    // rotation.
    m_Visible = BannerShowing();
    if (m_View != nullptr && m_View->view != nullptr)
        m_View->view->hidden = true;
}

void ADBannerViewObserver::OrientationDidChange()
{
    if (m_View == nullptr)
        return;
    // A hidden banner is laid out too, so it is in the right place when it is shown later.
    LayoutBanner(*m_View);
    if (m_Visible && m_View->view != nullptr)
        m_View->view->hidden = false;
}

void ADBannerViewObserver::ObserveRotations()
{
    // The first slot stands for both registrations, so a second call adds nothing.
    if (m_Observers[0] != 0)
        return;
    m_Observers[0] =
        ShellAddObserver("kRarodViewWillRotate", [this](const std::string&, const void*) { OrientationWillChange(); });
    m_Observers[1] =
        ShellAddObserver("kRarodViewDidRotate", [this](const std::string&, const void*) { OrientationDidChange(); });
}

// ---------------------------------------------------------------------------
// Content sizes and layout

int BannerContentSizeKind(const char* identifier)
{
    const BannerContentSizeIdentifierPair& pair = BannerContentSizeIdentifiers();
    if (pair.portrait == nullptr)
        return 0;
    if (Same(identifier, pair.portrait))
        return 1;
    if (Same(identifier, pair.landscape))
        return 2;
    return 0;
}

int BannerContentSizeKindOf(const iPhoneADBannerView& record)
{
    if (record.view == nullptr)
        return 0;
    return BannerContentSizeKind(record.view->CurrentContentSizeIdentifier());
}

void SetBannerContentSizeKind(iPhoneADBannerView& record, int kind)
{
    if (record.view == nullptr)
        return;
    const BannerContentSizeIdentifierPair& pair = BannerContentSizeIdentifiers();
    // Kinds other than 1 and 2 pass null, which clears the identifier but keeps the frame's size.
    record.view->SetCurrentContentSizeIdentifier(kind == 1 ? pair.portrait : kind == 2 ? pair.landscape : nullptr);
}

ShellSize BannerSizeForKind(int kind)
{
    // Going through the class lookup makes the size zero while the ad framework is absent.
    const ADBannerViewClass* bannerClass = LookUpAdClass("ADBannerView");
    if (bannerClass == nullptr)
        return ShellSize{0, 0};
    const BannerContentSizeIdentifierPair& pair = BannerContentSizeIdentifiers();
    return bannerClass->sizeFromBannerContentSizeIdentifier(kind == 1   ? pair.portrait
                                                            : kind == 2 ? pair.landscape
                                                                        : nullptr);
}

void MoveBannerOrigin(iPhoneADBannerView& record, float x, float y)
{
    if (record.view == nullptr)
        return;
    record.view->frame.x = x;
    record.view->frame.y = y;
}

void LayoutBanner(iPhoneADBannerView& record)
{
    const ScreenManagerIPhone* screen = ScreenManagerExists();
    const int orientation = screen != nullptr ? screen->GetScreenOrientation() : kPortrait;
    // This comes before the check for no layout, so automatic sizing also works for a banner whose
    // origin is left alone. It must also precede the height used below.
    if (record.autoSize)
        SetBannerContentSizeKind(record, IsLandscape(orientation) ? 2 : 1);
    if (record.layout == iPhoneADBannerView::kLayoutNone)
        return;

    float y;
    if (record.layout == iPhoneADBannerView::kLayoutBottom)
    {
        float scale = HostScreenScale();
        if (!(scale > 0))
            scale = 1; // a scale not set yet must not divide by zero
        const int height = screen != nullptr ? screen->GetHeight() : 0;
        // Pixels become whole points, then the banner's height comes off: 960 pixels at scale 2
        // are 480 points, and a portrait banner of 50 starts at y = 430.
        y = float(int(float(height) / scale)) - BannerSizeForKind(BannerContentSizeKindOf(record)).height;
    }
    else
    {
        const ShellRect bar = StatusBarFrame(orientation);
        // StatusBarFrame swaps the sides in landscape, so this picks the bar's thickness in both
        // cases: a thickness of 20 gives y = 20.
        y = IsLandscape(orientation) ? bar.width : bar.height;
    }
    MoveBannerOrigin(record, 0, y);
}
