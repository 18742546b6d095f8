#pragma once
// The shell's view controllers: the orientation and status-bar answers that
// are added to the controller classes at run time, the root controller's base
// that passes rotations to the Rarod view, and the movie view controller.
//
// A controller class is modelled as its method table: a method is added only
// where the class does not have one already, as the platform's run-time does.
#include "Classes/Rarod/ShellContainers.h"
#include <functional>
#include <map>
#include <string>
#include <vector>

class RarodView;
class ShellView;

struct ShellMethod
{
    void* implementation = nullptr;
    std::string typeEncoding;
};

class ShellControllerClass
{
public:
    explicit ShellControllerClass(const char* name) : name(name) {}
    const char* name;
    // False when the class defines the selector itself.
    bool AddMethod(const std::string& selector, void* implementation, const char* typeEncoding);
    bool RespondsTo(const std::string& selector) const { return methods.count(selector) != 0; }
    const ShellMethod* Method(const std::string& selector) const;
    shell_map<std::string, ShellMethod> methods;
};

ShellControllerClass& RarodDefaultViewControllerClass();
ShellControllerClass& RarodVideoViewControllerClass();
ShellControllerClass& SplashScreenControllerClass();

// UIKit orientation -> shell orientation (1..4 map to themselves, anything
// else to 1) and its bit (1, 2, 4, 8).
int ShellOrientationFromUIKit(int orientation, int* bit);

// The five run-time methods (controller, selector[, orientation]).
bool DefaultShouldAutorotateToInterfaceOrientation(void* controller, const char* selector, int orientation);
unsigned DefaultSupportedInterfaceOrientations(void* controller, const char* selector);
bool DefaultShouldAutorotate(void* controller, const char* selector);
bool DefaultPrefersStatusBarHidden(void* controller, const char* selector);
int DefaultPreferredStatusBarStyle(void* controller, const char* selector);

void AddShouldAutorotateToMethod(ShellControllerClass& cls, void* implementation);
void AddOrientationMethods(ShellControllerClass& cls, void* supportedOrientations, void* shouldAutorotate,
                           void* shouldAutorotateTo);
void AddDefaultOrientationMethods(ShellControllerClass& cls);
void AddStatusBarMethods(ShellControllerClass& cls);
void AddDefaultOrientationAndStatusBarMethods(ShellControllerClass& cls);

// Whether UIView animations are on (switched around rotations).
bool ShellViewAnimationsEnabled();
void ShellSetViewAnimationsEnabled(bool enabled);

// A view controller shown modally over another (the Game Center views, the
// store view): kept as state, closed by its user or a test.
class ShellModalViewController
{
public:
    virtual ~ShellModalViewController() {}
    virtual const char* Kind() const = 0;
    bool presentedAnimated = false;
};

class RarodViewControllerBase
{
public:
    // Shows the controller over this one; false (nothing shown) when one is
    // already presented or there is none.
    bool PresentViewController(ShellModalViewController* controller, bool animated);
    // Takes the presented controller away and runs the completion.
    void DismissViewController(bool animated, const std::function<void()>& completion);
    ShellModalViewController* PresentedViewController() const { return m_Presented; }

    virtual ~RarodViewControllerBase() {}
    void AssignRarodView(RarodView* view) { m_RarodView = view; }
    void WillRotateToInterfaceOrientation(int orientation, double duration);
    void DidRotateFromInterfaceOrientation(int fromOrientation);
    // The controller's view (receives layoutSubviews after a rotation).
    ShellView* view = nullptr;
    int interfaceOrientation = 1;

private:
    RarodView* m_RarodView = nullptr;
    ShellModalViewController* m_Presented = nullptr;
};

class RarodDefaultViewController : public RarodViewControllerBase
{
};

// A touch handed to the movie controller, with its gesture recognizers.
struct ShellGestureRecognizer
{
    std::string className; // exactly "UIPinchGestureRecognizer" for a pinch
    bool enabled = true;
};
struct ShellTouch
{
    shell_vector<ShellGestureRecognizer*> gestureRecognizers;
};

class RarodVideoViewController
{
public:
    static void Initialize();
    int interfaceOrientation = 1;
    void DidRotateFromInterfaceOrientation(int fromOrientation);
    void TouchesBegan(const shell_vector<ShellTouch*>& touches);
    void ViewDidDisappear(bool animated);
};

// A rotation arriving from the platform (the input script, later): the root
// controller hears it will rotate, the main view's bounds swap between
// portrait and landscape, the controller hears it did rotate.
void ShellRotateInterface(RarodViewControllerBase& root, int orientation);
