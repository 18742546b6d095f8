/*
 * Prepares and applies a single pass: it works out which vertex channels the pass reads, tests the
 * pass against the device's abilities, then sets render state and program variants for drawing.
 * ComputeChannels and IsSupported have to run before Apply, which hands out the channels from the
 * first and uses the texture combiners made by the second. Programs are reference counted by the
 * render state. A grab pass sets no render state; it copies the framebuffer into a texture and
 * publishes that under a global property. Grab textures live in variables shared by all passes
 * until they are released or forgotten.
 */
#include "External/shaderscript/Library/shaderpass.h"
#include <cstring>
#include <utility>
#include <vector>
#include "External/shaderscript/Library/ShaderParser.h"
#include "External/shaderscript/Library/shaderprogram.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MurmurHash.h"
#include "Runtime/Utilities/Word.h"

namespace ShaderScript
{
// When false, applying a pass leaves the device's stencil state as it was.
bool gPassStencilSwitch = true;

namespace
{
// The position in this table is the light mode's number, so entries must keep the order of the
// mode constants.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS",      "VERTEX",      "VERTEXLM",     "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD",  "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR"};

// kTargetAllTexCoords stands for all the texture coordinate targets at once. ComputeChannels
// expands or removes it, so it does not remain in a pass's final channels.
enum
{
    kTargetVertex = 1,
    kTargetNormal = 3,
    kTargetAllTexCoords = 4,
    kTargetTexCoord0 = 5,
    kTexCoordTargetCount = 8 // targets 5-12; units from 8 up have none
};

GrabPassHooks gGrabHooks;
RenderTexture* gDefaultGrabTexture = nullptr;
// Pairs of texture property ID and grabbed texture, searched from the start since the list has no
// order.
std::vector<std::pair<int, RenderTexture*>> gNamedGrabTextures;

// Binds what texture unit i reads for a texture with this texgen mode.
void BindTexGenChannel(ChannelBindings& bindings, int texGen, int unit)
{
    // Sphere and cube modes derive their coordinates from the normal, so they need that channel
    // instead of a texture coordinate. Object mode adds nothing here, because the position is
    // already bound by BuildDefaultChannels. The remaining modes read the first texture coordinate
    // set: unit 2 goes to target 7, and units from 8 up are ignored.
    switch (texGen)
    {
    case kTexGenSphereMap:
    case kTexGenCubeReflect:
    case kTexGenCubeNormal: bindings.Bind(kVertexChannelNormal, kTargetNormal); break;
    case kTexGenObject: break;
    default:
        if (unit >= 0 && unit < kTexCoordTargetCount)
            bindings.Bind(kVertexChannelTexCoord0, kTargetTexCoord0 + unit);
        break;
    }
}

// The texture parameters of every variant of a fragment program, by their
// position in the variant's first parameter set.
void BindProgramTextureChannels(ChannelBindings& bindings, Program& program, const PropertySheet* sheet)
{
    const PropertySheet& props = sheet ? *sheet : GlobalPropertySheet();
    // Bindings from all variants add up, so the channels suit whichever variant is selected later.
    for (int s = 0; s < program.Count(); ++s)
    {
        const GpuProgramParamSet* set = program.GetSubProgram(s)->ParamSet(0);
        if (set == nullptr)
            continue;
        const std::vector<GpuTextureParam>& textures = set->Textures();
        for (size_t i = 0; i < textures.size(); ++i)
        {
            int dimension, texGen;
            props.GetTexEnvDimensionAndTexGen(textures[i].propertyId, dimension, texGen);
            BindTexGenChannel(bindings, texGen, int(i));
        }
    }
}

bool IsSubtract(int op)
{
    return op == kBlendOpSub || op == kBlendOpRevSub;
}

bool IsMinMax(int op)
{
    return op == kBlendOpMin || op == kBlendOpMax;
}
} // namespace

const char* LightModeName(int mode)
{
    return mode >= 0 && mode < kLightModeCount ? kLightModeNames[mode] : "";
}

// ---------------------------------------------------------------------------
// Render state

PassRenderState::PassRenderState()
{
}

uint32_t PassRenderState::SetProgram(int slot, Program* program)
{
    // Slot 0 is refused along with null programs and slots out of range, and the slot's present
    // program stays.
    if (program == nullptr || slot <= 0 || slot >= kProgramSlotCount)
        return 0;
    if (!program->IsUsable())
    {
        // The flag outlives this call and makes IsSupported reject the whole pass.
        unusableProgram = true;
        return 0;
    }
    // Retaining comes before releasing, so that setting the program already in the slot cannot
    // drop its last reference.
    program->Retain();
    if (programs[slot])
        programs[slot]->Release();
    programs[slot] = program;
    return program->ChannelMask();
}

void PassRenderState::ReleasePrograms()
{
    for (Program*& program : programs)
    {
        if (program)
            program->Release();
        // Clearing the slot lets this run twice, as happens when the destructor follows
        // ReleaseDeviceResources.
        program = nullptr;
    }
}

bool PassRenderState::UsesShadowKeywords() const
{
    for (Program* program : programs)
        if (program && program->UsesShadowKeywords())
            return true;
    return false;
}

bool PassRenderState::IsSupported() const
{
    if (unusableProgram)
        return false;
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // Without a blend state, the checks run on the default description.
    const GfxBlendDesc desc = blendState ? blendState->desc : GfxBlendDesc();
    // These factors multiply a colour by itself or by its own complement, as when the source is
    // scaled by the source colour. They need a capability of their own.
    const bool eitherSide = desc.srcBlend == kBlendSrcColor || desc.srcBlend == kBlendOneMinusSrcColor ||
                            desc.dstBlend == kBlendDstColor || desc.dstBlend == kBlendOneMinusDstColor;
    if (eitherSide && !caps.hasPassStateFlags[0])
        return false;
    // Any alpha factor or operation that differs from its colour counterpart calls for separate
    // alpha blending.
    if (!caps.hasPassStateFlags[1] && (desc.srcBlendAlpha != desc.srcBlend || desc.dstBlendAlpha != desc.dstBlend ||
                                       desc.blendOpAlpha != desc.blendOp))
        return false;
    if ((IsSubtract(desc.blendOp) || IsSubtract(desc.blendOpAlpha)) && !caps.hasPassStateFlags[2])
        return false;
    if ((IsMinMax(desc.blendOp) || IsMinMax(desc.blendOpAlpha)) && !caps.hasBlendMinMax)
        return false;
    return true;
}

const ChannelBindings* PassRenderState::Apply(const PropertySheet* sheet)
{
    GfxDevice& device = CurrentGfxDevice();
    // A fog mode of -1 means the pass does not choose one and follows the global setting.
    const int mode = fogMode == -1 ? gGlobalFogMode : fogMode;
    if (mode == kFogDisabled)
        device.FogOff();
    else
        device.FogOnFromSheet(mode, fogColor, fogStart, fogEnd, fogDensity, sheet);

    SubProgram* variants[kProgramSlotCount] = {};
    for (int i = 0; i < kProgramSlotCount; ++i)
        variants[i] = programs[i] ? programs[i]->SelectVariant() : nullptr;
    // All slots are passed together, with null for the empty ones. Pass::Apply relies on this
    // having happened when it asks whether a program is bound.
    device.BindShaderPrograms(variants, sheet);

    device.SetFixedLighting(lighting, separateSpecular, colorMaterial);
    // Fixed lighting and vertex programs (slot 1) both get the material colours; without either,
    // the upload is skipped.
    if (lighting || programs[1])
        device.SetMaterialColorsFromSheet(ambient, diffuse, specular, emission, shininess, sheet);
    device.SetConstantColorFromSheet(color, sheet);
    device.ApplyBlendStateFromSheet(blendState, alphaTestRef, sheet);
    device.ApplyDepthState(depthState);
    device.ApplyRasterState(rasterState);
    // The reference may come from a float property, so the conversion saturates instead of
    // overflowing.
    if (gPassStencilSwitch)
        device.ApplyStencilState(stencilState, SaturateToInt(stencilRef.Resolve(sheet)));
    // Points into the vertex variant, so it is good only as long as that variant lives. Null tells
    // Pass::Apply to use the channels of the pass.
    return variants[1] ? &variants[1]->Bindings() : nullptr;
}

// ---------------------------------------------------------------------------
// Pass

Pass::Pass(int kind) : m_Kind(kind)
{
}

Pass::~Pass()
{
    delete[] m_Stages;
    m_State.ReleasePrograms();
    if (m_Combiners)
        CurrentGfxDeviceOrNull().FreeTextureCombiners(m_Combiners);
}

void Pass::Release()
{
    // The last release destroys the pass, so a caller must not touch it after giving up its
    // reference.
    if (--m_RefCount == 0)
        delete this;
}

// Takes over the array, which must come from new[] because it is freed with delete[]. The previous
// array is freed at once, so no pointer into it may be kept.
void Pass::SetTextureStages(int count, TextureStage* stages)
{
    delete[] m_Stages;
    m_StageCount = count;
    m_Stages = stages;
}

int Pass::GetTag(int tag) const
{
    const TagMap::const_iterator it = m_Tags.find(tag);
    return it == m_Tags.end() ? -1 : it->second;
}

int Pass::ParseLightMode()
{
    int mode = kLightModeAlways;
    const int value = GetTag(TagID("LIGHTMODE"));
    // Without a tag, the lighting switch decides: lit passes count as vertex-lit, the others as
    // always drawn.
    if (value == -1)
        mode = m_State.lighting ? kLightModeVertex : kLightModeAlways;
    else
    {
        const std::string text = TagName(value);
        int found = -1;
        for (int i = 0; i < kLightModeCount && found < 0; ++i)
            if (CompareStringsIgnoreCase(text.c_str(), kLightModeNames[i]) == 0)
                found = i;
        // An unknown name is reported, and the pass keeps the mode that is always drawn.
        if (found < 0)
            ErrorString(("Invalid lightMode: " + text).c_str());
        else
            mode = found;
    }
    int options = 0;
    const int required = GetTag(TagID("REQUIREOPTIONS"));
    // The option is found anywhere in the text and in any case, so it may stand among others.
    if (required != -1 && UpperCaseCopy(TagName(required)).find("SOFTVEGETATION") != std::string::npos)
        options = 1;
    // The mode goes into the upper 16 bits and the options into the lower ones. Forward base is
    // entry 4, so with the option set the word is 0x00040001.
    m_LightModeWord = (mode << 16) | options;
    return mode;
}

// Used when the pass has no bindings of its own: position always, normal and colour only if the
// fixed-function state needs them, and then whatever each texture stage reads.
void Pass::BuildDefaultChannels(const PropertySheet* sheet)
{
    m_Channels.Bind(kVertexChannelVertex, kTargetVertex);
    if (m_State.lighting)
        m_Channels.Bind(kVertexChannelNormal, kTargetNormal);
    if (m_State.colorMaterial != kColorMaterialDisabled)
        m_Channels.Bind(kVertexChannelColor, 2);
    for (int i = 0; i < m_StageCount; ++i)
    {
        int dimension, texGen;
        LookupTexEnvTexture(m_Stages[i], dimension, texGen, sheet);
        BindTexGenChannel(m_Channels, texGen, i);
    }
    Program* fragment = m_State.programs[2];
    // With no vertex program, the fixed vertex stage has to supply the coordinates that the
    // fragment program's textures read.
    if (fragment && !m_State.programs[1])
        BindProgramTextureChannels(m_Channels, *fragment, sheet);
}

// There are three cases: no bindings yet, which builds the defaults; a vertex program, which keeps
// the explicit bindings but not the combined texture target; and fixed function, which spreads
// that target over the stages. The combined target is gone after the first call, so calling again
// does not expand it twice. The result also includes the channels the programs read.
uint32_t Pass::ComputeChannels(const PropertySheet* sheet)
{
    if (m_Channels.targetMask == 0)
        BuildDefaultChannels(sheet);
    else if (m_State.programs[1])
        m_Channels.Unbind(kTargetAllTexCoords);
    else
    {
        if (m_Channels.targetMask & (1u << kTargetAllTexCoords))
        {
            const int source = m_Channels.channels[kTargetAllTexCoords];
            const PropertySheet& props = sheet ? *sheet : GlobalPropertySheet();
            for (int i = 0; i < m_StageCount && i < kTexCoordTargetCount; ++i)
            {
                const ShaderTexEnv* env = props.FindTexEnv(m_Stages[i].textureProperty);
                // Only stages that generate no coordinates take the source. With two such stages,
                // a source bound to target 4 ends up on targets 5 and 6.
                if (env && env->GetTexGen() == kTexGenDisabled)
                    m_Channels.Bind(source, kTargetTexCoord0 + i);
            }
            m_Channels.Unbind(kTargetAllTexCoords);
        }
        // Fixed-function drawing needs the position even when the explicit bindings leave it out.
        m_Channels.Bind(kVertexChannelVertex, kTargetVertex);
    }
    return m_Channels.sourceMask | m_ProgramChannelMask;
}

bool Pass::IsSupported(const PropertySheet*)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (m_Kind == kGrab)
        return caps.hasRenderToTexture && caps.npotRT >= kNPOTRestricted && caps.hasGrabPass;
    if (m_Kind != kNormal)
        return false;
    // Slots 1 and 2 hold the vertex and fragment programs, and some devices need both.
    if (!caps.allowsPassesWithoutBothPrograms && (!m_State.programs[1] || !m_State.programs[2]))
        return false;
    if (!m_State.IsSupported())
        return false;
    // Combiners made by an earlier call are kept, so asking again creates nothing new.
    if (m_Combiners)
        return true;
    // Making the combiners is itself the last test: null means that the device cannot run these
    // stages. On success they are kept for Apply.
    m_Combiners = CurrentGfxDeviceOrNull().MakeTextureCombiners(m_StageCount, m_Stages);
    return m_Combiners != nullptr;
}

