#pragma once
// The entry that fuzzes the numbers bodies are stepped with: the bytes are a
// hostile body's velocities, force, torque, mass, inertia, drag and place
// (any float, NaN and the infinities included), brought into the world's
// range as the rigid bodies bring a script's values, then handed to the kit;
// the body rests on a neighbour on the floor, the scene is stepped, and every
// place and velocity must stay finite. Shared by the libFuzzer target and the
// replay test that every build runs.
#include <cstddef>
#include <cstdint>
#include <vector>

// Makes the kit's scene; call once.
void SetUpPhysicsStepFuzzing();
// Releases it (the replay's end).
void TearDownPhysicsStepFuzzing();
int FuzzPhysicsStepInput(const uint8_t* data, size_t size);

struct PhysicsStepFuzzStats
{
    size_t stepped = 0; // inputs whose scene was stepped
};
PhysicsStepFuzzStats& GetPhysicsStepFuzzStats();
// An ordinary push, and pushes of the float's ends and of NaN.
std::vector<std::vector<uint8_t>> MakePhysicsStepSeeds();
