#pragma once
// Lays a graph of motrix records out again as one contiguous, relocatable
// block: every structure at its natural alignment, the root first with its
// full size reserved, the targets of its pointers behind it depth first in
// field order, every pointer rewritten to a positive offset inside the block.
// Records list their fields through a Transfer function; the builder sizes
// each structure for the build target before writing it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Motrix/Float4.h"
#include "Runtime/Motrix/OffsetPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace motrix
{
namespace detail
{
template <class T> struct IsOffsetPtr : std::false_type
{
};
template <class T> struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
{
};
inline size_t AlignUp(size_t value, size_t alignment)
{
    return value + ((0 - value) & (alignment - 1));
}
} // namespace detail

class MotrixBlobBuilder
{
  public:
    static const int kRunningEngine = -2;
    static const uint32_t kSwapBytes = 0x200;
    static const uint32_t kNullRecordWord = 0xFFFFF;

    // Where a pointer was written: its field, its target, the blob's size then.
    struct PointerRecord
    {
        size_t position;
        size_t target;
        size_t blobSize;
    };

    // Writing appends to the output; the caller's array holds the blob.
    MotrixBlobBuilder(dynamic_array<uint8_t>& output, uint32_t options, int buildTarget);
    MotrixBlobBuilder(const MotrixBlobBuilder&) = delete;
    MotrixBlobBuilder& operator=(const MotrixBlobBuilder&) = delete;

    bool ForRunningEngine() const { return m_BuildTarget == kRunningEngine; }
    // Sharing of identical trailing data; off unless asked for.
    void SetShareIdenticalData(bool share) { m_ShareIdenticalData = share; }

    // Writes a root record in a block of its own; the name is the caller's
    // and not stored.
    template <class T> void Write(const T& root, const char* name)
    {
        (void)name;
        m_StartNewBlock = true;
        WriteValue(root);
    }

    void BeginData(size_t size, const void* source, size_t alignment);
    void EndData();
    void WriteWord(size_t offset, uint32_t low, uint32_t high);
    void WriteOffsetPointer(bool nonNull, PointerRecord& record, size_t targetAlignment);
    void ShareIdenticalData(const PointerRecord& record, size_t stride);
    void ResizeBlob(size_t size, uint8_t fill);

    // An OffsetPtr field's bytes for the target: the offset (4, or 8 for the
    // 64-bit targets) and, for the running engine, the second word.
    size_t PointerSize() const { return (m_EightByteOffsets ? 8 : 4) + (ForRunningEngine() ? 4 : 0); }

    template <class T> static constexpr size_t AlignmentOf()
    {
        if constexpr (detail::IsOffsetPtr<T>::value)
            return 4;
        else if constexpr (std::is_array_v<T>)
            return AlignmentOf<std::remove_extent_t<T>>();
        else if constexpr (std::is_arithmetic_v<T>)
            return sizeof(T);
        else
            return alignof(T);
    }

    // A value's size for the target: a structure's fields each at the next
    // multiple of their alignment, the total aligned up to its own.
    template <class T> size_t SizeOf(const T& value) const
    {
        if constexpr (detail::IsOffsetPtr<T>::value)
            return PointerSize();
        else if constexpr (std::is_array_v<T>)
            return std::extent_v<T> * SizeOf(value[0]);
        else if constexpr (std::is_arithmetic_v<T>)
        {
            static_assert(sizeof(T) == 1 || sizeof(T) == 4, "blob numbers are bytes or 32-bit words");
            return sizeof(T);
        }
        else if constexpr (std::is_same_v<T, float4>)
            return 16;
        else
        {
            SizeTransfer sizer{*this, 0};
            const_cast<T&>(value).Transfer(sizer);
            return detail::AlignUp(sizer.size, alignof(T));
        }
    }

    // The write of one value or structure field (the rules every per-record
    // writer follows).
    template <class T> void WriteValue(const T& value)
    {
        if constexpr (detail::IsOffsetPtr<T>::value)
        {
            WritePointerField(value.Get(), 1);
            return;
        }
        else
        {
            const size_t alignment = AlignmentOf<T>();
            const size_t size = SizeOf(value);
            const bool pushed = m_StartNewBlock;
            if (pushed)
                BeginData(size, &value, alignment);
            const size_t top = m_Blocks.size() - 1;
            const size_t begin = AlignTop(alignment);
            WriteContents(value);
            m_Blocks[top].written = begin + size;
            if (pushed)
                EndData();
        }
    }

    // An OffsetPtr field whose target is count elements (null when count is 0
    // or the source has no target): the field, then the target block.
    template <class E> void WritePointerField(const E* target, size_t count)
    {
        const bool pushed = m_StartNewBlock;
        if (pushed)
            BeginData(PointerSize(), nullptr, 4);
        AlignTop(4);
        const bool nonNull = count != 0 && target != nullptr;
        const size_t alignment = AlignmentOf<E>();
        PointerRecord record;
        WriteOffsetPointer(nonNull, record, alignment);
        if (nonNull)
        {
            BeginData(count * SizeOf(target[0]), target, alignment);
            for (size_t i = 0; i < count; ++i)
                WriteValue(target[i]);
            EndData();
        }
        ShareIdenticalData(record, alignment);
        if (pushed)
            EndData();
    }

  private:
    struct Block
    {
        size_t start;
        size_t written;
        const void* source;
        size_t size;
    };

    struct SizeTransfer
    {
        const MotrixBlobBuilder& builder;
        size_t size;
        template <class T> void Field(T& value, const char*)
        {
            size = detail::AlignUp(size, AlignmentOf<T>()) + builder.SizeOf(value);
        }
        // Engine math types list their members this way.
        template <class T> void Transfer(T& value, const char* name) { Field(value, name); }
        template <class E> void Array(uint32_t&, OffsetPtr<E>&, const char*)
        {
            size = detail::AlignUp(size, 4) + builder.PointerSize();
        }
    };

    struct WriteTransfer
    {
        MotrixBlobBuilder& builder;
        template <class T> void Field(T& value, const char*) { builder.WriteValue(value); }
        template <class T> void Transfer(T& value, const char* name) { Field(value, name); }
        template <class E> void Array(uint32_t& count, OffsetPtr<E>& pointer, const char*)
        {
            builder.WritePointerField(pointer.Get(), count);
        }
    };

    template <class T> void WriteContents(const T& value)
    {
        if constexpr (std::is_array_v<T>)
        {
            for (const auto& element : value)
                WriteValue(element);
        }
        else if constexpr (std::is_same_v<T, bool>)
            WriteByte(value ? 1 : 0);
        else if constexpr (std::is_arithmetic_v<T> && sizeof(T) == 1)
            WriteByte(uint8_t(value));
        else if constexpr (std::is_arithmetic_v<T>)
        {
            uint32_t word;
            memcpy(&word, &value, 4);
            WriteNumber(word);
        }
        else if constexpr (std::is_same_v<T, float4>)
        {
            for (int i = 0; i < 4; ++i)
                WriteValue(value[i]);
        }
        else
        {
            WriteTransfer writer{*this};
            const_cast<T&>(value).Transfer(writer);
        }
    }

    // Moves the top block's written count up to the alignment; returns it.
    size_t AlignTop(size_t alignment);
    void WriteByte(uint8_t value);
    void WriteNumber(uint32_t value);
    void WritePointerWord(size_t position, int64_t offset);

    dynamic_array<uint8_t>& m_Output;
    uint32_t m_Options;
    int m_BuildTarget;
    bool m_StartNewBlock;
    bool m_ShareIdenticalData;
    bool m_EightByteOffsets;
    bool m_SwapBytes;
    uint32_t m_TransferFlags; // passed through to array writers: always 0 here
    dynamic_array<Block> m_Blocks;
};
} // namespace motrix
