#pragma once
// The owner of every open serialized file and of the identity of every object
// that lives in one: file indices for path names, instance IDs for (file
// index, local ID) pairs and back, on-demand opening, main-thread and
// loading-thread reads, and the hand-over of loading-thread objects to the
// main thread.
//
// Locks, always in this order: the main mutex, the integration mutex, the
// object-map mutex; the streamed-paths mutex is taken last.
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <set>
#include <utility>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/PersistentObjectLoader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include "Runtime/Utilities/MemoryPool.h"

class Object;
class LoadedObjectAwakeQueue;

// Fixed-size blocks for the nodes of the identity maps and the activation
// queue: no trip to the general allocator per entry. Larger requests (none of
// these containers makes them) go to the general allocator.
class NodePool
{
public:
    enum
    {
        kBlockSize = 64,
        kBubbleSize = 0x4000
    };
    explicit NodePool(const char* name) : m_Pool(false, name, kBlockSize, kBubbleSize, kMemPoolAlloc) {}
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    void* Allocate(size_t size);
    void Deallocate(void* block, size_t size);

private:
    MemoryPool m_Pool;
};

template <class T>
class PoolNodeAllocator
{
public:
    typedef T value_type;
    explicit PoolNodeAllocator(NodePool* pool) : m_Pool(pool) {}
    template <class U>
    PoolNodeAllocator(const PoolNodeAllocator<U>& other) : m_Pool(other.m_Pool)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(m_Pool->Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { m_Pool->Deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const PoolNodeAllocator<U>& other) const
    {
        return m_Pool == other.m_Pool;
    }
    template <class U>
    bool operator!=(const PoolNodeAllocator<U>& other) const
    {
        return m_Pool != other.m_Pool;
    }

    NodePool* m_Pool;
};

struct SerializedObjectIdentifier
{
    int fileIndex;
    int localID;
    bool operator<(const SerializedObjectIdentifier& o) const
    {
        return fileIndex != o.fileIndex ? fileIndex < o.fileIndex : localID < o.localID;
    }
};

// Hands out the instance IDs of file-backed objects: positive, even, each new
// one the highest so far + 2. A preallocated range maps a whole file by
// arithmetic, without map entries: ID = base + 2 x local ID, or, for a file
// whose local IDs are sparse, base + 2 x the local ID's rank among them.
class Remapper
{
public:
    Remapper();

    int FileToInstance(int fileIndex, int localID);
    bool InstanceToFile(int instanceID, int& fileIndex, int& localID) const;
    void Remove(int instanceID);
    // Enters a known pair in both maps (an object made at run time that is
    // written into a file).
    void SetupRemapping(int instanceID, int fileIndex, int localID);

    int GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(int id) { m_HighestInstanceID = id; }
    void SetPreallocatedRange(int base, int end, int fileIndex);
    // A range over the given local IDs only (sorted, without repeats), one ID
    // each, whatever their spread.
    void SetPreallocatedTable(int base, int fileIndex, const int32_t* sortedLocalIDs, size_t count);
    void ClearPreallocatedRange();
    bool IsInPreallocatedRange(int instanceID) const;
    // The (local ID, instance ID) pairs the maps hold for a file, by local ID.
    void CollectFileObjects(int fileIndex, std::vector<std::pair<int, int>>& out) const;

private:
    typedef std::map<SerializedObjectIdentifier, int, std::less<SerializedObjectIdentifier>,
                     PoolNodeAllocator<std::pair<const SerializedObjectIdentifier, int>>>
        FileToInstanceMap;
    typedef std::map<int, SerializedObjectIdentifier, std::less<int>,
                     PoolNodeAllocator<std::pair<const int, SerializedObjectIdentifier>>>
        InstanceToFileMap;

