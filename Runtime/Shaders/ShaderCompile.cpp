/*
 * Compiles shader text into the runtime shader that draws, and answers the queries materials and
 * renderers put to it. Shader::Parse drops the old result, compiles through the local Compile, and
 * either keeps the new shader or falls back to the one error shader, shared by pointer through
 * g_ErrorShader. Only a shader's own result is freed with it; the error shader belongs to
 * DestroyErrorShader. Whenever the compiled shader changes, the two cached shadow passes, which
 * point into it, have to be looked up again. The queries test for a missing compiled shader first.
 */
#include "Runtime/Shaders/ShaderCompile.h"
#include <memory>
#include "External/shaderscript/Library/ShaderConversion.h"
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using ShaderScript::IntShader;
using ShaderScript::Pass;
using ShaderScript::SubShader;

const char kErrorShaderText[] =
    "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off SetTexture[_Dummy] { "
    "constantColor (1,0,1,1) combine constant }}}\t \n}";

namespace
{
IntShader* g_ErrorShader = nullptr;
// Compiled once; a failed compile is not tried again before the shutdown.
bool g_ErrorShaderCompiled = false;

// The shaders named while a shader compiles: the compiled form of what the
// script mapper (or the dependency list) finds; a shader whose own compile is
// still running counts as not found.
IntShader* FindCompiledShaderForParser(const std::string& name, ShaderScript::ShaderDependencyList* list, int mode)
{
    // Stands in when the parser passes no dependency list.
    Shader::Dependencies none;
    Shader* shader = FindShaderForParser(name.c_str(), list != nullptr ? *list : none, mode);
    return shader != nullptr ? shader->GetCompiledShader() : nullptr;
}

// The caller owns the result, which is null when the text does not compile. The dependency list is
// passed on to the parser, and the parse tree lives only as long as this call.
IntShader* Compile(const char* text, size_t length, Shader::Dependencies* dependencies, ShaderErrorList& errors)
{
    // The parser resolves other shaders by name through this function, so it is set before parsing
    // starts.
    ShaderScript::SetParserShaderLookup(&FindCompiledShaderForParser);
    std::unique_ptr<ShaderScript::ParserShader> tree;
    return ShaderScript::ParseShader(text, length, dependencies, 0, tree, errors,
                                     int(CurrentGfxDeviceOrNull().GetRenderer()));
}

// The first pass of the shader whose LIGHTMODE tag spells the light mode.
Pass* FindShadowPass(const IntShader* shader, const char* lightModeName)
{
    if (shader == nullptr)
        return nullptr;
    // Tag names and values share one table, so the value found is an ID that has to be turned back
    // into its spelling before it is compared, without letter case.
    const int lightModeTag = ShaderScript::TagID("LIGHTMODE");
    for (const SubShader* subShader : shader->GetSubShaders())
        for (int p = 0; p < subShader->GetTotalPassCount(); ++p)
        {
            // The search covers the total pass count, while ApplyPass accepts only the valid
            // count.
            Pass* pass = subShader->GetPass(p);
            const int value = pass->GetTag(lightModeTag);
            // -1 means that the pass has no such tag.
            if (value != -1 && CompareStringsIgnoreCase(ShaderScript::TagName(value).c_str(), lightModeName) == 0)
                return pass;
        }
    return nullptr;
}
} // namespace

void CompileErrorShader(const char* text, size_t length)
{
    DestroyErrorShader();
    g_ErrorShaderCompiled = true;
    ShaderErrorList errors;
    Shader::Dependencies none;
    // Compiling overwrites the global name that Parse reads for the asset, so the previous one is
    // put back afterwards.
    const std::string savedName = ShaderScript::gCurrentShaderName;
    g_ErrorShader = Compile(text, length, &none, errors);
    ShaderScript::gCurrentShaderName = savedName;
    if (!errors.Entries().empty())
        ErrorString("Default Shader has errors! Something is wrong.");
    if (Shader* defaultShader = DefaultShaderIfMade())
        defaultShader->UseErrorShader();
}

void EnsureErrorShader()
{
    // The length leaves out the terminating zero of the array.
    if (!g_ErrorShaderCompiled)
        CompileErrorShader(kErrorShaderText, sizeof(kErrorShaderText) - 1);
}

IntShader* GetErrorShader()
{
    return g_ErrorShader;
}

void DestroyErrorShader()
{
    // Clearing the flag as well lets the next EnsureErrorShader compile again.
    delete g_ErrorShader;
    g_ErrorShader = nullptr;
    g_ErrorShaderCompiled = false;
}

