/*
 * Appends fields to a cache writer in the layout the stream reader expects. Transfer hands a field
 * to its SerializeTraits, which call back into the method for its shape; containers write a 32-bit
 * count and then their elements, which go through Transfer again unless they can be copied as one
 * block. Names and type strings are dropped, so the order of calls alone defines the format.
 * Attach a writer first and call Finish after the last field.
 */
#pragma once
// The stream write transfer: appends each field's bytes to a cache writer.
#include <cstring>
#include "Runtime/Serialize/TransferFunctions/BlockCursors.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

class StreamWriteTransfer
{
public:
    explicit StreamWriteTransfer(uint32_t flags = 0) : m_Flags(flags), m_Allocator(nullptr) {}

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    uint32_t GetFlags() const { return m_Flags; }
    bool IsObjectStateOnly() const { return (m_Flags & kTransferObjectStateOnly) != 0; }
    BlockWriteCursor& GetCursor() { return m_Cursor; }
    void* GetAllocator() const { return m_Allocator; }
    void SetAllocator(void* allocator) { m_Allocator = allocator; }

    void SetWriter(CacheWriterBase& writer) { m_Cursor.Attach(writer); }
    bool Finish() { return m_Cursor.Finish(); }

    // Generic field entry point (name and meta flags only matter to the type tree).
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
        // The value goes out in its own size without padding; alignment happens only where
        // AlignField or TransferRawBytes asks for it.
        m_Cursor.WriteValue(data);
    }
    void WriteUInt32(uint32_t value) { m_Cursor.WriteInt32(value); }
    void WriteDirect(const void* bytes, size_t size) { m_Cursor.Write(bytes, size); }
    void AlignField() { m_Cursor.Align4(); }

    // 32-bit length, then every byte; the caller aligns.
    template <class String>
    void TransferString(String& data)
    {
        uint32_t length = uint32_t(data.size());
        m_Cursor.WriteInt32(length);
        m_Cursor.Write(data.data(), length);
    }

    // Object references: file form with kTransferFileReferences, else the
    // instance ID followed by 0.
    void TransferReference(int32_t& instanceID, uint32_t metaFlags = 0);

    // Plain-byte elements go out as one block of size() bytes, which is the amount the reader
    // takes for the same trait. Other elements are written one by one.
    template <class Vector>
    void TransferSTLStyleArray(Vector& data)
    {
        typedef typename Vector::value_type E;
        m_Cursor.WriteInt32(uint32_t(data.size()));
        if constexpr (SerializeTraits<E>::IsPlainBytes())
            m_Cursor.Write(data.data(), data.size());
        else
            for (E& element : data)
                Transfer(element, "data");
    }
    template <class T, size_t Align>
    void TransferDynamicArray(dynamic_array<T, Align>& data)
    {
        m_Cursor.WriteInt32(uint32_t(data.size()));
        // Arithmetic elements are one block with no gaps: three floats give the count 3 followed
        // by 12 bytes.
        if constexpr (std::is_arithmetic<T>::value)
            m_Cursor.Write(data.data(), data.size() * sizeof(T));
        else
            for (T& element : data)
                Transfer(element, "data");
    }
    template <class Map>
    void TransferSTLStyleMap(Map& data)
    {
        typedef std::pair<typename Map::key_type, typename Map::mapped_type> Pair;
        m_Cursor.WriteInt32(uint32_t(data.size()));
        for (auto& element : data)
        {
            // A map's stored key is const, while Transfer takes a mutable reference, so each entry
            // is copied into a pair with a plain key. The reader builds the same pair type.
            Pair copy(element.first, element.second);
            Transfer(copy, "data");
        }
    }
    template <class Set>
    void TransferSTLStyleSet(Set& data)
    {
        typedef typename Set::key_type K;
        m_Cursor.WriteInt32(uint32_t(data.size()));
        for (const K& element : data)
        {
            // Set elements are const for the same reason as map keys, hence the copy.
            K copy(element);
            Transfer(copy, "data");
        }
    }
    template <class Vector>
    void TransferSortedVectorMap(Vector& data)
    {
        // Elements go out in their current order, which the reader keeps without sorting again.
        TransferSTLStyleArray(data);
    }

    // Typeless bytes: count, the bytes, then alignment.
    void TransferRawBytesCount(uint32_t count) { m_Cursor.WriteInt32(count); }
    void TransferRawBytes(uint32_t size, const void* bytes)
    {
        m_Cursor.Write(bytes, size);
        // Alignment also runs for a size of 0, matching the reader. If the block starts on a
        // 4-byte boundary, 5 bytes are followed by 3 bytes of padding.
        m_Cursor.Align4();
    }
    template <size_t Align>
    void TransferTypelessData(dynamic_array<uint8_t, Align>& bytes, const char* /*name*/, uint32_t = 0)
    {
        TransferRawBytesCount(uint32_t(bytes.size()));
        TransferRawBytes(uint32_t(bytes.size()), bytes.data());
    }

    template <class StringVector>
    void TransferStringVector(StringVector& data)
    {
        TransferSTLStyleArray(data);
    }
    template <class ByteVector>
    void TransferByteVector(ByteVector& data)
    {
        // The bytes are written without asking the element traits, and the caller does any
        // alignment.
        m_Cursor.WriteInt32(uint32_t(data.size()));
        m_Cursor.Write(data.data(), data.size());
    }

private:
    BlockWriteCursor m_Cursor;
    uint32_t m_Flags;
    void* m_Allocator;
};
