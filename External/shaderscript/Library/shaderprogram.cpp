/*
 * Keeps a program's variants and their keyword sets in two parallel arrays and picks the variant
 * that best fits a keyword set. Variants go in first; ChannelMask and the selection then read the
 * kept ones. A selection stores its keywords and the chosen index, so a repeat with the same set
 * skips the scan. Adding a variant leaves that stored choice in place, so add them all before
 * selecting.
 */
#include "External/shaderscript/Library/shaderprogram.h"
#include <bit>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

namespace ShaderScript
{
Program::Program(int capacity) : m_Capacity(capacity < 0 ? 0 : capacity)
{
    m_SubPrograms = new SubProgram*[size_t(m_Capacity)]();
    m_Keywords = new ShaderKeywordSet[size_t(m_Capacity)];
}

Program::~Program()
{
    for (int i = 0; i < m_Count; ++i)
        CurrentGfxDeviceOrNull().ReleaseSubProgram(m_SubPrograms[i]);
    delete[] m_SubPrograms;
    delete[] m_Keywords;
}

void Program::AddSubProgram(SubProgram* subProgram, const ShaderKeywordSet& keywords)
{
    if (subProgram == nullptr)
        return;
    m_HasSubPrograms = true;
    GpuProgram* program = subProgram->Program();
    if (program == nullptr || !program->IsSupported() || m_Count >= m_Capacity)
    {
        // A full array also counts as a drop, so one variant beyond the capacity makes IsUsable
        // false.
        m_DroppedSubProgram = true;
        delete subProgram;
        return;
    }
    m_SubPrograms[m_Count] = subProgram;
    m_Keywords[m_Count] = keywords;
    ++m_Count;
}

void Program::ComputeShadowKeywordFlag()
{
    const int shadowKeywords[3] = {ShaderKeywordIndex("SHADOWS_DEPTH"), ShaderKeywordIndex("SHADOWS_SCREEN"),
                                   ShaderKeywordIndex("SHADOWS_CUBE")};
    // UsesShadowKeywords only reports what is stored here, so this has to run again after more
    // variants are added.
    m_UsesShadowKeywords = false;
    for (int i = 0; i < m_Count; ++i)
        for (int keyword : shadowKeywords)
            m_UsesShadowKeywords = m_UsesShadowKeywords || m_Keywords[i].IsEnabled(keyword);
}

uint32_t Program::ChannelMask()
{
    ComputeShadowKeywordFlag();
    uint32_t mask = 0;
    for (int i = 0; i < m_Count; ++i)
        mask |= m_SubPrograms[i]->Bindings().sourceMask;
    return mask;
}

SubProgram* Program::SelectVariant()
{
    return SelectVariant(g_ShaderKeywords);
}

SubProgram* Program::SelectVariant(const ShaderKeywordSet& keywords)
{
    if (m_CachedVariant != -1 && m_CachedKeywords == keywords)
        return m_SubPrograms[m_CachedVariant];
    m_CachedKeywords = keywords;
    m_CachedVariant = -1;
    if (m_Count == 0)
        return nullptr;
    // Each keyword a variant needs that is on counts 1, each one that is off
    // costs 16; the first of the best scores wins.
    const uint64_t on = keywords.Mask();
    int best = 0;
    int bestScore = 0;
    for (int i = 0; i < m_Count; ++i)
    {
        const uint64_t needs = m_Keywords[i].Mask();
        // A variant needing three keywords of which two are on scores 2 - 16 = -14 and loses to
        // one that needs none, at 0.
        const int score = std::popcount(needs & on) - 16 * std::popcount(needs & ~on);
        // The first score is taken even when negative: after -32 a later -16 wins, which it could
        // not against the initial 0.
        if (i == 0 || score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    m_CachedVariant = best;
    return m_SubPrograms[best];
}
} // namespace ShaderScript
