/*
 * Builds the runtime shader for the current device from a parsed tree. Control goes from
 * ParseShader down through shader, subshader, pass, program and subprogram; a step allocates its
 * object and returns it to the step above, which attaches it. Two property records travel along:
 * the pass's own set, filled by state, texture stages and programs, and the subshader's list,
 * which collects the same IDs plus the built-in ones. What cannot run shows up as a dropped
 * subshader or a program marked not supported, so ParseShader judges the result by the subshader
 * count at the end.
 */
#include "External/shaderscript/Library/ShaderConversion.h"
#include <algorithm>
#include "External/shaderscript/Library/ShaderParser.h"
#include "External/shaderscript/Library/shaderprogram.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/GfxDevice/ShaderErrorList.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

namespace ShaderScript
{
namespace
{
// Sizes in bytes that Register hands to the pass's set: a vector is four floats (16), a matrix
// four vectors (64). The last value is a different thing, a cap on the textures of one subprogram
// that holds even where the device offers more.
enum
{
    kFloatBytes = 4,
    kVectorBytes = 16,
    kMatrixBytes = 64,
    kTextureBytes = 80,
    kMaxTextureParams = 8
};

// Where a pass's property IDs are recorded: the pass's own set (ordinary
// properties, with their bytes) and its subshader's list (every ID).
struct PropertyUsage
{
    UsedPropertyList& pass;
    std::vector<int>& subShader;
    // Built-in IDs skip the pass's set but still reach the subshader's list. That list stays free
    // of duplicates and keeps the order of first use; the search is linear.
    void Register(int id, int bytes)
    {
        if (id == kShaderPropNone)
            return;
        if (!IsBuiltinShaderPropertyID(id))
            pass.Add(id, bytes);
        if (std::find(subShader.begin(), subShader.end(), id) == subShader.end())
            subShader.push_back(id);
    }
};

// Keeps the literal next to the ID, so a value without a property still comes through; Register
// ignores kShaderPropNone.
FloatOrProperty ConvertFloat(const ParserFloatOrProperty& parsed, PropertyUsage& usage)
{
    usage.Register(parsed.ID, kFloatBytes);
    return FloatOrProperty{parsed.val, parsed.ID};
}

// A property for the whole vector wins and the components stay as constructed. Otherwise the four
// components are converted one by one and may mix numbers and properties: a vector with two
// component properties registers two entries of 4 bytes, not one of 16.
VectorOrProperty ConvertVector(const ParserVectorOrProperty& parsed, PropertyUsage& usage)
{
    VectorOrProperty out;
    if (parsed.ID != kShaderPropNone)
    {
        out.id = parsed.ID;
        usage.Register(parsed.ID, kVectorBytes);
        return out;
    }
    for (int i = 0; i < 4; ++i)
        out.components[i] = ConvertFloat(parsed.v[i], usage);
    return out;
}

// The sign is tested before narrowing, because a plain cast would turn -1 into 255 and pass it off
// as a source. RecheckDefault comes last, when the channels and both masks are in place.
void CopyParsedChannels(const ParserChannelBindings& parsed, ChannelBindings& out)
{
    for (int t = 0; t < ChannelBindings::kTargetSlotCount; ++t)
        out.channels[t] = parsed.channels[t] < 0 ? uint8_t(ChannelBindings::kUnbound) : uint8_t(parsed.channels[t]);
    out.targetMask = parsed.targetMask;
    out.sourceMask = parsed.sourceMask;
    out.RecheckDefault();
}

// A set is ordered pass, fail, depth fail, compare function, the order in which ConvertPassState
// unpacks it.
bool IsDefaultStencilSet(const int set[4])
{
    return set[0] == kStencilOpKeep && set[1] == kStencilOpKeep && set[2] == kStencilOpKeep && set[3] == kFuncAlways;
}

// Subprograms held while a program is converted, by keyword mask in the
// order the masks first appeared.
struct HeldSubProgram
{
    uint64_t keywords;
    SubProgram* subProgram;
};

// False as well for a null subprogram or one without a GPU program, so such an entry can be
// replaced in ConvertProgram.
bool HasSupportedGpuProgram(const SubProgram* subProgram)
{
    return subProgram && subProgram->Program() && subProgram->Program()->IsSupported();
}
} // namespace

// ---------------------------------------------------------------------------

IntShader* ParseShader(const char* text, size_t length, ShaderDependencyList* list, int mode,
                       std::unique_ptr<ParserShader>& tree, ShaderErrorList& errors, int apiKind)
{
    // Must come before the parse, since HasErrors below asks the same list that earlier work may
    // have written to.
    errors.RemoveTransient();
    tree = ParseShaderText(text, length, apiKind, errors);
    // A tree can exist and still be refused, because grammar actions may log an error while
    // parsing goes on. The caller then keeps the tree although the result is null.
    if (!tree || errors.HasErrors())
        return nullptr;
    IntShader* shader = ConvertShader(*tree, list, mode, errors);
    if (shader == nullptr)
        return nullptr;
    if (shader->GetSubShaderCount() > 0)
        return shader;
    // With Fallback Off the null result is deliberate and adds no message here.
    if (!tree->fallbackOff)
        errors.Add("No subshaders can run on this graphics card", -1, true);
    delete shader;
    return nullptr;
}

IntShader* ConvertShader(const ParserShader& tree, ShaderDependencyList* list, int mode, ShaderErrorList& errors)
{
    // The list starts afresh in mode 0; in other modes the entries already there stay and the
    // lookups below get them.
    if (mode == 0 && list)
        list->clear();
    IntShader* shader = new IntShader();
    // A shader naming itself as fallback gets no fallback name, just a message. The empty test
    // comes first so that an unnamed shader without a fallback is not reported as falling back to
    // itself.
    if (tree.fallbackName.empty() || tree.fallbackName != tree.name)
        shader->SetFallbackName(tree.fallbackName);
    else
        errors.Add(FormatToString("can't fallback to the same shader name '%s'", tree.name.c_str()).c_str(), 0,
                   true);
    shader->SetName(tree.customEditorName);
    shader->SetDependencies(tree.dependencies);

    PropertySheet* defaults = new PropertySheet();
    for (const ParserProperty& property : tree.properties)
    {
        const int id = FastPropertyName::InternName(property.name.c_str());
        const float* d = property.defaults;
        // Defaults are four floats whatever the kind: colors and vectors use all of them, floats
        // and ranges read just d[0]. A color differs from a vector by the mark set on its ID.
        switch (property.kind)
        {
        case ParserProperty::kColor:
            defaults->MarkColorProperty(id);
            defaults->PutVectorValues(id, d[0], d[1], d[2], d[3]);
            break;
        case ParserProperty::kVector: defaults->PutVectorValues(id, d[0], d[1], d[2], d[3]); break;
        case ParserProperty::kFloat:
        case ParserProperty::kRange: defaults->PutFloat(id, d[0]); break;
        case ParserProperty::kTexture:
        {
            const ParserTextureDefault& texture = property.texture;
            defaults->GetOrCreateTexEnvEntry(id).texEnv->FromPropertyDefault(
                texture.defaultName.c_str(), texture.matrixName.c_str(), texture.dimension, texture.texGen);
            break;
        }
        default: break;
        }
    }
    shader->SetDefaultProperties(defaults);

    // A null subshader is skipped without ending the conversion, so the remaining ones can still
    // serve.
    for (const auto& parsed : tree.subShaders)
        if (SubShader* subShader = ConvertSubShader(*parsed, list, mode, errors))
            shader->AddSubShader(subShader);
    // Pruning follows the fallback, so it sees the shader with its fallback resolved. ParseShader
    // counts subshaders after both steps.
    shader->ResolveFallback(list, mode);
    shader->CheckDependenciesAndPrune(list, mode);
    return shader;
}

// Returns null as soon as a UsePass yields nothing; passes already converted for this subshader
// are given up with it.
SubShader* ConvertSubShader(const ParserSubShader& parsed, ShaderDependencyList* list, int mode,
                            ShaderErrorList& errors)
{
    SubShader* subShader = new SubShader();
    for (const auto& basePass : parsed.passes)
    {
        switch (basePass->kind)
        {
        case ParserBasePass::kPass:
            subShader->AddPass(
                ConvertPass(static_cast<const ParserPass&>(*basePass), errors, subShader->GetUsedProperties()));
            break;
        case ParserBasePass::kGrabPass:
            subShader->AddPass(ConvertGrabPass(static_cast<const ParserGrabPass&>(*basePass)));
            break;
        case ParserBasePass::kUsePass:
        {
            const std::string& name = static_cast<const ParserUsePass&>(*basePass).name;
            // The last slash splits the name, as shader names may contain slashes themselves:
            // "FX/Glow/BASE" looks for pass "BASE" in shader "FX/Glow". A slash at position 0
            // would leave an empty shader name and counts as an error.
            const size_t slash = name.rfind('/');
            int added = 0;
            if (slash == std::string::npos || slash == 0)
                errors.Add(("UsePass: unable to separate shader/passname part in '" + name + "'").c_str(), -1, false);
            else if (IntShader* other = FindShaderForParse(name.substr(0, slash), list, mode))
            {
                // Passes are borrowed from the other shader's first subshader alone; a match in a
                // later one is not looked for.
                if (other->GetSubShaderCount() > 0)
                    added = SubShader::AppendPassesNamed(other->GetSubShader(0), name.substr(slash + 1), *subShader);
            }
            // Reached with 0 for a malformed name, a shader that was not found, one without
            // subshaders, or no pass of that name. Running with a pass missing would draw
            // something else, so the whole subshader goes.
            if (added == 0)
            {
                delete subShader;
                return nullptr;
            }
            subShader->SetValidPassCount(subShader->GetValidPassCount() + added);
            break;
        }
        default: break;
        }
    }
    subShader->GetTags() = parsed.tags;
    subShader->SetLOD(parsed.lod);
    return subShader;
}

// State and texture stages register their properties in both records at once, while the programs
// know just the pass's set. That is why the set is walked again at the end, after the programs are
// converted.
Pass* ConvertPass(const ParserPass& parsed, ShaderErrorList& errors, std::vector<int>& subShaderProperties)
{
    Pass* pass = new Pass(Pass::kNormal);
    PassRenderState& state = pass->GetState();
    ConvertPassState(parsed.state, state, pass->GetUsedProperties(), subShaderProperties);
    CopyParsedChannels(parsed.state.channels, pass->GetChannels());
    pass->GetTags() = parsed.state.tags;
    pass->SetName(parsed.state.name);

    // Slot 0 is left out because StoreProgram files programs under 1 to 5.
    for (int slot = 1; slot < ParserPass::kProgramSlotCount; ++slot)
    {
        if (!parsed.programs[slot])
            continue;
        Program* program = ConvertProgram(*parsed.programs[slot], errors, pass->GetUsedProperties());
        // SetProgram answers a channel mask that is gathered on the pass. The reference from
        // ConvertProgram is released only after the state has been given the program.
        pass->AddProgramChannelMask(state.SetProgram(slot, program));
        if (program)
            program->Release();
    }

    PropertyUsage usage{pass->GetUsedProperties(), subShaderProperties};
    const int stageCount = int(parsed.stages.size());
    // The array is handed to the pass below and is not freed here; without stages the pass gets
    // null and a count of 0.
    TextureStage* stages = stageCount > 0 ? new TextureStage[size_t(stageCount)] : nullptr;
    for (int i = 0; i < stageCount; ++i)
    {
        const ParserTextureStage& from = parsed.stages[size_t(i)];
        TextureStage& to = stages[i];
        to.textureProperty = from.textureID;
        usage.Register(from.textureID, kTextureBytes);
        to.matrixProperty = from.matrixID;
        usage.Register(from.matrixID, kMatrixBytes);
        to.colorCombiner = from.colorCombiner;
        to.alphaCombiner = from.alphaCombiner;
        if (from.hasConstantColor)
        {
            to.constantColor = ConvertVector(from.constantColor, usage);
            to.setsConstantColor = true;
        }
    }
    pass->SetTextureStages(stageCount, stages);
    // What the programs read reaches the subshader's list too.
    for (int id : pass->GetUsedProperties().Ids())
        usage.Register(id, 0);
    return pass;
}

Pass* ConvertGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kGrab);
    pass->SetName(parsed.name);
    pass->GetTags() = parsed.tags;
    // Without a name the pass's grab texture name stays as constructed, instead of becoming the ID
    // of an empty string.
    if (!parsed.textureName.empty())
        pass->SetGrabTextureName(FastPropertyName::InternName(parsed.textureName.c_str()));
    return pass;
}

