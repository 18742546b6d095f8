/*
 * Manages a shader asset from construction through parsing, reload and shutdown. A new shader
 * starts on the shared error shader. Loading off the main thread swaps that for null and sets
 * m_NeedsParsing, after which AwakeAfterLoad or ParseIfNeeded parses the script. Reload and
 * shutdown depend on their order of steps, because shaders share the error shader and can look
 * each other up while parsing.
 */
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderCompile.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
// An ID and not a pointer, so each use looks the object up again and DefaultShader can make a new
// one when that fails.
int g_DefaultShaderID = 0;
} // namespace

RAROD_IMPLEMENT_CLASS(Shader, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Shader)

void Shader::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

template <class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_ShaderIsBaked, "m_ShaderIsBaked");
    transfer.AlignField();
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_CompiledShader(nullptr), m_ShadowCasterPass(nullptr), m_ShadowCollectorPass(nullptr),
      m_ShaderIsBaked(false), m_NeedsParsing(false)
{
    // The first shader made brings up the shader globals and the error shader.
    ShaderScript::InitGlobals();
    EnsureErrorShader();
    m_CompiledShader = GetErrorShader();
    if (mode != kCreateObjectFromNonMainThread)
        LookupShadowPasses();
}

Shader::~Shader()
{
    ReleaseCompiledShader();
    m_Materials.clear();
}

Shader* Shader::DefaultShader()
{
    if (Shader* cached = dynamic_cast<Shader*>(FindObjectByInstanceID(g_DefaultShaderID)))
        return cached;
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(kClassID, 0, kMemShader, kCreateObjectDefault));
    if (shader == nullptr)
        return nullptr;
    shader->SetHideFlags(kHideAndDontSave);
    g_DefaultShaderID = shader->GetInstanceID();
    return shader;
}

Shader* DefaultShaderIfMade()
{
    return dynamic_cast<Shader*>(FindObjectByInstanceID(g_DefaultShaderID));
}

void Shader::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    Parse(m_Script.data(), m_Script.size());
}

void Shader::AwakeOnLoadingThread()
{
    // Compiling waits for the main thread.
    if (UsesErrorShader())
    {
        // Only the error shader is dropped; a shader with its own compiled form keeps it. The
        // pointer stays null until the parse.
        m_CompiledShader = nullptr;
        ClearShadowPasses();
        m_NeedsParsing = true;
    }
}

bool Shader::SetScriptText(const EngineString& text)
{
    m_Script = text;
    ClearShadowPasses();
    Parse(m_Script.data(), m_Script.size());
    return !UsesErrorShader();
}

void Shader::ParseIfNeeded()
{
    if (!m_NeedsParsing)
        return;
    // This can run inside another shader's parse, by way of FindShaderForParser, and that parse
    // still needs its own name.
    const std::string saved = ShaderScript::gCurrentShaderName;
    Parse(m_Script.data(), m_Script.size());
    ShaderScript::gCurrentShaderName = saved;
}

// Works in two passes. Compiled shaders are first released and flagged, and only then is parsing
// started: a parse may look up another shader, and ParseIfNeeded compiles that one anew because
// its flag is already set.
void ReloadAllShaders()
{
    dynamic_array<int> ids;
    FindInstanceIDsOfClass(CLASS_Shader, &ids, false);
    for (int id : ids)
        if (Shader* shader = dynamic_cast<Shader*>(FindObjectByInstanceID(id)))
        {
            for (ListNode<Rarod::Material>* node = shader->m_Materials.first(); node != shader->m_Materials.end();
                 node = node->GetNext())
                node->GetOwner()->ClearCachedPassSheets();
            if (!shader->UsesErrorShader())
            {
                shader->ReleaseCompiledShader();
                shader->m_NeedsParsing = true;
            }
        }
    // Looked up without creating it, so a reload does not bring a default shader into being. Null
    // excludes no shader below.
    Shader* defaultShader = DefaultShaderIfMade();
    for (int id : ids)
        if (Shader* shader = dynamic_cast<Shader*>(FindObjectByInstanceID(id)))
            if (shader != defaultShader)
                shader->Parse(shader->m_Script.data(), shader->m_Script.size());
}

void ShutdownShaderAssets()
{
    // Shaders that still hold the error shader are left without one.
    dynamic_array<Object*> shaders;
    FindObjectsOfClass(CLASS_Shader, &shaders, false);
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        // These pointers must be cleared before DestroyErrorShader, or they would dangle. Shaders
        // with their own compiled form are left as they are.
        if (shader->UsesErrorShader())
        {
            shader->m_CompiledShader = nullptr;
            shader->ClearShadowPasses();
        }
    }
    DestroyErrorShader();
}

void ShutdownShaderSystem()
{
    // Reverses the constructor's order, which brings up the globals before the error shader.
    ShutdownShaderAssets();
    ShaderScript::CleanupGlobals();
}

void InstallShaderHooks(EngineServiceHooks& hooks)
{
    ShaderScript::InstallGlobalsHooks(hooks);
    hooks.ensureDefaultShader = &Shader::EnsureDefaultShader;
    hooks.shutdownShaderSystem = &ShutdownShaderSystem;
    hooks.dropMaterialPropertySheets = &Rarod::Material::DropAllPropertySheets;
    hooks.forgetGrabPassTextures = &ShaderScript::ForgetGrabPassTextures;
    // Read, changed and written back, so the other reload functions stay as they were.
    GraphicsReloadFunctions reload = GetGraphicsReloadFunctions();
    reload.reloadAllShaders = &ReloadAllShaders;
    SetGraphicsReloadFunctions(reload);
}
