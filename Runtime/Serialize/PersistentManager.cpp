/*
 * Pairs objects stored in files with instance IDs, opens the files on demand and brings their
 * objects to life. Each path owns a file index, which selects a stream slot and two tables that
 * translate the file's own reference numbers. Objects are either read and awoken at once, or read
 * on a loading thread into an activation queue and integrated later. m_Mutex covers files and
 * identity, m_IntegrationMutex the activation queue; code that needs both takes m_Mutex first.
 * Methods holding m_Mutex call others that lock it again, so it must allow nested locking by one
 * thread.
 */
#include "Runtime/Serialize/PersistentManager.h"
#include <algorithm>
#include <climits>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/LoadedObjectAwakeQueue.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Threads/WakeupSignal.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Ticks.h"
#include "Runtime/Utilities/Word.h"

namespace
{
PersistentManager* g_PersistentManager;

EngineString LowerCase(const EngineString& path)
{
    EngineString lower = path;
    LowerCaseAsciiInPlace(lower);
    return lower;
}

bool IsBuiltinResourcesPath(const EngineString& path)
{
    return CompareStringsIgnoreCase(path.c_str(), "library/rarod default resources") == 0 ||
           CompareStringsIgnoreCase(path.c_str(), "library/rarod_web_old") == 0;
}

double SecondsNow()
{
    return double(TicksToNanoseconds(CurrentTicks())) * 1e-9;
}

bool RedirectLess(const std::pair<EngineString, EngineString>& entry, const EngineString& path)
{
    return CompareStringsIgnoreCase(entry.first.c_str(), path.c_str()) < 0;
}

// Compares whole components between slashes: "a/../b" and "a/.." match, while "a..b/c" does not,
// because its first component is four characters long.
bool HasParentComponent(const EngineString& path)
{
    size_t start = 0;
    for (;;)
    {
        const size_t end = path.find('/', start);
        const size_t length = (end == EngineString::npos ? path.size() : end) - start;
        if (length == 2 && path.compare(start, 2, "..") == 0)
            return true;
        if (end == EngineString::npos)
            return false;
        start = end + 1;
    }
}

bool InsideFolder(const EngineString& path, const EngineString& folder)
{
    // An empty folder encloses nothing here, so an unset base folder does not admit an absolute
    // path.
    return !folder.empty() && PathIsInsideFolder(path, folder);
}
} // namespace

// A file names other files by path, and a downloaded one is outside data: the
// path must stay inside the data folder or the naming file's own folder.
bool PersistentManager::IsExternalPathAllowed(const EngineString& namingFile, const EngineString& path)
{
    if (path.empty() || HasParentComponent(path))
        return false;
    if (!IsAbsolutePath(path))
        return true;
    return InsideFolder(path, GetBaseFolderPath()) || InsideFolder(path, ParentPath(ToAbsolutePath(namingFile)));
}

// ---------------------------------------------------------------------------
// Remapper

void* NodePool::Allocate(size_t size)
{
    // Small nodes come from the pool and larger ones from the heap. Deallocate repeats this test
    // on the size it is given, so a block must be returned with the size it was allocated with.
    // Failure throws, because the standard containers expect an allocator to throw rather than
    // return null.
    if (size <= size_t(kBlockSize))
    {
        if (void* block = m_Pool.Allocate(size))
            return block;
        throw std::bad_alloc();
    }
    void* block = RAROD_MALLOC(kMemSerialization, size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void NodePool::Deallocate(void* block, size_t size)
{
    if (size <= size_t(kBlockSize))
        m_Pool.Deallocate(block);
    else
        RAROD_FREE(kMemSerialization, block);
}

Remapper::Remapper()
    : m_Pool("Remapper pool"), m_FileToInstance(FileToInstanceMap::key_compare(), FileToInstanceMap::allocator_type(&m_Pool)),
      m_InstanceToFile(InstanceToFileMap::key_compare(), InstanceToFileMap::allocator_type(&m_Pool)),
      m_HighestInstanceID(0), m_PreallocatedBase(0), m_PreallocatedEnd(0), m_PreallocatedFile(-1)
{
}

// Returns the instance ID of an object in a file and makes a new pair on the first request; 0
// means no object. For the file that has the preallocated range, the ID is computed from the range
// and the two maps are neither read nor changed.
int Remapper::FileToInstance(int fileIndex, int localID)
{
    if (fileIndex == -1)
        return 0;
    if (localID < 0)
        return 0; // files number their objects from 0 up; nothing else is theirs
    if (m_PreallocatedFile != -1 && fileIndex == m_PreallocatedFile)
    {
        if (!m_PreallocatedLocalIDs.empty())
        {
            std::vector<int32_t>::const_iterator it =
                std::lower_bound(m_PreallocatedLocalIDs.begin(), m_PreallocatedLocalIDs.end(), localID);
            if (it == m_PreallocatedLocalIDs.end() || *it != localID)
                return 0;
            // The rank in the sorted table gives the ID: with base 1002 and local IDs 3, 500 and
            // 90000, the objects get 1002, 1004 and 1006.
            return m_PreallocatedBase + 2 * int(it - m_PreallocatedLocalIDs.begin());
        }
        // Only IDs inside the range are the file's; a local ID past it names
        // nothing rather than an ID that the remapper hands out next.
        const int64_t id = int64_t(m_PreallocatedBase) + 2 * int64_t(localID);
        // With base 1002 and end 1010, local ID 4 gives 1010, while 5 would give 1012 and so
        // yields 0. The 64-bit sum keeps a large local ID from overflowing before this comparison.
        return id <= int64_t(m_PreallocatedEnd) ? int(id) : 0;
    }
    SerializedObjectIdentifier key = {fileIndex, localID};
    FileToInstanceMap::const_iterator it = m_FileToInstance.find(key);
    if (it != m_FileToInstance.end())
        return it->second;
    // The counter grows by 2, so INT32_MAX - 2 is the last value that can still be raised.
    if (m_HighestInstanceID > INT32_MAX - 2)
    {
        // Out of positive IDs: the object stays unnamed rather than taking
        // a wrapped, negative ID that belongs to objects made at run time.
        if (!m_ReportedExhaustion)
            ErrorString("No instance IDs are left for the objects of loaded files.");
        m_ReportedExhaustion = true;
        return 0;
    }
    // The pair is made for whatever local ID was asked for, whether or not the file holds such an
    // object; CanLoadObject is where that is checked.
    m_HighestInstanceID += 2;
    m_FileToInstance[key] = m_HighestInstanceID;
    m_InstanceToFile[m_HighestInstanceID] = key;
    return m_HighestInstanceID;
}

bool Remapper::InstanceToFile(int instanceID, int& fileIndex, int& localID) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        fileIndex = m_PreallocatedFile;
        // Undoes the arithmetic of FileToInstance: with base 1002, ID 1006 has rank 2, which is
        // either the local ID itself or its position in the sorted table.
        const int rank = (instanceID - m_PreallocatedBase) / 2;
        localID = m_PreallocatedLocalIDs.empty() ? rank : m_PreallocatedLocalIDs[size_t(rank)];
        return true;
    }
    InstanceToFileMap::const_iterator it = m_InstanceToFile.find(instanceID);
    if (it == m_InstanceToFile.end())
    {
        fileIndex = -1;
        localID = 0;
        return false;
    }
    fileIndex = it->second.fileIndex;
    localID = it->second.localID;
    return true;
}