const ChannelBindings* Pass::Apply(const PropertySheet* sheet)
{
    if (m_Kind == kGrab)
    {
        ApplyGrab();
        // A grab pass has nothing to draw with, hence no channels.
        return nullptr;
    }
    const ChannelBindings* programBindings = m_State.Apply(sheet);
    GfxDevice& device = CurrentGfxDevice();
    // The combiners belong to fixed-function texturing and are applied only if the state bound no
    // program. This must therefore follow m_State.Apply.
    if (!device.HasBoundShaderProgram())
        device.ApplyTextureCombiners(m_Combiners, sheet);
    // A selected vertex variant's own bindings take precedence over those of the pass.
    return programBindings ? programBindings : &m_Channels;
}

void Pass::ReleaseDeviceResources()
{
    m_State.ReleasePrograms();
    if (m_Combiners)
        CurrentGfxDeviceOrNull().FreeTextureCombiners(m_Combiners);
}

// Hashes the pass's address, the keywords and the parameter values that the selected variants
// would receive from this sheet. Equal input gives an equal hash, but since an address is
// included, the value has no meaning outside the running process.
uint32_t Pass::StateHash(const ShaderKeywordSet& keywords, const PropertySheet* sheet)
{
    const uintptr_t identity = reinterpret_cast<uintptr_t>(this);
    const uint32_t words[2] = {keywords.LowWord(), keywords.HighWord()};
    // The first loop only adds up sizes, so that the buffer is large enough before anything is
    // written.
    size_t size = sizeof(identity) + sizeof(words);
    GpuProgramParamSet* sets[PassRenderState::kProgramSlotCount] = {};
    for (int i = 0; i < PassRenderState::kProgramSlotCount; ++i)
    {
        SubProgram* variant = m_State.programs[i] ? m_State.programs[i]->SelectVariant() : nullptr;
        sets[i] = variant ? variant->ParamSet(0) : nullptr;
        if (sets[i])
            size += size_t(sets[i]->ValueByteSize());
    }
    enum
    {
        kStackBytes = 1999
    };
    alignas(16) uint8_t stack[kStackBytes];
    std::vector<uint8_t> heap;
    uint8_t* buffer = stack;
    // The 15 spare bytes are for aligning the heap block. A size of 1984 still fits on the stack,
    // while 1985 goes to the heap.
    if (size + 15 > kStackBytes)
    {
        heap.resize(size + 15);
        // Rounds up to a multiple of 16: a block at 0x1009 is used from 0x1010. The spare bytes
        // keep the end within the block.
        buffer = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(heap.data()) + 15) & ~uintptr_t(15));
    }
    uint8_t* out = buffer;
    std::memcpy(out, &identity, sizeof(identity));
    out += sizeof(identity);
    std::memcpy(out, words, sizeof(words));
    out += sizeof(words);
    // Each set writes its values at out and returns the position after them. It must write no more
    // than the ValueByteSize counted above. Only the bytes up to the final position are hashed.
    for (GpuProgramParamSet* set : sets)
        if (set)
            out = set->PrepareValues(sheet, out);
    return MurmurHash2(buffer, size_t(out - buffer), 0x9747b28cu);
}

