#pragma once
// Interface orientations as the views use them: the platform's numbering
// against the shell's, the rotation of a view and the main screen's
// bounds in an orientation, the main screen's scale.
#include "Classes/Rarod/GLView.h"

// 1..4 map to themselves, anything else to 1 (bit 1).
int UIKitOrientationToShell(int orientation, int* bit = nullptr);
int ShellOrientationToUIKit(int orientation);
ShellAffineTransform OrientationRotationTransform(int orientation);
ShellRect OrientedScreenBounds(int orientation);
void ApplyOrientationToView(ShellView* view, int orientation);

float MainScreenScale();
void ShellSetContentScale(ShellView* view);
