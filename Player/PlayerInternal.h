#pragma once
// Shared between the player's own files.

// The internal calls of the scripts' application services: Application and
// PlayerPrefs, then the two below.
void RegisterPlayerInternalCalls();
// Input and the on-screen keyboards.
void RegisterInputInternalCalls();
// Display.
void RegisterDisplayInternalCalls();