// Fills the state in two parts: values that may come from a property are converted and registered,
// while fixed settings are gathered into four descriptions from which the device makes state
// objects.
void ConvertPassState(const ParserState& parsed, PassRenderState& state, UsedPropertyList& used,
                      std::vector<int>& subShaderProperties)
{
    PropertyUsage usage{used, subShaderProperties};
    state.alphaTestRef = ConvertFloat(parsed.alphaTestRef, usage);
    state.shininess = ConvertFloat(parsed.shininess, usage);
    state.stencilRef = ConvertFloat(parsed.stencilRef, usage);
    state.fogDensity = ConvertFloat(parsed.fogDensity, usage);
    state.fogStart = ConvertFloat(parsed.fogStart, usage);
    state.fogEnd = ConvertFloat(parsed.fogEnd, usage);
    state.color = ConvertVector(parsed.color, usage);
    state.diffuse = ConvertVector(parsed.diffuse, usage);
    state.ambient = ConvertVector(parsed.ambient, usage);
    state.specular = ConvertVector(parsed.specular, usage);
    state.emission = ConvertVector(parsed.emission, usage);
    state.fogColor = ConvertVector(parsed.fogColor, usage);
    state.lighting = parsed.lighting;
    state.alphaToMask = parsed.alphaToMask;
    state.separateSpecular = parsed.separateSpecular;
    state.fogMode = parsed.fogMode;
    state.colorMaterial = parsed.colorMaterial;

    GfxDepthDesc depth;
    depth.depthWrite = parsed.zWrite ? 1 : 0;
    depth.depthFunc = parsed.zTest;

    GfxRasterDesc raster;
    raster.cullMode = parsed.cull;
    // The units may lie beyond the range of int, where a plain cast is undefined: 3e9 becomes
    // INT_MAX, and 2.7 becomes 2.
    raster.depthBias = SaturateToInt(parsed.offsetUnits);
    raster.slopeScaledDepthBias = parsed.offsetFactor;

    GfxBlendDesc blend;
    blend.srcBlend = parsed.srcBlend;
    blend.dstBlend = parsed.dstBlend;
    blend.srcBlendAlpha = parsed.srcBlendAlpha;
    blend.dstBlendAlpha = parsed.dstBlendAlpha;
    blend.blendOp = parsed.blendOp;
    blend.blendOpAlpha = parsed.blendOpAlpha;
    blend.renderTargetWriteMask = parsed.colorMask;
    blend.alphaTest = parsed.alphaTest;
    // Repeats alphaToMask inside the description, so two passes that differ in nothing else still
    // ask the device for different blend states.
    blend.reserved = parsed.alphaToMask ? 1 : 0;

    // A set written without Front or Back serves the face that is drawn.
    int front[4], back[4];
    std::copy(parsed.stencilOpFront, parsed.stencilOpFront + 4, front);
    std::copy(parsed.stencilOpBack, parsed.stencilOpBack + 4, back);
    // With front faces culled the general set goes to the back, otherwise to the front, replacing
    // that side's own set. The other side keeps what was written for it. A general set left at its
    // defaults changes neither.
    if (!IsDefaultStencilSet(parsed.stencilOp))
        std::copy(parsed.stencilOp, parsed.stencilOp + 4, parsed.cull == kCullFront ? back : front);
    GfxStencilDesc stencil;
    // Stencil is on as soon as one face differs from the defaults; masks and reference alone do
    // not turn it on.
    stencil.stencilEnable = !IsDefaultStencilSet(front) || !IsDefaultStencilSet(back);
    stencil.readMask = parsed.stencilReadMask;
    stencil.writeMask = parsed.stencilWriteMask;
    stencil.stencilPassOpFront = front[0];
    stencil.stencilFailOpFront = front[1];
    stencil.stencilZFailOpFront = front[2];
    stencil.stencilFuncFront = front[3];
    stencil.stencilPassOpBack = back[0];
    stencil.stencilFailOpBack = back[1];
    stencil.stencilZFailOpBack = back[2];
    stencil.stencilFuncBack = back[3];

    // The descriptions must be complete by here: a field set later would not reach the state
    // objects.
    GfxDevice& device = CurrentGfxDeviceOrNull();
    state.blendState = device.MakeBlendState(blend);
    state.depthState = device.MakeDepthState(depth);
    state.rasterState = device.MakeRasterState(raster);
    state.stencilState = device.MakeStencilState(stencil);
}

