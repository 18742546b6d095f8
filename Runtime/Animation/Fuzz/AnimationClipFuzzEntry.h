#pragma once
// The one entry that fuzzes the animation clip's reader: the bytes are read
// as a clip's stream (curves, compressed rotation curves, the muscle clip,
// events), the clip is written back and destroyed. Shared by the libFuzzer
// target and the replay test that every build runs.
#include <cstddef>
#include <cstdint>
#include <vector>

// Registers the clip's classes; call once before the first input.
void SetUpAnimationClipFuzzing();
int FuzzAnimationClipInput(const uint8_t* data, size_t size);

struct AnimationClipFuzzStats
{
    size_t read = 0;
    size_t refused = 0;
};
AnimationClipFuzzStats& GetAnimationClipFuzzStats();
// Streams made by the clip's writer: the seeds of the corpus.
std::vector<std::vector<uint8_t>> MakeAnimationClipSeeds();
