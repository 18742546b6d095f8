/*
 * Finds assets by path and loads the assets that a given one needs. Both tables come in through
 * Transfer, and a read then sorts the dependency records by instance ID. LoadDependenciesOf finds
 * records by binary search, so code that fills the list by hand must call SortDependentAssets
 * before any lookup.
 */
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
    // A write streams the records in the order they have; sorting is left to the reading side.
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}

void ResourceManager::SortDependentAssets()
{
    // The sort is not stable: records that share an object end up in no fixed order, and the
    // lookup uses just the first.
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(),
              [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
              { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

ResourceManager::Range ResourceManager::FindPathRange(const char* path)
{
    // A null path is looked up as the empty string.
    EngineString lowered(path != nullptr ? path : "");
    for (char& c : lowered)
        c = ToLowerAscii(c);
    // Without a match both iterators are equal, so the caller sees an empty range.
    return m_Container.equal_range(lowered);
}

template <class Set> void ResourceManager::LoadDependenciesOf(int instanceID, Set& visited)
{
    // Depth first, each dependency loaded before its own are walked, on a
    // stack of our own: a chain of any length costs no call stack.
    struct Pending
    {
        size_t record; // index, not iterator: keep the walk independent of the list's storage
        size_t next;
    };
    std::vector<Pending, stl_allocator<Pending, kMemResourceId>> pending;
    auto enter = [&](int id) {
        // Ends cycles: if A needs B and B needs A, the second visit to A stops here.
        if (visited.count(id) != 0)
            return;
        DependencyContainer::iterator record =
            std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), id,
                             [](const ResourceManager_Dependency& d, int key) { return d.m_Object.GetInstanceID() < key; });
        // An asset without a record is a leaf; it needs no stack entry.
        if (record == m_DependentAssets.end() || record->m_Object.GetInstanceID() != id)
            return;
        visited.insert(id);
        pending.push_back(Pending{size_t(record - m_DependentAssets.begin()), 0});
    };
    enter(instanceID);
    while (!pending.empty())
    {
        Pending& top = pending.back();
        if (top.next >= m_DependentAssets[top.record].m_Dependencies.size())
        {
            pending.pop_back();
            continue;
        }
        // Copied out, with next already advanced, because enter may grow the stack and leave top
        // dangling. With A needing B and C, and B needing D, the load order is B, D, C.
        const PPtr<Object> dependency = m_DependentAssets[top.record].m_Dependencies[top.next++];
        dependency.Resolve(); // loads it; one that cannot be loaded is skipped
        enter(dependency.GetInstanceID());
    }
}

void ResourceManager::LoadDependencies(int instanceID)
{
    std::set<int, std::less<int>, stl_allocator<int, kMemResourceId>> visited;
    LoadDependenciesOf(instanceID, visited);
}

ResourceManager* ResourceManagerInstanceFromTable()
{
    // An empty slot, or a manager of another type in it, gives null.
    return dynamic_cast<ResourceManager*>(GetManagerSlotOrNull(kResourceManager));
}
