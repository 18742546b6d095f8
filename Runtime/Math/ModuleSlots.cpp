#include "Runtime/Math/ModuleSlots.h"

namespace
{
INavMeshManager* gNavMeshModule = nullptr;
int gCurrentColorSpace = kUninitializedColorSpace;
} // namespace

void SetNavMeshModule(INavMeshManager* module)
{
    gNavMeshModule = module;
}

INavMeshManager* GetNavMeshModule()
{
    return gNavMeshModule;
}

IRaycast* GetRaycastModule()
{
    return nullptr;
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
