#pragma once
// One alternative implementation of a shader: its passes (shared by
// reference), tags, LOD and queue, which passes survive on the device, and
// which rendering paths it serves.
#include <vector>
#include "External/shaderscript/Library/shaderpass.h"

namespace ShaderScript
{
class SubShader
{
public:
    // Rendering-path bits of the path flags (and slots of the shader).
    enum
    {
        kPathVertexLit = 1 << 0,
        kPathVertexLitLightmapped = 1 << 1,
        kPathForward = 1 << 2,
        kPathPrePass = 1 << 3
    };
    SubShader() = default;
    // Releases every pass in list order.
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // For a fallback: the same passes (each retained), pass count, tags,
    // channel mask, LOD and shadow casting; Prepare fills the rest.
    static SubShader* Clone(const SubShader& source);
    // Appends (retained) every pass of the source with exactly that name;
    // answers how many. The pass count is the caller's.
    static int AppendPassesNamed(const SubShader& source, const std::string& name, SubShader& target);

    // Appends a pass the caller made or retained for this subshader, and
    // counts it.
    void AddPass(Pass* pass);
    void InsertPassAtFront(Pass* pass);
    void ReleaseDeviceResources();
    void ComputeChannels(const PropertySheet* sheet);
    // Whether the subshader runs on the device; drops the passes that do not.
    bool IsSupported(const PropertySheet* sheet);
    // Path flags, shadow passes, shadow casting and queue, before selection.
    void Prepare();
    // The first counted pass whose LIGHTMODE names the light mode, or null.
    Pass* FindPassWithLightMode(int lightMode) const;
    void ApplyShadowCasterPass(const PropertySheet* sheet);
    void ApplyShadowCollectorPass(const PropertySheet* sheet);

    int GetTotalPassCount() const { return int(m_Passes.size()); }
    Pass* GetPass(int i) const { return m_Passes[i]; }
    int GetValidPassCount() const { return m_PassCount; }
    void SetValidPassCount(int count) { m_PassCount = count; }
    TagMap& GetTags() { return m_Tags; }
    const TagMap& GetTags() const { return m_Tags; }
    // The value ID of the tag, or -1.
    int GetTag(int tag) const;
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    std::vector<int>& GetUsedProperties() { return m_UsedProperties; }
    const std::vector<int>& GetUsedProperties() const { return m_UsedProperties; }
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    int GetPathFlags() const { return m_PathFlags; }
    bool HasForwardAddPass() const { return m_HasForwardAddPass; }
    bool ForwardAddUsesShadowKeywords() const { return m_ForwardAddUsesShadowKeywords; }
    bool OnlyShadowPassesLeft() const { return m_OnlyShadowPassesLeft; }
    bool CastsShadows() const { return m_CastsShadows; }
    Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }
    int GetQueue() const { return m_Queue; }

private:
    bool IsShadowPass(const Pass& pass) const;
    void RemovePass(size_t index);

    std::vector<Pass*> m_Passes;
    int m_PassCount = 0;
    TagMap m_Tags;
    uint32_t m_ChannelMask = 0;
    std::vector<int> m_UsedProperties;
    int m_LOD = 0;
    int m_PathFlags = 0;
    bool m_HasForwardAddPass = false;
    bool m_ForwardAddUsesShadowKeywords = false;
    bool m_OnlyShadowPassesLeft = false;
    bool m_CastsShadows = true;
    Pass* m_ShadowCasterPass = nullptr;
    Pass* m_ShadowCollectorPass = nullptr;
    int m_Queue = -1;
};
} // namespace ShaderScript
