/*
 * Queues objects and external references, then lays them out in one buffer as a fixed header,
 * metadata, zero padding and object data. The add methods only collect, so duplicates and size
 * limits come to light when WriteToMemory runs. It works out each position before it fills the
 * buffer, because the header and the object table come first yet describe what follows.
 * WriteToFile builds the same buffer and stores it under a path. Writing is const, so one writer
 * can be written repeatedly or extended between writes.
 */
#include "Runtime/Serialize/SerializedFileWriter.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Objects start on 8-byte boundaries, the object data on a 16-byte one.
const size_t kObjectAlignment = 8;
// Object positions are aligned relative to the data offset. They are also aligned in the file only
// because 16 is a multiple of 8; keep that relation when changing either constant.
const size_t kDataAlignment = 16;

// Rounds up by integer division, so the alignment need not be a power of two but must not be zero.
// With alignment 8, 13 becomes 20 / 8 * 8 = 16, and 16 stays 16.
size_t AlignUp(size_t v, size_t a)
{
    return (v + a - 1) / a * a;
}

// Shifting gives the same bytes on any host. Only the header integers go through here; the
// metadata is stored in host order.
void PutBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Appends fields back to back without padding. Integers are copied as they lie in memory, so the
// host must be little-endian to agree with the zero the header holds at byte 16.
struct Metadata
{
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) { Raw(&v, 4); }
    void I16(int16_t v) { Raw(&v, 2); }
    // Stores no length, only a closing zero, so an empty string still takes one byte.
    void String(const EngineString& s)
    {
        Raw(s.c_str(), s.size());
        bytes.push_back(0);
    }
    void Raw(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
};
} // namespace

SerializedFileWriter::SerializedFileWriter() {}

// Copies the bytes, so the caller may release its buffer afterwards. An ID that is already queued
// is accepted here and rejected by WriteToMemory.
void SerializedFileWriter::AddObject(int32_t localID, int16_t classID, const uint8_t* bytes, size_t size)
{
    PendingObject object;
    object.localID = localID;
    object.classID = classID;
    object.bytes.assign(bytes, bytes + size);
    m_Objects.push_back(std::move(object));
}

void SerializedFileWriter::AddExternal(const ExternalFileReference& reference)
{
    m_Externals.push_back(reference);
}

// Takes the next number like AddExternal; the reference's GUID and type keep their default values.
void SerializedFileWriter::AddExternalPath(const EngineString& pathName)
{
    ExternalFileReference reference;
    reference.pathName = pathName;
    m_Externals.push_back(reference);
}

// Both failure checks come before the output is touched, so a failed write leaves the caller's
// array as it was.
bool SerializedFileWriter::WriteToMemory(dynamic_array<uint8_t>& out) const
{
    // Pointers are sorted instead of the objects, which avoids copying their bytes and leaves the
    // queue in insertion order.
    std::vector<const PendingObject*> sorted;
    for (const PendingObject& o : m_Objects)
        sorted.push_back(&o);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PendingObject* a, const PendingObject* b) { return a->localID < b->localID; });
    // Sorting has made equal IDs neighbours, so comparing adjacent entries finds every duplicate.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i]->localID == sorted[i - 1]->localID)
        {
            ErrorStringMsg("Cannot write serialized file: local ID %d is used by two objects", int(sorted[i]->localID));
            return false;
        }

    // Object positions relative to the data offset.
    std::vector<size_t> starts;
    // Sizes 5 and 3 give starts 0 and 8 and a data size of 11; nothing is padded after the last
    // object. An empty object shares its start with the next one.
    size_t dataSize = 0;
    for (const PendingObject* o : sorted)
    {
        dataSize = AlignUp(dataSize, kObjectAlignment);
        starts.push_back(dataSize);
        dataSize += o->bytes.size();
    }

    Metadata meta;
    meta.String(kSerializedFileEngineVersion);
    meta.U32(kSerializedFileBuildTarget);
    meta.U32(0); // type count: this engine stores no type trees
    meta.U32(0); // 32-bit local IDs
    meta.U32(uint32_t(sorted.size()));
    for (size_t i = 0; i < sorted.size(); ++i)
    {
        meta.U32(uint32_t(sorted[i]->localID));
        meta.U32(uint32_t(starts[i]));
        meta.U32(uint32_t(sorted[i]->bytes.size()));
        meta.U32(uint32_t(int32_t(sorted[i]->classID))); // type ID
        meta.I16(sorted[i]->classID);
        meta.I16(0);
    }
    meta.U32(uint32_t(m_Externals.size()));
    for (const ExternalFileReference& ref : m_Externals)
    {
        meta.String(EngineString()); // asset path
        for (int w = 0; w < 4; ++w)
            meta.U32(ref.guid[w]);
        meta.U32(uint32_t(ref.type));
        meta.String(ref.pathName);
    }
    meta.String(EngineString()); // user information

    const size_t dataOffset = AlignUp(kSerializedFileHeaderSize + meta.bytes.size(), kDataAlignment);
    // The sum is made in 64 bits. Starts and sizes were narrowed to 32 bits in the table above,
    // and this check rejects totals for which that could have lost bits.
    const uint64_t fileSize = uint64_t(dataOffset) + dataSize;
    if (fileSize > uint64_t(INT32_MAX))
    {
        ErrorString("Cannot write serialized file: it would exceed 2 GB");
        return false;
    }

    out.clear();
    // The zero fill supplies the gaps before the data and between objects, and the header bytes
    // that are not set below.
    out.resize_initialized(size_t(fileSize), 0);
    uint8_t* p = out.data();
    PutBigEndian(p + 0, uint32_t(meta.bytes.size()));
    PutBigEndian(p + 4, uint32_t(fileSize));
    PutBigEndian(p + 8, kSerializedFileNewestVersion);
    PutBigEndian(p + 12, uint32_t(dataOffset));
    p[16] = 0; // little-endian
    memcpy(p + kSerializedFileHeaderSize, meta.bytes.data(), meta.bytes.size());
    // Empty objects are skipped because their data pointer may be null, which memcpy does not
    // allow even for zero bytes.
    for (size_t i = 0; i < sorted.size(); ++i)
        if (!sorted[i]->bytes.empty())
            memcpy(p + dataOffset + starts[i], sorted[i]->bytes.data(), sorted[i]->bytes.size());
    return true;
}

// The whole image is built first, so a duplicate ID or an oversized file fails before the path is
// used.
bool SerializedFileWriter::WriteToFile(const EngineString& path) const
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    if (!WriteToMemory(bytes))
        return false;
    return WriteBufferToFile(bytes.data(), bytes.size(), path);
}