void Remapper::Remove(int instanceID)
{
    InstanceToFileMap::iterator it = m_InstanceToFile.find(instanceID);
    if (it == m_InstanceToFile.end())
        return;
    // The forward entry goes only if it still names this ID, so an entry that now belongs to
    // another object survives.
    FileToInstanceMap::iterator back = m_FileToInstance.find(it->second);
    if (back != m_FileToInstance.end() && back->second == instanceID)
        m_FileToInstance.erase(back);
    m_InstanceToFile.erase(it);
}

void Remapper::SetupRemapping(int instanceID, int fileIndex, int localID)
{
    // Both old pairings have to go, that of the ID and that of the key, or the two maps would stop
    // being inverses. If ID 8 moves from object 5 to object 7 of a file, and 7 was paired with ID
    // 12, then the entries for 5 and for 12 both disappear.
    Remove(instanceID);
    SerializedObjectIdentifier key = {fileIndex, localID};
    FileToInstanceMap::iterator old = m_FileToInstance.find(key);
    if (old != m_FileToInstance.end())
        m_InstanceToFile.erase(old->second);
    m_FileToInstance[key] = instanceID;
    m_InstanceToFile[instanceID] = key;
    // Raising the counter keeps FileToInstance from later handing out this ID a second time.
    if (instanceID > m_HighestInstanceID)
        m_HighestInstanceID = instanceID;
}

void Remapper::SetPreallocatedRange(int base, int end, int fileIndex)
{
    m_PreallocatedBase = base;
    m_PreallocatedEnd = end;
    m_PreallocatedFile = fileIndex;
    m_PreallocatedLocalIDs.clear();
}

void Remapper::SetPreallocatedTable(int base, int fileIndex, const int32_t* sortedLocalIDs, size_t count)
{
    // The end is the last object's ID, not one past it: base 1002 with three objects ends at 1006.
    // The count must be at least 1. This call also empties the table, so it has to come before the
    // assign.
    SetPreallocatedRange(base, base + 2 * (int(count) - 1), fileIndex);
    m_PreallocatedLocalIDs.assign(sortedLocalIDs, sortedLocalIDs + count);
}

void Remapper::ClearPreallocatedRange()
{
    SetPreallocatedRange(0, 0, -1);
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<int32_t>().swap(m_PreallocatedLocalIDs);
}

bool Remapper::IsInPreallocatedRange(int instanceID) const
{
    return m_PreallocatedFile != -1 && instanceID >= m_PreallocatedBase && instanceID <= m_PreallocatedEnd;
}

void Remapper::CollectFileObjects(int fileIndex, std::vector<std::pair<int, int>>& out) const
{
    // INT_MIN is the lowest possible local ID, so the search lands on the file's first entry; the
    // loop relies on the keys being ordered by file index first.
    SerializedObjectIdentifier first = {fileIndex, INT_MIN};
    for (FileToInstanceMap::const_iterator it = m_FileToInstance.lower_bound(first);
         it != m_FileToInstance.end() && it->first.fileIndex == fileIndex; ++it)
        out.push_back(std::make_pair(it->first.localID, it->second));
}

void LoadProgressCounter::Add(float n)
{
    // Clamped so that extra steps cannot push the progress beyond its weight: with total 200 and
    // weight 0.5, 50 steps done give 0.125. A zero total reports 1 instead of dividing by zero.
    done = std::min(done + n, total);
    if (progress != nullptr)
        *progress = total == 0.0f ? 1.0f : done * weight / total;
}

// ---------------------------------------------------------------------------
// PersistentManager: files

PersistentManager::PersistentManager(int cacheBlockCount)
    : m_CacheBlockCount(cacheBlockCount), m_IntegrationAllowed(false), m_QueuePool("Remapper pool"),
      m_IndexPool("RemapperMap pool"), m_ActivationQueue(ActivationQueue::allocator_type(&m_QueuePool)),
      m_ActivationIndex(ActivationIndex::key_compare(), ActivationIndex::allocator_type(&m_IndexPool))
{
}

PersistentManager::~PersistentManager()
{
    DestroyAllFiles();
}

void PersistentManager::DestroyAllFiles()
{
    Mutex::AutoLock lock(m_Mutex);
    for (size_t i = 0; i < m_Streams.size(); ++i)
        CloseFileAtIndex(int(i));
}

