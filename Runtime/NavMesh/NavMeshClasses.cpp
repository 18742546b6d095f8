#include "Runtime/NavMesh/NavMeshClasses.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshSettings.h"

// Declares the navigation classes; the static flag makes later calls return without declaring them
// again.
void RegisterNavMeshClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    NavMeshLayers::DeclareClass();
    NavMeshSettings::DeclareClass();
}
