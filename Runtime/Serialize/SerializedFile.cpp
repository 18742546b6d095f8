/*
 * Opens a serialized file and reads its objects on demand. The Open methods install a reader and a
 * read offset, then call BeginReading; ParseHeader checks the header and loads the metadata block,
 * and ParseMetadataImpl fills the object and external tables from it. ReadStoredObject later finds
 * an entry, makes the object if needed and transfers its bytes. Lookups and MarkObjectDestroyed
 * depend on m_Objects staying sorted by local ID with no ID twice. Offsets in the table count from
 * the file's start, so m_ReadOffset is added when the reader is used.
 */
#include "Runtime/Serialize/SerializedFile.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/LogAssert.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be local to this file.
const char* const kSerializedFileEngineVersion = "4.2.2f1";

namespace
{
inline uint32_t SwapBytes32(uint32_t v)
{
    return __builtin_bswap32(v);
}

inline uint32_t BigEndianWord(const uint8_t* p)
{
    // Built byte by byte, so the result depends neither on the machine's byte order nor on
    // alignment: 00 00 03 E8 gives 1000.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Reads the metadata fields; any field past the end of the block marks the
// cursor failed, and from then on every read yields zero.
template <bool Swap>
class MetadataCursor
{
public:
    // The cursor doesn't own the block, which must outlive it. Because failure sticks, a caller
    // can read several fields and test Failed() once, but must do so before acting on a zero that
    // may stand for a missing field.
    MetadataCursor(const uint8_t* data, size_t length) : m_Cur(data), m_End(data + length), m_Failed(false) {}

    bool Failed() const { return m_Failed; }
    size_t Left() const { return size_t(m_End - m_Cur); }
    void Fail() { m_Failed = true; }

    uint32_t U32()
    {
        uint32_t v = 0;
        if (!Take(&v, 4))
            return 0;
        return Swap ? SwapBytes32(v) : v;
    }
    int32_t I32() { return int32_t(U32()); }
    int16_t I16()
    {
        uint16_t v = 0;
        if (!Take(&v, 2))
            return 0;
        return int16_t(Swap ? __builtin_bswap16(v) : v);
    }
    uint64_t U64()
    {
        uint64_t v = 0;
        if (!Take(&v, 8))
            return 0;
        return Swap ? __builtin_bswap64(v) : v;
    }
    // Up to the first NUL, or to the end of the block when there is none.
    EngineString String()
    {
        EngineString s;
        if (m_Failed)
            return s;
        ReadNullTerminatedString(s, m_Cur, m_End);
        // Left() converts the pointer difference to size_t, so a cursor beyond the end would make
        // it huge and let later bounds checks pass.
        if (m_Cur > m_End)
            m_Cur = m_End;
        return s;
    }

private:
    bool Take(void* out, size_t n)
    {
        // A field is taken whole or not at all: with 3 bytes left, a 4-byte read fails and the
        // cursor stays put. memcpy is used because fields after a string can start at any address.
        if (m_Failed || Left() < n)
        {
            m_Failed = true;
            return false;
        }
        memcpy(out, m_Cur, n);
        m_Cur += n;
        return true;
    }

    const uint8_t* m_Cur;
    const uint8_t* m_End;
    bool m_Failed;
};

bool EngineVersionMatches(const EngineString& version)
{
    // When the version holds a newline, only the text after it counts and must be exactly "1":
    // "4.2.2f1\n1" matches and "4.2.2f1\n2" does not. Without a newline the whole string must
    // equal the engine version.
    size_t newline = version.find('\n');
    if (newline != EngineString::npos)
        return version.compare(newline + 1, EngineString::npos, "1") == 0;
    return version == kSerializedFileEngineVersion;
}

inline int16_t MapObsoleteClassID(int16_t id)
{
    // Class 1012 is read as 1011; other IDs pass through unchanged.
    return id == 1012 ? int16_t(1011) : id;
}

// Compares an entry with a bare ID, the argument order that std::lower_bound calls it with.
bool EntryLess(const SerializedObjectEntry& e, int32_t localID)
{
    return e.localID < localID;
}
} // namespace

// The build target stays at -2 until metadata of version 8 or later supplies one.
SerializedFile::SerializedFile()
    : m_ReadOffset(0), m_Objects(kMemSerialization), m_ByteSwapped(false), m_Changed(false), m_MemoryBacked(false),
      m_ParseFailureReported(false), m_Options(0), m_BuildTarget(-2), m_Reader(nullptr), m_ResourceImages{}
{
}

SerializedFile::~SerializedFile()
{
    // A reader handed to OpenFromReader is also released here under kMemFile, so it has to be
    // allocated with that label.
    RAROD_DELETE(m_Reader, kMemFile);
    m_Reader = nullptr;
    CloseResourceImages(m_ResourceImages);
}

bool SerializedFile::OpenFromFile(const EngineString& path, ResourceImage* const images[kResourceImageCount],
                                  int cacheBlockSize, int cacheBlockCount, uint32_t options, uint32_t readOffset)
{
    // The images are stored before anything can fail, so after an unsuccessful open they still
    // belong to this object and the caller must not delete them. A null array stands for three
    // null images.
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = images ? images[i] : nullptr;
    RAROD_DELETE(m_Reader, kMemFile);
    m_Reader = RAROD_NEW(FileCacherRead, kMemFile, path, cacheBlockSize, cacheBlockCount);
    m_ReadOffset = readOffset;
    return BeginReading(options);
}

// The path parameter is unnamed and unused; reports take their name from the reader instead.
bool SerializedFile::OpenFromMemoryBlocks(const EngineString&, uint8_t** blocks, size_t dataLength, uint32_t readOffset,
                                          uint32_t options)
{
    m_MemoryBacked = true;
    RAROD_DELETE(m_Reader, kMemFile);
    m_Reader = RAROD_NEW(MemoryCacherReadBlocks, kMemFile, blocks, dataLength, kSerializedFileMemoryBlockSize);
    m_ReadOffset = readOffset;
    return BeginReading(options);
}

bool SerializedFile::OpenFromReader(CacheReaderBase* reader, uint32_t options, uint32_t readOffset)
{
    RAROD_DELETE(m_Reader, kMemFile);
    m_Reader = reader;
    m_ReadOffset = readOffset;
    return BeginReading(options);
}

bool SerializedFile::BeginReading(uint32_t options)
{
    m_Options = options | kSerializedFileFromSerializedFile;
    // Only a starting value: ParseHeader replaces it with the byte order stored in the file.
    m_ByteSwapped = (options & kSerializedFileSwappedBytes) != 0;
    // Without a reader there is nothing to parse; the call succeeds and the tables stay as they
    // were.
    if (m_Reader == nullptr)
        return true;
    return ParseHeader();
}

EngineString SerializedFile::ReaderPathName() const
{
    return m_Reader ? m_Reader->GetPathName() : EngineString();
}

bool SerializedFile::ParseHeader()
{
    // Every sum below is taken in 64 bits: a file must not pass a check by
    // wrapping around. A file that exists but fails a check is reported,
    // never ignored silently.
    auto corrupted = [this] {
        ErrorStringMsg("Failed to read file '%s' because it is corrupted.", ReaderPathName().c_str());
        return false;
    };
    // The length covers the whole reader, including what lies before m_ReadOffset, so the offset
    // is part of each comparison with it.
    const uint64_t readerLength = m_Reader->GetFileLength();
    if (readerLength < uint64_t(m_ReadOffset) + kSerializedFileHeaderSize)
        return corrupted();

    uint8_t header[kSerializedFileHeaderSize];
    ReadFileCache(*m_Reader, header, m_ReadOffset, sizeof(header));
    // The four header words are big-endian whatever order the metadata uses; the endianness byte
    // governs only what follows the header.
    const uint32_t metadataSize = BigEndianWord(header + 0);
    const uint32_t fileSize = BigEndianWord(header + 4);
    const uint32_t version = BigEndianWord(header + 8);
    uint32_t dataOffset = BigEndianWord(header + 12);

    if (metadataSize == 0xFFFFFFFFu || version == 1 || version > kSerializedFileNewestVersion)
        return corrupted();

    uint64_t metadataStart;
    uint64_t metadataLength;
    uint64_t dataEnd;
    uint8_t endianness;
    // From version 9 on, the metadata directly follows the 20-byte header and object offsets count
    // from dataOffset. In older files the metadata is at the end, led by its endianness byte, and
    // object offsets count from the file's start.
    if (version >= 9)
    {
        if (uint64_t(m_ReadOffset) + fileSize > readerLength || dataOffset > fileSize)
            return corrupted();
        metadataStart = kSerializedFileHeaderSize;
        metadataLength = metadataSize;
        endianness = header[16];
        dataEnd = fileSize;
    }
    else
    {
        // A zero metadataSize would wrap when the endianness byte is subtracted below, and one
        // above fileSize would wrap the trailer position.
        if (metadataSize == 0 || uint64_t(m_ReadOffset) + fileSize > readerLength || metadataSize > fileSize)
            return corrupted();
        // With fileSize 1000 and metadataSize 200, the endianness byte is at 800, the metadata
        // fills 801 to 999 (199 bytes), and object data must end by 800.
        const uint64_t trailer = uint64_t(fileSize) - metadataSize;
        ReadFileCache(*m_Reader, &endianness, size_t(m_ReadOffset + trailer), 1);
        metadataStart = trailer + 1;
        metadataLength = metadataSize - 1;
        dataOffset = 0;
        dataEnd = trailer;
    }
    if (endianness > 1)
        return corrupted();
    m_ByteSwapped = endianness != 0;

    bool ok = false;
    // A metadata block that does not lie inside the file is a corrupted file.
    if (metadataStart + metadataLength <= fileSize)
    {
        dynamic_array<uint8_t> metadata(kMemSerialization);
        // The size is bounded by now: the block fits in fileSize, which fits in the reader, so a
        // damaged header can't ask for more memory than the file's length. The read below fills
        // the whole array, which is why it may start uninitialized.
        metadata.resize_uninitialized(size_t(metadataLength));
        if (metadataLength != 0)
            ReadFileCache(*m_Reader, metadata.data(), size_t(m_ReadOffset + metadataStart), size_t(metadataLength));
        if (m_ByteSwapped)
            ok = ParseMetadataSwapped(version, dataOffset, metadata.data(), metadata.size(), dataEnd);
        else
            ok = ParseMetadata(version, dataOffset, metadata.data(), metadata.size(), dataEnd);
    }
    // If the parse set m_ParseFailureReported, its specific message stands alone; other failures
    // also get the general corrupted-file report.
    if (!ok)
        return m_ParseFailureReported ? false : corrupted();
    return true;
}

bool SerializedFile::ParseMetadata(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t length,
                                   uint64_t dataEnd)
{
    return ParseMetadataImpl<false>(version, dataOffset, metadata, length, dataEnd);
}

bool SerializedFile::ParseMetadataSwapped(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t length,
                                          uint64_t dataEnd)
{
    return ParseMetadataImpl<true>(version, dataOffset, metadata, length, dataEnd);
}

template <bool Swap>
bool SerializedFile::ParseMetadataImpl(uint32_t version, uint32_t dataOffset, const uint8_t* metadata, size_t length,
                                       uint64_t dataEnd)
{
    // The fields carry no tags, so their order and the version tests alone decide what each byte
    // means. A field read under the wrong condition would shift everything after it.
    MetadataCursor<Swap> in(metadata, length);

    EngineString engineVersion;
    if (version >= 7)
        engineVersion = in.String();

    if (version >= 8)
    {
        m_BuildTarget = in.I32();
        // Tested first, because a failed read yields 0 and would otherwise be reported as a file
        // for build target 0.
        if (in.Failed())
            return false;
        if (m_BuildTarget != kSerializedFileBuildTarget)
        {
            ErrorStringMsg("The file can not be loaded because it was created for another build target that is not "
                           "compatible with this platform.\nPlease make sure to build asset bundles using the build "
                           "target platform that it is used by.\nFile's Build target is: %d\n",
                           m_BuildTarget);
            return false;
        }
    }

    const int32_t typeCount = in.I32();
    if (in.Failed())
        return false;
    if (typeCount != 0)
        ErrorString("Serialized file contains typetrees but the target can't use them. Will ignore typetrees.");

    bool wideLocalIDs = false;
    if (version >= 7)
        wideLocalIDs = in.I32() != 0;

    const uint32_t objectCount = in.U32();
    // An entry is the local ID (8 bytes if wide, else 4), three 32-bit fields and two 16-bit ones:
    // 8 + 12 + 4 = 24, or 4 + 12 + 4 = 20. These sizes must follow the reads in the loop.
    const size_t entrySize = wideLocalIDs ? 24 : 20;
    // Checked before reserving, so a damaged count can't cause a huge allocation: 10 narrow
    // entries need 200 bytes and are refused if 150 are left.
    if (in.Failed() || uint64_t(objectCount) * entrySize > in.Left())
        return false;
    m_Objects.clear();
    m_Objects.reserve(objectCount);
    for (uint32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectEntry e;
        // Only the low 32 bits of a wide ID are used.
        e.localID = wideLocalIDs ? int32_t(uint32_t(in.U64())) : in.I32();
        int32_t byteStart = in.I32();
        int32_t byteSize = in.I32();
        e.typeID = in.I32();
        e.classID = in.I16();
        e.isDestroyed = in.I16();
        // Objects are numbered from 0 up: a negative ID would fall outside
        // the instance IDs that the file is given.
        if (in.Failed() || byteStart < 0 || byteSize < 0 || e.localID < 0)
            return false;
        // The table is searched by halving: out of order, its objects could
        // not be found.
        if (!m_Objects.empty() && e.localID <= m_Objects[m_Objects.size() - 1].localID)
        {
            ErrorStringMsg("Failed to read file '%s' because its object table is not sorted by local ID or holds an ID "
                           "twice (local ID %d).",
                           ReaderPathName().c_str(), int(e.localID));
            m_Objects.clear();
            m_ParseFailureReported = true;
            return false;
        }
        // With dataOffset 4096, byteStart 64 and byteSize 100, the object spans 4160 to 4260, and
        // 4260 may not exceed dataEnd. The start must also fit the entry's signed 32-bit field.
        const uint64_t start = uint64_t(dataOffset) + uint64_t(byteStart);
        if (start + uint64_t(byteSize) > dataEnd || start > uint64_t(INT32_MAX))
            return false;
        e.byteStart = int32_t(start);
        e.byteSize = uint32_t(byteSize);
        // The type ID gets the same mapping as the class ID, so the two stay in step for this
        // class.
        if (e.typeID == 1012)
            e.typeID = 1011;
        e.classID = MapObsoleteClassID(e.classID);
        m_Objects.push_back(e);
    }

    // The version is enforced only when the file holds objects, has no type trees and isn't marked
    // as builtin resources.
    if (!m_Objects.empty() && typeCount == 0 && (m_Options & kSerializedFileIsBuiltinResources) == 0 &&
        !EngineVersionMatches(engineVersion))
    {
        ErrorStringMsg("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual version: %s.",
                       ReaderPathName().c_str(), kSerializedFileEngineVersion, engineVersion.c_str());
        return false;
    }

    const uint32_t externalCount = in.U32();
    // Every entry takes at least one byte (its path's terminator).
    if (in.Failed() || externalCount > in.Left())
        return false;
    m_Externals.clear();
    for (uint32_t i = 0; i < externalCount; ++i)
    {
        ExternalFileReference ref;
        if (version >= 6)
            in.String(); // the asset path is not used
        if (version >= 5)
        {
            // The guid is read as four separate words, so in a swapped file each word is swapped
            // by itself and their order stays. Before version 5 the guid and type keep their zero
            // defaults.
            for (int w = 0; w < 4; ++w)
                ref.guid[w] = in.U32();
            ref.type = in.I32();
        }
        ref.pathName = in.String();
        if (in.Failed())
            return false;
        m_Externals.push_back(ref);
    }

    if (version >= 5)
        in.String(); // user information, not used
    // Bytes left over mean the block was read by the wrong rules (a damaged
    // version field, say): what was taken from it cannot be trusted.
    return !in.Failed() && in.Left() == 0;
}

const SerializedObjectEntry* SerializedFile::FindEntry(int32_t localID) const
{
    // lower_bound finds the first entry whose ID is not below localID, which may be a different
    // one: among 2, 5 and 9, a search for 6 lands on 9 and gives null. Destroyed entries are
    // returned too, so callers check isDestroyed themselves. The pointer leads into m_Objects and
    // must not be kept across an insertion.
    const SerializedObjectEntry* it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID, EntryLess);
    if (it == m_Objects.end() || it->localID != localID)
        return nullptr;
    return it;
}