void PersistentManager::AddFileSlot()
{
    // The three arrays grow together, so an index that is valid for m_Streams is valid for both
    // reference tables too.
    m_Streams.push_back(nullptr);
    m_GlobalToLocal.push_back(FileIDMap());
    m_LocalToGlobal.push_back(FileIDMap());
}

void PersistentManager::CloseFileAtIndex(int fileIndex)
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return;
    // Only the contents go; the slot stays. The file index and the instance IDs paired with it
    // therefore remain valid, and FileAtIndex can open the file again later.
    RAROD_DELETE(m_Streams[fileIndex], kMemSerialization);
    m_Streams[fileIndex] = nullptr;
    m_GlobalToLocal[fileIndex].clear();
    m_LocalToGlobal[fileIndex].clear();
}

EngineString PersistentManager::ResolveFilePath(const EngineString& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // The list is sorted without regard to case, so the search lands on the only place where a
    // match can be. A redirect's target is returned as it was set, without being made absolute.
    auto it = std::lower_bound(m_PathRedirects.begin(), m_PathRedirects.end(), path, RedirectLess);
    if (it != m_PathRedirects.end() && CompareStringsIgnoreCase(it->first.c_str(), path.c_str()) == 0)
        return it->second;
    return ToAbsolutePath(path);
}

bool PersistentManager::HasPathRedirect(const EngineString& path)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::lower_bound(m_PathRedirects.begin(), m_PathRedirects.end(), path, RedirectLess);
    return it != m_PathRedirects.end() && CompareStringsIgnoreCase(it->first.c_str(), path.c_str()) == 0;
}

void PersistentManager::SetPathRedirect(const EngineString& path, const EngineString& target)
{
    Mutex::AutoLock lock(m_Mutex);
    // An insertion goes in at the position found here, which keeps the list in the order that the
    // searches depend on.
    auto it = std::lower_bound(m_PathRedirects.begin(), m_PathRedirects.end(), path, RedirectLess);
    bool present = it != m_PathRedirects.end() && CompareStringsIgnoreCase(it->first.c_str(), path.c_str()) == 0;
    if (target.empty())
    {
        if (present)
            m_PathRedirects.erase(it);
        return;
    }
    if (!present)
        m_PathRedirects.insert(it, std::make_pair(path, target));
}

SerializedFile* PersistentManager::FileAtIndex(int fileIndex)
{
    Mutex::AutoLock lock(m_Mutex);
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    if (m_Streams[fileIndex] == nullptr)
        OpenFileAtIndex(fileIndex);
    return m_Streams[fileIndex];
}

bool PersistentManager::OpenFileAtIndex(int fileIndex)
{
    EngineString pathName = PathForFileIndex(fileIndex);
    // A file that failed to open is not tried again until CloseFileByPath clears its entry. A file
    // that does not exist is not entered in the set, so the next request looks for it again.
    if (pathName.empty() || m_RefusedFiles.count(fileIndex) != 0)
        return false;
    EngineString realPath = ResolveFilePath(pathName);
    if (!IsFileAtPath(realPath))
        return false;
    const bool builtin = IsBuiltinResourcesPath(pathName);

    SerializedFile* file = RAROD_NEW(SerializedFile, kMemSerialization);
    ResourceImage* images[kResourceImageCount] = {};
    OpenResourceImages(realPath, images);
    if (!file->OpenFromFile(realPath, images, kSerializedFileDiskBlockSize, m_CacheBlockCount,
                            builtin ? uint32_t(kSerializedFileIsBuiltinResources) : 0u, 0))
    {
        RAROD_DELETE(file, kMemSerialization);
        m_RefusedFiles.insert(fileIndex);
        return false;
    }
    // The slot must be filled before the externals are registered, because RegisterFileExternals
    // reaches the file through it.
    m_Streams[fileIndex] = file;
    RegisterFileExternals(fileIndex);
    return true;
}

void PersistentManager::RegisterFileExternals(int fileIndex)
{
    // Registering a path may grow the tables: index them afresh each time.
    const SerializedFile::ExternalList& externals = m_Streams[fileIndex]->GetExternals();
    const EngineString namingFile = m_Streams[fileIndex]->ReaderPathName();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const EngineString& path = externals[i].pathName;
        if (!HasPathRedirect(path) && !IsExternalPathAllowed(namingFile, path))
        {
            // Its references resolve to nothing.
            if (m_RefusedExternals.insert(std::make_pair(namingFile, path)).second)
                ErrorStringMsg("The file '%s' refers to the file '%s', which is outside the data folder. The "
                               "reference is ignored.",
                               namingFile.c_str(), path.c_str());
            continue;
        }
        // References inside a file count its externals from 1, since 0 means the file itself. A
        // skipped external still uses up its number: if the second of three is skipped, the third
        // is still 3. This only assigns an index to the path; the other file is opened when
        // something asks for it.
        int global = FileIndexForReference(externals[i], true);
        m_GlobalToLocal[fileIndex][global] = int(i + 1);
        m_LocalToGlobal[fileIndex][int(i + 1)] = global;
    }
    m_GlobalToLocal[fileIndex][fileIndex] = 0;
    m_LocalToGlobal[fileIndex][0] = fileIndex;
}

SerializedFile* PersistentManager::SerializedFileForPath(const EngineString& path)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = FileIndexForPath(path, true);
    return FileAtIndex(index);
}

bool PersistentManager::IsFileOpen(const EngineString& path)
{
    Mutex::AutoLock lock(m_Mutex);
    // Passing false keeps a mere question from adding a slot for an unknown path.
    int index = FileIndexForPath(path, false);
    return index >= 0 && m_Streams[index] != nullptr;
}

