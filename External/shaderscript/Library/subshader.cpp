/*
 * Holds a list of shared passes, weeds out those the device cannot run and works out which
 * rendering paths the rest serve. Each list entry owns one reference, given back by RemovePass or
 * the destructor. The pass count is kept apart from the list's length, because passes may lie
 * behind the counted range. IsSupported belongs before Prepare, which looks for the shadow passes
 * in the counted range and keeps plain pointers to them.
 */
#include "External/shaderscript/Library/subshader.h"
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderScript
{
SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

SubShader* SubShader::Clone(const SubShader& source)
{
    SubShader* clone = new SubShader();
    clone->m_Passes = source.m_Passes;
    // Both subshaders release the shared passes when destroyed, so the clone needs references of
    // its own.
    for (Pass* pass : clone->m_Passes)
        pass->Retain();
    clone->m_PassCount = source.m_PassCount;
    clone->m_Tags = source.m_Tags;
    clone->m_ChannelMask = source.m_ChannelMask;
    clone->m_LOD = source.m_LOD;
    clone->m_CastsShadows = source.m_CastsShadows;
    return clone;
}

int SubShader::AppendPassesNamed(const SubShader& source, const std::string& name, SubShader& target)
{
    int appended = 0;
    for (Pass* pass : source.m_Passes)
    {
        if (pass->GetName() != name)
            continue;
        pass->Retain();
        // The target must not be the source itself: growing the list would invalidate the loop
        // that walks it.
        target.m_Passes.push_back(pass);
        ++appended;
    }
    return appended;
}

void SubShader::AddPass(Pass* pass)
{
    // Takes over the caller's reference without a retain, whereas InsertPassAtFront adds one and
    // leaves the caller's alone.
    m_Passes.push_back(pass);
    ++m_PassCount;
}

void SubShader::InsertPassAtFront(Pass* pass)
{
    pass->Retain();
    m_Passes.insert(m_Passes.begin(), pass);
    ++m_PassCount;
}

void SubShader::ReleaseDeviceResources()
{
    for (Pass* pass : m_Passes)
        pass->ReleaseDeviceResources();
}

void SubShader::ComputeChannels(const PropertySheet* sheet)
{
    m_ChannelMask = 0;
    for (Pass* pass : m_Passes)
        m_ChannelMask |= pass->ComputeChannels(sheet);
}

int SubShader::GetTag(int tag) const
{
    const TagMap::const_iterator it = m_Tags.find(tag);
    return it == m_Tags.end() ? -1 : it->second;
}

bool SubShader::IsShadowPass(const Pass& pass) const
{
    const int value = pass.GetTag(TagID("LIGHTMODE"));
    return value != -1 && (value == TagID("SHADOWCASTER") || value == TagID("SHADOWCOLLECTOR"));
}

void SubShader::RemovePass(size_t index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + std::ptrdiff_t(index));
    --m_PassCount;
}

bool SubShader::IsSupported(const PropertySheet* sheet)
{
    const bool withoutBothPrograms = GetGfxDeviceCaps().allowsPassesWithoutBothPrograms;
    const int rgbmLightMode = TagID("VertexLMRGBM");
    bool dropped = false;
    // Unsupported shadow passes stay in the list but leave the counted range
    // 0 .. pass count - 1: they go behind the counted passes, so that no
    // supported pass falls out of the range in their place.
    std::vector<Pass*> uncounted;
    size_t i = 0;
    while (i < m_Passes.size())
    {
        Pass* pass = m_Passes[i];
        if (pass->IsSupported(sheet))
        {
            ++i;
            continue;
        }
        if (IsShadowPass(*pass))
        {
            // With three counted passes A, S, B, where S is an unsupported shadow pass, the list
            // ends as A, B, S and the count as 2.
            uncounted.push_back(pass);
            m_Passes.erase(m_Passes.begin() + std::ptrdiff_t(i));
            --m_PassCount;
            continue;
        }
        if (withoutBothPrograms)
        {
            // On these devices an unsupported pass fails the whole subshader unless it is a shadow
            // pass or has the VertexLMRGBM light mode, which is removed without setting the
            // dropped flag.
            if (pass->GetTag(TagID("LIGHTMODE")) != rgbmLightMode)
            {
                // The set-aside passes go back even on failure; otherwise the destructor would not
                // release their references.
                m_Passes.insert(m_Passes.end(), uncounted.begin(), uncounted.end());
                return false;
            }
            RemovePass(i);
            continue;
        }
        RemovePass(i);
        dropped = true;
    }
    m_Passes.insert(m_Passes.end(), uncounted.begin(), uncounted.end());
    if (!dropped)
        return true;
    if (m_Passes.empty())
        return false;
    // Once a pass was dropped, the subshader survives only if shadow passes are all that remains:
    // a lone shadow caster is enough, but one other pass left beside it means failure.
    for (Pass* pass : m_Passes)
        if (!IsShadowPass(*pass))
            return false;
    m_OnlyShadowPassesLeft = true;
    return true;
}