// Keeps one subprogram per keyword mask. Given two with the same mask, the second is not even
// converted if the first is supported; otherwise it takes the first one's place in the order.
// Variants that need native shadows the device lacks, or whose source it does not support, are
// dropped beforehand.
Program* ConvertProgram(const ParserProgram& parsed, ShaderErrorList& errors, UsedPropertyList& used)
{
    const int nativeShadows = ShaderKeywordIndex("SHADOWS_NATIVE");
    const bool deviceHasNativeShadows = GetGfxDeviceCaps().hasNativeShadowMap;
    std::vector<HeldSubProgram> held;
    for (const auto& subProgram : parsed.subPrograms)
    {
        const ShaderKeywordSet keywords = ShaderKeywordSet::FromMask(subProgram->keywords);
        if (keywords.IsEnabled(nativeShadows) && !deviceHasNativeShadows)
            continue;
        if (!IsGpuProgramSourceSupported(subProgram->text.c_str()))
            continue;
        auto same = std::find_if(held.begin(), held.end(),
                                 [&](const HeldSubProgram& h) { return h.keywords == subProgram->keywords; });
        if (same != held.end())
        {
            // The first supported one of a keyword set stays.
            if (HasSupportedGpuProgram(same->subProgram))
                continue;
            // The replacement is kept even if it is unsupported too, so a third candidate may
            // still displace it. Properties recorded for the deleted one are not taken back.
            SubProgram* replacement = ConvertSubProgram(*subProgram, errors, used);
            delete same->subProgram;
            same->subProgram = replacement;
            continue;
        }
        held.push_back({subProgram->keywords, ConvertSubProgram(*subProgram, errors, used)});
    }
    // May hold no subprograms when all were filtered out; the result is still a program, not null.
    Program* program = new Program(int(held.size()));
    for (const HeldSubProgram& h : held)
        program->AddSubProgram(h.subProgram, ShaderKeywordSet::FromMask(h.keywords));
    return program;
}

