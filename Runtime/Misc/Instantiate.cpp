/*
 * Deep-copies live objects by streaming them through memory. Empty shells are made first for the
 * whole hierarchy and their IDs recorded in a TempRemapTable; then the state of the sources is
 * written to a block stream, read back into the shells, and references to copied objects are
 * redirected through the table. Renaming and placing come next, and awaking last, so awake code
 * runs on finished copies. The table ties the steps together: it decides what gets copied,
 * remapped and awoken.
 */
#include "Runtime/Misc/Instantiate.h"
#include <algorithm>
#include <unordered_set>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

// ---------------------------------------------------------------------------
// TempRemapTable

namespace
{
// Takes the element first and the bare key second, the order in which std::lower_bound calls its
// comparison, so Find needs no dummy pair.
bool PairKeyLess(const TempRemapTable::Pair& pair, int key)
{
    return pair.first < key;
}
} // namespace

// Appends without looking for duplicates; the size then differs from m_Sorted, which makes the
// next read sort again. This may move the pairs, so don't insert while iterating over the table.
void TempRemapTable::Insert(int sourceID, int cloneID)
{
    m_Pairs.push_back(Pair(sourceID, cloneID));
}

// Const because the readers call it lazily; it changes the mutable members, so even a const read
// can reorder the pairs. Inserting (5,-1), (3,-2), (5,-3) leaves (3,-2), (5,-1).
void TempRemapTable::Sort() const
{
    // Outside this method the array only grows, so an equal size means nothing was added since the
    // last sort.
    if (m_Sorted == m_Pairs.size())
        return;
    // Stable, so that of equal source IDs the first inserted stays.
    std::stable_sort(m_Pairs.begin(), m_Pairs.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
    Pair* last =
        std::unique(m_Pairs.begin(), m_Pairs.end(), [](const Pair& a, const Pair& b) { return a.first == b.first; });
    m_Pairs.erase(last, m_Pairs.end());
    // Taken after the erase; the size before it would force a new sort on the next read whenever
    // duplicates were dropped.
    m_Sorted = m_Pairs.size();
}

// Binary search over the sorted pairs. On a miss cloneID is left untouched.
bool TempRemapTable::Find(int sourceID, int& cloneID) const
{
    Sort();
    const Pair* it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), sourceID, PairKeyLess);
    if (it == m_Pairs.end() || it->first != sourceID)
        return false;
    cloneID = it->second;
    return true;
}

// An ID missing from the table comes back unchanged. With the pair (10,-50), a reference to 10
// becomes -50, while one to an uncopied object 77 stays 77.
int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, uint32_t)
{
    int cloneID;
    return m_Table.Find(instanceID, cloneID) ? cloneID : instanceID;
}

// ---------------------------------------------------------------------------
// BlockMemoryCacheWriter

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label)
    : m_FileLength(0), m_LockCount(0), m_Label(label), m_Blocks(kMemFile)
{
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

// Shrinks by freeing from the back and grows by appending new blocks. Growing may move the array
// of pointers but not the blocks, so locked addresses stay valid while an earlier GetBlocks result
// may not.
void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        RAROD_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
}

// Sets the final length and frees surplus blocks. One block always remains: size 0 keeps 1, 256
// keeps 2 and 600 keeps 3.
bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_FileLength = size;
    ResizeBlocks(size / kBlockSize + 1);
    return true;
}

// Grows the stream on demand, so a writer can move on to the next block without announcing the
// size beforehand. The range is half open: end lies one past the last byte.
void BlockMemoryCacheWriter::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    if (size_t(block) + 1 > m_Blocks.size())
        ResizeBlocks(size_t(block) + 1);
    *start = m_Blocks[block];
    *end = *start + kBlockSize;
    ++m_LockCount;
}

// ---------------------------------------------------------------------------
// Cloning

Object* ProduceCloneShell(Object& source)
{
    Object* shell = CreateObjectOfClass(source.GetClassIDOfInstance(), 0, kMemBaseObject, kCreateObjectDefault);
    if (shell != nullptr && shell->GetClassIDOfInstance() == CLASS_MonoBehaviour)
    {
        // The script's fields must exist before the data copy fills them.
        const ScriptComponentHooks* hooks = GetScriptComponentHooks();
        Component* behaviour = dynamic_cast<Component*>(shell);
        Component* sourceBehaviour = dynamic_cast<Component*>(&source);
        // The script is set here, before any data is read, and skipped when no hook is installed.
        if (hooks != nullptr && hooks->setScript != nullptr && behaviour != nullptr && sourceBehaviour != nullptr)
            hooks->setScript(*behaviour, ScriptOfBehaviour(*sourceBehaviour));
    }
    return shell;
}

