#pragma once
// The data folder's sounds: tones made here and encoded with libsndfile into
// audio clips, with their bytes inline or in the shared assets' "resS" file.
#include <string>
#include <vector>

class Object;

// The clips, made; the streamed one's bytes are written to streamedFile.
// Empty after a report when a sound cannot be made or written.
std::vector<Object*> MakeAuthoredAudioClips(const std::string& streamedFile);
