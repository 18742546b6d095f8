#pragma once
// Small movies the tests write themselves with FFmpeg's encoders: frame k is
// one flat colour that codes k (see FrameColour), and the sound track is a
// sine tone.
#include <cstdint>
#include <string>

struct TestMovieSpec
{
    int width = 64, height = 48;
    int frames = 30;
    int fps = 10;
    bool video = true;
    bool audio = true;
    float toneHz = 440;
    int sampleRate = 44100;
    const char* container = "mp4"; // or "matroska"
    bool whiteTop = false;         // the top quarter of every frame white: which way is up
};

// False (with the reason on stderr) when the movie could not be written.
bool WriteTestMovie(const std::string& path, const TestMovieSpec& spec);

// Frame k's colour as RGB, and the frame number a decoded colour codes (-1
// when it codes none). Steps of 32 survive the encoder's loss.
void FrameColour(int k, uint8_t rgb[3]);
int FrameOfColour(const uint8_t rgb[3]);