SerializedObjectEntry* SerializedFile::FindEntryMutable(int32_t localID)
{
    return const_cast<SerializedObjectEntry*>(FindEntry(localID));
}

void SerializedFile::ReadStoredObject(int32_t localID, int instanceID, ObjectCreationMode mode, bool persistent,
                                      bool* typeTreeChanged, Object*& object)
{
    // For a missing or destroyed entry neither object nor typeTreeChanged is written, so the
    // caller must initialize both.
    const SerializedObjectEntry* entry = FindEntry(localID);
    if (entry == nullptr || entry->isDestroyed)
        return;

    if (object == nullptr)
    {
        // A new object goes straight into the caller's reference and stays there even if the read
        // below reports a mismatch.
        object = CreateObjectOfClass(entry->classID, instanceID, kMemBaseObject, mode);
        if (object == nullptr)
        {
            ErrorStringMsg("Could not produce class with ID %d", int(entry->classID));
            return;
        }
    }
    object->SetPersistentFlag(persistent);

    if (m_ByteSwapped)
    {
        // This machine cannot decode the other byte order: say so rather than
        // leave the object silently at its factory state.
        ErrorStringMsg("The object with local ID %d of file '%s' was not read: the file's byte order differs from this "
                       "platform's. The object keeps its default state.",
                       int(localID), ReaderPathName().c_str());
    }
    else if (m_Reader != nullptr)
    {
        uint32_t flags = m_Options | kTransferFileReferences;
        if (mode == kCreateObjectFromNonMainThread)
            flags |= kTransferOnLoadingThread;
        StreamReadTransfer transfer(flags);
        // The entry's offset counts from the file's start; with a read offset of 100, a byteStart
        // of 4160 is position 4260 in the reader.
        const size_t start = size_t(m_ReadOffset) + size_t(entry->byteStart);
        // The writer aligned fields from the file's own start, not the reader's.
        transfer.SetReader(*m_Reader, start, entry->byteSize, m_ReadOffset);
        transfer.SetResourceImages(m_ResourceImages);
        object->TransferRead(transfer);
        const size_t position = transfer.Finish();
        // Finish gives a position in the reader, so the start is subtracted to get the object's
        // own byte count. Reading too few bytes is reported as well as too many, but the object
        // keeps the values it received.
        const int64_t bytesRead = int64_t(position) - int64_t(start);
        if (bytesRead != int64_t(entry->byteSize))
        {
            if (entry->classID == CLASS_MonoBehaviour)
                ErrorStringMsg("A script behaviour has a different serialization layout when loading. (Read %d bytes "
                               "but expected %d bytes)\nDid you #ifdef RAROD_EDITOR a section of your serialized "
                               "properties in any of your scripts?",
                               int(bytesRead), int(entry->byteSize));
            else
                ErrorStringMsg("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d "
                               "bytes)",
                               GetClassNameForID(entry->classID), int(bytesRead), int(entry->byteSize));
        }
    }
    // Stored types are not compared here, so the answer is false whenever an object was found or
    // made.
    if (typeTreeChanged != nullptr)
        *typeTreeChanged = false;

    // Only this object's own flags: a game object would pass them on to its
    // components, resolving each, which loads them from inside this read
    // (they get their flags when they are read themselves).
    if (m_Options & kSerializedFileIsBuiltinResources)
        object->Object::SetHideFlags(15);
}

