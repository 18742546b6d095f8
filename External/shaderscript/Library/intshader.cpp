/*
 * Turns the subshaders of a parsed shader into a choice of what the device runs for each rendering
 * path and overall. ResolveFallback comes first, so that the cloned subshaders go through
 * CheckDependenciesAndPrune as well. ChooseActiveSubShader comes last, because it stores positions
 * in the list that a later removal would shift. The queue and the projector flag are then read
 * from the tags of the active subshader. Other shaders are reached through a single process-wide
 * lookup function.
 */
#include "External/shaderscript/Library/intshader.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderScript
{
namespace
{
// While this is null, each lookup answers "not found".
ParserShaderLookup gShaderLookup = nullptr;

struct NamedQueue
{
    const char* name;
    int queue;
};
// Names are in upper case because the text is converted before the comparison. No name is the
// start of another, so the order of the table does not matter.
const NamedQueue kNamedQueues[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
} // namespace

void SetParserShaderLookup(ParserShaderLookup lookup)
{
    gShaderLookup = lookup;
}

IntShader* FindShaderForParse(const std::string& name, ShaderDependencyList* list, int mode)
{
    return gShaderLookup ? gShaderLookup(name, list, mode) : nullptr;
}

bool ParseQueueName(const std::string& text, int& queue)
{
    const std::string upper = UpperCaseCopy(text);
    for (const NamedQueue& named : kNamedQueues)
    {
        const size_t length = strlen(named.name);
        if (upper.size() < length || upper.compare(0, length, named.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = named.queue;
            return true;
        }
        // What follows the name is the offset: "Geometry+10" leaves "+10" and gives 2010, and
        // "Geometry-5" gives 1995.
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        errno = 0;
        // strtoll skips leading blanks and stops at the first character that is no digit, so
        // "Geometry+10x" also gives 2010. A number too large for it comes back as the nearest
        // limit, which is why the sum below needs its guard.
        const long long offset = strtoll(rest, &end, 10);
        // No number could be read, as in "GeometryX" or "Geometry + 10", where a blank splits sign
        // and digits. The function then ends with false and leaves queue as it was.
        if (end == rest)
            continue;
        // A sum past the int range saturates.
        const long long sum = (offset > LLONG_MAX - named.queue) ? LLONG_MAX : offset + named.queue;
        queue = sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : int(sum);
        return true;
    }
    return false;
}

// The shader owns its subshaders outright but holds only one reference to the default properties.
IntShader::~IntShader()
{
    if (m_Defaults)
        m_Defaults->Release();
    for (SubShader* subShader : m_SubShaders)
        delete subShader;
}

// Passing null simply lets go of the present sheet.
void IntShader::SetDefaultProperties(PropertySheet* sheet)
{
    if (m_Defaults)
        m_Defaults->Release();
    m_Defaults = sheet;
}

void IntShader::ResolveFallback(ShaderDependencyList* list, int mode)
{
    if (m_FallbackName.empty())
        return;
    // A shader still being parsed (a fallback cycle) has no compiled form yet:
    // it counts as not found.
    IntShader* fallback = FindShaderForParse(m_FallbackName, list, mode);
    // The test against this also protects the loop below, which would otherwise append to the same
    // vector it is walking.
    if (fallback == nullptr || fallback == this)
    {
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", gCurrentShaderName.c_str(),
                      m_FallbackName.c_str());
        return;
    }
    // Clones are needed because each shader deletes its own subshaders. Appending them puts the
    // shader's own ones at lower positions, and the lower position wins when one is chosen.
    for (const SubShader* subShader : fallback->m_SubShaders)
        m_SubShaders.push_back(SubShader::Clone(*subShader));
}

void IntShader::CheckDependenciesAndPrune(ShaderDependencyList* list, int mode)
{
    // A missing dependency is only printed; it does not affect which subshaders remain.
    for (const auto& dependency : m_Dependencies)
        if (FindShaderForParse(dependency.second, list, mode) == nullptr)
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", gCurrentShaderName.c_str(),
                          dependency.first.c_str(), dependency.second.c_str());
    // Walks backwards so that erasing an entry does not move those still to be checked.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->IsSupported(m_Defaults))
            continue;
        // The vector holds raw pointers, so erasing the entry alone would not free the subshader.
        delete m_SubShaders[i];
        m_SubShaders.erase(m_SubShaders.begin() + std::ptrdiff_t(i));
    }
    for (SubShader* subShader : m_SubShaders)
        subShader->ComputeChannels(m_Defaults);
}