// ---------------------------------------------------------------------------
// Compiling

void Shader::Parse(const char* text, size_t length)
{
    // Cleared on entry, so a shader whose compile fails does not go on asking to be parsed.
    m_NeedsParsing = false;
    // Dropped before compiling: a shader that names itself in its own text then gets null from the
    // lookup, not a pointer to a shader being replaced.
    ReleaseCompiledShader();

    ShaderErrorList errors;
    IntShader* result = Compile(text, length, &m_Dependencies, errors);
    // Taken before the result is checked, so that the messages below can name a shader that
    // failed.
    m_ShaderName = ShaderScript::gCurrentShaderName.c_str();

    // A text can compile and still leave no subshader. That result was never stored in
    // m_CompiledShader, so UseErrorShader would not free it and it is deleted here.
    if (result != nullptr && result->GetSubShaderCount() == 0)
    {
        ErrorStringObject(FormatToString("No valid subshaders in '%.220s'.shader", m_ShaderName.c_str()).c_str(), this);
        delete result;
        result = nullptr;
        UseErrorShader();
        return;
    }
    if (result == nullptr)
    {
        ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
        UseErrorShader();
        return;
    }
    m_CompiledShader = result;
    // Has to come before the calls to GetActiveSubShader below.
    result->ChooseActiveSubShader();
    // On a device that refuses passes lacking one of the two programs, a subshader may keep
    // nothing but its shadow passes and would draw nothing visible. It then gets the error
    // shader's first pass in front. Without an error shader it stays as it is.
    if (!GetGfxDeviceCaps().allowsPassesWithoutBothPrograms && g_ErrorShader != nullptr &&
        result->GetActiveSubShader().OnlyShadowPassesLeft())
    {
        // Draws magenta and still casts shadows.
        ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
        Pass* magenta = g_ErrorShader->GetActiveSubShader().GetPass(0);
        // The pass now has two holders, the error shader and this subshader, so it needs a
        // reference for the second.
        magenta->Retain();
        result->GetActiveSubShader().InsertPassAtFront(magenta);
    }
    LookupShadowPasses();
}

// Also right when there is no error shader: the compiled shader becomes null, and the lookup then
// sets both shadow passes to null.
void Shader::UseErrorShader()
{
    if (m_CompiledShader != nullptr && m_CompiledShader != g_ErrorShader)
        ReleaseCompiledShader();
    m_CompiledShader = g_ErrorShader;
    LookupShadowPasses();
}

void Shader::ReleaseCompiledShader()
{
    // The shared error shader is not this asset's to free; null turns the delete below into a
    // no-op.
    IntShader* own = m_CompiledShader != g_ErrorShader ? m_CompiledShader : nullptr;
    m_CompiledShader = nullptr;
    ClearShadowPasses();
    delete own;
}

// The cached pointers are borrowed from the compiled shader and go stale with it, so this follows
// each change of m_CompiledShader except a release, which clears them.
void Shader::LookupShadowPasses()
{
    m_ShadowCasterPass = FindShadowPass(m_CompiledShader, "SHADOWCASTER");
    m_ShadowCollectorPass = FindShadowPass(m_CompiledShader, "SHADOWCOLLECTOR");
}

bool Shader::UsesErrorShader() const
{
    // The null test matters when there is no error shader: both pointers are null then and would
    // compare equal.
    return m_CompiledShader != nullptr && m_CompiledShader == g_ErrorShader;
}

bool Shader::FreeRuntimeResources()
{
    // The error shader's device resources are left alone, since other shaders draw with it too.
    if (m_CompiledShader != nullptr && m_CompiledShader != g_ErrorShader)
        m_CompiledShader->ReleaseDeviceResources();
    return true;
}

// ---------------------------------------------------------------------------
// Queries; a shader without a compiled shader answers nothing.

bool Shader::IsSupported() const
{
    return m_CompiledShader != nullptr && m_CompiledShader != g_ErrorShader;
}

ShaderScript::PropertySheet* Shader::MakePropertySheet() const
{
    return m_CompiledShader != nullptr ? m_CompiledShader->MakePropertySheet() : nullptr;
}

const ShaderScript::PropertySheet* Shader::DefaultPropertySheet() const
{
    return m_CompiledShader != nullptr ? m_CompiledShader->GetDefaultProperties() : nullptr;
}