bool SerializedFile::ContainsObject(int32_t localID) const
{
    const SerializedObjectEntry* entry = FindEntry(localID);
    return entry != nullptr && entry->isDestroyed == 0;
}

int16_t SerializedFile::ClassIDOfObject(int32_t localID) const
{
    const SerializedObjectEntry* entry = FindEntry(localID);
    // A destroyed entry still gives its class ID, which is 0 for one that MarkObjectDestroyed
    // inserted; -1 means there is no entry.
    return entry ? entry->classID : int16_t(-1);
}

void SerializedFile::ListObjects(dynamic_array<int32_t>& out) const
{
    // IDs are appended to whatever out already holds. Entries whose class has no record, no
    // factory or is abstract are left out, since no object could be made for them.
    for (const SerializedObjectEntry& e : m_Objects)
    {
        if (e.isDestroyed)
            continue;
        const ClassRecord* record = FindClassRecord(e.classID);
        if (record == nullptr || record->factory == nullptr || record->isAbstract)
            continue;
        out.push_back(e.localID);
    }
}

int32_t SerializedFile::HighestLocalID() const
{
    // The table is sorted, so the last entry has the highest ID, destroyed ones included. 0 can
    // mean an empty table or one whose highest ID is 0.
    return m_Objects.empty() ? 0 : m_Objects[m_Objects.size() - 1].localID;
}

