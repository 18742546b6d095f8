#pragma once
// The animation library's classes: the motion base and the animation clip.
// Called from each executable's one list of libraries; calling it again does
// nothing.
void RegisterAnimationClasses();
