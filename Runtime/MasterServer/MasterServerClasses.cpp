/*
 * Declares the master-server class once per process; a static flag stops repeat calls.
 */
#include "Runtime/MasterServer/MasterServerClasses.h"
#include "Runtime/MasterServer/MasterServerInterface.h"

void RegisterMasterServerClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    MasterServerInterface::DeclareClass();
}