bool PersistentManager::LoadFileFromMemoryBlocks(const EngineString& path, uint8_t** blocks, uint32_t readOffset,
                                                 size_t endOffset)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = FileIndexForPath(path, true);
    // A file already open under this path stays as it is, and the call succeeds without using the
    // new blocks.
    if (m_Streams[index] != nullptr)
        return true;
    const bool builtin = IsBuiltinResourcesPath(path);
    SerializedFile* file = RAROD_NEW(SerializedFile, kMemSerialization);
    // The slot takes the file before it is opened, so that on failure CloseFileAtIndex both
    // deletes it and empties the slot.
    m_Streams[index] = file;
    // The reader covers the blocks up to the file's end; the header is found
    // at readOffset inside it.
    if (!file->OpenFromMemoryBlocks(ResolveFilePath(path), blocks, endOffset, readOffset,
                                    builtin ? (kSerializedFileIsBuiltinResources | kSerializedFileFromSerializedFile)
                                            : kSerializedFileFromSerializedFile))
    {
        CloseFileAtIndex(index);
        return false;
    }
    RegisterFileExternals(index);
    Mutex::AutoLock streamedLock(m_StreamedPathsMutex);
    m_StreamedPaths.insert(path);
    return true;
}

bool PersistentManager::IsStreamedFile(const EngineString& path)
{
    // Takes only the mutex of the path set, so the question does not have to wait for a load that
    // holds m_Mutex.
    Mutex::AutoLock lock(m_StreamedPathsMutex);
    return m_StreamedPaths.count(path) != 0;
}

void PersistentManager::CloseFileByPath(const EngineString& path)
{
    Mutex::AutoLock lock(m_Mutex);
    int index = FileIndexForPath(path, false);
    if (index >= 0)
        m_RefusedFiles.erase(index); // closing asks for the file afresh
    if (index < 0 || m_Streams[index] == nullptr)
        return;
    CloseFileAtIndex(index);
    Mutex::AutoLock streamedLock(m_StreamedPathsMutex);
    m_StreamedPaths.erase(path);
}

void PersistentManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock lock(m_Mutex);
    int closed = 0, stillOpen = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        if (m_Streams[i] == nullptr)
            continue;
        // A closed disk file is opened again by FileAtIndex on the next request. That route looks
        // for a file on disk, so it could not bring back one that came from memory blocks, and
        // such files stay open.
        if (m_Streams[i]->IsMemoryBacked())
        {
            ++stillOpen;
            continue;
        }
        CloseFileAtIndex(int(i));
        ++closed;
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n",
                  closed, stillOpen, 0);
}

// ---------------------------------------------------------------------------
// Identity

int PersistentManager::InstanceIDForPathAndLocalID(const EngineString& path, int localID)
{
    Mutex::AutoLock lock(m_Mutex);
    // The file need not be open or even exist: the path gets an index and the object an ID, and a
    // missing file only shows when the object is loaded.
    return m_Remapper.FileToInstance(FileIndexForPath(path, true), localID);
}

int PersistentManager::ClassIDForPathAndLocalID(const EngineString& path, int localID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedFile* file = SerializedFileForPath(path);
    if (file == nullptr || !file->ContainsObject(localID))
        return -1;
    return file->ClassIDOfObject(localID);
}

int PersistentManager::LocalReferenceToInstanceID(int fileID, int pathID)
{
    Mutex::AutoLock lock(m_Mutex);
    if (pathID == 0)
        return 0;
    int file = ActiveFile();
    if (file < 0)
        return 0;
    if (fileID != 0)
    {
        // Translates the file's own number into a global index: if file 5 lists file 9 as its
        // external 2, the reference (2, 7) means object 7 of file 9. Externals skipped by
        // RegisterFileExternals have no entry, which is how references to them end up as 0.
        FileIDMap::const_iterator it = m_LocalToGlobal[file].find(fileID);
        if (it == m_LocalToGlobal[file].end())
            return 0;
        file = it->second;
    }
    // A reference past the end of an open file's table names nothing.
    if (size_t(file) < m_Streams.size() && m_Streams[file] != nullptr &&
        (pathID < 0 || pathID > m_Streams[file]->HighestLocalID()))
        return 0;
    // The table of a file that is not open yet cannot be consulted, so such a reference gets an ID
    // without a range check.
    return m_Remapper.FileToInstance(file, pathID);
}

void PersistentManager::InstanceIDToLocalReference(int instanceID, int& fileID, int& pathID)
{
    Mutex::AutoLock lock(m_Mutex);
    fileID = 0;
    pathID = 0;
    int global, local;
    const int file = ActiveFile();
    // When no translation is possible, the outputs stay (0, 0), which LocalReferenceToInstanceID
    // reads back as no object.
    if (instanceID == 0 || file < 0 || !m_Remapper.InstanceToFile(instanceID, global, local))
        return;
    FileIDMap::const_iterator it = m_GlobalToLocal[file].find(global);
    if (it != m_GlobalToLocal[file].end())
        fileID = it->second;
    else
    {
        SerializedFile* serialized = m_Streams[file];
        if (serialized == nullptr)
            return;
        // The first reference to another file adds it to the active file's externals. The count
        // after adding is its number: with two externals present, the new one becomes 3. Entering
        // it in both tables lets later references reuse it.
        serialized->AddExternal(ReferenceForFileIndex(global));
        fileID = int(serialized->GetExternalCount());
        m_GlobalToLocal[file][global] = fileID;
        m_LocalToGlobal[file][fileID] = global;
    }
    // Set last, so that the early return for a slot without a file does not leave half a reference
    // behind.
    pathID = local;
}

bool PersistentManager::InstanceIDToFileAndLocalID(int instanceID, int& fileIndex, int& localID)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper.InstanceToFile(instanceID, fileIndex, localID);
}

bool PersistentManager::CanLoadObject(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    // An object that a loading thread is reading or has queued counts as loadable, without a look
    // at the file.
    if (IsThreadLoading(instanceID))
        return true;
    int file, local;
    if (!m_Remapper.InstanceToFile(instanceID, file, local))
        return false;
    SerializedFile* serialized = FileAtIndex(file);
    if (serialized == nullptr || !serialized->ContainsObject(local))
        return false;
    const ClassRecord* record = FindClassRecord(serialized->ClassIDOfObject(local));
    return record != nullptr && !record->isAbstract;
}

