/*
 * Turns an orientation number from 1 to 4 into a rotation and a screen size and puts both on a
 * view. Other numbers act as 1: no rotation, and the bounds as the screen reports them.
 */
#include "Classes/UI/InterfaceOrientation.h"
#include "Classes/Platform/Screens.h"
#include "Classes/UI/ViewControllers.h"

int UIKitOrientationToShell(int orientation, int* bit)
{
    return ShellOrientationFromUIKit(orientation, bit);
}

int ShellOrientationToUIKit(int orientation)
{
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

ShellAffineTransform OrientationRotationTransform(int orientation)
{
    // The entries follow a = d = cos, b = sin, c = -sin of the angle, so +pi/2 gives 0, 1, -1, 0.
    // Cases that leave b and c alone rely on the identity's zeros.
    ShellAffineTransform t; // identity
    switch (orientation)
    {
    case 2: // pi
        t.a = -1;
        t.d = -1;
        break;
    case 3: // +pi/2
        t.a = 0;
        t.b = 1;
        t.c = -1;
        t.d = 0;
        break;
    case 4: // -pi/2
        t.a = 0;
        t.b = -1;
        t.c = 1;
        t.d = 0;
        break;
    default:
        break;
    }
    return t;
}

ShellRect OrientedScreenBounds(int orientation)
{
    ShellScreen* screen = MainScreen();
    ShellRect bounds{0, 0, screen->boundsWidth, screen->boundsHeight};
    // A 320 by 480 screen becomes 480 by 320 for 3 and 4.
    if (orientation == 3 || orientation == 4)
        bounds = ShellRect{bounds.y, bounds.x, bounds.height, bounds.width};
    return bounds;
}

void ApplyOrientationToView(ShellView* view, int orientation)
{
    if (!view)
        return;
    view->transform = OrientationRotationTransform(orientation);
    const ShellRect bounds = OrientedScreenBounds(orientation);
    view->SetBounds(bounds.width, bounds.height);
}

float MainScreenScale()
{
    return MainScreen()->scale;
}

void ShellSetContentScale(ShellView* view)
{
    if (view)
        view->SetContentScaleFactor(MainScreenScale());
}
