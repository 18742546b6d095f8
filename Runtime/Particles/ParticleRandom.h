#pragma once
// The particle generator: a four-word xorshift. Per-particle values come from a
// generator seeded with the particle's seed plus a module's own offset, so a
// particle sees the same values in every step.
#include <cstdint>
#include "Runtime/Math/ModuleRandom.h"

// Bits 15 to 22 of a draw: the colour byte of the gradient blends.
inline uint32_t ParticleWordToByte(uint32_t w)
{
    return (w >> 15) & 0xFFu;
}

// The first draw of a generator seeded with s, in one step.
inline uint32_t ParticleFirstWord(uint32_t s)
{
    const uint32_t w = s * 0x6AB51B9Du + 0x714ACB3Fu;
    const uint32_t t = s ^ (s << 11);
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}

inline float ParticleFirstFloat(uint32_t seed, uint32_t offset)
{
    return ParticleWordToFloat(ParticleFirstWord(seed + offset));
}

// Per-particle random offsets of the modules.
enum : uint32_t
{
    kParticleSeedStartSpeed = 0x96AA4DE3u,
    kParticleSeedClampVelocity = 0x13371337u,
    kParticleSeedColor = 0x591BC05Cu,
    kParticleSeedColorBySpeed = 0x40EB95E4u,
    kParticleSeedForce = 0x12460F3Bu,
    kParticleSeedRotation = 0x6AED452Eu,
    kParticleSeedRotationBySpeed = 0xDEC4AEA1u,
    kParticleSeedSize = 0x8D2C8431u,
    kParticleSeedSizeBySpeed = 0xF3857F6Fu,
    kParticleSeedVelocity = 0xE0FBD834u,
    kParticleSeedUVFrame = 0x13740583u,
    kParticleSeedUVRow = 0xAF502044u,
    kParticleSeedMeshChoice = 0xBC524E5Fu,
};

// The process-wide seed counter for systems whose randomSeed is 0: 0x1338, 0x1339, ...
uint32_t NextParticleSystemSeed();
