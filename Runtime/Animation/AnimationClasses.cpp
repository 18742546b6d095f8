/*
 * Declares the motion and clip classes a single time, guarded by a static flag.
 */
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationClip.h"

void RegisterAnimationClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    Motion::DeclareClass();
    AnimationClip::DeclareClass();
}
