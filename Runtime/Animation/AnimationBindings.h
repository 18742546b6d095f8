#pragma once
// The internal calls of the managed Animation component and AnimationState;
// executables that run scripts add them as an internal-call group.
void RegisterAnimationBindings();
