/*
 * Answers view controllers' rotation and status bar questions and carries out rotations.
 * Controller classes are method tables keyed by selector; the Add functions fill them with the
 * Default functions, which ask the screen manager for the requested orientation on each call.
 * ShellRotateInterface drives a rotation in fixed order: the will-rotate step, the new
 * orientation, the view's bounds, the did-rotate step. The base class sets g_AnimationsEnabled
 * from the player settings in the first step and turns it back on in the last, so the two belong
 * together.
 */
#include "Classes/UI/ViewControllers.h"

#include "Classes/Rarod/ShellContainers.h"

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/AppControllerState.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/Platform/InfoDictionary.h"
#include "Classes/Platform/NotificationCenter.h"
#include "Classes/Platform/SystemVersion.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellService.h"

namespace
{
bool g_AnimationsEnabled = true;
bool g_BlackStatusBarSeen = false;
} // namespace

bool ShellControllerClass::AddMethod(const std::string& selector, void* implementation, const char* typeEncoding)
{
    // The first registration wins, so a class that adds its own method before the defaults keeps
    // it.
    if (methods.count(selector))
        return false;
    methods[selector] = ShellMethod{implementation, typeEncoding};
    return true;
}

const ShellMethod* ShellControllerClass::Method(const std::string& selector) const
{
    auto it = methods.find(selector);
    return it == methods.end() ? nullptr : &it->second;
}

ShellControllerClass& RarodDefaultViewControllerClass()
{
    static ShellControllerClass cls("RarodDefaultViewController");
    return cls;
}

ShellControllerClass& RarodVideoViewControllerClass()
{
    static ShellControllerClass cls("RarodVideoViewController");
    return cls;
}

ShellControllerClass& SplashScreenControllerClass()
{
    static ShellControllerClass cls("SplashScreenController");
    return cls;
}

int ShellOrientationFromUIKit(int orientation, int* bit)
{
    if (orientation < 1 || orientation > 4)
        orientation = 1;
    // The bit is one place below the orientation number: 1, 2, 3, 4 give 1, 2, 4, 8. An invalid
    // orientation has already become 1 and reports bit 1.
    if (bit)
        *bit = 1 << (orientation - 1);
    return orientation;
}

bool DefaultShouldAutorotateToInterfaceOrientation(void*, const char*, int orientation)
{
    int bit = 0;
    const int shellOrientation = ShellOrientationFromUIKit(orientation, &bit);
    const int requested = ShellService<ShellScreenManager>().RequestedOrientation();
    // A request of 5 means autorotation: any orientation the screen manager allows is accepted.
    // Any other request accepts only its exact match.
    if (requested == 5)
        return ShellService<ShellScreenManager>().OrientationAllowed(bit);
    return shellOrientation == requested;
}

unsigned DefaultSupportedInterfaceOrientations(void*, const char*)
{
    const int requested = ShellService<ShellScreenManager>().RequestedOrientation();
    if (requested == 5)
    {
        // This mask uses 1 << orientation, one place above the bits the screen manager takes. If
        // it allows 1 and 4 (orientations 1 and 3), the result is 2 | 8 = 10.
        unsigned mask = 0;
        if (ShellService<ShellScreenManager>().OrientationAllowed(1))
            mask |= 2;
        if (ShellService<ShellScreenManager>().OrientationAllowed(2))
            mask |= 4;
        if (ShellService<ShellScreenManager>().OrientationAllowed(4))
            mask |= 8;
        if (ShellService<ShellScreenManager>().OrientationAllowed(8))
            mask |= 16;
        return mask;
    }
    // A fixed request allows just itself: 3 gives 8. Values outside the range fall back to
    // orientation 1, which is 2.
    if (requested >= 1 && requested <= 4)
        return 1u << requested;
    return 2;
}

bool DefaultShouldAutorotate(void*, const char*)
{
    return ShellService<ShellScreenManager>().RequestedOrientation() == 5;
}

bool DefaultPrefersStatusBarHidden(void*, const char*)
{
    const std::string* value = ShellInfoValue("UIStatusBarHidden");
    // A missing key counts as hidden.
    return value ? ShellInfoBool(*value) : true;
}

int DefaultPreferredStatusBarStyle(void*, const char*)
{
    // A black style, once found, is remembered for the rest of the run; until then the key is
    // looked up again on each call.
    if (!g_BlackStatusBarSeen)
    {
        const std::string* value = ShellInfoValue("UIStatusBarStyle");
        g_BlackStatusBarSeen =
            value && (*value == "UIStatusBarStyleBlackOpaque" || *value == "UIStatusBarStyleBlackTranslucent");
    }
    return g_BlackStatusBarSeen ? 1 : 0;
}

void AddShouldAutorotateToMethod(ShellControllerClass& cls, void* implementation)
{
    // Registered only below version 6.0; the two selectors added by AddOrientationMethods go in on
    // every version.
    if (!ShellIsOSVersionAtLeast(6, 0))
        cls.AddMethod("shouldAutorotateToInterfaceOrientation:", implementation, "c12@0:4i8");
}