bool SerializedFile::MarkObjectDestroyed(int32_t localID)
{
    m_Changed = true;
    // An existing entry is flagged in place and keeps its offset and size; the stored bytes are
    // not touched.
    if (SerializedObjectEntry* entry = FindEntryMutable(localID))
    {
        entry->isDestroyed = 1;
        return true;
    }
    // An unknown ID gets an empty entry already marked destroyed, inserted where the order
    // demands: adding 6 to 2, 5, 9 gives 2, 5, 6, 9. Appending it instead would break the binary
    // search. The return value tells whether the entry existed before.
    SerializedObjectEntry e = {localID, 0, 0, 0, 0, 1};
    SerializedObjectEntry* at = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID, EntryLess);
    m_Objects.insert(at, e);
    return false;
}

void SerializedFile::AddExternal(const ExternalFileReference& reference)
{
    m_Externals.push_back(reference);
}

void RegisterSerializedTypeConversions()
{
    RegisterDefaultTypeConversions();
}

void ClearTransferNameConversions()
{
    GetTransferNameConversions().Clear();
}

bool BuildTargetUses64BitPointers(int buildTarget)
{
    // Any target not listed gives false, including kSerializedFileBuildTarget (9) and the initial
    // -2.
    return buildTarget == 19 || buildTarget == 22 || buildTarget == 24 || buildTarget == 25;
}