void IntShader::ChooseActiveSubShader()
{
    for (SubShader* subShader : m_SubShaders)
        subShader->Prepare();
    // A maximum of -1 means the shader sets no limit of its own and follows the global one.
    const int limit = m_MaximumLOD == -1 ? gGlobalMaximumLOD : m_MaximumLOD;
    const int count = int(m_SubShaders.size());
    m_ActiveSubShader = -1;
    for (int slot = 0; slot < kPathSlotCount; ++slot)
    {
        m_PathSubShader[slot] = -1;
        for (int i = 0; i < count; ++i)
        {
            const SubShader& subShader = *m_SubShaders[i];
            if (subShader.GetLOD() > limit)
                continue;
            // The overall choice is the first subshader within the limit, whichever paths it
            // serves.
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = i;
            if (subShader.GetPathFlags() & (1 << slot))
            {
                m_PathSubShader[slot] = i;
                break;
            }
        }
        // A later path is offered only when no earlier subshader serves a
        // more basic one; the lightmapped vertex-lit slot is never cleared.
        if (slot == 1 || m_PathSubShader[slot] == -1)
            continue;
        // If subshader 0 serves slot 0 and subshader 1 is the first to serve slot 2, slot 2 is
        // cleared. If subshader 0 serves both, both stay.
        for (int earlier = 0; earlier < slot; ++earlier)
            if (m_PathSubShader[earlier] != -1 && m_PathSubShader[earlier] < m_PathSubShader[slot])
            {
                m_PathSubShader[slot] = -1;
                break;
            }
    }
    // When each subshader exceeds the limit, the first one is used anyway, so the index is valid
    // for any list that is not empty.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    m_Queue = kDefaultQueue;
    m_IgnoreProjector = false;
    if (m_SubShaders.empty())
        return;
    const SubShader& active = *m_SubShaders[m_ActiveSubShader];
    const int queue = active.GetTag(TagID("QUEUE"));
    if (queue != -1)
    {
        const std::string text = TagName(queue);
        // A text that cannot be read leaves m_Queue at the default of 2000.
        if (!ParseQueueName(text, m_Queue))
            ErrorString(("Undefined Queue: '" + text + "'").c_str());
    }
    const int ignoreProjector = active.GetTag(TagID("IGNOREPROJECTOR"));
    m_IgnoreProjector = ignoreProjector != -1 && ignoreProjector == TagID("true");
}

int IntShader::TagValue(int tag, bool activeOnly) const
{
    // The range check matters because the index is 0 even while the list is empty.
    if (activeOnly)
        return m_ActiveSubShader >= 0 && m_ActiveSubShader < int(m_SubShaders.size())
                   ? m_SubShaders[m_ActiveSubShader]->GetTag(tag)
                   : -1;
    for (const SubShader* subShader : m_SubShaders)
    {
        const int value = subShader->GetTag(tag);
        if (value != -1)
            return value;
    }
    return -1;
}

int IntShader::SubShaderQueue(int index) const
{
    // A subshader without a queue takes the shader's, which comes from the active subshader. The
    // index is not checked here.
    const int own = m_SubShaders[index]->GetQueue();
    return own != -1 ? own : m_Queue;
}

PropertySheet* IntShader::MakePropertySheet() const
{
    return m_Defaults ? new PropertySheet(*m_Defaults) : new PropertySheet();
}

void IntShader::ReleaseDeviceResources()
{
    for (SubShader* subShader : m_SubShaders)
        subShader->ReleaseDeviceResources();
}
} // namespace ShaderScript
