#pragma once
// The core library's classes: the object model, the settings managers, the
// time manager, fonts, preload data, lightmap settings, and the stand-ins of
// the managers whose subsystem has no library yet. Every executable calls it
// in its one list of libraries (the player's is Player/PlayerClasses.cpp);
// calling it again does nothing.
void RegisterCoreClasses();
