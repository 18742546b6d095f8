#pragma once
// Blob helpers of the motrix tests: a walk of a record graph into comparable
// words (checking a blob's links on the way), compaction and a copy of a
// blob at an address of its own.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Motrix/BlobBuilder.h"

namespace motrix_test
{
using namespace motrix;

// Walks a graph through its real pointers into a flat list of words, so two
// graphs at different addresses compare by content. Given a blob's bounds it
// also checks the blob's links: forward offsets (high word 0) to targets
// inside the blob at their alignment, laid out depth first in field order.
class Flatten
{
  public:
    Flatten(const uint8_t* base = nullptr, size_t size = 0) : m_Base(base), m_Size(size) {}

    template <class T> void Field(T& value, const char*) { Value(value); }
    template <class E> void Array(uint32_t& count, OffsetPtr<E>& pointer, const char* name)
    {
        Target(pointer, count, name);
    }
    template <class T> void Value(T& value)
    {
        if constexpr (detail::IsOffsetPtr<T>::value)
            Target(value, 1, "pointer");
        else if constexpr (std::is_array_v<T>)
        {
            for (auto& element : value)
                Value(element);
        }
        else if constexpr (std::is_same_v<T, bool>)
            words.push_back(value ? 1 : 0);
        else if constexpr (std::is_arithmetic_v<T>)
        {
            uint32_t word = 0;
            memcpy(&word, &value, sizeof(T));
            words.push_back(word);
        }
        else if constexpr (std::is_same_v<T, float4>)
        {
            for (int i = 0; i < 4; ++i)
                Value(value[i]);
        }
        else
            value.Transfer(*this);
    }

    std::vector<uint32_t> words;
    std::vector<std::string> problems;
    size_t end = 0;

  private:
    template <class E> void Target(OffsetPtr<E>& pointer, uint32_t count, const char* name)
    {
        if (count == 0 || pointer.IsNull())
        {
            words.push_back(0xDEAD);
            if (m_Base && !pointer.IsNull())
                problems.push_back(std::string(name) + ": a link for no elements");
            return;
        }
        words.push_back(0xBEEF);
        words.push_back(count);
        if (m_Base)
        {
            const uint8_t* field = reinterpret_cast<const uint8_t*>(&pointer);
            const uint8_t* target = reinterpret_cast<const uint8_t*>(pointer.Get());
            size_t at = size_t(target - m_Base);
            if (pointer.Offset() <= 0 || pointer.Offset() >= (int64_t(1) << 31))
                problems.push_back(std::string(name) + ": not a forward 32-bit offset");
            if (target < m_Base || at + count * sizeof(E) > m_Size || field < m_Base)
                problems.push_back(std::string(name) + ": outside the blob");
            if (at % MotrixBlobBuilder::AlignmentOf<E>() != 0)
                problems.push_back(std::string(name) + ": misaligned");
            if (at < end)
                problems.push_back(std::string(name) + ": not after the previous block");
            end = at + count * sizeof(E);
        }
        for (uint32_t i = 0; i < count; ++i)
            Value(pointer.Get()[i]);
    }

    const uint8_t* m_Base;
    size_t m_Size;
};

template <class T> inline std::vector<uint32_t> Words(const T& root)
{
    Flatten flatten;
    flatten.Value(const_cast<T&>(root));
    return flatten.words;
}

template <class T>
dynamic_array<uint8_t> Compact(const T& root, uint32_t options = 0, int target = MotrixBlobBuilder::kRunningEngine)
{
    dynamic_array<uint8_t> blob;
    MotrixBlobBuilder builder(blob, options, target);
    builder.Write(root, "Base");
    return blob;
}

// A 16-aligned copy of a blob, at an address of its own.
class BlobCopy
{
  public:
    explicit BlobCopy(const dynamic_array<uint8_t>& blob) : m_Size(blob.size())
    {
        m_Block = static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemAnimation, m_Size + 64, 16));
        memcpy(m_Block + 48, blob.data(), m_Size);
    }
    ~BlobCopy() { RAROD_FREE(kMemAnimation, m_Block); }
    BlobCopy(const BlobCopy&) = delete;
    template <class T> T* As() const { return reinterpret_cast<T*>(m_Block + 48); }
    const uint8_t* data() const { return m_Block + 48; }
    size_t size() const { return m_Size; }

  private:
    uint8_t* m_Block;
    size_t m_Size;
};

} // namespace motrix_test