void AddOrientationMethods(ShellControllerClass& cls, void* supportedOrientations, void* shouldAutorotate,
                           void* shouldAutorotateTo)
{
    AddShouldAutorotateToMethod(cls, shouldAutorotateTo);
    cls.AddMethod("supportedInterfaceOrientations", supportedOrientations, "I8@0:4");
    cls.AddMethod("shouldAutorotate", shouldAutorotate, "c8@0:4");
}

void AddDefaultOrientationMethods(ShellControllerClass& cls)
{
    AddOrientationMethods(cls, (void*)&DefaultSupportedInterfaceOrientations, (void*)&DefaultShouldAutorotate,
                          (void*)&DefaultShouldAutorotateToInterfaceOrientation);
}

void AddStatusBarMethods(ShellControllerClass& cls)
{
    cls.AddMethod("prefersStatusBarHidden", (void*)&DefaultPrefersStatusBarHidden, "c8@0:4");
    cls.AddMethod("preferredStatusBarStyle", (void*)&DefaultPreferredStatusBarStyle, "i8@0:4");
}

void AddDefaultOrientationAndStatusBarMethods(ShellControllerClass& cls)
{
    AddDefaultOrientationMethods(cls);
    AddStatusBarMethods(cls);
}

bool ShellViewAnimationsEnabled()
{
    return g_AnimationsEnabled;
}

void ShellSetViewAnimationsEnabled(bool enabled)
{
    g_AnimationsEnabled = enabled;
}

void RarodViewControllerBase::WillRotateToInterfaceOrientation(int orientation, double)
{
    // Without OS autorotation, animations stay off until the did-rotate step, so the changes in
    // between aren't animated.
    g_AnimationsEnabled = ShellService<ShellPlayerSettings>().UseOSAutorotation();
    if (m_RarodView)
        m_RarodView->WillRotateTo(ShellOrientationFromUIKit(orientation, nullptr));
    ShellPostNotification("kRarodViewWillRotate", this);
}

void RarodViewControllerBase::DidRotateFromInterfaceOrientation(int)
{
    ShellPostNotification("kRarodViewDidRotate", this);
    // Observers hear of the rotation before the layout runs and before the Rarod view finishes its
    // own part. Animations come back last, so all of these still run under the setting made at the
    // start.
    if (view)
        view->LayoutSubviews();
    if (m_RarodView)
        m_RarodView->DidRotate();
    g_AnimationsEnabled = true;
}

void RarodVideoViewController::Initialize()
{
    static bool added = false;
    if (added)
        return;
    // Later calls return at once. Only the orientation methods are added to this class, not the
    // status bar ones.
    added = true;
    AddDefaultOrientationMethods(RarodVideoViewControllerClass());
}

void RarodVideoViewController::DidRotateFromInterfaceOrientation(int)
{
    // The ignored argument is the old orientation. The new one is read from the member, which
    // ShellRotateInterface updates before it calls this.
    const int orientation = ShellOrientationFromUIKit(interfaceOrientation, nullptr);
    ::SetVideoControllerOrientation(orientation);
}

void RarodVideoViewController::TouchesBegan(const shell_vector<ShellTouch*>& touches)
{
    // Pinching would leave full screen; the touches go no further.
    for (ShellTouch* touch : touches)
        for (ShellGestureRecognizer* recognizer : touch->gestureRecognizers)
            if (recognizer->enabled && recognizer->className == "UIPinchGestureRecognizer")
                recognizer->enabled = false;
}

void RarodVideoViewController::ViewDidDisappear(bool)
{
    ShellService<ShellPlayerLoop>().SetPaused(false);
}

void ShellRotateInterface(RarodViewControllerBase& root, int orientation)
{
    // Saved before the member is overwritten, because the did-rotate step is given the old
    // orientation.
    const int from = root.interfaceOrientation;
    root.WillRotateToInterfaceOrientation(orientation, 0.3);
    root.interfaceOrientation = ShellOrientationFromUIKit(orientation, nullptr);
    RarodView* rarodView = ShellRarodView();
    if (rarodView)
    {
        const bool wasLandscape = rarodView->BoundsWidth() > rarodView->BoundsHeight();
        const bool toLandscape = root.interfaceOrientation >= 3;
        // The sides swap only between portrait and landscape: 320 by 480 turned to 3 becomes 480
        // by 320, while going from 3 to 4 keeps the size. If the bounds already fit the new
        // orientation, they are left alone.
        if (wasLandscape != toLandscape)
            rarodView->SetBounds(rarodView->BoundsHeight(), rarodView->BoundsWidth());
    }
    root.DidRotateFromInterfaceOrientation(from);
}

bool RarodViewControllerBase::PresentViewController(ShellModalViewController* controller, bool animated)
{
    // One controller can be presented at a time; a second is refused without changing anything
    // until the first is dismissed.
    if (controller == nullptr || m_Presented != nullptr)
        return false;
    controller->presentedAnimated = animated;
    m_Presented = controller;
    return true;
}

void RarodViewControllerBase::DismissViewController(bool, const std::function<void()>& completion)
{
    // Cleared before the completion runs, so the completion can present the next controller.
    m_Presented = nullptr;
    if (completion)
        completion();
}
