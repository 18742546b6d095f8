/*
 * Declares the playback classes once, behind a static flag that is set before the work begins. The
 * curve and clip classes come first, then the manager and the component.
 */
#include "Runtime/Animation/AnimationPlaybackClasses.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClasses.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"

void RegisterAnimationPlaybackClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    RegisterAnimationClasses();
    AnimationManager::DeclareClass();
    Animation::DeclareClass();
    // States follow the changes of the clips they play.
    AnimationState::RegisterClipChangedCallback();
}
