#pragma once
// The internal calls of the managed RarodEngine.Rigidbody and
// RarodEngine.Physics.

// Registers them with the managed runtime.
void RegisterPhysicsBindings();