void SubShader::Prepare()
{
    m_PathFlags = 0;
    m_ForwardAddUsesShadowKeywords = false;
    bool sawAlways = false;
    for (Pass* pass : m_Passes)
    {
        switch (pass->ParseLightMode())
        {
        case kLightModeVertex: m_PathFlags |= kPathVertexLit; break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM: m_PathFlags |= kPathVertexLitLightmapped; break;
        case kLightModeForwardBase: m_PathFlags |= kPathForward; break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal: m_PathFlags |= kPathPrePass; break;
        case kLightModeForwardAdd:
            m_HasForwardAddPass = true;
            m_ForwardAddUsesShadowKeywords = m_ForwardAddUsesShadowKeywords || pass->GetState().UsesShadowKeywords();
            break;
        case kLightModeAlways: sawAlways = true; break;
        default: break;
        }
    }
    // Always passes count only when no other pass set a path bit: Always alone gives 1 | 4 = 5,
    // while Always with ForwardBase gives just 4. ForwardAdd sets no bit, so it does not prevent
    // this.
    if (m_PathFlags == 0 && sawAlways)
        m_PathFlags = kPathVertexLit | kPathForward;
    // These pointers are not retained, so a pass they point to must stay in the list while they
    // are in use.
    m_ShadowCasterPass = FindPassWithLightMode(kLightModeShadowCaster);
    m_ShadowCollectorPass = FindPassWithLightMode(kLightModeShadowCollector);
    const int noShadows = GetTag(TagID("ForceNoShadowCasting"));
    // The flag is only ever cleared here, so without the tag a clone keeps the value copied from
    // its source.
    if (noShadows != -1 && noShadows == TagID("true"))
        m_CastsShadows = false;
    m_Queue = -1;
    const int queue = GetTag(TagID("QUEUE"));
    if (queue != -1)
    {
        const std::string text = TagName(queue);
        if (!ParseQueueName(text, m_Queue))
            ErrorString(("Undefined Queue: '" + text + "'").c_str());
    }
}

Pass* SubShader::FindPassWithLightMode(int lightMode) const
{
    const int lightModeTag = TagID("LIGHTMODE");
    const char* name = LightModeName(lightMode);
    // Both limits are needed: SetValidPassCount can set a count above the list's length, and
    // uncounted passes can make the list longer than the count.
    for (int i = 0; i < m_PassCount && i < int(m_Passes.size()); ++i)
    {
        const int value = m_Passes[i]->GetTag(lightModeTag);
        if (value != -1 && CompareStringsIgnoreCase(TagName(value).c_str(), name) == 0)
            return m_Passes[i];
    }
    return nullptr;
}

void SubShader::ApplyShadowCasterPass(const PropertySheet* sheet)
{
    // Call this only when GetShadowCasterPass answers a pass; Prepare leaves null when no counted
    // pass has that light mode.
    m_ShadowCasterPass->Apply(sheet);
}

void SubShader::ApplyShadowCollectorPass(const PropertySheet* sheet)
{
    m_ShadowCollectorPass->Apply(sheet);
}
} // namespace ShaderScript