void PersistentManager::DetachObjectFromFile(int instanceID, bool markDestroyed)
{
    Object* object = FindObjectByInstanceID(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    int file, local;
    // The lookup has to come before Remove, which drops the pair that says where the object is
    // stored.
    if (markDestroyed && m_Remapper.InstanceToFile(instanceID, file, local))
        if (SerializedFile* serialized = FileAtIndex(file))
            serialized->MarkObjectDestroyed(local);
    m_Remapper.Remove(instanceID);
    if (object != nullptr)
        object->SetPersistentFlag(false);
}

void PersistentManager::ClampInstanceIDRanges()
{
    Mutex::AutoLock lock(m_Mutex);
    // Leaves the low IDs out of what files are given: after the raise to 10000, the next new
    // object gets 10002. A counter already at 10000 or above is left alone.
    if (m_Remapper.GetHighestInstanceID() <= 9999)
        m_Remapper.SetHighestInstanceID(10000);
    ClampInstanceIDCounter();
}

// ---------------------------------------------------------------------------
// Loading

Object* PersistentManager::LoadObjectNow(int instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    // A loading thread may have read the object already; taking it from the queue avoids making a
    // second object with the same ID.
    if (Object* taken = TakeThreadLoadedObject(instanceID))
        return taken;
    int file, local;
    if (!m_Remapper.InstanceToFile(instanceID, file, local))
        return nullptr;
    SerializedFile* serialized = FileAtIndex(file);
    if (serialized == nullptr)
        return nullptr;
    Object* object = nullptr;
    // References in the object's bytes are relative to its file, so the file's index has to be on
    // the stack while they are read. Nested loads push their own file and pop it again, which
    // restores this one.
    m_ActiveFiles.push_back(file);
    serialized->ReadStoredObject(local, instanceID, kCreateObjectDefault, true, nullptr, object);
    m_ActiveFiles.pop_back();
    if (object != nullptr)
    {
        CheckConsistencyAfterLoad(&object, 1);
        object->AwakeAfterLoad(kDidLoadFromDisk);
    }
    return object;
}

bool PersistentManager::RereadFromFile(Object& object)
{
    Mutex::AutoLock lock(m_Mutex);
    int file, local;
    if (!m_Remapper.InstanceToFile(object.GetInstanceID(), file, local))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* serialized = FileAtIndex(file);
    if (serialized == nullptr)
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return false;
    }
    // The read is handed the live object itself, where LoadObjectNow hands over a null pointer.
    Object* target = &object;
    m_ActiveFiles.push_back(file);
    serialized->ReadStoredObject(local, object.GetInstanceID(), kCreateObjectDefault, true, nullptr, target);
    m_ActiveFiles.pop_back();
    CheckConsistencyAfterLoad(&target, 1);
    object.AwakeAfterLoad(kDidLoadFromDisk);
    return true;
}

PersistentManager::ActivationQueue::iterator PersistentManager::AppendActivationEntry(int instanceID)
{
    ThreadActivationEntry entry = {instanceID, nullptr, false};
    ActivationQueue::iterator it = m_ActivationQueue.insert(m_ActivationQueue.end(), entry);
    // Call with m_IntegrationMutex held. The index keeps the iterator, so the queue must be a
    // container whose iterators survive the insertion and removal of other entries.
    m_ActivationIndex[instanceID] = it;
    return it;
}

void PersistentManager::MarkThreadAwakeDone(ActivationQueue::iterator entry)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    entry->threadAwakeDone = true;
}

Object* PersistentManager::ReadQueuedObject(SerializedFile& file, int fileIndex, int localID, int instanceID,
                                            bool persistent, bool onDemand)
{
    m_ActiveFiles.push_back(fileIndex);
    ActivationQueue::iterator entry;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        entry = AppendActivationEntry(instanceID);
        // The index forgets an object once it is integrated, but m_OnDemand keeps the ID until the
        // batch ends. Without it, a batch that reaches the ID later could read the object twice.
        if (onDemand)
            m_OnDemand.insert(instanceID);
    }
    // The entry holds the object from the moment it is made, so that a
    // reference back to it from its own bytes finds it.
    file.ReadStoredObject(localID, instanceID, kCreateObjectFromNonMainThread, persistent, nullptr, entry->object);
    Object* object = entry->object;
    m_ActiveFiles.pop_back();
    // A failed read leaves the object null, yet the entry is still marked as done below; otherwise
    // integration would stall on it.
    if (object != nullptr)
        object->AwakeOnLoadingThread();
    // Only now may the main thread integrate it.
    MarkThreadAwakeDone(entry);
    return object;
}

Object* PersistentManager::ReadObjectOnLoadingThread(int instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // An object already queued is returned even if its own read is still running. That ends
        // reference cycles: while A is read it asks for B, B asks for A, and gets the entry's A
        // instead of starting another read.
        ActivationIndex::iterator it = m_ActivationIndex.find(instanceID);
        if (it != m_ActivationIndex.end())
            return it->second->object;
    }
    int file, local;
    if (!m_Remapper.InstanceToFile(instanceID, file, local))
        return nullptr;
    SerializedFile* serialized = FileAtIndex(file);
    if (serialized == nullptr)
        return nullptr;
    // An ID in the preallocated range belongs to the load in progress, so its object is read as
    // not persistent, just as ReadWholeFile does for the objects it lists.
    return ReadQueuedObject(*serialized, file, local, instanceID, !m_Remapper.IsInPreallocatedRange(instanceID), true);
}

void PersistentManager::DropLoadedOrQueuedIDs(int* instanceIDs, int count)
{
    {
        // The queue is checked before the object map because integration moves objects from the
        // queue to the map. In the other order, an object that moved between the two checks would
        // be missed by both. Queued IDs are zeroed in place, so positions still match the caller's
        // other arrays.
        Mutex::AutoLock integration(m_IntegrationMutex);
        for (int i = 0; i < count; ++i)
            if (instanceIDs[i] != 0 && m_ActivationIndex.count(instanceIDs[i]) != 0)
                instanceIDs[i] = 0;
    }
    LockObjectMap();
    DropLoadedInstanceIDs(instanceIDs, count);
    UnlockObjectMap();
}

