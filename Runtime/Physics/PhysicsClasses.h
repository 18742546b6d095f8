#pragma once
// The physics library's classes: the physics manager, physic materials and
// rigid bodies. Called from each executable's one list of libraries;
// calling it again does nothing.
void RegisterPhysicsClasses();
