/*
 * Declares the legacy particle classes and the trail renderer to the engine, at most once however
 * often it is called.
 */
#include "Runtime/Particles/Legacy/LegacyParticlesClasses.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Trails/TrailRenderer.h"

void RegisterLegacyParticlesClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    // The base emitter is declared before the ellipsoid emitter that derives from it.
    ParticleEmitter::DeclareClass();
    EllipsoidParticleEmitter::DeclareClass();
    ParticleAnimator::DeclareClass();
    ParticleRenderer::DeclareClass();
    TrailRenderer::DeclareClass();
}
