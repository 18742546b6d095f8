/*
 * Keeps module pointers, the gravity callback and the colour space in file-level variables behind
 * setters and getters. The pointers are stored without taking ownership, and passing null empties
 * a slot.
 */
#include "Runtime/Math/ModuleSlots.h"
#include <atomic>

namespace
{
INavMeshManager* gNavMeshModule = nullptr;
IRaycast* gRaycastModule = nullptr;
int gCurrentColorSpace = kUninitializedColorSpace;
GravityReader gGravityReader = nullptr;
} // namespace

void SetGravityReader(GravityReader reader)
{
    gGravityReader = reader;
}

void GetPhysicsGravity(float out[3])
{
    // Defaults go in first, so a reader that skips a component leaves a defined value there.
    out[0] = 0.0f;
    out[1] = -9.81f;
    out[2] = 0.0f;
    if (gGravityReader != nullptr)
        gGravityReader(out);
}

void SetNavMeshModule(INavMeshManager* module)
{
    gNavMeshModule = module;
}

INavMeshManager* GetNavMeshModule()
{
    return gNavMeshModule;
}

void SetRaycastModule(IRaycast* module)
{
    gRaycastModule = module;
}

IRaycast* GetRaycastModule()
{
    return gRaycastModule;
}

namespace
{
// Atomic, unlike the slots above, so it can be swapped while another thread loads it.
std::atomic<IRaycast*> gPhysicsRaycastModule{nullptr};
}

void SetPhysicsRaycastModule(IRaycast* module)
{
    gPhysicsRaycastModule.store(module);
}

IRaycast* GetPhysicsRaycastModule()
{
    return gPhysicsRaycastModule.load();
}

void SetCurrentColorSpace(int colorSpace)
{
    gCurrentColorSpace = colorSpace;
}

int GetCurrentColorSpace()
{
    return gCurrentColorSpace;
}

ScreenManager* RegisterScreenManagerModule(ScreenManager* screenManager)
{
    return screenManager;
}
