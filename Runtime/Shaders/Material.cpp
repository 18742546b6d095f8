/*
 * Keeps a material's values in two places: saved properties, which are serialized and hold colours
 * as they were given, and a property sheet made by the shader, which the pass calls draw with.
 * Shader defaults fill the gaps in the saved values, then the saved values are laid over a new
 * sheet. Setters update both places, mark the cached pass sheets as stale and refresh the shadow
 * hashes last. A sheet can be absent when no compiled shader is found, so its users check for
 * null.
 */
#include "Runtime/Shaders/Material.h"
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

using ShaderScript::PropertySheet;

namespace
{
// Vector2f and ColorRGBA nodes of a material carry this meta flag.
const uint32_t kFlowStyleNode = 0x200000;
const int kProceduralMaterialClassID = CLASS_ProceduralMaterial;
// While this is null, InstanceForOwner copies procedural materials like ordinary ones.
ProceduralMaterialCloneFunction g_CloneProcedural = nullptr;
// The default materials are remembered by instance ID and not by pointer, so that one destroyed in
// the meantime is not found and a new one is made.
int g_DefaultMaterialID = 0;
int g_HiddenDefaultMaterialID = 0;
} // namespace

// A saved colour's pair: its value node carries the flow-style flag.
template <>
struct SerializeTraits<std::pair<SavedPropertyName, ColorRGBAf>>
{
    typedef std::pair<SavedPropertyName, ColorRGBAf> value_type;
    static const char* GetTypeString() { return "pair"; }
    // A name and a colour hold no object references, so there is nothing here to remap.
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr size_t MinimumStreamSize() { return 4 + 16; }
    // The name is streamed as text while memory holds an ID, so the pair cannot be copied as raw
    // bytes.
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second", kFlowStyleNode);
    }
};

void SetProceduralMaterialCloneFunction(ProceduralMaterialCloneFunction function)
{
    g_CloneProcedural = function;
}

float GammaToLinearSpace(float value)
{
    // The sRGB curve has a straight part near black and a power part above it: 0.5 becomes (0.555
    // / 1.055) ^ 2.4, about 0.214. Negative input takes the straight part and keeps its sign.
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    // From 1 upwards a plain power is used. It meets the curve at 1, and brighter values go on
    // growing: 2 becomes about 5.28.
    return std::pow(value, 2.4f);
}

float LinearToGammaSpace(float value)
{
    // Negative values are cut to 0 here, unlike in the other direction, so they do not survive a
    // round trip.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    // The exponent is 1 / 2.4 rounded, so converting there and back gives a close value, not
    // always the identical one. About 0.214 returns to about 0.5.
    if (value <= 1.0f)
        return 1.055f * std::pow(value, 0.41666f) - 0.055f;
    return std::pow(value, 0.41666f);
}

namespace
{
// Alpha never changes.
Vector4f ColorToLinear(const ColorRGBAf& c)
{
    return Vector4f(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
}
} // namespace

// ---------------------------------------------------------------------------
// Serialized form

template <class TransferFunction>
void SavedPropertyName::Transfer(TransferFunction& transfer)
{
    // IDs depend on the order in which names are interned and can differ between runs, so the text
    // is stored and interned again on reading. Remapping does nothing because a name holds no
    // reference.
    if constexpr (TransferFunction::IsReading())
    {
        EngineString name;
        transfer.Transfer(name, "name");
        index = FastPropertyName::InternName(name.c_str());
    }
    else if constexpr (!TransferFunction::IsRemapping())
    {
        EngineString name(FastPropertyName::NameOf(index));
        transfer.Transfer(name, "name");
    }
}

template <class TransferFunction>
void RarodTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale", kFlowStyleNode);
    transfer.Transfer(m_Offset, "m_Offset", kFlowStyleNode);
}

template <class TransferFunction>
void RarodPropertySheet::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    // One function serves reading, writing and the type tree, so the order of these calls is the
    // stored layout and changes for all of them together.
    transfer.Transfer(m_TexEnvs, "m_TexEnvs");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_Colors, "m_Colors");
}

