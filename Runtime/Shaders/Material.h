#pragma once
// The material: the shader it draws with, the values saved for the shader's
// properties, the keywords it switches on, and the property sheet built from
// them that every pass reads. Colours are saved as given (gamma space); the
// sheet holds them converted while the engine renders in linear space.
#include <map>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
struct ChannelBindings;

// A saved property's key: its shader property ID, written as its name.
struct SavedPropertyName
{
    int index = kShaderPropNone;

    static const char* GetTypeString() { return "FastPropertyName"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Ordered by ID; lookups take a bare ID too.
struct SavedPropertyLess
{
    using is_transparent = void;
    bool operator()(const SavedPropertyName& a, const SavedPropertyName& b) const { return a.index < b.index; }
    bool operator()(const SavedPropertyName& a, int b) const { return a.index < b; }
    bool operator()(int a, const SavedPropertyName& b) const { return a < b.index; }
};

// A saved texture property: the texture and its placement.
struct RarodTexEnv
{
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "RarodTexEnv"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The values a material keeps for its shader's properties.
struct RarodPropertySheet
{
    typedef std::map<SavedPropertyName, RarodTexEnv, SavedPropertyLess> TexEnvMap;
    typedef std::map<SavedPropertyName, float, SavedPropertyLess> FloatMap;
    typedef std::map<SavedPropertyName, ColorRGBAf, SavedPropertyLess> ColorMap;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    static const char* GetTypeString() { return "RarodPropertySheet"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

namespace Rarod
{
class Material : public NamedObject, public ShaderScript::PropertySheetOwner
{
    RAROD_DECLARE_CLASS(Material, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    void SetDefaults() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    int GetMemoryFootprint() const override;

    static Material* CreateMaterial(ObjectCreationMode mode, MemLabelId label);
    // Named after the shader's name; the engine's own materials take hide flags 13.
    static Material* CreateWithShader(Shader* shader, uint32_t hideFlags);
    // With the shader "Diffuse", or the default shader; remade when destroyed.
    static Material* DefaultMaterial();
    // Without a shader; hidden.
    static Material* HiddenDefaultMaterial();
    // The material the owner draws with alone: the same one when it already
    // belongs to the owner, else a copy named "... (Instance)".
    static Material* InstanceForOwner(Material* material, Object* owner, bool quiet);

    // Drawing: the channel bindings of the applied pass, or null.
    const ChannelBindings* SetPass(int passIndex, int subShaderIndex = 0);
    const ChannelBindings* SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex);
    const ChannelBindings* SetShadowCasterPass(Shader* shader, int subShaderIndex);
    const ChannelBindings* SetShadowCollectorPass(Shader* shader, int subShaderIndex);
    int RenderQueue();
    Shader* ShaderOrDefault() const;
    const PPtr<Shader>& ShaderPPtr() const { return m_Shader; }
    int PassCount() const;

    // Properties. Each setter builds the sheet first when it is missing;
    // IDs that are not saved change only the sheet.
    void SetFloat(int id, float value);
    void SetColor(int id, const ColorRGBAf& color);
    void SetColorComponent(int id, int component, float value);
    ColorRGBAf GetColor(int id);
    void SetMatrix(int id, const float matrix[16]);
    void SetTexture(int id, Texture* texture);
    Texture* GetTexture(int id);
    void SetTextureScaleOffsetComponent(int id, int component, float value);
    bool HasProperty(int id);
    void SetShader(Shader* shader);

    // The sheet (built when missing), or null when the shader has no
    // compiled shader.
    ShaderScript::PropertySheet* GetPropertySheet()
    {
        EnsurePropertySheet();
        return m_PropertySheet;
    }
    ShaderScript::PropertySheet* GetPropertySheetIfBuilt() const { return m_PropertySheet; }
    void BuildPropertySheet();
    // Releases the sheet; the next use builds it again.
    void DropPropertySheet();
    // Every material's sheet dropped (level loads, device resets).
    static void DropAllPropertySheets();
    void ClearCachedPassSheets();

    void MarkPropertiesChanged() override { m_PropertiesChanged = true; }
    bool PropertiesChanged() const { return m_PropertiesChanged; }

    RarodPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    std::vector<EngineString>& GetShaderKeywords() { return m_ShaderKeywords; }
    void SetShaderKeywords(const std::vector<EngineString>& keywords);
    const ShaderKeywordSet& GetKeywordSet() const { return m_KeywordSet; }
    void BuildShaderKeywordSet();
    int GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    int GetShadowCasterHash() const { return m_ShadowCasterHash; }
    int GetShadowCollectorHash() const { return m_ShadowCollectorHash; }
    ListNode<Material>& GetShaderListNode() { return m_ShaderListNode; }

private:
    struct CachedPassSheets
    {
        std::vector<ShaderScript::PropertySheet*> items;
        ShaderScript::PropertySheet* first = nullptr;
        ShaderScript::PropertySheet* second = nullptr;
    };

    void EnsurePropertySheet()
    {
        if (m_PropertySheet == nullptr)
            BuildPropertySheet();
    }
    void AssignDefinedPropertiesTo(ShaderScript::PropertySheet& sheet);
    void AddNewShaderProperties(const ShaderScript::PropertySheet& defaults);
    void AddNewShaderPropertiesFrom(Shader* shader);
    void UpdateShadowPassHashes();
    void UpdateShadowPassHashesFor(int id);
    // Whether the sheet's value of ID is converted between gamma and linear.
    bool ConvertsColor(int id) const;
    // The keywords ORed into the current set around one pass application.
    template <class Apply>
    const ChannelBindings* WithMaterialKeywords(Apply apply);

    PPtr<Shader> m_Shader;
    ShaderScript::PropertySheet* m_PropertySheet;
    bool m_PropertiesChanged;
    std::vector<CachedPassSheets> m_CachedPassSheets;
    int m_RenderQueue;
    int m_OwnerInstanceID;
    RarodPropertySheet m_SavedProperties;
    ListNode<Material> m_ShaderListNode;
    std::vector<EngineString> m_ShaderKeywords;
    ShaderKeywordSet m_KeywordSet;
    int m_ShadowCollectorHash;
    int m_ShadowCasterHash;
};
} // namespace Rarod

// Copies a procedural material (class 185) for InstanceForOwner; filled by
// the procedural-materials layer. Null: such a material is copied as a plain
// material.
typedef Rarod::Material* (*ProceduralMaterialCloneFunction)(Rarod::Material& source);
void SetProceduralMaterialCloneFunction(ProceduralMaterialCloneFunction function);

// Colour conversion of one channel between gamma and linear space.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);
