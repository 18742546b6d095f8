#pragma once
// Shader keywords: upper-case names that select program variants, each given
// a small index once; sets of them are 64-bit masks.
#include <cstdint>

enum
{
    kMaxShaderKeywords = 64
};

// The keyword's index; 64 or more once the table is full (no bit then).
int ShaderKeywordIndex(const char* name);
void InitShaderKeywords();
void ShutdownShaderKeywords();

class ShaderKeywordSet
{
public:
    void Enable(int index)
    {
        if (unsigned(index) < kMaxShaderKeywords)
            m_Bits[index >> 5] |= 1u << (index & 31);
    }
    void Disable(int index)
    {
        if (unsigned(index) < kMaxShaderKeywords)
            m_Bits[index >> 5] &= ~(1u << (index & 31));
    }
    bool IsEnabled(int index) const
    {
        return unsigned(index) < kMaxShaderKeywords && (m_Bits[index >> 5] >> (index & 31)) & 1u;
    }
    void Reset() { m_Bits[0] = m_Bits[1] = 0; }
    bool IsEmpty() const { return (m_Bits[0] | m_Bits[1]) == 0; }
    uint64_t Mask() const { return uint64_t(m_Bits[0]) | uint64_t(m_Bits[1]) << 32; }
    uint32_t LowWord() const { return m_Bits[0]; }
    uint32_t HighWord() const { return m_Bits[1]; }
    ShaderKeywordSet& operator|=(const ShaderKeywordSet& o)
    {
        m_Bits[0] |= o.m_Bits[0];
        m_Bits[1] |= o.m_Bits[1];
        return *this;
    }
    bool operator==(const ShaderKeywordSet& o) const { return m_Bits[0] == o.m_Bits[0] && m_Bits[1] == o.m_Bits[1]; }

    static ShaderKeywordSet FromMask(uint64_t mask)
    {
        ShaderKeywordSet set;
        set.m_Bits[0] = uint32_t(mask);
        set.m_Bits[1] = uint32_t(mask >> 32);
        return set;
    }
    // The set of the named keywords; names past the limit set nothing.
    static ShaderKeywordSet FromNames(const char* const* names, int count);

private:
    uint32_t m_Bits[2] = {0, 0}; // low word first
};

// The keywords switched on for the draws being issued.
extern ShaderKeywordSet g_ShaderKeywords;

// Names in the table (for diagnostics and tests).
int ShaderKeywordCount();
