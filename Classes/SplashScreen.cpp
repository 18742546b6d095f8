/*
 * Puts the bundle's launch image on the screen and answers which orientations it may rotate to.
 * ShowSplashController makes the controller, gives it the starting orientation and calls Create,
 * which reads the property list, builds the view and loads the image. The rotation callbacks then
 * swap the image on a pad and keep a phone's view upright. View and controller live in two
 * file-level pointers that the rotation answers read too; RemoveSplashScreen deletes both and
 * clears them. The idiom has to be set before Create, since it decides the image name and the
 * resizing.
 */
#include "Classes/SplashScreen.h"

#include <sstream>
#include "Classes/Platform/Screens.h"
#include "Classes/UI/InterfaceOrientation.h"
#include "Classes/Platform/InfoDictionary.h"
#include "Classes/UI/SystemUI.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/Folders.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
int g_Idiom = 0;
SplashScreen* g_Splash = nullptr;
SplashScreenController* g_SplashController = nullptr;
bool g_SplashMethodsAdded = false;
// The platform's resizing bits for flexible width (2) and flexible height (16) added together.
const int kFlexibleWidthAndHeight = 18;

bool IsPad()
{
    return g_Idiom == 1;
}

bool SplashShouldAutorotateTo(void*, const char*, int orientation)
{
    return SplashOrientationSupported(orientation);
}

SupportedOrientations CurrentOrientations()
{
    // The controller's list was read once in Create; without a controller the property list is
    // parsed again on every call.
    return g_SplashController ? g_SplashController->Orientations() : ReadSupportedOrientations();
}
} // namespace

int ShellUserInterfaceIdiom()
{
    return g_Idiom;
}

void ShellSetUserInterfaceIdiom(int idiom)
{
    g_Idiom = idiom;
}

std::string LaunchImageName(const LaunchImageQuery& q)
{
    const char* suffix = q.screenScale > 1.0f ? "@2x" : "";
    const char* part = "";
    if (q.idiom == 1)
    {
        const bool landscape = q.orientation == 3 || q.orientation == 4;
        // On a pad the listed orientations can overrule the one asked for: orientation 3 with just
        // portrait listed gives "-Portrait", with landscapeRight listed as well "-Landscape". With
        // no portrait flag set, orientation 1 also gives "-Landscape".
        const bool portraitUsed = (q.portrait || q.portraitUpsideDown) &&
                                  (!landscape || !(q.landscapeRight || q.landscapeLeft));
        part = portraitUsed ? "-Portrait" : "-Landscape";
    }
    else if (q.boundsHeight == 568.0f)
        part = "-568h";
    return std::string("Default") + part + suffix + ".png";
}

SupportedOrientations ReadSupportedOrientations()
{
    SupportedOrientations result;
    const std::string* list = ShellInfoValue("UISupportedInterfaceOrientations");
    if (!list)
        return result;
    std::string text = *list;
    for (char& c : text)
        if (c == ',')
            c = ' ';
    std::istringstream words(text);
    std::string name;
    int count = 0;
    while (words >> name)
    {
        // Counts every word, known or not, so moreThanOne depends on the length of the list and
        // not on the flags set.
        ++count;
        if (name == "UIInterfaceOrientationPortrait")
            result.portrait = true;
        else if (name == "UIInterfaceOrientationPortraitUpsideDown")
            result.portraitUpsideDown = true;
        else if (name == "UIInterfaceOrientationLandscapeRight")
            result.landscapeRight = true;
        else if (name == "UIInterfaceOrientationLandscapeLeft")
            result.landscapeLeft = true;
    }
    result.moreThanOne = count > 1;
    return result;
}

int ShellInitialInterfaceOrientation()
{
    const std::string* name = ShellInfoValue("UIInterfaceOrientation");
    if (!name)
        return 1;
    if (*name == "UIInterfaceOrientationPortraitUpsideDown")
        return 2;
    if (*name == "UIInterfaceOrientationLandscapeRight")
        return 3;
    if (*name == "UIInterfaceOrientationLandscapeLeft")
        return 4;
    return 1;
}

// ---------------------------------------------------------------------------

SplashScreen::SplashScreen(const ShellRect& frame_) : ShellView(frame_) {}

SplashScreen::~SplashScreen()
{
    // A splash that is no longer the current one must not clear the pointer to its successor.
    if (g_Splash == this)
        g_Splash = nullptr;
}

SplashScreen* SplashScreen::Instance()
{
    return g_Splash;
}

void SplashScreen::UnloadImage()
{
    image = PngImage();
}

