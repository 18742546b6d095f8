#pragma once
// The internal calls of the managed RarodEngine.AudioClip.

// Registers them with the managed runtime.
void RegisterAudioClipBindings();
