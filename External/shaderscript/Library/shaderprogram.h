#pragma once
// One programmable stage of a pass ("vp", "fp", ...): its compiled variants,
// one subprogram per keyword set the author declared, and the choice of the
// variant that fits the keywords switched on, cached per keyword set.
#include "Runtime/GfxDevice/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ThreadSharedObject.h"

namespace ShaderScript
{
class Program : public ThreadSharedObject
{
public:
    // Room for `capacity` subprograms.
    explicit Program(int capacity);
    // Each kept subprogram goes back to the device that made it.
    ~Program() override;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Keeps the subprogram when its device program exists and is supported;
    // otherwise destroys it and marks the program as having dropped one. Null
    // is ignored.
    void AddSubProgram(SubProgram* subProgram, const ShaderKeywordSet& keywords);
    // Something was offered and nothing was dropped.
    bool IsUsable() const { return m_HasSubPrograms && !m_DroppedSubProgram; }
    // The vertex channels all kept subprograms read; refreshes the shadow
    // keyword flag first.
    uint32_t ChannelMask();
    void ComputeShadowKeywordFlag();
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    // The best variant for the current keyword set (g_ShaderKeywords), or null.
    SubProgram* SelectVariant();
    SubProgram* SelectVariant(const ShaderKeywordSet& keywords);

    int Count() const { return m_Count; }
    int Capacity() const { return m_Capacity; }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[index]; }
    const ShaderKeywordSet& GetKeywords(int index) const { return m_Keywords[index]; }
    bool HasSubPrograms() const { return m_HasSubPrograms; }
    bool DroppedSubProgram() const { return m_DroppedSubProgram; }
    int CachedVariant() const { return m_CachedVariant; }

private:
    SubProgram** m_SubPrograms;
    ShaderKeywordSet* m_Keywords;
    int m_Capacity;
    int m_Count = 0;
    ShaderKeywordSet m_CachedKeywords;
    int m_CachedVariant = -1;
    bool m_HasSubPrograms = false;
    bool m_DroppedSubProgram = false;
    bool m_UsesShadowKeywords = false;
};
} // namespace ShaderScript