void PersistentManager::ReadObjectsOnLoadingThread(const int* instanceIDs, int count, LoadProgressCounter* progress)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<int> ids(kMemSerializationTemp);
    ids.assign(instanceIDs, instanceIDs + count);
    DropLoadedOrQueuedIDs(ids.data(), count);
    for (int i = 0; i < count; ++i)
    {
        const int id = ids[i];
        bool skip = id == 0;
        if (!skip)
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            // Asked anew for each ID, because reading one object can pull in a later one: with IDs
            // 12 and 14, reading 12 may already have read 14 through a reference.
            skip = m_OnDemand.count(id) != 0;
        }
        int file = -1, local = 0;
        SerializedFile* serialized = nullptr;
        if (!skip && m_Remapper.InstanceToFile(id, file, local))
            serialized = FileAtIndex(file);
        if (serialized != nullptr)
            ReadQueuedObject(*serialized, file, local, id, true, false);
        // Skipped and failed objects count as well, so that the counter still reaches its total.
        if (progress != nullptr)
            progress->Add(1);
    }
    Mutex::AutoLock integration(m_IntegrationMutex);
    m_OnDemand.clear();
}

// Returns false on success and true when the file cannot be opened or a local ID is out of range.
// A count of -1 reads every object the file lists, and the instance IDs are then not handed back.
// With preallocate, the objects get a fresh block of IDs and are not persistent; without it, they
// get the lasting pairs of the remapper, and IDs already queued come back as 0.
bool PersistentManager::ReadWholeFile(const EngineString& path, const int* localIDs, int* instanceIDs, int count,
                                      bool preallocate, LoadProgressCounter* progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int fileIndex = FileIndexForPath(path, true);
    SerializedFile* serialized = FileAtIndex(fileIndex);
    if (serialized == nullptr)
        return true;

    dynamic_array<int32_t> listed(kMemSerializationTemp);
    dynamic_array<int> ownInstanceIDs(kMemSerializationTemp);
    if (count == -1)
    {
        serialized->ListObjects(listed);
        localIDs = listed.data();
        count = int(listed.size());
        instanceIDs = nullptr;
        // The caller could not know the number of objects beforehand, so the total grows here,
        // before the first step is counted.
        if (progress != nullptr)
            progress->total += float(count);
    }
    if (instanceIDs == nullptr)
    {
        ownInstanceIDs.resize_initialized(size_t(count), 0);
        instanceIDs = ownInstanceIDs.data();
    }

    // The caller's local IDs come from the file's own table; one outside it
    // would number an object outside the file's range.
    for (int i = 0; i < count; ++i)
        if (localIDs[i] < 0 || localIDs[i] > serialized->HighestLocalID())
        {
            ErrorStringMsg("Failed to read file '%s' because it is corrupted.", serialized->ReaderPathName().c_str());
            return true;
        }

    if (preallocate)
    {
        int maxLocal = 0;
        for (int i = 0; i < count; ++i)
            maxLocal = std::max(maxLocal, localIDs[i]);
        const int64_t base = int64_t(m_Remapper.GetHighestInstanceID()) + 2;
        // A plain range spends one ID on every number up to the highest local ID. With the counter
        // at 10000 and local IDs 1, 2 and 5, it runs from 10002 to 10012. Three objects allow a
        // highest local ID of 16 * 3 + 4096 = 4144, so one numbered 90000 leads to the table
        // instead.
        if (base + 2 * int64_t(maxLocal) <= INT32_MAX && int64_t(maxLocal) <= 16 * int64_t(count) + 4096)
        {
            const int end = int(base + 2 * int64_t(maxLocal));
            m_Remapper.SetPreallocatedRange(int(base), end, fileIndex);
            // Moves the counter past the range, so that objects of other files named during the
            // load get IDs behind it.
            m_Remapper.SetHighestInstanceID(end);
        }
        else
        {
            // Sparse local IDs: a range from the highest one would spend the
            // positive IDs on numbers the file does not hold, so the range
            // covers the file's objects only (also those not read now, which
            // references may name). The objects stay the level's own (not
            // persistent) either way.
            dynamic_array<int32_t> all(kMemSerializationTemp);
            serialized->ListObjects(all);
            std::vector<int32_t> sorted(all.begin(), all.end());
            std::sort(sorted.begin(), sorted.end());
            sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
            // The test for an empty list must come first, since size() - 1 would wrap around for
            // it. If the table does not fit either, the objects fall back to ordinary pairs in the
            // maps.
            if (sorted.empty() || base + 2 * int64_t(sorted.size() - 1) > INT32_MAX)
                preallocate = false;
            else
            {
                m_Remapper.SetPreallocatedTable(int(base), fileIndex, sorted.data(), sorted.size());
                // Three objects with base 10002 end at 10006, however far apart their local IDs
                // are.
                m_Remapper.SetHighestInstanceID(int(base + 2 * int64_t(sorted.size() - 1)));
            }
        }
        if (preallocate)
            for (int i = 0; i < count; ++i)
                instanceIDs[i] = m_Remapper.FileToInstance(fileIndex, localIDs[i]);
    }
    if (!preallocate)
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper.FileToInstance(fileIndex, localIDs[i]);
        // Needed only here: lasting pairs may name objects that are already loaded or queued,
        // while preallocated IDs were unused until this load.
        DropLoadedOrQueuedIDs(instanceIDs, count);
    }

    for (int i = 0; i < count; ++i)
    {
        const int id = instanceIDs[i];
        bool skip = id == 0;
        if (!skip)
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            skip = m_OnDemand.count(id) != 0;
        }
        if (!skip)
            ReadQueuedObject(*serialized, fileIndex, localIDs[i], id, !preallocate, false);
        if (progress != nullptr)
            progress->Add(1);
    }

    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        m_OnDemand.clear();
    }
    // The range serves this one load. Loading the same file again takes a new base above the
    // counter and so makes separate objects.
    if (preallocate)
        m_Remapper.ClearPreallocatedRange();
    return false;
}

