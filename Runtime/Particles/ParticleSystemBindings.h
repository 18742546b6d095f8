#pragma once
// The native side of the managed ParticleSystem's internal calls.
void RegisterParticleSystemBindings();
