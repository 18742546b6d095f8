#pragma once
// The resource manager (global manager slot 13): the paths under which
// scripts load assets by name, and for each such asset the assets it needs.
#include <map>
#include <utility>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/EngineString.h"

class BuiltinResourceTable;

// Ordered multimaps stream like maps; a read keeps every entry, equal keys in
// stream order.
template <class K, class V, class C, class A> struct SerializeTraits<std::multimap<K, V, C, A>>
{
    typedef std::multimap<K, V, C, A> value_type;
    typedef std::pair<K, V> element_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool MightContainPPtr()
    {
        return SerializeTraits<K>::MightContainPPtr() || SerializeTraits<V>::MightContainPPtr();
    }
    static constexpr size_t MinimumStreamSize() { return 4; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction> static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

struct ResourceManager_Dependency
{
    typedef std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemResourceId>> Dependencies;

    PPtr<Object> m_Object;
    Dependencies m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    static constexpr size_t kMinimumStreamSize = 12;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(ResourceManager, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    // Keys compare byte-wise (std::string order), the shorter first on a common prefix.
    typedef std::multimap<EngineString, PPtr<Object>, std::less<EngineString>,
                          stl_allocator<std::pair<const EngineString, PPtr<Object>>, kMemResourceId>>
        Container;
    typedef Container::iterator iterator;
    typedef std::pair<iterator, iterator> Range;
    typedef std::vector<ResourceManager_Dependency, stl_allocator<ResourceManager_Dependency, kMemResourceId>>
        DependencyContainer;

    ResourceManager(MemLabelId label, ObjectCreationMode mode);
    ~ResourceManager() override;

    // Being listed here does not keep an asset alive.
    bool ExcludeFromAssetWalk() const override { return true; }

    // The entries whose key equals the path in ASCII lower case; keys are
    // not lowered, so a key with capitals is never found here.
    Range FindPathRange(const char* path);
    Range ContainerRange() { return Range(m_Container.begin(), m_Container.end()); }

    // Loads everything the asset needs, directly or through other assets.
    void LoadDependencies(int instanceID);

    // The built-in lookup (the table is ResourceManagerInstance()).
    static Object* FindBuiltinResource(BuiltinResourceTable& table, int classID, const char* name);

    // The data-authoring tool fills these before writing the manager.
    Container& GetContainer() { return m_Container; }
    DependencyContainer& GetDependentAssets() { return m_DependentAssets; }
    // Restores the by-instance-ID order that the dependency lookup relies on.
    void SortDependentAssets();

  private:
    template <class Set> void LoadDependenciesOf(int instanceID, Set& visited);

    Container m_Container;
    DependencyContainer m_DependentAssets;
};

// The manager in slot 13, or null.
ResourceManager* ResourceManagerInstanceFromTable();