namespace
{
// One game object's shell and its components' shells; the clone's transform
// (null when the source has none), its child list not yet filled.
Transform* ProduceGameObjectCloneShell(GameObject& source, Transform* sourceTransform, TempRemapTable& table)
{
    GameObject* clone =
        static_cast<GameObject*>(CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault));
    if (clone == nullptr)
        return nullptr;
    // Entered before the components, so references to the game object itself can be remapped too.
    table.Insert(source.GetInstanceID(), clone->GetInstanceID());

    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        // An entry that no longer resolves has nothing to copy.
        Component* component = source.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        Object* shell = ProduceCloneShell(*component);
        Component* shellComponent = dynamic_cast<Component*>(shell);
        if (shellComponent == nullptr)
        {
            // A shell that is not a component can't be attached, and as it is not in the table
            // nothing later would reach it; it is destroyed here.
            if (shell != nullptr)
                DestroyObjectFully(shell);
            continue;
        }
        clone->AppendComponent(shellComponent);
        table.Insert(component->GetInstanceID(), shellComponent->GetInstanceID());
    }

    // The game object and its components are already cloned and in the table at this point; null
    // just tells the caller there are no children to follow.
    if (sourceTransform == nullptr)
        return nullptr;
    Transform* cloneTransform = static_cast<Transform*>(clone->FindComponentOfExactClass(CLASS_Transform));
    if (cloneTransform != nullptr)
        cloneTransform->GetChildrenInternal().reserve(size_t(sourceTransform->GetChildrenCount()));
    return cloneTransform;
}
} // namespace

// Returns the root's cloned transform, or null when there is none, in which case no children are
// visited. The root clone's own parent is not set here.
Transform* ProduceHierarchyCloneShells(GameObject& source, Transform* sourceTransform, TempRemapTable& table)
{
    Transform* rootClone = ProduceGameObjectCloneShell(source, sourceTransform, table);
    if (rootClone == nullptr)
        return nullptr;
    // Depth first, children in order, without recursion: a hierarchy may be
    // as deep as a file made it.
    struct Frame
    {
        Transform* source;
        Transform* clone;
        int next;
    };
    // Each frame holds a source transform, its clone and the next child index. For a root with
    // children A and B, and C under A, the order is root, A, C, B.
    std::vector<Frame> stack{{sourceTransform, rootClone, 0}};
    std::unordered_set<GameObject*> visited{&source};
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next >= top.source->GetChildrenCount())
        {
            stack.pop_back();
            continue;
        }
        Transform* child = top.source->GetChildPtr(top.next++);
        // Copied out of the frame because the push_back below may reallocate the stack and leave
        // top dangling.
        Transform* parentClone = top.clone;
        GameObject* childObject = child ? child->GetGameObjectPtr() : nullptr;
        // A child list that loops back names a game object already copied.
        if (childObject == nullptr || !visited.insert(childObject).second)
            continue;
        Transform* childClone = ProduceGameObjectCloneShell(*childObject, child, table);
        if (childClone == nullptr)
            continue;
        // Both directions of the link are written, the child's parent pointer and the parent's
        // list. Appending in visiting order keeps the source's sibling order.
        childClone->GetParentInternal().SetPointer(parentClone);
        parentClone->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(childClone));
        stack.push_back(Frame{child, childClone, 0});
    }
    return rootClone;
}

// A component leads to its game object, so the whole hierarchy is cloned even when one component
// was asked for. A component without a game object is cloned alone, like an asset.
void CollectAndProduceClones(Object& source, TempRemapTable& table)
{
    table.Reserve(64);
    GameObject* start = dynamic_cast<GameObject*>(&source);
    if (start == nullptr)
        if (Component* component = dynamic_cast<Component*>(&source))
            start = component->GetGameObjectPtr();
    if (start != nullptr)
    {
        ProduceHierarchyCloneShells(*start, static_cast<Transform*>(start->FindComponentOfExactClass(CLASS_Transform)),
                                    table);
        return;
    }
    if (Object* shell = ProduceCloneShell(source))
        table.Insert(source.GetInstanceID(), shell->GetInstanceID());
}

