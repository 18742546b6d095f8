/*
 * Runs the DeclareClass of ParticleSystem, then of ParticleSystemRenderer, on the first call only,
 * guarded by a static flag.
 */
#include "Runtime/Particles/ParticlesClasses.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

void RegisterParticlesClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    ParticleSystem::DeclareClass();
    ParticleSystemRenderer::DeclareClass();
}