// ---------------------------------------------------------------------------
// Grab passes

void SetGrabPassHooks(const GrabPassHooks& hooks)
{
    gGrabHooks = hooks;
}

const GrabPassHooks& GetGrabPassHooks()
{
    return gGrabHooks;
}

void Pass::ApplyGrab()
{
    const GrabPassHooks& hooks = gGrabHooks;
    Camera* camera = hooks.currentCamera ? hooks.currentCamera() : nullptr;
    // These hooks are essential, so without any one of them, or without a camera, the grab does
    // nothing. The release and copy hooks are optional and are tested where they are used.
    if (camera == nullptr || !hooks.describeCamera || !hooks.getTemporary || !hooks.publishGlobal)
        return;
    GrabCameraInfo info;
    // Gives the projection a usable value before the hook fills in the camera's data.
    info.projection.SetIdentity();
    hooks.describeCamera(camera, info);
    int width = info.targetWidth, height = info.targetHeight;
    // A camera with no target texture is measured by its pixel rectangle, rounded to whole pixels:
    // 639.6 becomes 640.
    if (info.target == nullptr)
    {
        width = int(unsigned(info.pixelRect[2] + 0.5f));
        height = int(unsigned(info.pixelRect[3] + 0.5f));
    }
    const int format = info.hdr ? 9 : 7;
    auto acquire = [&]() { return hooks.getTemporary(width, height, 2, format, 0, 0, 1); };

    RenderTexture* texture = nullptr;
    bool fresh = false;
    if (m_GrabTextureName == kShaderPropNone)
    {
        // Each unnamed grab gives back the previous texture before asking for the next, so at most
        // one is held at a time.
        if (gDefaultGrabTexture && hooks.releaseTemporary)
            hooks.releaseTemporary(gDefaultGrabTexture);
        gDefaultGrabTexture = texture = acquire();
        fresh = texture != nullptr;
    }
    else
    {
        // Points into the vector, which is safe to hold because the list grows below only when no
        // entry was found.
        std::pair<int, RenderTexture*>* entry = nullptr;
        for (auto& named : gNamedGrabTextures)
            if (named.first == m_GrabTextureName)
                entry = &named;
        if (entry && entry->second)
            texture = entry->second; // a named grab copies once per camera render
        else
        {
            texture = acquire();
            fresh = texture != nullptr;
            if (fresh && entry)
                entry->second = texture;
            else if (fresh)
                gNamedGrabTextures.emplace_back(m_GrabTextureName, texture);
        }
    }
    // A reused named texture keeps the picture from its first grab; only a newly acquired one is
    // filled.
    if (fresh && hooks.copyFramebuffer)
        hooks.copyFramebuffer(camera, texture);
    if (texture == nullptr)
        return;
    // Unnamed grabs share one well-known property name, so shaders can read the result without
    // declaring their own.
    const int name = m_GrabTextureName == kShaderPropNone ? FastPropertyName::InternName("_GrabTexture")
                                                          : m_GrabTextureName;
    ShaderTexEnv* env = hooks.publishGlobal(texture, name);
    if (env == nullptr)
        return;
    // Clip space to texture space: scale (0.5, s, 0.5), then move by 0.5.
    const GfxDevice& device = CurrentGfxDevice();
    // The sign decides whether the picture is flipped vertically: clip y = 1 maps to 1 with 0.5
    // and to 0 with -0.5.
    const float s = device.IsProjectionFlipped() || device.UsesOpenGLTextureCoords() ? 0.5f : -0.5f;
    // Stored column by column, so the move by 0.5 sits in elements 12 to 14. An x of -1 becomes 0,
    // and an x of 1 becomes 1.
    const float clipToTexture[16] = {0.5f, 0, 0, 0, 0, s, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    float matrix[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            // The projection is the right-hand factor, so a point is projected first and then
            // moved into texture space.
            for (int k = 0; k < 4; ++k)
                sum += clipToTexture[r + 4 * k] * info.projection[k + 4 * c];
            matrix[r + 4 * c] = sum;
        }
    env->SetMatrix(matrix);
    // Eye-linear generation feeds eye-space positions to the matrix, which is why it contains the
    // camera's projection: each point then reads the grabbed picture at its own place on screen.
    env->SetTexGen(kTexGenEyeLinear);
}

void ReleaseGrabPassTextures()
{
    const GrabPassHooks& hooks = gGrabHooks;
    if (hooks.releaseTemporary)
    {
        if (gDefaultGrabTexture)
            hooks.releaseTemporary(gDefaultGrabTexture);
        for (const auto& named : gNamedGrabTextures)
            if (named.second)
                hooks.releaseTemporary(named.second);
    }
    // Clearing the pointers prevents a second release and makes the next named grab acquire and
    // copy anew.
    ForgetGrabPassTextures();
}

// Drops the pointers without handing the textures back, so textures that are still held should go
// through ReleaseGrabPassTextures instead.
void ForgetGrabPassTextures()
{
    gDefaultGrabTexture = nullptr;
    gNamedGrabTextures.clear();
}

RenderTexture* DefaultGrabTexture()
{
    return gDefaultGrabTexture;
}

int NamedGrabTextureCount()
{
    return int(gNamedGrabTextures.size());
}
} // namespace ShaderScript
