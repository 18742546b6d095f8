#pragma once
// The engine's small generator, a four-word xorshift, and the process-wide
// generators of the modules that draw from one shared sequence: physics
// (index 0, seed 1) and the legacy particles (indices 1 to 4, seeds 2 to 5).
// They are seeded at program start and again after every level load, so a
// level replays the same draws.
#include <cstdint>
#include <cstring>

// (w & 0x7FFFFF) times this float reaches exactly 1.0 for an all-ones mantissa.
inline float ParticleUnitScale()
{
    const uint32_t bits = 0x34000001u;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

inline float ParticleWordToFloat(uint32_t w)
{
    return float(w & 0x7FFFFFu) * ParticleUnitScale();
}

struct ParticleRandom
{
    uint32_t x, y, z, w;

    ParticleRandom() { Seed(0); }
    explicit ParticleRandom(uint32_t seed) { Seed(seed); }

    void Seed(uint32_t s)
    {
        x = s;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }

    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    float GetFloat() { return ParticleWordToFloat(Get()); }
    // One draw: u·a + (1 − u)·b.
    float Range(float a, float b)
    {
        const float u = GetFloat();
        return u * a + (1.0f - u) * b;
    }
};

enum ModuleRandomIndex
{
    kModuleRandomPhysics = 0,
    kModuleRandomParticleAnimator = 1,
    kModuleRandomEllipsoidSetup = 2,
    kModuleRandomUnused = 3,
    kModuleRandomEmission = 4,
    kModuleRandomCount = 5
};

// Indices outside 0..4 are clamped.
ParticleRandom& GetModuleRandom(int index);
// Index i gets seed i + 1.
void ReseedModuleRandoms();
