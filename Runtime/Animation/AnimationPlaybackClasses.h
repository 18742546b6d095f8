#pragma once
// The classes of the library that plays clips on objects (states, events,
// the animation manager, the binder, the Animation component), over the rendering pipeline and the
// scripting bridge; the curves and clips below it have their own list.
// Called from each executable's one list of libraries; calling it again does
// nothing.
void RegisterAnimationPlaybackClasses();
