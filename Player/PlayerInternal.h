#pragma once
// Shared between the player's own files.

// Application.Quit and Application.CancelQuit for the scripts.
void RegisterPlayerInternalCalls();