// ---------------------------------------------------------------------------
// Integration

void PersistentManager::FinishObjectIntegration(Object* object)
{
    // Entered with m_IntegrationMutex held and the queue entry already removed; returns with the
    // mutex released. Registering the object before the release means another thread finds it
    // either in the queue or in the map. Repairs and awake run after the release, because they may
    // load or look up other objects and need the mutex themselves.
    if (object != nullptr)
    {
        LockObjectMap();
        RegisterObjectInMap(object);
        UnlockObjectMap();
    }
    // Read while the mutex is still held; after the release the loading thread may append entries.
    const bool integratedAll = m_ActivationQueue.empty();
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
    {
        // Repairs run here, on the main thread, never where the object was read.
        CheckConsistencyAfterLoad(&object, 1);
        object->AwakeAfterLoad(kDidLoadThreadedAndIntegrated);
    }
    if (integratedAll)
        LoadingWakeup().Wake(); // the loading thread may be waiting for this
}

Object* PersistentManager::TakeThreadLoadedObject(int instanceID)
{
    m_IntegrationMutex.Lock();
    ActivationIndex::iterator it = m_ActivationIndex.find(instanceID);
    if (it == m_ActivationIndex.end())
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (!it->second->threadAwakeDone)
    {
        m_IntegrationMutex.Unlock();
        ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
        return nullptr;
    }
    Object* object = it->second->object;
    // The queue entry goes first, because the index entry holds the iterator needed to erase it.
    m_ActivationQueue.erase(it->second);
    m_ActivationIndex.erase(it);
    FinishObjectIntegration(object);
    return object;
}

void PersistentManager::IntegrateLoadedObjects(double budgetSeconds)
{
    // Does not wait for the mutex: if another thread holds it, integration is left to a later
    // call.
    if (!m_IntegrationMutex.TryLock())
        return;
    if (!m_IntegrationAllowed)
    {
        m_IntegrationMutex.Unlock();
        return;
    }
    const double start = SecondsNow();
    while (!m_ActivationQueue.empty())
    {
        ActivationQueue::iterator front = m_ActivationQueue.begin();
        if (!front->threadAwakeDone)
        {
            ErrorString("Stalling Integration because ThreadAwake for object is not completed");
            break;
        }
        // The pointer is copied out and the index entry erased while front is still valid; erasing
        // the queue entry ends both uses.
        Object* object = front->object;
        m_ActivationIndex.erase(front->instanceID);
        m_ActivationQueue.erase(front);
        FinishObjectIntegration(object); // releases the mutex
        if (!m_IntegrationMutex.TryLock())
            return;
        if (!m_IntegrationAllowed)
            break;
        // The budget is checked after an object, so a ready object at the front is integrated even
        // with a budget of 0, and one slow object can overrun it.
        if (SecondsNow() - start > budgetSeconds)
            break;
    }
    m_IntegrationMutex.Unlock();
}

void PersistentManager::WaitForIntegration()
{
    WakeupSignal& wakeup = LoadingWakeup();
    {
        // Integration is allowed only for the length of this wait; IntegrateLoadedObjects returns
        // without work while the flag is false.
        Mutex::AutoLock lock(m_IntegrationMutex);
        m_IntegrationAllowed = true;
    }
    wakeup.Wake();
    for (;;)
    {
        // The generation is read before the queue is checked. A wake-up that arrives between the
        // check and the sleep then differs from the value seen, so it is not slept through.
        const uint64_t seen = wakeup.Generation();
        {
            Mutex::AutoLock lock(m_IntegrationMutex);
            if (m_ActivationQueue.empty())
                break;
        }
        wakeup.SleepUnlessWoken(seen, 0.1);
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_IntegrationAllowed = false;
}

void PersistentManager::MoveThreadLoadedObjectsToQueue(LoadedObjectAwakeQueue& queue)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    queue.Reserve(m_ActivationQueue.size());
    // Entries are taken without a look at threadAwakeDone, so the reads that filled them must have
    // finished. Failed reads have no object and are dropped.
    for (const ThreadActivationEntry& entry : m_ActivationQueue)
        if (entry.object != nullptr)
            queue.Add(*entry.object);
    m_ActivationQueue.clear();
    m_ActivationIndex.clear();
    // The queue is now empty, which is the condition that a thread in WaitForIntegration sleeps
    // on.
    LoadingWakeup().Wake();
}

void PersistentManager::IntegrateAllLoadedObjects()
{
    LoadedObjectAwakeQueue queue(kMemSerializationTemp);
    MoveThreadLoadedObjectsToQueue(queue);
    // All objects are registered before the first repair or awake, so that they can find one
    // another by ID whatever their order.
    queue.RegisterAllInObjectMap();
    queue.CheckConsistencyAfterLoad();
    queue.AwakeAllByInstanceID(kDidLoadThreadedAndIntegrated);
}

void PersistentManager::AwakeThreadLoadedQueue(LoadedObjectAwakeQueue& queue)
{
    // Only awakes: registering the objects and repairing them is up to the caller, unlike in
    // IntegrateAllLoadedObjects.
    queue.AwakeAllByInstanceID(kDidLoadThreadedAndIntegrated);
}

bool PersistentManager::HasThreadLoadedObjects()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return !m_ActivationQueue.empty();
}

bool PersistentManager::IsIntegrationAllowed()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_IntegrationAllowed;
}

bool PersistentManager::IsThreadLoading(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    // The second test covers objects read through a reference that have already left the queue
    // while their batch is still running.
    return m_ActivationIndex.count(instanceID) != 0 || m_OnDemand.count(instanceID) != 0;
}