void SplashScreen::UpdateOrientation(int orientation)
{
    const SupportedOrientations listed = CurrentOrientations();
    LaunchImageQuery query;
    query.idiom = ShellUserInterfaceIdiom();
    query.screenScale = MainScreenScale();
    query.boundsHeight = MainScreen()->boundsHeight;
    query.portrait = listed.portrait;
    query.portraitUpsideDown = listed.portraitUpsideDown;
    query.landscapeRight = listed.landscapeRight;
    query.landscapeLeft = listed.landscapeLeft;
    query.orientation = orientation;

    // The old picture goes first, so a failed read cannot leave the previous orientation's image
    // under the new name.
    UnloadImage();
    imageName = LaunchImageName(query);
    // A missing image leaves the splash without one.
    PngImage loaded;
    if (ReadPngFile(BundlePath() + "/" + imageName, loaded))
        image = std::move(loaded);
    splashImageOrient = orientation;
}

// ---------------------------------------------------------------------------

SplashScreenController* SplashScreenController::Instance()
{
    return g_SplashController;
}

unsigned SplashScreenController::SupportedInterfaceOrientations() const
{
    // Each bit is 1 shifted by the shell orientation: portrait (1) gives 2, landscape left (4)
    // gives 16, both together 18.
    unsigned mask = 0;
    if (m_Orientations.portrait)
        mask |= 2;
    if (m_Orientations.portraitUpsideDown)
        mask |= 4;
    if (m_Orientations.landscapeRight)
        mask |= 8;
    if (m_Orientations.landscapeLeft)
        mask |= 16;
    return mask;
}

void SplashScreenController::Create(ShellWindow* window)
{
    // Has to come before UpdateOrientation below, which reads this list through
    // g_SplashController.
    m_Orientations = ReadSupportedOrientations();
    ShellScreen* screen = MainScreen();
    SplashScreen* splash = RAROD_NEW(SplashScreen, kMemDefault, ShellRect{0, 0, screen->boundsWidth, screen->boundsHeight});
    g_Splash = splash;
    ShellSetContentScale(splash);
    if (IsPad())
    {
        splash->autoresizingMask = kFlexibleWidthAndHeight;
        splash->autoresizesSubviews = true;
    }
    view = splash;
    wantsFullScreenLayout = true;
    if (window)
    {
        window->AddSubview(splash);
        window->rootViewController = this;
        window->RemoveSubview(splash); // to the front
        window->AddSubview(splash);
        splash->window = window;
    }
    const int orientation = UIKitOrientationToShell(interfaceOrientation);
    splash->UpdateOrientation(orientation);
    // A phone's view is laid out upright whatever the interface orientation; a pad's is turned
    // with it.
    ApplyOrientationToView(splash, IsPad() ? orientation : 1);
}

void SplashScreenController::WillRotateToInterfaceOrientation(int orientation, double)
{
    if (IsPad() && g_Splash)
        g_Splash->UpdateOrientation(UIKitOrientationToShell(orientation));
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int)
{
    if (!IsPad() && g_Splash)
        ApplyOrientationToView(g_Splash, 1);
}

bool SplashOrientationSupported(int orientation)
{
    const SupportedOrientations listed = CurrentOrientations();
    switch (orientation)
    {
    case 1: return listed.portrait;
    case 2: return listed.portraitUpsideDown;
    case 3: return listed.landscapeRight;
    case 4: return listed.landscapeLeft;
    default: return false;
    }
}

void ShowSplashController(ShellWindow* window)
{
    if (!g_SplashMethodsAdded)
    {
        // The methods go onto the class, not the instance, so the flag stays set after
        // RemoveSplashScreen and a later splash does not add them again.
        AddShouldAutorotateToMethod(SplashScreenControllerClass(), (void*)&SplashShouldAutorotateTo);
        AddStatusBarMethods(SplashScreenControllerClass());
        g_SplashMethodsAdded = true;
    }
    if (g_SplashController)
        return;
    g_SplashController = RAROD_NEW(SplashScreenController, kMemDefault);
    // Create reads interfaceOrientation, so it must be set first.
    g_SplashController->interfaceOrientation = ShellInitialInterfaceOrientation();
    g_SplashController->Create(window);
}

void RemoveSplashScreen()
{
    if (SplashScreen* splash = g_Splash)
    {
        splash->RemoveFromSuperview();
        // The window is reached through the splash, so it is detached before the splash is
        // deleted. The root controller is cleared here too, while g_SplashController still points
        // to it.
        if (splash->window)
        {
            splash->window->RemoveSubview(splash);
            if (splash->window->rootViewController == g_SplashController)
                splash->window->rootViewController = nullptr;
        }
        splash->UnloadImage();
        RAROD_DELETE(splash, kMemDefault);
        g_Splash = nullptr;
    }
    if (g_SplashController)
    {
        RAROD_DELETE(g_SplashController, kMemDefault);
        g_SplashController = nullptr;
    }
}

void ShellTeardownSplash()
{
    HideActivityIndicator();
    RemoveSplashScreen();
}