    NodePool m_Pool; // "Remapper pool": the nodes of both maps
    FileToInstanceMap m_FileToInstance;
    InstanceToFileMap m_InstanceToFile;
    int m_HighestInstanceID;
    bool m_ReportedExhaustion = false;
    int m_PreallocatedBase;
    int m_PreallocatedEnd;
    int m_PreallocatedFile;
    std::vector<int32_t> m_PreallocatedLocalIDs; // empty for an arithmetic range
};

// Progress of a batch read, published as done × weight / total.
struct LoadProgressCounter
{
    float* progress = nullptr;
    float weight = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    void Add(float n);
};

class PersistentManager : public PersistentObjectLoader
{
public:
    explicit PersistentManager(int cacheBlockCount);
    ~PersistentManager() override;

    // The file registry.
    virtual int FileIndexForReference(const ExternalFileReference& reference, bool create) = 0;
    virtual int FileIndexForPath(const EngineString& path, bool create) = 0;
    virtual EngineString PathForFileIndex(int fileIndex) = 0;
    virtual ExternalFileReference ReferenceForFileIndex(int fileIndex) = 0;

    // Files.
    SerializedFile* FileAtIndex(int fileIndex);
    // The caller holds the main mutex.
    SerializedFile* SerializedFileForPath(const EngineString& path);
    bool IsFileOpen(const EngineString& path);
    void SetPathRedirect(const EngineString& path, const EngineString& target);
    bool HasPathRedirect(const EngineString& path);
    // Whether a file (namingFile, as opened) may name another file by this
    // path: no ".." component, and an absolute path only inside the data
    // folder or the naming file's own folder.
    static bool IsExternalPathAllowed(const EngineString& namingFile, const EngineString& path);
    EngineString ResolveFilePath(const EngineString& path);
    // The file lies in the blocks from readOffset up to endOffset (an end
    // position, not a length).
    bool LoadFileFromMemoryBlocks(const EngineString& path, uint8_t** blocks, uint32_t readOffset, size_t endOffset);
    bool IsStreamedFile(const EngineString& path);
    void CloseFileByPath(const EngineString& path);
    void UnloadUnusedSerializedFiles();
    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

    // Identity.
    int InstanceIDForPathAndLocalID(const EngineString& path, int localID);
    int ClassIDForPathAndLocalID(const EngineString& path, int localID);
    int LocalReferenceToInstanceID(int fileID, int pathID) override;
    void InstanceIDToLocalReference(int instanceID, int& fileID, int& pathID) override;
    bool InstanceIDToFileAndLocalID(int instanceID, int& fileIndex, int& localID);
    bool CanLoadObject(int instanceID) override;
    void DetachObjectFromFile(int instanceID, bool markDestroyed) override;
    void ClampInstanceIDRanges();
    Remapper& GetRemapper() { return m_Remapper; }

    // Loading.
    Object* LoadObjectNow(int instanceID) override;
    bool RereadFromFile(Object& object);
    Object* ReadObjectOnLoadingThread(int instanceID) override;
    void ReadObjectsOnLoadingThread(const int* instanceIDs, int count, LoadProgressCounter* progress);
    // False when the file was read, true when it cannot be opened. A count of
    // -1 reads every object of the file.
    bool ReadWholeFile(const EngineString& path, const int* localIDs, int* instanceIDs, int count, bool preallocate,
                       LoadProgressCounter* progress);

    // Integration.
    void IntegrateLoadedObjects(double budgetSeconds);
    void WaitForIntegration();
    Object* TakeThreadLoadedObject(int instanceID);
    void MoveThreadLoadedObjectsToQueue(LoadedObjectAwakeQueue& queue);
    void IntegrateAllLoadedObjects();
    void AwakeThreadLoadedQueue(LoadedObjectAwakeQueue& queue);
    bool HasThreadLoadedObjects();
    // Whether the main thread may integrate now (the loading thread waits for it).
    bool IsIntegrationAllowed();
    bool IsThreadLoading(int instanceID);
    Object* FindThreadLoadedObject(int instanceID);

    // Writing (the data-authoring tool and test fixtures): the live object
    // becomes the object of path with that local ID; WriteFile then writes
    // every live object of the file, references to objects of other files
    // becoming external references.
    void MakeObjectPersistent(int instanceID, const EngineString& path, int localID);
    bool WriteFile(const EngineString& path);

