#pragma once
// Deep copies of objects at run time: a game object (or a component's game
// object) with its whole Transform subtree, or any single asset. Shells are
// made first with the hierarchy links set, then each source is streamed into
// its shell and the references among the copies are pointed at the copies.
#include <cstdint>
#include <utility>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class Transform;
namespace Rarod
{
class GameObject;
}

// Source instance ID -> clone instance ID, sorted by source ID.
class TempRemapTable
{
  public:
    typedef std::pair<int, int> Pair;

    TempRemapTable() : m_Pairs(kMemSerializationTemp) {}
    void Reserve(size_t count) { m_Pairs.reserve(count); }
    // An ID already present keeps its first clone.
    void Insert(int sourceID, int cloneID);
    // False when the source ID is not in the table.
    bool Find(int sourceID, int& cloneID) const;
    size_t Size() const
    {
        Sort();
        return m_Pairs.size();
    }
    // By source ID.
    const Pair* begin() const
    {
        Sort();
        return m_Pairs.begin();
    }
    const Pair* end() const
    {
        Sort();
        return m_Pairs.end();
    }

  private:
    // Inserts append and the pairs are sorted when next read: a hierarchy's
    // IDs may come in any order, and inserting each in place costs its size.
    void Sort() const;
    mutable dynamic_array<Pair> m_Pairs;
    mutable size_t m_Sorted = 0;
};

// Points references at the clones; anything not cloned stays shared.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
  public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

  private:
    const TempRemapTable& m_Table;
};

// A memory stream kept in separately allocated 256-byte blocks, so that
// bytes already written never move.
class BlockMemoryCacheWriter : public CacheWriterBase
{
  public:
    enum
    {
        kBlockSize = 256
    };

    explicit BlockMemoryCacheWriter(MemLabelId label);
    ~BlockMemoryCacheWriter() override;

    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    int GetCacheSize() const override { return kBlockSize; }
    EngineString GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_FileLength; }

    void ReserveBlocks(size_t count) { m_Blocks.reserve(count); }
    uint8_t** GetBlocks() { return m_Blocks.empty() ? nullptr : m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }

  private:
    void ResizeBlocks(size_t count);

    size_t m_FileLength;
    int m_LockCount;
    MemLabelId m_Label;
    dynamic_array<uint8_t*> m_Blocks;
};

// The clone of the source (for a component: the matching component of the
// cloned game object), renamed with "(Clone)" and awoken.
Object* InstantiateObjectCopy(Object& source);
// The same, with the clone's Transform placed at the world pose.
Object* InstantiateObjectCopyAt(Object& source, const Vector3f& position, const Quaternionf& rotation);

// The steps, for the scripting bindings and tests.
void CollectAndProduceClones(Object& source, TempRemapTable& table);
Transform* ProduceHierarchyCloneShells(Rarod::GameObject& source, Transform* sourceTransform, TempRemapTable& table);
Object* ProduceCloneShell(Object& source);
Object* CloneObjectThroughMemoryStream(Object& source, TempRemapTable& table);
// The clone renamed and its Transform placed at the world pose; not awoken.
Object* CloneAndPlace(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table);
void AwakeClonedObjects(const TempRemapTable& table);
