#pragma once
// Engine start-up and shutdown: classes and messages, the global managers
// from "mainData" (the early five before the graphics device exists, then
// all seventeen), the graphics-dependent services, and the orderly teardown.
#include "Runtime/Utilities/EngineString.h"

// The executable's list of libraries (RegisterCoreClasses, ...) must have
// declared their classes; false and an error otherwise.
bool InitializeEngine();
bool InitializeEngineGraphics();
void PreloadEarlyGlobalManagers(EngineString& error, const EngineString& path);
void PlayerLoadGlobalManagers(EngineString& error, const EngineString& path);
void ShutdownEngine();
// The end of a process that may have left the engine running (a test
// executable): ShutdownEngine when it started and did not stop, else the
// destruction of every object still alive, so nothing outlives the object
// map that the shutdown callbacks free.
void ShutdownEngineAtExit();

// Slots 0 to 16 of live managers only, or the problem text ("" when each
// slot found exactly one).
EngineString BindUniqueGlobalManagers();
