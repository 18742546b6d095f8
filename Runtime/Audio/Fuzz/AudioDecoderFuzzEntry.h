#pragma once
// The one entry that fuzzes the audio kit's decoders (WAV and the other
// containers libsndfile reads, FLAC, Ogg Vorbis, MPEG audio): the bytes are
// made a sample and a stream, as the engine's clips make them from memory,
// each is played and mixed, and every mixed value must be a finite number.
// Shared by the libFuzzer target and the replay test that every build runs.
#include <cstddef>
#include <cstdint>
#include <vector>

// Makes the kit's system (manual mixing on the loopback); call once.
void SetUpAudioDecoderFuzzing();
// Releases it (the replay's end).
void TearDownAudioDecoderFuzzing();
int FuzzAudioDecoderInput(const uint8_t* data, size_t size);

struct AudioDecoderFuzzStats
{
    size_t made = 0;    // sounds the kit made (samples and streams)
    size_t refused = 0; // sounds it refused
};
AudioDecoderFuzzStats& GetAudioDecoderFuzzStats();
// Files of every decoder, written by libsndfile: the seeds of the corpus.
std::vector<std::vector<uint8_t>> MakeAudioDecoderSeeds();
