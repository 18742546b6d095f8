/*
 * Ties the navigation manager's life to this class's callbacks: initialisation makes it and
 * clean-up destroys it. The settings object stores one mesh reference, which is transferred but
 * not looked up here. On awake it reaches the manager through GetNavMeshManager and has it drop
 * the mesh loaded before.
 */
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
void CreateManager()
{
    NavMeshManager::Create();
}

void DestroyManager()
{
    NavMeshManager::Destroy();
}
} // namespace

RAROD_IMPLEMENT_CLASS(NavMeshSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

void NavMeshSettings::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &RegisterClass, &CreateManager, nullptr, &DestroyManager);
}

NavMeshSettings::NavMeshSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

template <class TransferFunction> void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The type string is given by hand, since the member itself points to a plain Object.
    transfer.TransferWithTypeString(m_NavMesh, "m_NavMesh", "PPtr<NavMesh>", 0);
}

void NavMeshSettings::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A default awake in a running game keeps the loaded mesh; other modes, such as
    // kDidLoadFromDisk, go on.
    if (mode == kDefaultAwakeFromLoad && IsGameRunning())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    // Without a navigation-mesh asset class nothing resolves: the previous mesh unloads.
    manager->LoadData(nullptr, nullptr);
}
