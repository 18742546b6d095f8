#pragma once
// The shader asset: ShaderScript source text (the text asset's script) and
// the runtime shader compiled from it. A shader that does not compile, or
// that nothing of runs on the device, uses the one shared error shader, which
// draws magenta. While a shader waits to be compiled (read on the loading
// thread, or the error shader gone at shutdown) it has no compiled shader and
// every query answers nothing.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/ShaderKeywords.h"

struct ChannelBindings;
struct EngineServiceHooks;
namespace ShaderScript
{
class IntShader;
class Pass;
class PropertySheet;
} // namespace ShaderScript
namespace Rarod
{
class Material;
}

enum
{
    kLightModeShadowCaster = 8,
    kLightModeShadowCollector = 9
};

class Shader : public TextAsset
{
    RAROD_DECLARE_CLASS(Shader, TextAsset)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<PPtr<Shader>> Dependencies;

    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    // The hidden shader that stands in for missing ones; made on first use.
    static Shader* DefaultShader();
    static void EnsureDefaultShader() { DefaultShader(); }

    bool FreeRuntimeResources() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    // The name the source gives after the keyword Shader.
    const char* GetName() const override { return m_ShaderName.c_str(); }
    // Stores and compiles the text; false when the result is the error shader.
    bool SetScriptText(const EngineString& text) override;
    const EngineString& GetShaderName() const { return m_ShaderName; }

    // Compiles the text; a failure leaves the error shader.
    void Parse(const char* text, size_t length);
    // Parses again when the compiled shader was dropped.
    void ParseIfNeeded();
    bool NeedsParse() const { return m_NeedsParsing; }

    ShaderScript::IntShader* GetCompiledShader() const { return m_CompiledShader; }
    bool HasCompiledShader() const { return m_CompiledShader != nullptr; }
    bool IsSupported() const;
    // A new copy of the compiled shader's default sheet (one reference for
    // the caller), or null.
    ShaderScript::PropertySheet* MakePropertySheet() const;
    // The compiled shader's default sheet, or null.
    const ShaderScript::PropertySheet* DefaultPropertySheet() const;
    // The channel bindings of the applied pass, or null when nothing draws.
    const ChannelBindings* ApplyPass(int subShaderIndex, int passIndex, const ShaderScript::PropertySheet* sheet);
    int ActiveSubShaderIndex() const;
    // Passes of the active subshader; 0 without a compiled shader.
    int PassCount() const;
    // The compiled shader's queue; 2000 without one.
    int RenderQueue() const;
    int SubShaderIndexWithTag(int tagID, int valueID) const;
    bool CastsShadows(int subShaderIndex) const;
    const ChannelBindings* ApplyShadowCasterPass(int subShaderIndex, const ShaderScript::PropertySheet* sheet);
    const ChannelBindings* ApplyShadowCollectorPass(int subShaderIndex, const ShaderScript::PropertySheet* sheet);
    // The pass a shadow pass of the subshader applies (its own or the
    // shader's), or null. Kind 8 caster, 9 collector.
    ShaderScript::Pass* ShadowPassFor(int subShaderIndex, int lightMode) const;
    // The state hash of the shader's shadow pass (8 caster, 9 collector) with
    // a material's keywords and sheet; 0 when there is none.
    int ShadowPassStateHash(int lightMode, const ShaderKeywordSet& keywords,
                            const ShaderScript::PropertySheet* sheet) const;
    // Whether that shadow pass reads the property.
    bool ShadowPassReadsProperty(int lightMode, int id) const;
    ShaderScript::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    ShaderScript::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }

    Dependencies& GetDependencies() { return m_Dependencies; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }

    // Materials whose sheets were built from this shader.
    List<Rarod::Material>& GetMaterialList() { return m_Materials; }

    // Whether the compiled shader is the shared error shader.
    bool UsesErrorShader() const;
    // Frees an own compiled shader and takes the error shader (or none, when
    // its compile failed).
    void UseErrorShader();

private:
    friend void ReloadAllShaders();
    friend void ShutdownShaderAssets();
    void LookupShadowPasses();
    void ClearShadowPasses()
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCollectorPass = nullptr;
    }
    // Frees an own compiled shader; the pointer and the shadow passes are
    // cleared first, so that no lookup meets freed memory.
    void ReleaseCompiledShader();

    ShaderScript::IntShader* m_CompiledShader;
    ShaderScript::Pass* m_ShadowCasterPass;
    ShaderScript::Pass* m_ShadowCollectorPass;
    List<Rarod::Material> m_Materials;
    EngineString m_ShaderName;
    Dependencies m_Dependencies;
    bool m_ShaderIsBaked;
    bool m_NeedsParsing;
};

// Every shader compiled again (the device lost its resources); materials keep
// their sheets.
void ReloadAllShaders();
// Frees the error shader; shaders that held it are left without a compiled
// shader.
void ShutdownShaderAssets();
// ShutdownShaderAssets, then the shader globals.
void ShutdownShaderSystem();
// The shader system's entries of the engine hooks: the default shader at
// graphics start-up, the shutdown, the materials' sheets dropped; and the
// shader reload of the graphics device.
void InstallShaderHooks(EngineServiceHooks& hooks);
