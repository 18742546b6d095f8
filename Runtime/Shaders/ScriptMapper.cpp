/*
 * Resolves shader names to shader objects, for general lookups and for scripts being parsed. The
 * serialized map runs from shader to name; the name index is its inverse, derived and not written,
 * so each change to the map is followed by a rebuild of the index. FindShader searches the index
 * and then the rename table. FindShaderForParser searches either the caller's dependency list or
 * the mapper, and can start a nested parse of the shader it finds.
 */
#include "Runtime/Shaders/ScriptMapper.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
// Shader names of earlier releases and the names they are found under now.
const char* const kRenamedShaders[][2] = {
    {" VertexLit", "VertexLit"},
    {" Diffuse", "Diffuse"},
    {" Glossy", "Specular"},
    {" Bumped", "Bumped Diffuse"},
    {" BumpedSpecular", "Bumped Specular"},
    {"ParallaxBump/Diffuse", "Parallax Diffuse"},
    {"ParallaxBump/Specular", "Parallax Specular"},
    {"Alpha/VertexLit", "Transparent/VertexLit"},
    {"Alpha/Diffuse", "Transparent/Diffuse"},
    {"Alpha/Glossy", "Transparent/Specular"},
    {"Alpha/Bumped", "Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Reflective/Specular"},
    {"Reflective/Bumped", "Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
};

// The serialized shape of the shader map: "NameToObjectMap" holding "m_ObjectToName".
struct NameToObjectMap
{
    ScriptMapper::ShaderToName* map;

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(*map, "m_ObjectToName");
    }
};

// The parse whose current-shader name a lookup must leave as it found it.
class CurrentShaderNameScope
{
public:
    // Copies the whole string, because a nested parse may overwrite the global; the destructor
    // restores it on whichever return path is taken.
    CurrentShaderNameScope() : m_Saved(ShaderScript::gCurrentShaderName) {}
    ~CurrentShaderNameScope() { ShaderScript::gCurrentShaderName = m_Saved; }

private:
    std::string m_Saved;
};
} // namespace

// Compares the full string, leading space included: " Diffuse" gives "Diffuse", while "Diffuse"
// itself gives null. The result is a string literal and must not be freed.
const char* RenamedShaderName(const EngineString& name)
{
    for (const auto& row : kRenamedShaders)
        if (name == row[0])
            return row[1];
    return nullptr;
}

RAROD_IMPLEMENT_CLASS(ScriptMapper, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

void ScriptMapper::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ScriptMapper::~ScriptMapper() {}

template <class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
    {
        // The keys are references: the map is rebuilt with the remapped ones.
        ShaderToName remapped;
        // Map keys are const and decide the order, so they cannot be remapped in place. If two
        // keys become equal, emplace keeps the first name.
        for (const auto& entry : m_Shaders)
        {
            PPtr<Shader> key = entry.first;
            transfer.Transfer(key, "first");
            remapped.emplace(key, entry.second);
        }
        m_Shaders.swap(remapped);
        RebuildNameIndex();
    }
    else
    {
        NameToObjectMap shaders{&m_Shaders};
        transfer.Transfer(shaders, "m_Shaders");
        if constexpr (TransferFunction::IsReading())
            RebuildNameIndex();
    }
}

// Several shaders may share a name, hence the multimap. Equal names keep the order of m_Shaders,
// and FindShader's choice depends on that order.
void ScriptMapper::RebuildNameIndex()
{
    m_NameIndex.clear();
    for (const auto& entry : m_Shaders)
        m_NameIndex.emplace(entry.second, entry.first);
}

void ScriptMapper::AddShader(Shader* shader, const EngineString& name)
{
    if (shader == nullptr)
        return;
    // A shader already registered is renamed here, so its old name has to leave the index as well.
    m_Shaders[PPtr<Shader>(shader)] = name;
    RebuildNameIndex();
}

// The first live shader is the fallback, and each later one that is not hidden replaces it. With
// hidden A, visible B and hidden C the result goes from A to B and stays there; with A and C alone
// it stays A.
Shader* ScriptMapper::FindShader(const EngineString& name)
{
    Shader* found = nullptr;
    auto range = m_NameIndex.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second.Resolve();
        if (shader == nullptr)
            continue;
        // Hidden means that all bits of kHideAndDontSave are set; a shader with only some of them
        // counts as visible.
        if (found == nullptr || (shader->GetHideFlags() & kHideAndDontSave) != kHideAndDontSave)
            found = shader;
    }
    if (found != nullptr)
        return found;
    // Reached only when no live shader has the name. The recursion ends after one step, since no
    // new name in the table is also an old one: " Glossy" becomes "Specular". Added rows must keep
    // to this.
    if (const char* renamed = RenamedShaderName(name))
        return FindShader(EngineString(renamed));
    return nullptr;
}

ScriptMapper* ScriptMapperInstanceIfAny()
{
    Object* manager = GetManagerSlotOrNull(kScriptMapper);
    return manager != nullptr && manager->GetClassIDOfInstance() == CLASS_ScriptMapper
               ? static_cast<ScriptMapper*>(manager)
               : nullptr;
}

ScriptMapper& ScriptMapperInstance()
{
    // Dereferences unchecked, so the slot must already hold a ScriptMapper.
    return *ScriptMapperInstanceIfAny();
}

Shader* FindShaderForParser(const EngineString& name, Shader::Dependencies& dependencies, int mode)
{
    CurrentShaderNameScope scope;
    if (mode == 1)
    {
        const char* renamed = RenamedShaderName(name);
        // The first dependency matching either name wins, so one with the new name can come before
        // one with the old.
        for (const PPtr<Shader>& dependency : dependencies)
        {
            Shader* shader = dependency.Resolve();
            if (shader == nullptr)
                continue;
            shader->ParseIfNeeded();
            if (shader->GetShaderName() == name || (renamed != nullptr && shader->GetShaderName() == renamed))
                return shader;
        }
        return nullptr;
    }
    ScriptMapper* mapper = ScriptMapperInstanceIfAny();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (shader == nullptr)
        return nullptr;
    shader->ParseIfNeeded();
    // Recorded at most once. A later mode 1 lookup on the same list can then find the shader
    // without the mapper.
    if (mode == 0)
    {
        const PPtr<Shader> reference(shader);
        if (std::find(dependencies.begin(), dependencies.end(), reference) == dependencies.end())
            dependencies.push_back(reference);
    }
    return shader;
}
