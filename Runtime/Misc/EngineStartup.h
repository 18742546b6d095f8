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
// Loads the global manager of the slot from the file before its turn (while
// the start waits for something else), when the file holds one for the slot.
// What its load reports is held: PlayerLoadGlobalManagers sends it at the
// slot's turn, and drops it when the turn never comes. False when nothing
// was loaded.
bool LoadGlobalManagerAhead(const EngineString& path, int slot);
// Drops what the manager loaded ahead reported (a start that ends before its turn).
void DropGlobalManagerReportsHeld();
void ShutdownEngine();
// The end of a process that may have left the engine running (a test
// executable): ShutdownEngine when it started and did not stop, else the
// destruction of every object still alive, so nothing outlives the object
// map that the shutdown callbacks free.
void ShutdownEngineAtExit();

// Slots 0 to 16 of live managers only, or the problem text ("" when each
// slot found exactly one).
EngineString BindUniqueGlobalManagers();
