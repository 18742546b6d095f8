/*
 * Declares the playback classes and then the Animator class, with a static flag making repeat
 * calls return early.
 */
#include "Runtime/Animator/AnimatorClasses.h"
#include "Runtime/Animation/AnimationPlaybackClasses.h"
#include "Runtime/Animator/Animator.h"

void RegisterAnimatorClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    RegisterAnimationPlaybackClasses();
    Animator::DeclareClass();
}
