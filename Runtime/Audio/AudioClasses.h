#pragma once
// Declares the audio library's engine classes: AudioManager and AudioClip.
void RegisterAudioClasses();
