#pragma once
// The particle library's classes: the particle system component. Called from
// each executable's one list of libraries; calling it again does nothing.
void RegisterParticlesClasses();
