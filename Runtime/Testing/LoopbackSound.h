#pragma once
// The audio kit mixed by hand on the loopback device: what the fuzz entries
// and tests that read back mixed samples start.
#include "Kits/SoundKit/SoundKit.h"

// A started system mixing blocks of 256 frames, or null when the kit did not start.
inline SoundKit::System* StartLoopbackSoundSystem(int channels)
{
    SoundKit::TestConfiguration test;
    test.manualMixing = true;
    test.overrideDrivers = true;
    test.driverCount = 1;
    SoundKit::SetTestConfiguration(test);
    SoundKit::System* system = nullptr;
    if (SoundKit::System_Create(&system) != SoundKit::kResultOk)
        return nullptr;
    if (system->setDSPBufferSize(256, 4) != SoundKit::kResultOk || system->init(channels, 0, nullptr) != SoundKit::kResultOk)
    {
        system->release();
        return nullptr;
    }
    return system;
}