// Both indices are checked against the counts, so a wrong one gives null. With two valid passes, 0
// and 1 are applied, while -1 and 2 are refused.
const ChannelBindings* Shader::ApplyPass(int subShaderIndex, int passIndex, const ShaderScript::PropertySheet* sheet)
{
    if (m_CompiledShader == nullptr || subShaderIndex < 0 || subShaderIndex >= m_CompiledShader->GetSubShaderCount())
        return nullptr;
    SubShader& subShader = m_CompiledShader->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetValidPassCount())
        return nullptr;
    return subShader.GetPass(passIndex)->Apply(sheet);
}

int Shader::ActiveSubShaderIndex() const
{
    // 0 here does not promise a subshader; ApplyPass checks for a compiled shader itself.
    return m_CompiledShader != nullptr ? m_CompiledShader->GetActiveSubShaderIndex() : 0;
}

int Shader::PassCount() const
{
    if (m_CompiledShader == nullptr || m_CompiledShader->GetSubShaderCount() == 0)
        return 0;
    return m_CompiledShader->GetActiveSubShader().GetValidPassCount();
}

int Shader::RenderQueue() const
{
    return m_CompiledShader != nullptr ? m_CompiledShader->GetQueue() : int(IntShader::kDefaultQueue);
}

int Shader::SubShaderIndexWithTag(int tagID, int valueID) const
{
    if (m_CompiledShader == nullptr)
        return -1;
    // The first matching subshader wins; -1 means none matches.
    for (int i = 0; i < m_CompiledShader->GetSubShaderCount(); ++i)
        if (m_CompiledShader->GetSubShader(i).GetTag(tagID) == valueID)
            return i;
    return -1;
}

// A subshader that says it casts no shadows settles the question. Otherwise its own caster pass
// counts, then the first one found in the whole shader. An index out of range goes straight to the
// shader's pass.
bool Shader::CastsShadows(int subShaderIndex) const
{
    if (m_CompiledShader == nullptr)
        return false;
    if (subShaderIndex >= 0 && subShaderIndex < m_CompiledShader->GetSubShaderCount())
    {
        const SubShader& subShader = m_CompiledShader->GetSubShader(subShaderIndex);
        if (!subShader.CastsShadows())
            return false;
        if (subShader.GetShadowCasterPass() != nullptr)
            return true;
    }
    return m_ShadowCasterPass != nullptr;
}

// The subshader's own pass goes before the shader's. A light mode other than the caster's is
// treated as the collector's.
ShaderScript::Pass* Shader::ShadowPassFor(int subShaderIndex, int lightMode) const
{
    if (m_CompiledShader == nullptr)
        return nullptr;
    if (subShaderIndex >= 0 && subShaderIndex < m_CompiledShader->GetSubShaderCount())
    {
        const SubShader& subShader = m_CompiledShader->GetSubShader(subShaderIndex);
        Pass* own = lightMode == kLightModeShadowCaster ? subShader.GetShadowCasterPass()
                                                        : subShader.GetShadowCollectorPass();
        if (own != nullptr)
            return own;
    }
    return lightMode == kLightModeShadowCaster ? m_ShadowCasterPass : m_ShadowCollectorPass;
}

const ChannelBindings* Shader::ApplyShadowCasterPass(int subShaderIndex, const ShaderScript::PropertySheet* sheet)
{
    Pass* pass = ShadowPassFor(subShaderIndex, kLightModeShadowCaster);
    return pass != nullptr ? pass->Apply(sheet) : nullptr;
}

const ChannelBindings* Shader::ApplyShadowCollectorPass(int subShaderIndex, const ShaderScript::PropertySheet* sheet)
{
    Pass* pass = ShadowPassFor(subShaderIndex, kLightModeShadowCollector);
    return pass != nullptr ? pass->Apply(sheet) : nullptr;
}

// Uses the shader's own cached pass and takes no subshader index, so the result can belong to
// another pass than the one ShadowPassFor picks for a subshader with its own shadow pass.
int Shader::ShadowPassStateHash(int lightMode, const ShaderKeywordSet& keywords,
                                const ShaderScript::PropertySheet* sheet) const
{
    Pass* pass = lightMode == kLightModeShadowCaster ? m_ShadowCasterPass : m_ShadowCollectorPass;
    return pass != nullptr ? int(pass->StateHash(keywords, sheet)) : 0;
}

// Looks at the same cached pass as ShadowPassStateHash.
bool Shader::ShadowPassReadsProperty(int lightMode, int id) const
{
    Pass* pass = lightMode == kLightModeShadowCaster ? m_ShadowCasterPass : m_ShadowCollectorPass;
    return pass != nullptr && pass->GetUsedProperties().Contains(id);
}
