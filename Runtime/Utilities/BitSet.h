/*
 * Packs bits into whole words and keeps the bit count apart, because the last word may be partly
 * used. Resizing clears the unused high bits of that word, and count relies on this when it adds
 * up whole words. Indices given to test and set must be below size().
 */
#pragma once
// A growable bit set of 32-bit words. Bit i lives in word i / 32 at position
// i % 32 (least significant first).
#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

class dynamic_bitset
{
public:
    typedef uint32_t block_type;
    static const size_t kBitsPerBlock = 32;

    explicit dynamic_bitset(MemLabelId label = kMemDynamicArray) : m_Blocks(label), m_BitCount(0) {}

    size_t size() const { return m_BitCount; }
    bool empty() const { return m_BitCount == 0; }
    size_t num_blocks() const { return m_Blocks.size(); }
    const block_type* blocks() const { return m_Blocks.data(); }

    // New bits take the value; bits past the new end of the last word stay clear.
    void resize(size_t bitCount, bool value = false)
    {
        size_t oldCount = m_BitCount;
        // Rounds up: 33 bits give 64 / 32 = 2 words, and 0 bits give none.
        size_t blockCount = (bitCount + kBitsPerBlock - 1) / kBitsPerBlock;
        m_Blocks.resize_initialized(blockCount, value ? ~block_type(0) : block_type(0));
        m_BitCount = bitCount;
        // The old last word already exists, so its free bits are set here. Growing from 5 to 40
        // bits with true sets bits 5 to 31 of word 0.
        if (value && bitCount > oldCount && oldCount % kBitsPerBlock != 0)
            m_Blocks[oldCount / kBitsPerBlock] |= ~block_type(0) << (oldCount % kBitsPerBlock);
        clear_unused_bits();
    }

    void clear()
    {
        m_Blocks.clear();
        m_BitCount = 0;
    }

    bool test(size_t i) const { return (m_Blocks[i / kBitsPerBlock] >> (i % kBitsPerBlock)) & 1u; }
    bool operator[](size_t i) const { return test(i); }

    void set(size_t i, bool value = true)
    {
        block_type mask = block_type(1) << (i % kBitsPerBlock);
        if (value)
            m_Blocks[i / kBitsPerBlock] |= mask;
        else
            m_Blocks[i / kBitsPerBlock] &= ~mask;
    }
    void reset(size_t i) { set(i, false); }

    size_t count() const
    {
        size_t n = 0;
        for (size_t b = 0; b < m_Blocks.size(); ++b)
            n += size_t(__builtin_popcount(m_Blocks[b]));
        return n;
    }

private:
    void clear_unused_bits()
    {
        // For 40 bits the mask is (1 << 8) - 1, keeping the low eight. A multiple of 32 has no
        // spare bits, and the index would be one past the last word.
        if (m_BitCount % kBitsPerBlock != 0)
            m_Blocks[m_BitCount / kBitsPerBlock] &= (block_type(1) << (m_BitCount % kBitsPerBlock)) - 1;
    }

    dynamic_array<block_type> m_Blocks;
    size_t m_BitCount;
};

inline void BitSetResize(dynamic_bitset& bits, size_t bitCount, bool value)
{
    bits.resize(bitCount, value);
}

inline void BitSetAssignBit(dynamic_bitset& bits, size_t index, bool value)
{
    bits.set(index, value);
}
