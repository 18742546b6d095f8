#pragma once
// The entry that fuzzes a particle system: the bytes are a system's stream as
// a data file stores it, followed by a block of script-set and data-file
// numbers (playback speed, start speed, size and lifetime, emission rate,
// gravity, a module curve's key, the emitter's place; any float, NaN and the
// infinities included) and switches for the modules. The system is read,
// given those numbers through the checks a file or a script passes, played
// and stepped several frames; every particle, every render-time colour, size
// and sheet frame, and every vertex of the quads they make must stay finite,
// and the count within the system's cap. Shared by the libFuzzer target and
// the replay test that every build runs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Starts the engine's classes and a time manager; call once.
void SetUpParticleSystemFuzzing();
int FuzzParticleSystemInput(const uint8_t* data, size_t size);

struct ParticleSystemFuzzStats
{
    size_t read = 0;    // inputs whose stream read
    size_t refused = 0; // inputs whose stream did not
    size_t particles = 0; // the most particles a frame held
};
ParticleSystemFuzzStats& GetParticleSystemFuzzStats();

// The particle systems of the data files in `folder`, each as its stream
// followed by the numbers a script leaves alone, and hostile variants of
// them: the seeds of the corpus. `authored` takes the count of systems found.
std::vector<std::vector<uint8_t>> MakeParticleSystemSeeds(const std::string& folder, size_t* authored);
