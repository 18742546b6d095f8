/*
 * Keeps the table of 32 navigation layers, serializes it and answers cost lookups. SetDefaults
 * gives the first three layers their names and costs, and Transfer passes each layer under a field
 * name of its own. Agents read the costs through GetLayerCost when they join the crowd.
 */
#include "Runtime/NavMesh/NavMeshLayers.h"
#include <cstdio>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The meta flag of a field the user may not edit.
const uint32_t kLayerFieldLocked = 0x10;
} // namespace

template <class TransferFunction> void NavMeshLayerData::Transfer(TransferFunction& transfer)
{
    // The lock flags come from editType as it stands before its own transfer below; a value of 2
    // locks the name and leaves the cost open.
    transfer.Transfer(name, "name", (editType & 1) != 0 ? 0 : kLayerFieldLocked);
    transfer.Transfer(cost, "cost", (editType & 2) != 0 ? 0 : kLayerFieldLocked);
    transfer.Transfer(editType, "editType", 17);
}

RAROD_IMPLEMENT_CLASS(NavMeshLayers, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(NavMeshLayers)

void NavMeshLayers::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

NavMeshLayers::NavMeshLayers(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction> void NavMeshLayers::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Layers hold no object references, so a remapping pass has nothing to do here.
    if constexpr (TransferFunction::IsRemapping())
        return;
    for (int i = 0; i < kLayerCount; ++i)
    {
        char name[32];
        // These are field names in the serialized data: index 3 is "User Layer 0" and index 31 is
        // "User Layer 28".
        if (i < 3)
            std::snprintf(name, sizeof(name), "Built-in Layer %d", i);
        else
            std::snprintf(name, sizeof(name), "User Layer %d", i - 3);
        transfer.TransferWithTypeString(m_Layers[i], name, "NavMeshLayerData", 0);
    }
}

void NavMeshLayers::SetDefaults()
{
    Super::SetDefaults();
    // Each layer first returns to cost 1 with both fields editable; the three built-in ones then
    // differ from that.
    for (NavMeshLayerData& layer : m_Layers)
        layer = NavMeshLayerData();
    m_Layers[0].name = "Default";
    m_Layers[0].editType = 2;
    m_Layers[1].name = "Not Walkable";
    m_Layers[1].editType = 0;
    m_Layers[2].name = "Jump";
    m_Layers[2].cost = 2;
    m_Layers[2].editType = 2;
}

float NavMeshLayers::GetLayerCost(unsigned index) const
{
    // A negative index converted to unsigned becomes huge and is caught here as well.
    if (index >= unsigned(kLayerCount))
    {
        ErrorString("Index out of bounds");
        return 0;
    }
    return m_Layers[index].cost;
}

NavMeshLayers& GetNavMeshLayers()
{
    return *static_cast<NavMeshLayers*>(GetManagerSlot(kNavMeshLayers));
}

NavMeshLayers* GetNavMeshLayersIfAny()
{
    // Gives null both for an empty slot and for an object of another class, whereas
    // GetNavMeshLayers needs the right object to be there.
    return dynamic_cast<NavMeshLayers*>(GetManagerSlotOrNull(kNavMeshLayers));
}