// Returns the counterpart of source, not yet renamed or awoken, or null when source got no shell.
// The caller must pass the same table to AwakeClonedObjects.
Object* CloneObjectThroughMemoryStream(Object& source, TempRemapTable& table)
{
    CollectAndProduceClones(source, table);

    BlockMemoryCacheWriter writer(kMemIOTemp);
    writer.ReserveBlocks(256);
    RemapFunctorTempRemapTable functor(table);
    ReferenceRemapTransfer remap(kTransferObjectStateOnly, true);
    remap.SetGenerateIDFunctor(&functor);

    // All shells exist by now, so a reference can be remapped whichever object is filled first.
    // The lookups during the loop don't re-sort, since nothing is inserted.
    for (const TempRemapTable::Pair& pair : table)
    {
        Object* original = FindObjectByInstanceID(pair.first);
        Object* shell = FindObjectByInstanceID(pair.second);
        if (original == nullptr || shell == nullptr)
            continue;

        StreamWriteTransfer write(kTransferObjectStateOnly);
        write.SetWriter(writer);
        original->TransferWrite(write);
        write.Finish();

        // Built anew for each object and after the write has finished, because the writer's blocks
        // are reused and its length is set on completion.
        MemoryCacherReadBlocks reader(writer.GetBlocks(), writer.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
        StreamReadTransfer read(kTransferObjectStateOnly);
        read.SetReader(reader, 0, writer.GetFileLength());
        shell->TransferRead(read);
        read.Finish();

        // Must follow the read: the streamed data carries the sources' IDs, which are exchanged
        // here for the clones'.
        shell->TransferRemap(remap);
    }

    int cloneID = 0;
    if (!table.Find(source.GetInstanceID(), cloneID))
        return nullptr;
    return FindObjectByInstanceID(cloneID);
}

// Looks the clones up by ID again and skips those no longer found. All are queued before the first
// one awakes, so the order follows execution order and not the table's ID order.
void AwakeClonedObjects(const TempRemapTable& table)
{
    LoadedObjectAwakeQueue queue(kMemSerializationTemp);
    queue.Reserve(table.Size());
    for (const TempRemapTable::Pair& pair : table)
    {
        Object* clone = FindObjectByInstanceID(pair.second);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(*clone);
    }
    queue.AwakeAllByExecutionOrder(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

namespace
{
// Must run after the data copy, which would otherwise bring back the source's name. "Crate"
// becomes "Crate(Clone)", and copying that copy gives "Crate(Clone)(Clone)".
void RenameClone(Object& clone)
{
    // A component's name is its game object's: the root's name changes.
    EngineString name(clone.GetName());
    name += "(Clone)";
    clone.SetName(name.c_str());
}
} // namespace

Object* InstantiateObjectCopy(Object& source)
{
    TempRemapTable table;
    Object* clone = CloneObjectThroughMemoryStream(source, table);
    if (clone != nullptr)
        RenameClone(*clone);
    // Runs even when clone is null, since the table may still hold other objects that were made.
    AwakeClonedObjects(table);
    return clone;
}

// The pose is set before the caller awakes the clones, so awake code already sees it. For an
// object without a Transform, such as an asset, the pose is ignored.
Object* CloneAndPlace(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table)
{
    Object* clone = CloneObjectThroughMemoryStream(source, table);
    if (clone == nullptr)
        return nullptr;
    Transform* transform = nullptr;
    if (GameObject* go = dynamic_cast<GameObject*>(clone))
        transform = static_cast<Transform*>(go->FindComponentOfExactClass(CLASS_Transform));
    else if (Component* component = dynamic_cast<Component*>(clone))
        if (GameObject* owner = component->GetGameObjectPtr())
            transform = static_cast<Transform*>(owner->FindComponentOfExactClass(CLASS_Transform));
    RenameClone(*clone);
    if (transform != nullptr)
    {
        transform->SetWorldPosition(position);
        transform->SetWorldRotation(rotation);
    }
    return clone;
}

Object* InstantiateObjectCopyAt(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    Object* clone = CloneAndPlace(source, position, rotation, table);
    AwakeClonedObjects(table);
    return clone;
}
