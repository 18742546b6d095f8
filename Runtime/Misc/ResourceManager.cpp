#include "Runtime/Misc/ResourceManager.h"
#include <algorithm>
#include <set>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/Word.h"

RAROD_IMPLEMENT_CLASS(ResourceManager, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

void ResourceManager::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

ResourceManager::ResourceManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ResourceManager::~ResourceManager() = default;

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}

void ResourceManager::SortDependentAssets()
{
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
              [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
              { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

ResourceManager::Range ResourceManager::FindPathRange(const char* path)
{
    EngineString lowered(path != nullptr ? path : "");
    for (char& c : lowered)
        c = ToLowerAscii(c);
    return m_Container.equal_range(lowered);
}

template <class Set> void ResourceManager::LoadDependenciesOf(int instanceID, Set& visited)
{
    if (visited.count(instanceID) != 0)
        return;
    DependencyContainer::iterator record =
        std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                         [](const ResourceManager_Dependency& d, int id) { return d.m_Object.GetInstanceID() < id; });
    if (record == m_DependentAssets.end() || record->m_Object.GetInstanceID() != instanceID)
        return;
    visited.insert(instanceID);
    // Index, not iterator: a load may not reorder the list, but keep the walk
    // independent of the record's storage.
    const size_t recordIndex = size_t(record - m_DependentAssets.begin());
    for (size_t i = 0; i < m_DependentAssets[recordIndex].m_Dependencies.size(); ++i)
    {
        const PPtr<Object> dependency = m_DependentAssets[recordIndex].m_Dependencies[i];
        dependency.Resolve(); // loads it; one that cannot be loaded is skipped
        LoadDependenciesOf(dependency.GetInstanceID(), visited);
    }
}

void ResourceManager::LoadDependencies(int instanceID)
{
    std::set<int, std::less<int>, stl_allocator<int, kMemResourceId>> visited;
    LoadDependenciesOf(instanceID, visited);
}

ResourceManager* ResourceManagerInstanceFromTable()
{
    return dynamic_cast<ResourceManager*>(GetManagerSlotOrNull(kResourceManager));
}
