#pragma once
// The media backend of this machine, over FFmpeg's libraries. Assets come
// from file URLs ("file:///path", percent-encoded) and from http and https
// URLs; each asset reads its header on a thread of its own, and each reader
// decodes its frames on a thread of its own, a few frames ahead of the
// caller. Only the protocols of the URL's own scheme are opened: a file
// cannot name a network address, nor a web address a file.
#include <cstdint>
#include <string>
#include "Classes/Platform/FileURL.h"
#include "Classes/Rarod/MediaBackend.h"

// The largest frame a movie may have, in pixels; a stream whose header names
// a larger one is refused before any frame is decoded. At least 1920 x 1088
// and four times the main screen's pixels; no side above 8192.
int64_t MediaFramePixelBudget();
void SetMediaScreenPixels(int64_t pixels);
constexpr int kMediaMaxFrameSide = 8192;

// The process's FFmpeg backend (made at the first use).
MediaBackend* FFmpegMediaBackend();

// Reads a whole movie from memory the way a reader reads a file: header,
// every video frame to BGRA, every audio frame; for the fuzz target. False
// when the data was refused; never more than the frame budget per frame.
bool DecodeMediaFromMemory(const uint8_t* data, size_t size, std::string& error);
