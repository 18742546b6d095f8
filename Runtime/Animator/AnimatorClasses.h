#pragma once
// The classes of the animator library (the Animator component); called from
// each executable's one list of libraries; calling it again does nothing.
void RegisterAnimatorClasses();