    void LockMain() override { m_Mutex.Lock(); }
    void UnlockMain() override { m_Mutex.Unlock(); }

protected:
    void AddFileSlot();
    void DestroyAllFiles();

private:
    struct ThreadActivationEntry
    {
        int instanceID;
        Object* object;
        bool threadAwakeDone;
    };
    typedef std::list<ThreadActivationEntry, PoolNodeAllocator<ThreadActivationEntry>> ActivationQueue;
    typedef std::map<int, ActivationQueue::iterator, std::less<int>,
                     PoolNodeAllocator<std::pair<const int, ActivationQueue::iterator>>>
        ActivationIndex;
    typedef std::map<int, int, std::less<int>, stl_allocator<std::pair<const int, int>, kMemSerializationId>> FileIDMap;
    typedef std::set<int, std::less<int>, stl_allocator<int, kMemSerializationId>> InstanceIDSet;
    typedef std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemSerializationId>> PathSet;

    bool OpenFileAtIndex(int fileIndex);
    void RegisterFileExternals(int fileIndex);
    void CloseFileAtIndex(int fileIndex);
    int ActiveFile() const { return m_ActiveFiles.empty() ? -1 : m_ActiveFiles.back(); }
    ActivationQueue::iterator AppendActivationEntry(int instanceID);
    void MarkThreadAwakeDone(ActivationQueue::iterator entry);
    // Entered with the integration mutex held; releases it.
    void FinishObjectIntegration(Object* object);
    void DropLoadedOrQueuedIDs(int* instanceIDs, int count);
    // Steps 3 to 5 of a loading-thread read.
    Object* ReadQueuedObject(SerializedFile& file, int fileIndex, int localID, int instanceID, bool persistent,
                             bool onDemand);

    std::vector<SerializedFile*, stl_allocator<SerializedFile*, kMemSerializationId>> m_Streams;
    std::vector<FileIDMap, stl_allocator<FileIDMap, kMemSerializationId>> m_GlobalToLocal;
    std::vector<FileIDMap, stl_allocator<FileIDMap, kMemSerializationId>> m_LocalToGlobal;
    Remapper m_Remapper;
    std::vector<std::pair<EngineString, EngineString>,
                stl_allocator<std::pair<EngineString, EngineString>, kMemSerializationId>>
        m_PathRedirects;
    int m_CacheBlockCount;
    std::deque<int, stl_allocator<int, kMemSerializationId>> m_ActiveFiles;
    PathSet m_StreamedPaths;
    // Files that exist but were refused (corrupt, another version): reported
    // once, when first opened, and not read again in this run; and the
    // external references refused by name, each reported once.
    std::set<int> m_RefusedFiles;
    std::set<std::pair<EngineString, EngineString>> m_RefusedExternals;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_StreamedPathsMutex;
    bool m_IntegrationAllowed;
    NodePool m_QueuePool; // "Remapper pool": activation queue entries
    NodePool m_IndexPool; // "RemapperMap pool": activation index nodes
    ActivationQueue m_ActivationQueue;
    ActivationIndex m_ActivationIndex;
    InstanceIDSet m_OnDemand;
};

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheBlockCount);
    ~PathNamePersistentManager() override;

    int FileIndexForReference(const ExternalFileReference& reference, bool create) override;
    int FileIndexForPath(const EngineString& path, bool create) override;
    EngineString PathForFileIndex(int fileIndex) override;
    ExternalFileReference ReferenceForFileIndex(int fileIndex) override;

private:
    std::map<EngineString, int, std::less<EngineString>, stl_allocator<std::pair<const EngineString, int>, kMemSerializationId>>
        m_PathTable;
    std::vector<EngineString, stl_allocator<EngineString, kMemSerializationId>> m_PathNames;
};

// The single instance: made at engine start-up (and installed as the object
// model's loader of file-backed objects), released at shutdown.
void CreatePathNamePersistentManager(int cacheBlockCount = 2);
void ReleasePersistentManager();
PersistentManager& PersistentManagerInstance();
PersistentManager* PersistentManagerInstanceIfAny();