SubProgram* ConvertSubProgram(const ParserSubProgram& parsed, ShaderErrorList& errors, UsedPropertyList& used)
{
    SubProgram* subProgram = new SubProgram(parsed.text.c_str(), &errors, &used);
    ChannelBindings& bindings = subProgram->Bindings();
    // Bindings that came with the constructed subprogram win over the parsed ones. If neither
    // names a target, the vertex position is bound to target 1, the target CheckChannelBinding
    // allows for it, so the mesh still feeds the program.
    if (bindings.targetMask == 0)
        CopyParsedChannels(parsed.channels, bindings);
    if (bindings.targetMask == 0)
        bindings.Bind(kVertexChannelVertex, 1);

    GpuProgramParamSet* set = subProgram->ParamSet(0);
    for (const ParserSubProgram::VectorParam& p : parsed.vectorParams)
        set->AddVectorParam(p.name.c_str(), p.index, p.dim, &used);
    for (const ParserSubProgram::MatrixParam& p : parsed.matrixParams)
        set->AddMatrixParam(p.name.c_str(), p.index, p.rows, 4, &used);
    set->Finalize();
    for (const ParserSubProgram::TextureParam& p : parsed.textureParams)
        set->AddTextureParam(p.name.c_str(), p.unit, p.sampler, p.dim, &used);
    // The tighter of the device's units and 8 applies: nine textures on a device with 16 units are
    // one too many. Marking the program instead of failing lets ConvertProgram replace it with a
    // later variant of the same keywords.
    const int units = std::min(GetGfxDeviceCaps().maxTexImageUnits, int(kMaxTextureParams));
    if (subProgram->Program() && int(set->Textures().size()) > units)
        subProgram->Program()->SetNotSupported();
    for (const ParserSubProgram::BufferParam& p : parsed.bufferParams)
        set->AddBufferParam(p.name.c_str(), p.index, &used);
    return subProgram;
}
} // namespace ShaderScript