namespace Rarod
{
RAROD_IMPLEMENT_CLASS(Material, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Material)

void Material::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

template <class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    // The keyword names are stored, not the set. The set, the sheet and the shadow hashes are
    // derived from stored values and rebuilt in AwakeAfterLoad.
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

// The procedural material streams this part first.
template void Material::Transfer(StreamWriteTransfer&);
// The template body lives in this source file, so other files can link just the forms instantiated
// here.
template void Material::Transfer(StreamReadTransfer&);
template void Material::Transfer(ReferenceRemapTransfer&);
template void Material::Transfer(TypeTreeBuildTransfer&);

// ---------------------------------------------------------------------------
// Lifetime

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PropertySheet(nullptr), m_PropertiesChanged(false), m_RenderQueue(2000),
      m_OwnerInstanceID(0), m_ShaderListNode(this), m_ShadowCollectorHash(0), m_ShadowCasterHash(0)
{
}

// The sheets are released and not deleted, since they are reference counted. Leaving the list
// keeps the shader from reaching a destroyed material.
Material::~Material()
{
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    m_PropertySheet = nullptr;
    ClearCachedPassSheets();
    m_ShaderListNode.RemoveFromList();
}

void Material::SetDefaults()
{
    Super::SetDefaults();
    DropPropertySheet();
    // The maps must be emptied before the defaults are added, because adding skips names that
    // already have a value.
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    AddNewShaderPropertiesFrom(ShaderOrDefault());
    BuildShaderKeywordSet();
    BuildPropertySheet();
}

void Material::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The keyword set comes first because BuildPropertySheet ends by computing shadow hashes from
    // it.
    BuildShaderKeywordSet();
    DropPropertySheet();
    BuildPropertySheet();
}

int Material::GetMemoryFootprint() const
{
    return Super::GetMemoryFootprint() + (m_PropertySheet != nullptr ? m_PropertySheet->MemorySize() : 0);
}

Material* Material::CreateMaterial(ObjectCreationMode mode, MemLabelId label)
{
    Material* material = static_cast<Material*>(CreateObjectOfClass(kClassID, 0, label, mode));
    if (material == nullptr)
        return nullptr;
    material->SetDefaults();
    material->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return material;
}

