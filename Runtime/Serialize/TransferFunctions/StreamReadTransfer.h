#pragma once
// The stream read transfer: reads each field's bytes from a cache reader into
// the object. Counts and lengths are checked against the bytes left in the
// readable range before anything is allocated.
#include <cstring>
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions/BlockCursors.h"
#include "Runtime/Serialize/TransferFunctions/MinimumSizeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// Where the data of a field that stays in the streaming resource file live.
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    EngineString path;
};

class StreamReadTransfer
{
public:
    explicit StreamReadTransfer(uint32_t flags = 0) : m_ActiveImage(nullptr), m_Images{}, m_Flags(flags), m_Allocator(nullptr) {}

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool IsObjectStateOnly() const { return (m_Flags & kTransferObjectStateOnly) != 0; }
    BlockReadCursor& GetCursor() { return m_Cursor; }
    void* GetAllocator() const { return m_Allocator; }
    void SetAllocator(void* allocator) { m_Allocator = allocator; }

    // alignOrigin: where the written file starts inside the reader.
    void SetReader(CacheReaderBase& reader, size_t position, size_t size, size_t alignOrigin = 0)
    {
        m_Cursor.Attach(reader, position, size, alignOrigin);
    }
    size_t Finish() { return m_Cursor.Finish(); }
    bool IsOutOfRange() const { return m_Cursor.IsOutOfRange(); }

    // The serialized file's three images ("resG", "res", "resS"), each may be null.
    void SetResourceImages(ResourceImage* const images[kResourceImageCount])
    {
        for (int i = 0; i < kResourceImageCount; ++i)
            m_Images[i] = images[i];
    }
    ResourceImage* GetResourceImage(int kind) const { return m_Images[kind]; }
    // Selected by a class just before the one array whose bytes live in the image.
    void SetActiveResourceImage(ResourceImage* image) { m_ActiveImage = image; }
    void SetActiveResourceImage(int kind) { m_ActiveImage = m_Images[kind]; }
    ResourceImage* GetActiveResourceImage() const { return m_ActiveImage; }