Object* PersistentManager::FindThreadLoadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ActivationIndex::iterator it = m_ActivationIndex.find(instanceID);
    return it == m_ActivationIndex.end() ? nullptr : it->second->object;
}

// ---------------------------------------------------------------------------
// Writing

void PersistentManager::MakeObjectPersistent(int instanceID, const EngineString& path, int localID)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Remapper.SetupRemapping(instanceID, FileIndexForPath(path, true), localID);
    if (Object* object = FindObjectByInstanceID(instanceID))
        object->SetPersistentFlag(true);
}

bool PersistentManager::WriteFile(const EngineString& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int fileIndex = FileIndexForPath(path, true);
    std::vector<std::pair<int, int>> objects;
    // The pairs in the remapper decide what the file will contain, so an object must have been
    // given its place by MakeObjectPersistent or an earlier load. They come out in ascending order
    // of local ID.
    m_Remapper.CollectFileObjects(fileIndex, objects);

    // An empty file in the slot collects the external references that the
    // objects' references need while they are written.
    CloseFileAtIndex(fileIndex);
    m_Streams[fileIndex] = RAROD_NEW(SerializedFile, kMemSerialization);
    m_GlobalToLocal[fileIndex][fileIndex] = 0;
    m_LocalToGlobal[fileIndex][0] = fileIndex;

    SerializedFileWriter writer;
    bool ok = true;
    m_ActiveFiles.push_back(fileIndex);
    for (const std::pair<int, int>& entry : objects)
    {
        Object* object = FindObjectByInstanceID(entry.second);
        // Objects are written from memory, so they have to be loaded beforehand; a pair without a
        // live object adds nothing to the file.
        if (object == nullptr)
            continue;
        dynamic_array<uint8_t> bytes(kMemSerializationTemp);
        // The call stands before "&& ok" so that the remaining objects are still written after one
        // has failed.
        ok = WriteObjectToMemory(*object, bytes, kTransferFileReferences | kTransferFromSerializedFile) && ok;
        writer.AddObject(entry.first, int16_t(object->GetClassIDOfInstance()), bytes.data(), bytes.size());
    }
    m_ActiveFiles.pop_back();
    // Copied only after the loop, since each object may have added an external. Their order must
    // be kept, because the written references hold positions in this list.
    for (const ExternalFileReference& reference : m_Streams[fileIndex]->GetExternals())
        writer.AddExternal(reference);
    // Empties the slot again, so that the next request opens the file from disk rather than
    // finding this helper.
    CloseFileAtIndex(fileIndex);

    // The file is written even if an object failed; the result then still reports false.
    return writer.WriteToFile(ResolveFilePath(PathForFileIndex(fileIndex))) && ok;
}

// ---------------------------------------------------------------------------
// PathNamePersistentManager

PathNamePersistentManager::PathNamePersistentManager(int cacheBlockCount) : PersistentManager(cacheBlockCount) {}

PathNamePersistentManager::~PathNamePersistentManager()
{
    // Closes the files while this class's path tables still exist. The base destructor repeats the
    // call and finds the slots already empty.
    DestroyAllFiles();
}

int PathNamePersistentManager::FileIndexForPath(const EngineString& path, bool create)
{
    LockMain();
    // The lookup ignores case, while m_PathNames keeps the spelling that was seen first.
    EngineString lower = LowerCase(path);
    auto it = m_PathTable.find(lower);
    int index = -1;
    if (it != m_PathTable.end())
        index = it->second;
    else if (create)
    {
        // The new index is the position in m_PathNames, so each added name needs its AddFileSlot
        // call to keep the base class's arrays the same length. Names are not removed here, which
        // keeps an index valid for the manager's lifetime.
        index = int(m_PathNames.size());
        m_PathNames.push_back(path);
        m_PathTable[lower] = index;
        AddFileSlot();
    }
    UnlockMain();
    return index;
}

int PathNamePersistentManager::FileIndexForReference(const ExternalFileReference& reference, bool create)
{
    return FileIndexForPath(reference.pathName, create);
}

EngineString PathNamePersistentManager::PathForFileIndex(int fileIndex)
{
    LockMain();
    EngineString path;
    if (fileIndex >= 0 && size_t(fileIndex) < m_PathNames.size())
        path = m_PathNames[fileIndex];
    UnlockMain();
    return path;
}

ExternalFileReference PathNamePersistentManager::ReferenceForFileIndex(int fileIndex)
{
    ExternalFileReference reference;
    reference.pathName = PathForFileIndex(fileIndex);
    return reference;
}

// ---------------------------------------------------------------------------

void CreatePathNamePersistentManager(int cacheBlockCount)
{
    // A second call changes nothing; the first manager and its block count stay in force.
    if (g_PersistentManager != nullptr)
        return;
    g_PersistentManager = RAROD_NEW(PathNamePersistentManager, kMemManager, cacheBlockCount);
    RegisterSerializedTypeConversions();
    SetPersistentObjectLoader(g_PersistentManager);
}

void ReleasePersistentManager()
{
    if (g_PersistentManager == nullptr)
        return;
    // Unhooks the loader only if it is still this manager, so that another one installed since
    // then stays in place.
    if (GetPersistentObjectLoader() == g_PersistentManager)
        SetPersistentObjectLoader(nullptr);
    g_PersistentManager->Lock();
    ClearTransferNameConversions();
    g_PersistentManager->Unlock();
    RAROD_DELETE(g_PersistentManager, kMemManager);
    g_PersistentManager = nullptr;
}

PersistentManager& PersistentManagerInstance()
{
    // Valid only between CreatePathNamePersistentManager and ReleasePersistentManager; code that
    // may run outside that span has to use PersistentManagerInstanceIfAny and test for null.
    return *g_PersistentManager;
}

PersistentManager* PersistentManagerInstanceIfAny()
{
    return g_PersistentManager;
}
