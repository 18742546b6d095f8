#pragma once
// The launch splash: an image view showing the bundle's launch image for the
// current orientation, and its controller, which answers the rotation
// questions from the property list's supported orientations.
#include <string>
#include "Classes/Platform/PngFile.h"
#include "Classes/Rarod/GLView.h"

// The device idiom the splash asks for: -1 not answered, 0 phone (the
// default), 1 pad.
int ShellUserInterfaceIdiom();
void ShellSetUserInterfaceIdiom(int idiom);

// What the launch-image choice depends on.
struct LaunchImageQuery
{
    int idiom = 0;            // as ShellUserInterfaceIdiom
    float screenScale = 1;    // the main screen's scale
    float boundsHeight = 480; // the main screen's bounds height, points
    bool portrait = false, portraitUpsideDown = false, landscapeRight = false, landscapeLeft = false;
    int orientation = 1; // the shell orientation to show
};
// "Default" + part + suffix + ".png".
std::string LaunchImageName(const LaunchImageQuery& query);

// The supported orientations as read from "UISupportedInterfaceOrientations"
// (a list of names separated by white space or commas).
struct SupportedOrientations
{
    bool moreThanOne = false;
    bool portrait = false, portraitUpsideDown = false, landscapeRight = false, landscapeLeft = false;
};
SupportedOrientations ReadSupportedOrientations();

class SplashScreen : public ShellView
{
public:
    explicit SplashScreen(const ShellRect& frame);
    ~SplashScreen() override;
    static SplashScreen* Instance();

    void UpdateOrientation(int orientation);
    void UnloadImage();
    bool HasImage() const { return image.width > 0; }

    int splashImageOrient = 0;
    std::string imageName; // the launch image asked for last
    PngImage image;
    bool autoresizesSubviews = false;
    ShellWindow* window = nullptr;
};

class SplashScreenController
{
public:
    static SplashScreenController* Instance();

    void Create(ShellWindow* window);
    bool ShouldAutorotate() const { return m_Orientations.moreThanOne; }
    unsigned SupportedInterfaceOrientations() const;
    void WillRotateToInterfaceOrientation(int orientation, double duration);
    void DidRotateFromInterfaceOrientation(int fromOrientation);
    const SupportedOrientations& Orientations() const { return m_Orientations; }

    ShellView* view = nullptr;
    bool wantsFullScreenLayout = false;
    int interfaceOrientation = 1;

private:
    SupportedOrientations m_Orientations;
};

// The listed flag of the orientation (1..4); false otherwise.
bool SplashOrientationSupported(int orientation);
void ShowSplashController(ShellWindow* window);
void RemoveSplashScreen();
void ShellTeardownSplash();

// The initial interface orientation named by "UIInterfaceOrientation" (1 when missing or unknown).
int ShellInitialInterfaceOrientation();