Material* Material::CreateWithShader(Shader* shader, uint32_t hideFlags)
{
    Material* material = static_cast<Material*>(CreateObjectOfClass(kClassID, 0, kMemShader, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    material->m_Shader = shader;
    // With a null shader this adds nothing, and BuildPropertySheet then works from the default
    // shader.
    material->AddNewShaderPropertiesFrom(shader);
    material->BuildPropertySheet();
    return material;
}

Material* Material::DefaultMaterial()
{
    if (Material* cached = dynamic_cast<Material*>(FindObjectByInstanceID(g_DefaultMaterialID)))
        return cached;
    ScriptMapper* mapper = ScriptMapperInstanceIfAny();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    if (shader == nullptr)
        shader = Shader::DefaultShader();
    Material* material = CreateWithShader(shader, kHideAndDontSave);
    // Storing 0 after a failure lets the next call try again.
    g_DefaultMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Material* Material::HiddenDefaultMaterial()
{
    if (Material* cached = dynamic_cast<Material*>(FindObjectByInstanceID(g_HiddenDefaultMaterialID)))
        return cached;
    // Unlike CreateWithShader, this assigns no shader, adds no saved values and builds no sheet.
    Material* material = static_cast<Material*>(CreateObjectOfClass(kClassID, 0, kMemShader, kCreateObjectDefault));
    if (material != nullptr)
        material->SetHideFlags(kHideAndDontSave);
    g_HiddenDefaultMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

Material* Material::InstanceForOwner(Material* material, Object* owner, bool quiet)
{
    if (material == nullptr)
        material = DefaultMaterial();
    if (material == nullptr)
        return nullptr;
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // A material already made for this owner is returned as it is, so repeated calls make one
    // copy. A null owner counts as ID 0, the value a new material starts with, so an unowned
    // material is then returned uncopied.
    if (material->m_OwnerInstanceID == ownerID)
        return material;
    // This only reports; the copy is still made.
    if (!quiet && !IsGameRunning())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak "
                          "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                          owner);

    Material* copy = nullptr;
    if (material->GetClassIDOfInstance() == kProceduralMaterialClassID && g_CloneProcedural != nullptr)
        copy = g_CloneProcedural(*material);
    else
        copy = CreateMaterial(kCreateObjectDefault, material->GetMemoryLabel());
    if (copy == nullptr)
        return nullptr;
    copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_OwnerInstanceID = ownerID;
    // The sheet is copied and not rebuilt from the saved values, because it can hold values that
    // were never saved, such as matrices. CreateMaterial may already have given the copy a sheet,
    // which is released first.
    if (material->m_PropertySheet != nullptr)
    {
        if (copy->m_PropertySheet != nullptr)
            copy->m_PropertySheet->Release();
        copy->m_PropertySheet = RAROD_NEW(PropertySheet, kMemShader, *material->m_PropertySheet);
        copy->m_PropertySheet->SetOwner(copy);
    }
    copy->m_RenderQueue = material->m_RenderQueue;
    copy->m_SavedProperties = material->m_SavedProperties;
    copy->m_ShaderKeywords = material->m_ShaderKeywords;
    // The keyword set and the hashes are taken over along with the values they were derived from,
    // so they need no recomputing.
    copy->m_KeywordSet = material->m_KeywordSet;
    copy->m_ShadowCasterHash = material->m_ShadowCasterHash;
    copy->m_ShadowCollectorHash = material->m_ShadowCollectorHash;
    // BuildPropertySheet normally enters a material in its shader's list. The sheet was copied
    // here, so this has to be done by hand.
    if (Shader* shader = copy->m_Shader.Resolve())
        shader->GetMaterialList().push_back(copy->m_ShaderListNode);
    return copy;
}

// ---------------------------------------------------------------------------
// The sheet

void Material::BuildPropertySheet()
{
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    m_PropertySheet = nullptr;
    // The material's own shader and the one in use are kept apart: the default shader may supply
    // the sheet, but the material joins the list of its own shader only.
    Shader* own = m_Shader.Resolve();
    Shader* shader = own != nullptr ? own : Shader::DefaultShader();
    // On this path the sheet stays null and the render queue keeps its earlier value.
    if (shader == nullptr || !shader->HasCompiledShader())
        return;
    m_RenderQueue = shader->RenderQueue();
    m_PropertySheet = shader->MakePropertySheet();
    if (m_PropertySheet == nullptr)
        return;
    m_PropertySheet->SetOwner(this);
    AssignDefinedPropertiesTo(*m_PropertySheet);
    if (own != nullptr)
        own->GetMaterialList().push_back(m_ShaderListNode);
    // This comes last because the hashes are computed from the finished sheet.
    UpdateShadowPassHashes();
}

void Material::DropPropertySheet()
{
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    m_PropertySheet = nullptr;
    m_ShaderListNode.RemoveFromList();
    // The cached pass sheets are left in place here; the flag makes the next pass call release
    // them.
    m_PropertiesChanged = true;
}

void Material::DropAllPropertySheets()
{
    dynamic_array<Object*> materials;
    FindObjectsOfClass(kClassID, &materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->DropPropertySheet();
}

void Material::ClearCachedPassSheets()
{
    for (CachedPassSheets& record : m_CachedPassSheets)
    {
        // The loop variable is a reference to the stored pointer, so setting it to null reaches
        // the record and a second clear does not release the sheet again.
        for (PropertySheet*& sheet : record.items)
            if (sheet != nullptr)
            {
                sheet->Release();
                sheet = nullptr;
            }
        // These two are separate members, so the loop walks their addresses to be able to null
        // them as well.
        for (PropertySheet** sheet : {&record.first, &record.second})
            if (*sheet != nullptr)
            {
                (*sheet)->Release();
                *sheet = nullptr;
            }
    }
    // No stale sheet is left, so pass calls skip the clearing until a value changes again.
    m_PropertiesChanged = false;
}

bool Material::ConvertsColor(int id) const
{
    // The sheet knows which vectors are colours. Other vectors go through unchanged even in linear
    // space, and without a sheet nothing is converted.
    return GetCurrentColorSpace() == kLinearColorSpace && m_PropertySheet != nullptr &&
           m_PropertySheet->IsColorProperty(id);
}

void Material::AssignDefinedPropertiesTo(PropertySheet& sheet)
{
    const bool linear = GetCurrentColorSpace() == kLinearColorSpace;
    // Only what the shader declares; other saved values stay saved.
    std::vector<std::pair<int, float>> floats;
    // Matches are gathered first and written afterwards, so the sheet is not modified while its
    // own map is being walked. Vectors and textures follow the same pattern.
    for (const auto& entry : sheet.GetFloats())
    {
        RarodPropertySheet::FloatMap::const_iterator saved = m_SavedProperties.m_Floats.find(entry.first);
        if (saved != m_SavedProperties.m_Floats.end())
            floats.emplace_back(entry.first, saved->second);
    }
    for (const auto& f : floats)
        sheet.PutFloat(f.first, f.second);

    std::vector<std::pair<int, Vector4f>> vectors;
    for (const auto& entry : sheet.GetVectors())
    {
        RarodPropertySheet::ColorMap::const_iterator saved = m_SavedProperties.m_Colors.find(entry.first);
        if (saved == m_SavedProperties.m_Colors.end())
            continue;
        const ColorRGBAf& c = saved->second;
        // The conversion affects the sheet alone: a saved red of 0.5 arrives there as about 0.214
        // in linear space and stays 0.5 in the saved map.
        vectors.emplace_back(entry.first, linear && sheet.IsColorProperty(entry.first) ? ColorToLinear(c)
                                                                                        : Vector4f(c.r, c.g, c.b, c.a));
    }
    for (const auto& v : vectors)
        sheet.PutVector(v.first, v.second);

    // Pointers to the saved entries are enough, as the saved map does not change before they are
    // used.
    std::vector<std::pair<int, const RarodTexEnv*>> textures;
    for (const auto& entry : sheet.GetTexEnvs())
    {
        RarodPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(entry.first);
        if (saved != m_SavedProperties.m_TexEnvs.end())
            textures.emplace_back(entry.first, &saved->second);
    }
    for (const auto& t : textures)
        sheet.PutTextureFull(t.first, t.second->m_Texture.Resolve(), t.second->m_Scale.x, t.second->m_Scale.y,
                             t.second->m_Offset.x, t.second->m_Offset.y);
}

void Material::AddNewShaderPropertiesFrom(Shader* shader)
{
    if (shader == nullptr)
        return;
    if (const PropertySheet* defaults = shader->DefaultPropertySheet())
        AddNewShaderProperties(*defaults);
}

void Material::AddNewShaderProperties(const PropertySheet& defaults)
{
    // Insert leaves an existing entry alone, so a value the material already has wins over the
    // shader's default.
    for (const auto& entry : defaults.GetFloats())
        m_SavedProperties.m_Floats.insert(std::make_pair(SavedPropertyName{entry.first}, entry.second));

    for (const auto& entry : defaults.GetVectors())
    {
        // A texture's scale and offset and its texel size also sit among the sheet's vectors. They
        // are recognised by address and skipped, or they would be saved as colours.
        bool companion = false;
        for (const auto& tex : defaults.GetTexEnvs())
            if (tex.second.scaleOffset == &entry.second || tex.second.texelSize == &entry.second)
            {
                companion = true;
                break;
            }
        if (companion)
            continue;
        const Vector4f& v = entry.second;
        m_SavedProperties.m_Colors.insert(std::make_pair(SavedPropertyName{entry.first}, ColorRGBAf(v.x, v.y, v.z, v.w)));
    }

    for (const auto& entry : defaults.GetTexEnvs())
    {
        if (m_SavedProperties.m_TexEnvs.find(entry.first) != m_SavedProperties.m_TexEnvs.end())
            continue;
        RarodTexEnv saved;
        if (entry.second.texEnv != nullptr)
        {
            // The placement holds scale x, scale y, offset x and offset y in that order. The
            // default's texture is not taken over, only its placement.
            const float* placement = entry.second.texEnv->GetPlacement();
            saved.m_Scale = Vector2f(placement[0], placement[1]);
            saved.m_Offset = Vector2f(placement[2], placement[3]);
        }
        m_SavedProperties.m_TexEnvs.insert(std::make_pair(SavedPropertyName{entry.first}, saved));
    }
}

void Material::UpdateShadowPassHashes()
{
    // Zeroing first means a material without a shader of its own or without a sheet ends with both
    // hashes at 0.
    m_ShadowCasterHash = 0;
    m_ShadowCollectorHash = 0;
    Shader* shader = m_Shader.Resolve();
    if (shader == nullptr || m_PropertySheet == nullptr)
        return;
    m_ShadowCasterHash = shader->ShadowPassStateHash(kLightModeShadowCaster, m_KeywordSet, m_PropertySheet);
    m_ShadowCollectorHash = shader->ShadowPassStateHash(kLightModeShadowCollector, m_KeywordSet, m_PropertySheet);
}

void Material::UpdateShadowPassHashesFor(int id)
{
    Shader* shader = m_Shader.Resolve();
    if (shader == nullptr || m_PropertySheet == nullptr)
        return;
    // A hash is recomputed only if its pass reads the changed property. The setters call this
    // after writing the sheet, since the hash is taken from the sheet's current values.
    if (shader->ShadowPassReadsProperty(kLightModeShadowCaster, id))
        m_ShadowCasterHash = shader->ShadowPassStateHash(kLightModeShadowCaster, m_KeywordSet, m_PropertySheet);
    if (shader->ShadowPassReadsProperty(kLightModeShadowCollector, id))
        m_ShadowCollectorHash = shader->ShadowPassStateHash(kLightModeShadowCollector, m_KeywordSet, m_PropertySheet);
}

void Material::BuildShaderKeywordSet()
{
    // The loop below only switches keywords on, so without the reset removed ones would stay
    // enabled.
    m_KeywordSet.Reset();
    for (const EngineString& keyword : m_ShaderKeywords)
        m_KeywordSet.Enable(ShaderKeywordIndex(keyword.c_str()));
}

void Material::SetShaderKeywords(const std::vector<EngineString>& keywords)
{
    // Each step uses the one before: the set is built from the names and the hashes from the set.
    m_ShaderKeywords = keywords;
    BuildShaderKeywordSet();
    UpdateShadowPassHashes();
}

// ---------------------------------------------------------------------------
// Drawing

template <class Apply>
const ChannelBindings* Material::WithMaterialKeywords(Apply apply)
{
    // The global keywords are saved, widened by the material's own and put back at the end. With A
    // set globally and B on the material, the pass is chosen under A and B, and the next material
    // again starts from A alone.
    const ShaderKeywordSet saved = g_ShaderKeywords;
    g_ShaderKeywords |= m_KeywordSet;
    // Cached sheets made from older values have to go before the pass is applied.
    if (m_PropertiesChanged)
        ClearCachedPassSheets();
    EnsurePropertySheet();
    // The callbacks read m_PropertySheet when they run, not when they are made, so they see a
    // sheet that was created just above.
    const ChannelBindings* bindings = m_PropertySheet != nullptr ? apply() : nullptr;
    g_ShaderKeywords = saved;
    return bindings;
}

const ChannelBindings* Material::SetPass(int passIndex, int subShaderIndex)
{
    Shader* shader = ShaderOrDefault();
    if (shader == nullptr)
        return nullptr;
    return WithMaterialKeywords([&] { return shader->ApplyPass(subShaderIndex, passIndex, m_PropertySheet); });
}

const ChannelBindings* Material::SetPassWithShader(int passIndex, Shader* shader, int subShaderIndex)
{
    // Another shader is drawn with this material's sheet and keywords; no shader, or the
    // material's own, takes the normal path.
    if (shader == nullptr || shader == ShaderOrDefault())
        return SetPass(passIndex, subShaderIndex);
    return WithMaterialKeywords([&] { return shader->ApplyPass(subShaderIndex, passIndex, m_PropertySheet); });
}

const ChannelBindings* Material::SetShadowCasterPass(Shader* shader, int subShaderIndex)
{
    if (shader == nullptr)
        return nullptr;
    return WithMaterialKeywords([&] { return shader->ApplyShadowCasterPass(subShaderIndex, m_PropertySheet); });
}

const ChannelBindings* Material::SetShadowCollectorPass(Shader* shader, int subShaderIndex)
{
    if (shader == nullptr)
        return nullptr;
    return WithMaterialKeywords([&] { return shader->ApplyShadowCollectorPass(subShaderIndex, m_PropertySheet); });
}

int Material::RenderQueue()
{
    // BuildPropertySheet takes the queue from the shader, so the sheet is ensured before the field
    // is read.
    EnsurePropertySheet();
    return m_RenderQueue;
}

Shader* Material::ShaderOrDefault() const
{
    Shader* shader = m_Shader.Resolve();
    return shader != nullptr ? shader : Shader::DefaultShader();
}

int Material::PassCount() const
{
    Shader* shader = ShaderOrDefault();
    return shader != nullptr ? shader->PassCount() : 0;
}

// ---------------------------------------------------------------------------
// Properties

void Material::SetFloat(int id, float value)
{
    EnsurePropertySheet();
    m_PropertiesChanged = true;
    RarodPropertySheet::FloatMap::iterator saved = m_SavedProperties.m_Floats.find(id);
    // Only an existing saved entry is updated. A value for any other name lives in the sheet alone
    // and is gone once the sheet is rebuilt from the saved values.
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->PutFloat(id, value);
    UpdateShadowPassHashesFor(id);
}

void Material::SetColor(int id, const ColorRGBAf& color)
{
    EnsurePropertySheet();
    m_PropertiesChanged = true;
    RarodPropertySheet::ColorMap::iterator saved = m_SavedProperties.m_Colors.find(id);
    // The saved map keeps the colour as given, and only the sheet gets the linear form. Storing
    // the converted value would convert it again at the next rebuild.
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->PutVector(id, ConvertsColor(id) ? ColorToLinear(color)
                                                         : Vector4f(color.r, color.g, color.b, color.a));
    UpdateShadowPassHashesFor(id);
}

void Material::SetColorComponent(int id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsurePropertySheet();
    m_PropertiesChanged = true;
    RarodPropertySheet::ColorMap::iterator saved = m_SavedProperties.m_Colors.find(id);
    // Components 0 to 3 are r, g, b and a, reached by stepping from r, which relies on the four
    // floats lying next to each other in that order.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    if (m_PropertySheet != nullptr)
        // Alpha stays as given, as in every other colour path.
        m_PropertySheet->PutVectorComponent(id, component,
                                            component < 3 && ConvertsColor(id) ? GammaToLinearSpace(value) : value);
    UpdateShadowPassHashesFor(id);
}

ColorRGBAf Material::GetColor(int id)
{
    EnsurePropertySheet();
    if (m_PropertySheet == nullptr)
        return ColorRGBAf(0, 0, 0, 0);
    int source = 0;
    const float* v = m_PropertySheet->GetVectorPointer(id, &source);
    // Only a value held by the sheet itself counts; one found elsewhere is reported as transparent
    // black.
    if (source != ShaderScript::kSourceSheet)
        return ColorRGBAf(0, 0, 0, 0);
    // This undoes the conversion made when the colour was written, so callers get back nearly the
    // value they set.
    if (ConvertsColor(id))
        return ColorRGBAf(LinearToGammaSpace(v[0]), LinearToGammaSpace(v[1]), LinearToGammaSpace(v[2]), v[3]);
    return ColorRGBAf(v[0], v[1], v[2], v[3]);
}

void Material::SetMatrix(int id, const float matrix[16])
{
    EnsurePropertySheet();
    m_PropertiesChanged = true;
    // Matrices have no saved map, so they are neither serialized nor restored when the sheet is
    // rebuilt.
    if (m_PropertySheet != nullptr)
        m_PropertySheet->PutFloatArray(id, 16, matrix);
    UpdateShadowPassHashesFor(id);
}

void Material::SetTexture(int id, Texture* texture)
{
    EnsurePropertySheet();
    m_PropertiesChanged = true;
    RarodPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture;
    if (m_PropertySheet != nullptr)
        m_PropertySheet->PutTexture(id, texture);
    UpdateShadowPassHashesFor(id);
}

Texture* Material::GetTexture(int id)
{
    EnsurePropertySheet();
    // The answer comes from the saved map and not from the sheet, so a name without a saved entry
    // gives null.
    RarodPropertySheet::TexEnvMap::const_iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Resolve() : nullptr;
}

void Material::SetTextureScaleOffsetComponent(int id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    EnsurePropertySheet();
    m_PropertiesChanged = true;
    RarodPropertySheet::TexEnvMap::iterator saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // Components 0 and 1 are scale x and y, 2 and 3 are offset x and y. For component 3 the
        // pair is the offset and 3 % 2 is 1, so y is written.
        Vector2f& pair = component < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        (component % 2 == 0 ? pair.x : pair.y) = value;
    }
    if (m_PropertySheet != nullptr)
        m_PropertySheet->PutTextureScaleOffsetComponent(id, component, value);
    UpdateShadowPassHashesFor(id);
}

bool Material::HasProperty(int id)
{
    EnsurePropertySheet();
    return m_PropertySheet != nullptr && m_PropertySheet->HasProperty(id);
}

void Material::SetShader(Shader* shader)
{
    // The node leaves the old shader's list before the shader changes; BuildPropertySheet enters
    // it in the new one.
    m_ShaderListNode.RemoveFromList();
    if (shader != nullptr)
    {
        m_Shader = shader;
        // Saved values the new shader does not declare are kept, so they apply again if the
        // earlier shader is set once more.
        AddNewShaderPropertiesFrom(shader);
        BuildPropertySheet();
        // The cached pass sheets were made for the previous shader and must not be used with the
        // new one.
        ClearCachedPassSheets();
        return;
    }
    m_Shader = PPtr<Shader>();
    Shader* fallback = Shader::DefaultShader();
    // With no default shader either, the queue returns to 2000, the value the constructor sets.
    m_RenderQueue = fallback != nullptr ? fallback->RenderQueue() : 2000;
}
} // namespace Rarod