    template <class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same<T, bool>::value)
        {
            // Any stored byte but 0 is true: a byte of 2 must not land in a bool as is.
            uint8_t byte = 0;
            m_Cursor.ReadValue(byte);
            data = byte != 0;
        }
        else
            m_Cursor.ReadValue(data);
    }
    uint32_t ReadUInt32()
    {
        uint32_t v;
        m_Cursor.ReadInt32(v);
        return v;
    }
    void ReadDirect(void* buffer, size_t size) { m_Cursor.Read(buffer, size); }
    void AlignField() { m_Cursor.Align4(); }

    // Reads a count and checks that count elements of at least elementSize
    // bytes each fit in what is left; an impossible count is reported as a
    // corrupted file and read as 0.
    uint32_t ReadCheckedCount(size_t elementSize);

    template <class String>
    void TransferString(String& data)
    {
        if (TakeActiveImageInstead())
            return;
        uint32_t length = ReadCheckedCount(1);
        data.resize(length);
        if (length)
            ReadDirect(&data[0], length);
    }

    void TransferReference(int32_t& instanceID, uint32_t metaFlags = 0);

    template <class Vector>
    void TransferSTLStyleArray(Vector& data)
    {
        typedef typename Vector::value_type E;
        if (TakeActiveImageInstead())
            return;
        uint32_t count = ReadCheckedCount(MinimumStreamBytes<E>());
        ResizeExactly(data, count);
        if (!HasRoomFor(data.size(), count, SerializeTraits<E>::IsPlainBytes() ? count : 0))
        {
            data.clear();
            return;
        }
        if constexpr (SerializeTraits<E>::IsPlainBytes())
        {
            if (count)
                ReadDirect(data.data(), count);
        }
        else
            for (E& element : data)
                Transfer(element, "data");
    }

    template <class T, size_t Align>
    void TransferDynamicArray(dynamic_array<T, Align>& data)
    {
        if constexpr (std::is_arithmetic<T>::value)
        {
            if (m_ActiveImage != nullptr)
            {
                ResourceImage* image = m_ActiveImage;
                uint32_t count, offset;
                TakeImageCountAndOffset(count, offset);
                const void* bytes = ResolveInImage(image, offset, uint64_t(count) * sizeof(T));
                if (bytes == nullptr)
                {
                    data.clear();
                    return;
                }
                data.resize_uninitialized(count);
                if (!HasRoomFor(data.size(), count, 0))
                    data.clear();
                else if (count)
                    memcpy(data.data(), bytes, size_t(count) * sizeof(T));
                return;
            }
            uint32_t count = ReadCheckedCount(sizeof(T));
            data.resize_uninitialized(count);
            if (!HasRoomFor(data.size(), count, size_t(count) * sizeof(T)))
                data.clear();
            else if constexpr (std::is_same<T, bool>::value)
            {
                for (bool& element : data)
                    TransferBasicData(element);
            }
            else if (count)
                ReadDirect(data.data(), size_t(count) * sizeof(T));
        }
        else
        {
            if (TakeActiveImageInstead())
                return;
            uint32_t count = ReadCheckedCount(MinimumStreamBytes<T>());
            data.resize_initialized(count);
            if (!HasRoomFor(data.size(), count, 0))
            {
                data.clear();
                return;
            }
            for (T& element : data)
                Transfer(element, "data");
        }
    }

    template <class Map>
    void TransferSTLStyleMap(Map& data)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
        uint32_t count = ReadCheckedCount(MinimumStreamBytes<Pair>());
        data.clear();
        for (uint32_t i = 0; i < count; ++i)
        {
            Pair element;
            Transfer(element, "data");
            data.insert(element); // an already present key keeps its first value
        }
    }
    template <class Set>
    void TransferSTLStyleSet(Set& data)
    {
        typedef typename Set::key_type K;
        uint32_t count = ReadCheckedCount(MinimumStreamBytes<K>());
        data.clear();
        for (uint32_t i = 0; i < count; ++i)
        {
            K element;
            Transfer(element, "data");
            data.insert(element);
        }
    }
    // Stream order is kept: the stream holds the elements sorted.
    template <class Vector>
    void TransferSortedVectorMap(Vector& data)
    {
        typedef typename Vector::value_type E;
        if (TakeActiveImageInstead())
            return;
        uint32_t count = ReadCheckedCount(MinimumStreamBytes<E>());
        data.resize(count);
        if (!HasRoomFor(data.size(), count, 0))
        {
            data.clear();
            return;
        }
        for (E& element : data)
            Transfer(element, "data");
    }

    // Typeless bytes: the count (checked against what is left), then the
    // bytes into the caller's buffer (skipped when it is null) and alignment.
    void TransferRawBytesCount(uint32_t& count) { count = ReadCheckedCount(1); }
    void TransferRawBytes(uint32_t size, void* buffer);
    template <size_t Align>
    void TransferTypelessData(dynamic_array<uint8_t, Align>& bytes, const char* /*name*/, uint32_t = 0)
    {
        uint32_t count;
        TransferRawBytesCount(count);
        bytes.resize_uninitialized(count);
        if (!HasRoomFor(bytes.size(), count, count))
        {
            bytes.clear();
            count = 0;
        }
        TransferRawBytes(count, bytes.data());
    }

    template <class StringVector>
    void TransferStringVector(StringVector& data)
    {
        TransferSTLStyleArray(data);
    }
    template <class ByteVector>
    void TransferByteVector(ByteVector& data)
    {
        TransferSTLStyleArray(data);
    }

    // Records where data left in the streaming image live; the class reads
    // the size and offset itself first, and only when an image is active.
    void GetStreamedResourceInfo(uint32_t offset, uint32_t size, StreamingInfo& info);
    // The address of [offset, offset + size) in the active image, or null
    // after a report when there is no usable image or the range lies outside it.
    const void* ResolveResourceImageData(uint64_t offset, uint64_t size);

private:
    // After a resize: false, with a report, when the container did not get
    // the count it was asked for (memory ran out). skipBytes of the stream
    // are stepped over then, so that the fields after it still line up.
    bool HasRoomFor(size_t size, uint32_t count, size_t skipBytes)
    {
        if (size == count)
            return true;
        ReportFailedAllocation(count, skipBytes);
        return false;
    }
    void ReportFailedAllocation(uint32_t count, size_t skipBytes);

    bool TakeActiveImageInstead()
    {
        if (m_ActiveImage == nullptr)
            return false;
        uint32_t count, offset;
        TakeImageCountAndOffset(count, offset);
        return true;
    }
    void TakeImageCountAndOffset(uint32_t& count, uint32_t& offset);
    const void* ResolveInImage(ResourceImage* image, uint64_t offset, uint64_t size);

    template <class Vector>
    static void ResizeExactly(Vector& data, size_t count)
    {
        if (count == data.capacity())
        {
            data.resize(count);
            return;
        }
        Vector exact(data.get_allocator());
        exact.reserve(count);
        exact.resize(count);
        data.swap(exact);
    }

    BlockReadCursor m_Cursor;
    ResourceImage* m_ActiveImage;
    ResourceImage* m_Images[kResourceImageCount];
    uint32_t m_Flags;
    void* m_Allocator;
};
