/*
 * Holds one process-wide set of generators, built and seeded on first use and handed out by
 * reference, so a caller's draws advance the sequence shared with other callers.
 */
#include "Runtime/Math/ModuleRandom.h"

namespace
{
struct ModuleRandoms
{
    ParticleRandom generators[kModuleRandomCount];
    ModuleRandoms() { Reseed(); }
    void Reseed()
    {
        for (int i = 0; i < kModuleRandomCount; ++i)
            generators[i].Seed(uint32_t(i + 1));
    }
};

ModuleRandoms& Randoms()
{
    static ModuleRandoms randoms;
    return randoms;
}
} // namespace

ParticleRandom& GetModuleRandom(int index)
{
    return Randoms().generators[index < 0 ? 0 : index >= kModuleRandomCount ? kModuleRandomCount - 1 : index];
}

void ReseedModuleRandoms()
{
    Randoms().Reseed();
}
