#pragma once
// The entry that fuzzes the numbers a 3D sound is mixed with: the bytes are
// the listener's and two sources' places, speeds and settings (any float,
// NaN and the infinities included), the sources an 8-bit mono sample and a
// 16-bit stereo stream; a few blocks are mixed and every mixed value must be
// a finite number within what the largest volumes can give. Shared by the
// libFuzzer target and the replay test that every build runs.
#include <cstddef>
#include <cstdint>
#include <vector>

// Makes the kit's system (manual mixing on the loopback) and the two sounds; call once.
void SetUpAudioPlacementFuzzing();
// Releases them (the replay's end).
void TearDownAudioPlacementFuzzing();
int FuzzAudioPlacementInput(const uint8_t* data, size_t size);

struct AudioPlacementFuzzStats
{
    size_t mixed = 0; // inputs whose blocks were mixed
};
AudioPlacementFuzzStats& GetAudioPlacementFuzzStats();
// Places and settings of an ordinary scene, of the float's ends and of NaN.
std::vector<std::vector<uint8_t>> MakeAudioPlacementSeeds();
