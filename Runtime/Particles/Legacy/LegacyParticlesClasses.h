#pragma once
// The engine classes of the legacy particle family and the trail renderer,
// and the internal calls of the managed ParticleEmitter and TrailRenderer.
void RegisterLegacyParticlesClasses();
void RegisterLegacyParticleBindings();
