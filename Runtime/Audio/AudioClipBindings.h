#pragma once
// The internal calls of the managed RarodEngine.AudioClip and AudioSource.

// Registers them with the managed runtime.
void RegisterAudioClipBindings();
// The same for RarodEngine.AudioSource.
void RegisterAudioSourceBindings();
