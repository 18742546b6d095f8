/*
 * Steps a small scene with arbitrary numbers and aborts when a body's place or velocity stops
 * being finite. The SDK and the scene are made once and shared by the inputs; each input builds
 * its own floor and boxes, applies its floats, runs six steps and releases the actors again. The
 * input is also copied to globals, so that Fault can print it. MakePhysicsStepSeeds supplies
 * starting inputs in the same layout of floats.
 */
#include "Runtime/Physics/Fuzz/PhysicsStepFuzzEntry.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Utilities/FiniteNumbers.h"

namespace
{
PhysicsStepFuzzStats g_Stats;

class PlainAllocator : public NxUserAllocator
{
  public:
    void* mallocDEBUG(size_t size, const char*, int) override { return std::malloc(size); }
    void* mallocDEBUG(size_t size, const char*, int, const char*, int) override { return std::malloc(size); }
    void* malloc(size_t size) override { return std::malloc(size); }
    void* malloc(size_t size, int) override { return std::malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
};

// The kit's refusals are what the entry expects; they go nowhere.
class Silent : public NxUserOutputStream
{
  public:
    void reportError(int, const char*, const char*, int) override {}
    // A kit assertion does not end the run; the checks after each step decide what counts as a
    // fault.
    NxAssertResponse reportAssertViolation(const char*, const char*, int) override { return NX_AR_CONTINUE; }
    void print(const char*) override {}
};

// The input being stepped, for a fault's report.
float g_Input[24];
int g_Mode;
// The SDK is handed the addresses of the allocator and the output, so both are globals that
// outlive it.
PlainAllocator g_Allocator;
Silent g_Output;
NxPhysicsSDK* g_SDK = nullptr;
NxScene* g_Scene = nullptr;

// 24 floats take 96 bytes, and a 97th byte picks the force mode. g_Input must hold as many,
// because the whole array is copied into it.
const size_t kFloats = 24;
// The lightest and heaviest bodies the rigid bodies make.
const float kMinimumMass = 1e-7f;
const float kMaximumMass = 1e9f;

// Dimensions are half sizes: the floor, centred at y = -0.5 with a half height of 0.5, has its top
// at y = 0. Without a body description the actor is static.
NxActor* Box(float x, float y, bool dynamic, float halfWidth = 0.5f)
{
    NxShapeDesc shape;
    shape.dimensions = NxVec3(halfWidth, 0.5f, halfWidth);
    NxBodyDesc body;
    body.mass = 1;
    body.massSpaceInertia = NxVec3(1, 1, 1);
    NxActorDesc desc;
    desc.globalPose.t = NxVec3(x, y, 0);
    desc.body = dynamic ? &body : nullptr;
    desc.shapes.push_back(&shape);
    return g_Scene->createActor(desc);
}

// A script's vector as the rigid bodies hand it on.
NxVec3 WorldVector(const float* f, const char* what)
{
    const Vector3f v = CheckWorldVector(Vector3f(f[0], f[1], f[2]), "PhysicsStep", what);
    return NxVec3(v.x, v.y, v.z);
}

bool Finite(const NxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Aborting makes the fuzzer record the input as a crash.
[[noreturn]] void Fault(const char* what, int body, int step)
{
    std::fprintf(stderr, "body %d: %s after step %d\n", body, what, step);
    for (float x : g_Input)
        std::fprintf(stderr, "%g ", double(x));
    std::fprintf(stderr, "mode %d\n", g_Mode);
    std::abort();
}
} // namespace

PhysicsStepFuzzStats& GetPhysicsStepFuzzStats()
{
    return g_Stats;
}

void SetUpPhysicsStepFuzzing()
{
    if (g_SDK != nullptr)
        return;
    g_SDK = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, &g_Allocator, &g_Output, NxPhysicsSDKDesc(), nullptr);
    NxSceneDesc desc;
    desc.flags = 64; // stepped on the calling thread
    desc.gravity = NxVec3(0, -9.81f, 0);
    g_Scene = g_SDK != nullptr ? g_SDK->createScene(desc) : nullptr;
    if (g_Scene == nullptr)
    {
        std::fprintf(stderr, "the physics kit did not start\n");
        std::abort();
    }
    // The fixed step equals the time passed to simulate, so each call there advances the scene by
    // one step.
    g_Scene->setTiming(0.02f, 8, NX_TIMESTEP_FIXED);
}

void TearDownPhysicsStepFuzzing()
{
    if (g_SDK != nullptr)
        g_SDK->release();
    // The foundation goes after the SDK that is built on it. The scene went with the SDK, so its
    // pointer is only cleared, and set-up can run again.
    NxGetFoundationSDK()->release();
    g_SDK = nullptr;
    g_Scene = nullptr;
}

int FuzzPhysicsStepInput(const uint8_t* data, size_t size)
{
    float f[kFloats] = {};
    // A short input leaves the remaining floats zero: 8 bytes set only the first two. Bytes past
    // the 97th are ignored.
    std::memcpy(f, data, std::min(size, sizeof f));
    // Brings any byte into 0 to 5, so 200 gives mode 2.
    const int mode = size > sizeof f ? data[sizeof f] % 6 : 0;
    std::memcpy(g_Input, f, sizeof f);
    g_Mode = mode;
    NxActor* floor = Box(0, -0.5f, false, 50.0f);
    // The second box, the hostile one, stands on the first. The third is beside the first, with a
    // gap of 0.2 between their sides, so sideways pushes can bring them together.
    NxActor* bodies[3] = {Box(0, 0.5f, true), Box(0, 1.5f, true), Box(1.2f, 0.5f, true)};
    NxActor* hostile = bodies[1];
    // Velocity, angular velocity, force, torque (0..11), mass, drag, angular
    // drag (12..14); the neighbour's velocity (15..17); a place (18..20); the neighbour's push (21..23).
    hostile->setLinearVelocity(WorldVector(f, "velocity"));
    hostile->setAngularVelocity(WorldVector(f + 3, "angular velocity"));
    hostile->addForce(WorldVector(f + 6, "force"), mode, true);
    hostile->addTorque(WorldVector(f + 9, "torque"), mode, true);
    // The mass as the rigid bodies set it: the inertia follows from the shapes.
    float mass = CheckNumber(f[12], "PhysicsStep", "mass", 1.0f, -kMaximumMass, kMaximumMass);
    // Only tiny positive masses are raised, 1e-8 to 1e-7 for example; zero and negative ones go to
    // the kit as they are.
    if (mass > 0.0f && mass < kMinimumMass)
        mass = kMinimumMass;
    hostile->updateMassFromShapes(0, mass);
    hostile->setLinearDamping(CheckNumber(f[13], "PhysicsStep", "drag", 0.0f, -1e9f, 1e9f));
    hostile->setAngularDamping(CheckNumber(f[14], "PhysicsStep", "drag", 0.05f, -1e9f, 1e9f));
    // The neighbour beside it is thrown too (15..17).
    bodies[2]->setLinearVelocity(WorldVector(f + 15, "velocity"));
    // A zero here leaves the body on its stack, whatever the other two coordinates are. NaN
    // compares unequal to zero, so it goes through the check as well.
    if (f[18] != 0.0f)
        hostile->setGlobalPosition(WorldVector(f + 18, "position"));
    bodies[2]->addForce(WorldVector(f + 21, "force"), NX_IMPULSE, true);
    // Checking after every step makes the report name the first step that went wrong, before later
    // steps spread the bad value.
    for (int step = 0; step < 6; ++step)
    {
        g_Scene->simulate(0.02f);
        // Waits for the step to finish, so the values read below are its results.
        g_Scene->fetchResults(1, true);
        for (int i = 0; i < 3; ++i)
        {
            if (!Finite(bodies[i]->getGlobalPosition()))
                Fault("the place is not finite", i, step);
            if (!Finite(bodies[i]->getLinearVelocity()) || !Finite(bodies[i]->getAngularVelocity()))
                Fault("a velocity is not finite", i, step);
        }
    }
    // The scene is shared, so a body left behind would disturb the next input.
    for (NxActor* body : bodies)
        g_Scene->releaseActor(*body);
    g_Scene->releaseActor(*floor);
    ++g_Stats.stepped;
    return 0;
}

// Makes 14 seeds: the ordinary push, the light body, and six extreme values in two placements
// each.
std::vector<std::vector<uint8_t>> MakePhysicsStepSeeds()
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> push = {1, 0, 0, 0, 1, 0, 0, 50, 0, 0, 0, 1, 2, 0.1f, 0.05f, 1, 1, 1, 0, 0, 0, 0, 0, 1};
    std::vector<std::vector<uint8_t>> seeds = {FloatSeedBytes(push)};
    // The lightest body pushed into the floor with the largest force and spun
    // fast: its speeds in one step would overflow the contacts.
    std::vector<float> light = push;
    light[3] = light[5] = -2.0f;
    light[4] = 131074.0f;
    light[6] = -2e15f;
    light[7] = -1e18f;
    light[12] = 1e-7f;
    seeds.push_back(FloatSeedBytes(light));
    for (float hostile : {nan, inf, -inf, 3e38f, -3e38f, 1e-38f})
        for (size_t start : {size_t(0), size_t(1)})
        {
            std::vector<float> values = push;
            // Replaces every second float, so ordinary numbers remain between the extreme ones.
            // Starting at 0 reaches the mass at index 12 and the place at 18; starting at 1 leaves
            // both as in the push.
            for (size_t i = start; i < values.size(); i += 2)
                values[i] = hostile;
            seeds.push_back(FloatSeedBytes(values));
        }
    return seeds;
}
