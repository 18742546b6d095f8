/*
 * Keeps one process-wide state object behind small accessors. A reset assigns fresh defaults into
 * that same object, so references taken earlier stay valid and see the default values from then
 * on.
 */
#include "Classes/AppControllerState.h"

AppControllerState& AppController()
{
    static AppControllerState state;
    return state;
}

void ResetAppControllerState()
{
    AppController() = AppControllerState();
}

int ShellOrientation()
{
    return AppController().shellOrientation;
}

void SetShellOrientation(int orientation)
{
    AppController().shellOrientation = orientation;
}

void MarkAutorotationMaskChanged()
{
    AppController().autorotationMaskChanged = true;
}

void SetVideoControllerOrientation(int orientation)
{
    AppController().pendingMovieOrientation = orientation;
}

int ShellStatusBarOrientation()
{
    return AppController().statusBarOrientation;
}
