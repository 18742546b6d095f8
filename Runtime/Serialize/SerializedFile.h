#pragma once
// One open serialized file: the header, the metadata block (engine version,
// build target, object table, references to other files) and the objects'
// bytes, read object by object through a cache reader.
#include <cstddef>
#include <cstdint>
#include <deque>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

enum SerializedFileOptions : uint32_t
{
    kSerializedFileFromSerializedFile = 0x100, // always added: the transfer flag of file reads
    kSerializedFileSwappedBytes = 0x200,       // initial byte order before the header is read
    kSerializedFileIsBuiltinResources = 0x1000000
};

enum
{
    kSerializedFileHeaderSize = 20,
    kSerializedFileNewestVersion = 9,
    kSerializedFileBuildTarget = 9,
    kSerializedFileDiskBlockSize = 7168,
    kSerializedFileMemoryBlockSize = 102400,
    kExternalReferencesPerBlock = 1024
};

extern const char* const kSerializedFileEngineVersion; // "4.2.2f1"

struct SerializedObjectEntry
{
    int32_t localID;
    int32_t byteStart; // absolute within the serialized file (data offset added)
    uint32_t byteSize;
    int32_t typeID;
    int16_t classID;
    int16_t isDestroyed;
};

struct ExternalFileReference
{
    EngineString pathName;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
};

class SerializedFile
{
public:
    typedef dynamic_array<SerializedObjectEntry> ObjectTable;
    // Blocks of entries: growing the list never moves existing entries.
    typedef std::deque<ExternalFileReference, stl_allocator<ExternalFileReference, kMemSerializationId>> ExternalList;

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // The images (each may be null) belong to the file from now on.
    bool OpenFromFile(const EngineString& path, ResourceImage* const images[kResourceImageCount], int cacheBlockSize,
                      int cacheBlockCount, uint32_t options, uint32_t readOffset);
    bool OpenFromMemoryBlocks(const EngineString& path, uint8_t** blocks, size_t dataLength, uint32_t readOffset,
                              uint32_t options);
    // Takes ownership of the reader; the header starts at readOffset within it.
    bool OpenFromReader(CacheReaderBase* reader, uint32_t options, uint32_t readOffset);
    bool BeginReading(uint32_t options);

    // Makes the object when none is given, then reads its bytes. Does nothing
    // for a missing or destroyed entry.
    void ReadStoredObject(int32_t localID, int instanceID, ObjectCreationMode mode, bool persistent,
                          bool* typeTreeChanged, Object*& object);

    bool ContainsObject(int32_t localID) const;
    // The caller knows that the entry exists.
    int16_t ClassIDOfObject(int32_t localID) const;
    // Live entries whose class can be made, in table order.
    void ListObjects(dynamic_array<int32_t>& out) const;
    int32_t HighestLocalID() const;
    bool MarkObjectDestroyed(int32_t localID);

    void AddExternal(const ExternalFileReference& reference);
    size_t GetExternalCount() const { return m_Externals.size(); }
    const ExternalList& GetExternals() const { return m_Externals; }

    const ObjectTable& GetObjectTable() const { return m_Objects; }
    const SerializedObjectEntry* FindEntry(int32_t localID) const;
    bool IsByteSwapped() const { return m_ByteSwapped; }
    bool IsChanged() const { return m_Changed; }
    bool IsMemoryBacked() const { return m_MemoryBacked; }
    uint32_t GetOptions() const { return m_Options; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    uint32_t GetReadOffset() const { return m_ReadOffset; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    ResourceImage* GetResourceImage(int kind) const { return m_ResourceImages[kind]; }

    bool ParseHeader();
    // The reader's path name, as the corrupt-file reports give it.
    EngineString ReaderPathName() const;
    // Parses the metadata block (in the machine's byte order, or byte-swapped).
    bool ParseMetadata(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t length, uint64_t dataEnd);
    bool ParseMetadataSwapped(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t length,
                              uint64_t dataEnd);

private:
    template <bool Swap>
    bool ParseMetadataImpl(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t length,
                           uint64_t dataEnd);
    SerializedObjectEntry* FindEntryMutable(int32_t localID);

    uint32_t m_ReadOffset;
    ObjectTable m_Objects;
    bool m_ByteSwapped;
    bool m_Changed;
    bool m_MemoryBacked;
    bool m_ParseFailureReported; // the metadata parse said why it failed
    uint32_t m_Options;
    int32_t m_BuildTarget;
    ExternalList m_Externals;
    CacheReaderBase* m_Reader;
    ResourceImage* m_ResourceImages[kResourceImageCount];
};

// The type names a stored type may be read as; registered when the persistent
// manager is made and cleared when it is destroyed.
void RegisterSerializedTypeConversions();
void ClearTransferNameConversions();

bool BuildTargetUses64BitPointers(int buildTarget);
