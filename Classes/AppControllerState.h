#pragma once
// The application controller's process state, which the views below it
// read and set (the shell orientation, the movie controller's pending
// orientation) without reaching the controller itself.

class DisplayConnection;
class ShellDisplayLink;

// Flags and objects of the controller, for the platform layer and tests.
struct AppControllerState
{
    bool pausedByResign = false;
    bool autorotationMaskChanged = false;
    int pendingMovieOrientation = 0;
    int shellOrientation = 1;
    int statusBarOrientation = 1;
    bool generatingDeviceOrientationNotifications = false;
    int deviceOrientation = 1; // what the device's sensors say (the platform's rotations)
    int rotationAttempts = 0;
    int orientationTransactions = 0;
    DisplayConnection* mainDisplay = nullptr;
    ShellDisplayLink* displayLink = nullptr;
};
AppControllerState& AppController();
// Drops the controller's process state (tests).
void ResetAppControllerState();

int ShellOrientation();
void SetShellOrientation(int orientation);
void MarkAutorotationMaskChanged();
// The orientation a full-screen movie's controller turned to, applied at the next frame.
void SetVideoControllerOrientation(int orientation);
// The status bar's interface orientation (set by the orientation transaction).
int ShellStatusBarOrientation();
