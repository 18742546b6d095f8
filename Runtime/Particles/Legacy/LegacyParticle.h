#pragma once
// What the legacy emitter, animator and renderer share: the particle record
// (one contiguous array per emitter) and the emitter's per-frame state.
#include <algorithm>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

struct LegacyParticle
{
    Vector3f position; // world space, or the emitter's local space
    Vector3f velocity; // units per second, same space
    float size;
    float rotation;      // radians
    float rotationSpeed; // radians per second
    float energy;        // remaining life; dead at 0 or below
    float startEnergy;
    ColorRGBA32 color;
};

typedef dynamic_array<LegacyParticle, 16> LegacyParticleArray;

// An emitter never holds more particles than this.
enum
{
    kMaxLegacyParticles = 16250
};

// Rewritten by the emitter's update each frame; the animator and the renderer read it.
struct LegacyEmitterState
{
    Vector3f boundsMin = Vector3f::infinityVec;
    Vector3f boundsMax = -Vector3f::infinityVec;
    float startSizeMax = 0.0f;
    float grownSizeMax = 0.0f;
    float energyMax = 0.0f;
    bool worldSpace = true;
    bool hasEmitted = false; // sticky until deactivation
    bool isEmitting = false;

    void ResetBounds()
    {
        boundsMin = Vector3f::infinityVec;
        boundsMax = -Vector3f::infinityVec;
    }
    void Encapsulate(const Vector3f& p)
    {
        boundsMin = Min(boundsMin, p);
        boundsMax = Max(boundsMax, p);
    }
};


