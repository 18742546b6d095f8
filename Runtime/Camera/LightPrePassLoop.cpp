/*
 * Draws a camera's queue with deferred lighting into an off-screen target, in three walks that Run
 * starts in a fixed order. The base pass writes normals to a texture and marks each covered pixel
 * in the stencil of the camera target's depth surface. The lighting pass adds up the visible
 * lights in a light buffer, using those marks to choose which pixels a light reaches. The final
 * pass draws the objects again and reads the light buffer. Entries without a pre-pass subshader go
 * to handedBack for the forward loop. The passes share the state, queue, order and batcher held in
 * the loop object.
 */
#include "Runtime/Camera/LightPrePassLoop.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "External/shaderscript/Library/intshader.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/ObjectLights.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/ReplacementShaderLoop.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// The stencil value of a pixel is a sum of flags. 128, 64 and 32 are the top three bits;
// BuildLayerStencilBits gives out bits 4 to 1 (16, 8, 4, 2) for layers, and the base pass's write
// mask 0xFE leaves bit 0 alone. A new flag has to fit into this layout.
enum
{
    kPrePassSlot = 3,
    kStencilBasePass = 128,
    kStencilNotLightmapped = 64,
    kStencilOutsideShadowRange = 32
};

// Interned ids, kept so that names are not looked up per light. The last member is a shader
// keyword index, not a property id, and must not be used with a property sheet.
struct PrePassNames
{
    int lightPos, lightDir, lightColor, lightTexture, lightTextureB, lightBuffer, shadowMap, cameraDepth,
        cameraNormals, cameraDepthNormals, hdrKeyword;
};

// Built on the first call, so interning does not run during static initialisation. The
// initialisers are positional and must stay in the order of the struct's members.
const PrePassNames& Names()
{
    static const PrePassNames names = {FastPropertyName::InternName("_LightPos"),
                                       FastPropertyName::InternName("_LightDir"),
                                       FastPropertyName::InternName("_LightColor"),
                                       FastPropertyName::InternName("_LightTexture0"),
                                       FastPropertyName::InternName("_LightTextureB0"),
                                       FastPropertyName::InternName("_LightBuffer"),
                                       FastPropertyName::InternName("_ShadowMapTexture"),
                                       FastPropertyName::InternName("_CameraDepthTexture"),
                                       FastPropertyName::InternName("_CameraNormalsTexture"),
                                       FastPropertyName::InternName("_CameraDepthNormalsTexture"),
                                       ShaderKeywordIndex("HDR_LIGHT_PREPASS_ON")};
    return names;
}

// Made once the shader is found and kept for the process, unless its shader
// went with the resources; a missing shader is looked up again next time.
Rarod::Material* KeptMaterial(PPtr<Rarod::Material>& kept, Shader* (*find)())
{
    // The reference is resolved on each call, so a material that has since been destroyed comes
    // back as null and is made again below.
    Rarod::Material* material = kept.Resolve();
    if (material != nullptr && material->ShaderPPtr().Resolve() == nullptr)
    {
        DestroyObjectNow(material);
        material = nullptr;
    }
    if (material == nullptr)
        if (Shader* shader = find())
        {
            material = Rarod::Material::CreateWithShader(shader, 13);
            kept = PPtr<Rarod::Material>(material);
        }
    // Still null when the shader was not found; callers have to test for that.
    return material;
}

// Gives null when there is no script mapper yet, which KeptMaterial treats like a missing shader
// and retries on its next call.
Shader* MappedShader(const char* name)
{
    ScriptMapper* mapper = ScriptMapperInstanceIfAny();
    return mapper != nullptr ? mapper->FindShader(EngineString(name)) : nullptr;
}

PPtr<Rarod::Material> g_LightingMaterial, g_CollectMaterial, g_CombineMaterial;

Rarod::Material* LightingMaterial()
{
    return KeptMaterial(g_LightingMaterial, [] { return MappedShader("Hidden/Internal-PrePassLighting"); });
}

Rarod::Material* CollectMaterial()
{
    return KeptMaterial(g_CollectMaterial, [] { return MappedShader("Hidden/Internal-PrePassCollectShadows"); });
}

Rarod::Material* CombineMaterial()
{
    // This shader is looked up among the built-in resources instead of through the script mapper.
    // The cast yields null if the resource is absent or is not a Shader.
    return KeptMaterial(g_CombineMaterial, [] {
        return dynamic_cast<Shader*>(ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Shader,
                                                                          "Internal-CombineDepthNormals.shader"));
    });
}

// An index already chosen in the entry wins; otherwise the compiled shader's pre-pass slot
// decides. -1 means no pre-pass subshader. The base and final passes both ask here, so an entry
// handed back for lack of a subshader is also skipped in the final pass.
int PrePassSubShader(const RenderQueueEntry& entry)
{
    if (entry.subShaderIndex >= 0)
        return entry.subShaderIndex;
    ShaderScript::IntShader* compiled = entry.shader != nullptr ? entry.shader->GetCompiledShader() : nullptr;
    return compiled != nullptr ? compiled->GetPathSubShader(kPrePassSlot) : -1;
}

// Turns a missing compiled shader, -1 or an index past the end into null, so the passes need just
// one test.
ShaderScript::SubShader* SubShaderOf(const RenderQueueEntry& entry, int index)
{
    ShaderScript::IntShader* compiled = entry.shader != nullptr ? entry.shader->GetCompiledShader() : nullptr;
    if (compiled == nullptr || index < 0 || index >= compiled->GetSubShaderCount())
        return nullptr;
    return &compiled->GetSubShader(index);
}

int PassLightMode(const ShaderScript::SubShader& subShader, int pass)
{
    const ShaderScript::Pass* p = subShader.GetPass(pass);
    // The light mode sits in the upper 16 bits of the word: 0x00050002 gives 5. A missing pass
    // gives -1.
    return p != nullptr ? p->GetLightModeWord() >> 16 : -1;
}

bool LightProbesInUse()
{
    const LightProbes* probes = GetCurrentLightProbes();
    return probes != nullptr && !probes->GetPositions().empty();
}

int LightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightmapsMode() : 0;
}

// Decides whether an object without a lightmap is still marked in the stencil like a lightmapped
// one. With dual lightmaps the answer is no, whatever the renderer asks for.
bool LitByProbes(const BaseRenderer& base, bool probes, bool dual)
{
    const Renderer* renderer = dynamic_cast<const Renderer*>(&base);
    return probes && !dual && int(base.GetRendererKind()) != 9 && renderer != nullptr &&
           renderer->GetUseLightProbes();
}

float ShadowDistanceOf(const RenderLoopState& state)
{
    // The getter is not const, hence the cast; the context is just read here.
    return const_cast<RenderLoopState&>(state).GetShadowCullContext().shadowDistance;
}

// An entry nearer than the shadow distance is always in range; otherwise its
// bounds' extent along the view axis decides.
bool OutsideShadowRange(const RenderQueueEntry& entry, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    if (entry.depth <= shadowDistance)
        return false;
    // The absolute values of the view matrix's third row project the box extent onto the view
    // axis. With a shadow distance of 50 and 3 units along the axis, an entry at depth 52 reaches
    // back to 49 and is in range, while one at depth 54 reaches back to 51 and is outside.
    const Vector3f e = entry.node->transformInfo.worldAABB.GetExtent();
    const float along = std::fabs(worldToCamera.Get(2, 0)) * e.x + std::fabs(worldToCamera.Get(2, 1)) * e.y +
                        std::fabs(worldToCamera.Get(2, 2)) * e.z;
    return entry.depth - along > shadowDistance;
}

void Encapsulate(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// Class 0 is lit fully in real time, 1 and 2 are partly or wholly baked. An area light is class 2
// whatever its settings, and a light that was not actually lightmapped is class 0 even if its
// saved mode says otherwise.
int LightmappingClass(const Light& light)
{
    if (light.GetType() == 3)
        return 2;
    return light.GetActuallyLightmapped() ? light.GetLightmapping() : 0;
}

// Whether a draw may join the previous one: both statically batched alike.
bool JoinsStaticBatch(const RenderQueueEntry* previous, int previousSubShader, const RenderQueueEntry& entry,
                      int subShader, float fadeTolerance)
{
    // A null previous entry starts a new batch. The passes rely on this: they clear the pointer
    // after a renderer applied its own properties, so that the next entry cannot join it.
    if (previous == nullptr || entry.node->renderer->GetStaticBatchIndex() == 0)
        return false;
    const TransformInfo& a = previous->node->transformInfo;
    const TransformInfo& b = entry.node->transformInfo;
    // Fade and inverse scale are set on the device once for the whole batch, so entries that
    // differ in them must not be merged. The caller picks the fade tolerance: 0.0625 in the base
    // pass, 1e-6 in the final pass.
    return a.transformType == b.transformType && previous->material == entry.material &&
           previous->shader == entry.shader && previousSubShader == subShader &&
           std::fabs(a.invScale - b.invScale) <= 1e-6f &&
           std::fabs(previous->node->lodFade - entry.node->lodFade) <= fadeTolerance;
}


RenderTexture* AcquireCameraSized(int depth, int format)
{
    RenderTexture* texture = TempRenderTexturePool::Acquire(-1, -1, depth, format, 0, 1, 1);
    // A texture that cannot be created goes straight back to the pool, so callers get either a
    // usable texture or null and have nothing to release on failure.
    if (texture != nullptr)
        texture = texture->EnsureCreated() != nullptr ? texture : (TempRenderTexturePool::Release(texture), nullptr);
    return texture;
}

// Pairs a colour texture with the camera target's own depth surface. That is how the lights can
// test the depth and stencil the base pass left there while they draw into a different colour
// buffer.
void BindWithTargetDepth(RenderTexture* color, RenderTexture* target, int flags)
{
    RenderSurfaceRef surface = color->GetColorSurface();
    SetRenderTargets(1, &surface, target->GetDepthSurface(), color, color->GetWidth(), color->GetHeight(), -1,
                     flags);
}

void ClearColor(float r, float g, float b, float a)
{
    const float rgba[4] = {r, g, b, a};
    // Mask 1 clears colour alone. The depth surface bound at this point may be the camera
    // target's, and clearing it would wipe the marks the lights test.
    CurrentGfxDevice().ClearTargets(1, rgba, 1.0f, 0);
}

void PutGlobalVector(int id, const Vector4f& v)
{
    ShaderScript::GlobalPropertySheet().PutVectorValues(id, v.x, v.y, v.z, v.w);
}

} // namespace

// Gives stencil bits to layers that at least one light leaves out. The first four excluded layers
// get bits 4, 3, 2 and 1; later ones keep -1 and have no bit, though count goes on rising. For
// mask 0x300, layer 8 gets bit 4, layer 9 gets bit 3, and count ends at 2.
PrePassLayerStencilTable BuildLayerStencilBits(int excludedLayerMask)
{
    PrePassLayerStencilTable table;
    table.mask = excludedLayerMask;
    for (int layer = 0; layer < 32; ++layer)
    {
        table.bits[layer] = -1;
        if ((uint32_t(excludedLayerMask) & (1u << layer)) == 0)
            continue;
        if (table.count < 4)
            table.bits[layer] = 4 - table.count;
        ++table.count;
    }
    return table;
}

// Puts entries that can share state next to each other: queue first, then lightmap, static batch
// (higher index first) and material, with distance as the last tie-break. It must remain a strict
// ordering, giving false for equal entries, because std::sort depends on that.
bool PrePassEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b)
{
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    const int ma = a.material != nullptr ? a.material->GetInstanceID() : 0;
    const int mb = b.material != nullptr ? b.material->GetInstanceID() : 0;
    if (ma != mb)
        return ma < mb;
    return a.distance > b.distance;
}

// Returns the earlier setting, which the caller has to put back. RenderLighting turns wireframe
// off because its full-screen quads and light shapes would otherwise be drawn as lines.
bool PushWireframeFill(bool wireframe)
{
    GfxDevice& device = CurrentGfxDevice();
    const bool previous = device.WireframeFill();
    device.SetWireframeFill(wireframe);
    return previous;
}

// Counts the entries that joined since the batch was opened, so 0 is the opening entry. It has to
// run before the caller changes any device state for the new entry: draws still waiting in the
// batcher would otherwise be issued with that new state.
void LightPrePassLoop::JoinOrFlush(bool joins, int& batchCount)
{
    if (joins)
        ++batchCount;
    else
    {
        m_Batcher.Flush();
        batchCount = 0;
    }
}

// The state and queue pointers stay null until Run sets them, and the passes use them without a
// test, so Run is the sole entry point for drawing.
LightPrePassLoop::LightPrePassLoop() : m_State(nullptr), m_Queue(nullptr), m_Order(kMemRenderer) {}

// The caller owns the returned loop and ends it with Destroy.
LightPrePassLoop* LightPrePassLoop::Create()
{
    return new LightPrePassLoop();
}

void LightPrePassLoop::Destroy(LightPrePassLoop* loop)
{
    delete loop;
}

// Sorts the queue in place and runs the passes. The queue must not change during the call, since
// the passes keep pointers into it, and handedBack must be a different container because it grows
// while the queue is walked. The three texture outputs start as null and stay so when their step
// is skipped or fails; flag is set to false and not touched again.
void LightPrePassLoop::Run(LightPrePassLoop& loop, RenderLoopState& state, RenderQueueEntries& queue,
                           RenderQueueEntries& handedBack, RenderTexture*& normals, RenderTexture*& depthNormals,
                           RenderTexture*& mainShadowMap, bool& flag, bool linearColorSpace)
{
    normals = depthNormals = mainShadowMap = nullptr;
    flag = false;
    loop.m_State = &state;
    loop.m_Queue = &queue;
    std::sort(queue.begin(), queue.end(), PrePassEntryLess);
    // The slots are uninitialised after the resize, so the loop below must write each one. As the
    // queue itself is already sorted, the order is simply 0, 1, 2 and so on.
    loop.m_Order.resize_uninitialized(queue.size());
    for (size_t i = 0; i < queue.size(); ++i)
        loop.m_Order[i] = int(i);

    Camera& camera = state.GetCamera();
    GfxDevice& device = CurrentGfxDevice();
    SceneLightRegistry* registry = SceneLightRegistryInstance();
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (target != nullptr)
        target = target->EnsureCreated();
    if (target == nullptr)
    {
        // No texture to draw the passes over (no image-filter target could be
        // made): the forward loop draws the whole range this time, over the
        // camera's own clear, which it does not do itself here.
        if (registry != nullptr)
            registry->WaitForCameraLightCulling();
        camera.Clear();
        for (const RenderQueueEntry& entry : queue)
            handedBack.push_back(entry);
        return;
    }

    static BuiltinVector lightmapFade{"rarod_LightmapFade"}, fadeCenter{"rarod_ShadowFadeCenterAndType"},
        ambient{"rarod_Ambient"};
    float fade[4], center[4];
    // The same four fade values go to the lighting pass, which overwrites rarod_LightmapFade for
    // each light and sets it again at its end.
    CalculateShadowFadeParams(camera, 1.0f, fade, center);
    lightmapFade.Set(device, Vector4f(fade[0], fade[1], fade[2], fade[3]));
    fadeCenter.Set(device, Vector4f(center[0], center[1], center[2], center[3]));
    const RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambientColor =
        settings != nullptr ? settings->GetAmbientLightInActiveColorSpace() : ColorRGBAf(0, 0, 0, 0);
    ambient.Set(device, Vector4f(ambientColor.r, ambientColor.g, ambientColor.b, ambientColor.a));

    // Intersects the culling masks; a layer missing from any of them needs a stencil bit. Lights
    // with mask 0 are left out, as they would mark all 32 layers as excluded and use up the four
    // bits. Masks 0xFFFFFFFF and 0xFFFFFEFF leave 0x100 excluded, so layer 8 gets the first bit.
    uint32_t litEverywhere = ~0u;
    if (registry != nullptr)
        for (ListNode<Light>* node = registry->GetLights().first(); node != registry->GetLights().end();
             node = node->GetNext())
            if (const uint32_t mask = node->GetOwner()->GetCullingMask(); mask != 0)
                litEverywhere &= mask;
    const PrePassLayerStencilTable layers = BuildLayerStencilBits(int(~litEverywhere));

    // The base pass and the lights set the stencil themselves; their passes' own states would undo it.
    const bool passStencil = ShaderScript::gPassStencilSwitch;
    // This is a global switch, so each path from here on must reach the line that restores it
    // after the lighting pass.
    ShaderScript::gPassStencilSwitch = false;
    MinMaxAABB receivers;
    normals = loop.RenderBasePass(target, layers, handedBack, receivers);

    Light* mainLight = registry != nullptr ? registry->GetMainLight() : nullptr;
    const bool wantsDepth = (camera.GetDepthTextureMode() & Camera::kDepthTextureDepth) != 0;
    const bool mainCastsShadows =
        mainLight != nullptr && mainLight->GetType() == Light::kDirectional && mainLight->GetShadows() != 0;
    Shader* depthShader = CameraDepthTextureShader();
    // Handed-back objects were not in the base pass, so their depth is not yet in the target that
    // the lights sample as the camera depth texture. They are added here, before lighting, if the
    // camera wants a depth texture or the main directional light casts shadows.
    if (GetGfxDeviceCaps().hasNativeDepthTexture && !handedBack.empty() && (wantsDepth || mainCastsShadows) &&
        depthShader != nullptr && normals != nullptr)
    {
        RenderQueueEntries receiving(kMemDynamicArray);
        if (!wantsDepth)
            for (const RenderQueueEntry& entry : handedBack)
            {
                ShaderScript::IntShader* compiled =
                    entry.shader != nullptr ? entry.shader->GetCompiledShader() : nullptr;
                if (entry.node->renderer->GetReceiveShadows() && compiled != nullptr &&
                    compiled->GetPathSubShader(2) >= 0)
                    receiving.push_back(entry);
            }
        // If the camera asked for depth, the whole handed-back list is drawn; otherwise just the
        // entries that receive shadows and have a subshader in slot 2.
        const RenderQueueEntries& drawn = wantsDepth ? handedBack : receiving;
        if (!drawn.empty())
        {
            RenderSurfaceRef color = normals->GetColorSurface();
            SetRenderTargets(1, &color, target->GetDepthSurface(), normals, target->GetWidth(), target->GetHeight(),
                             -1, 0);
            RenderQueueWithReplacementShader(drawn, depthShader, "RenderType");
        }
    }

    RenderTexture* lightBuffer = loop.RenderLighting(target, normals, fade, layers, receivers, mainShadowMap);
    // Restored before the final pass, whose shader passes may set their own stencil states again.
    ShaderScript::gPassStencilSwitch = passStencil;
    loop.RenderFinalPass(target, lightBuffer, camera.IsHDRInUseThisFrame(), linearColorSpace);
    if (lightBuffer != nullptr)
    {
        device.AdjustSurfaceFlags(lightBuffer->GetColorSurface(), 0, uint32_t(-4));
        device.AdjustSurfaceFlags(lightBuffer->GetDepthSurface(), 0, uint32_t(-4));
        // Registered with the state only now, after the final pass has finished reading it.
        state.AddTemporary(lightBuffer);
    }

    if ((camera.GetDepthTextureMode() & Camera::kDepthTextureDepthNormals) != 0)
    {
        Rarod::Material* combine = CombineMaterial();
        RenderTexture* combined = combine != nullptr ? AcquireCameraSized(0, 0) : nullptr;
        if (combined != nullptr)
        {
            RenderTexture::MakeActive(combined);
            ClearColor(0.5f, 0.5f, 1, 1);
            // The blit has no source texture. The material's inputs are the global camera depth
            // and normals textures, which RenderLighting has set, so this step has to follow it.
            BlitMaterial(nullptr, combined, combine, 0, true);
            state.AddTemporary(combined);
            combined->SetAsGlobalShaderTexture(Names().cameraDepthNormals);
            depthNormals = combined;
        }
        // The combine step made its own texture active; whatever is drawn next expects the camera
        // target.
        RenderTexture::MakeActive(target);
    }
    device.LoadViewMatrix(state.GetWorldToCamera());
    device.SetNormalizeAndMirror(0, false);
}

// Draws normals and stencil marks, and gathers in receiverBounds the box that shadows have to
// cover. Returns the normals texture, already registered with the state, or null when none could
// be made.
RenderTexture* LightPrePassLoop::RenderBasePass(RenderTexture* cameraTarget, const PrePassLayerStencilTable& layers,
                                                RenderQueueEntries& handedBack, MinMaxAABB& receiverBounds)
{
    GfxDevice& device = CurrentGfxDevice();
    device.SetNormalizeAndMirror(0, false);
    GfxStencilDesc desc;
    desc.stencilEnable = 1;
    desc.readMask = 0xFF;
    desc.writeMask = 0xFE;
    // The stencil test always passes and the reference replaces the old value, so a pixel ends up
    // with the mark of the last surface that passed the depth test there.
    desc.stencilFuncFront = desc.stencilFuncBack = kFuncAlways;
    desc.stencilPassOpFront = desc.stencilPassOpBack = kStencilOpReplace;
    const StencilStateObject* stencil = device.MakeStencilState(desc);

    Camera& camera = m_State->GetCamera();
    RenderTexture* normals = AcquireCameraSized(0, 0);
    if (normals == nullptr)
    {
        // Nothing to draw into: everything goes to the forward loop.
        for (const RenderQueueEntry& entry : *m_Queue)
            handedBack.push_back(entry);
        return nullptr;
    }
    normals->SetFilterMode(0);
    // A camera that clears nothing must keep the depth already in its target, so in that case only
    // the colour of the normals texture is cleared. The full clear also zeroes the stencil, which
    // leaves pixels no object covers without the 128 mark and therefore unlit.
    const bool keep = camera.GetClearFlags() == Camera::kClearNothing;
    BindWithTargetDepth(normals, cameraTarget, keep ? 4 : 12);
    m_State->AddTemporary(normals);
    const float black[4] = {0, 0, 0, 0};
    device.ClearTargets(keep ? 1 : 7, black, 1.0f, 0);
    device.LoadViewMatrix(m_State->GetWorldToCamera());

    const RenderQueueEntries& queue = *m_Queue;
    // Room for one entry in sixteen is just an estimate; the list still grows if more are handed
    // back.
    handedBack.reserve(handedBack.size() + queue.size() / 16);
    const Matrix4x4f& worldToCamera = m_State->GetWorldToCamera();
    const float shadowDistance = ShadowDistanceOf(*m_State);
    const bool probes = LightProbesInUse();
    const bool dual = LightmapsMode() == LightmapSettings::kDualLightmapsMode;
    const RenderQueueEntry* previous = nullptr;
    // No real pass or stencil reference is -1, so the first draw is certain to flush and set its
    // state.
    int previousSubShader = -1, lastPass = -1, lastRef = -1, batchCount = 0;
    const ChannelBindings* channels = nullptr;
    for (int index : m_Order)
    {
        const RenderQueueEntry& entry = queue[size_t(index)];
        BaseRenderer& renderer = *entry.node->renderer;
        const TransformInfo& info = entry.node->transformInfo;
        const bool outside = OutsideShadowRange(entry, worldToCamera, shadowDistance);
        const int subShaderIndex = PrePassSubShader(entry);
        ShaderScript::SubShader* subShader = SubShaderOf(entry, subShaderIndex);
        if (subShader == nullptr)
        {
            // A handed-back object in shadow range still widens the bounds, so that the shadow
            // maps drawn later cover it too.
            if (!outside && renderer.GetReceiveShadows())
                Encapsulate(receiverBounds, info.worldAABB);
            handedBack.push_back(entry);
            continue;
        }
        JoinOrFlush(JoinsStaticBatch(previous, previousSubShader, entry, subShaderIndex, 0.0625f), batchCount);
        previous = &entry;
        previousSubShader = subShaderIndex;
        SetLODFadeAndScale(device, entry.node->lodFade, info.invScale);
        if (renderer.ApplyCustomProperties(*entry.material, entry.shader, subShaderIndex))
        {
            m_Batcher.Flush();
            batchCount = 0;
            // The next entry must not join a draw that carries this renderer's own properties.
            previous = nullptr;
        }
        // The mark says how lights may treat the pixel. An object with neither lightmap nor
        // probes, beyond the shadow distance and on the first excluded layer gets 128 + 64 + 32 +
        // 16 = 240; a lightmapped one in range on an ordinary layer gets 128.
        int ref = kStencilBasePass;
        if (!renderer.IsLightmapped() && !LitByProbes(renderer, probes, dual))
            ref += kStencilNotLightmapped;
        if (outside)
            ref += kStencilOutsideShadowRange;
        const int layer = renderer.GetLayer();
        if (layer >= 0 && layer < 32 && layers.bits[layer] >= 0)
            ref += 1 << layers.bits[layer];
        for (int pass = 0; pass < subShader->GetTotalPassCount(); ++pass)
        {
            if (PassLightMode(*subShader, pass) != ShaderScript::kLightModePrePassBase)
                continue;
            // The stencil reference belongs to the device state, so two objects with different
            // marks cannot share a batch even when their materials match.
            if (pass != lastPass || ref != lastRef)
            {
                m_Batcher.Flush();
                batchCount = 0;
            }
            // State is set for the opening entry and the one after it. From the third on, the
            // batch is known to share material, subshader, pass and reference, so the calls are
            // saved.
            if (batchCount <= 1)
            {
                device.ApplyStencilState(stencil, ref);
                channels = entry.material->SetPassWithShader(pass, entry.shader, subShaderIndex);
            }
            lastPass = pass;
            lastRef = ref;
            // Unlike the handed-back case above, a drawn entry counts here whether or not it
            // receives shadows or lies in range.
            Encapsulate(receiverBounds, info.worldAABB);
            if (channels != nullptr)
                m_Batcher.Add(&renderer, entry.subsetIndex, channels, info.worldMatrix, info.transformType);
        }
    }
    // Draws the last batch while its targets and stencil state are still bound.
    m_Batcher.Flush();
    return normals;
}

// Draws the visible lights into a light buffer that the first drawable light creates, and returns
// that buffer. It can still be null if no texture could be made, and the final pass allows for
// that. mainShadow receives the main light's shadow texture, if it has one.
RenderTexture* LightPrePassLoop::RenderLighting(RenderTexture* cameraTarget, RenderTexture* normals,
                                                const float fade[4], const PrePassLayerStencilTable& layers,
                                                MinMaxAABB& receiverBounds, RenderTexture*& mainShadow)
{
    GfxDevice& device = CurrentGfxDevice();
    Camera& camera = m_State->GetCamera();
    const QualitySetting* quality = CurrentQualityLevel();
    const int lightmapsMode = LightmapsMode();
    // The lights share this copy of the context. RenderLight reads the cascade distances and
    // spheres from it after the casters have been drawn.
    ShadowCullContext context(m_State->GetShadowCullContext());
    // Grows the box by 0.01 on each side so that a flat one keeps some volume: a ground plane at y
    // = 0 then spans -0.01 to 0.01. An empty box is left empty, because RenderLight takes that as
    // the sign to draw no shadows.
    if (!receiverBounds.IsEmpty())
    {
        receiverBounds.Encapsulate(receiverBounds.GetMin() - Vector3f(0.01f, 0.01f, 0.01f));
        receiverBounds.Encapsulate(receiverBounds.GetMax() + Vector3f(0.01f, 0.01f, 0.01f));
    }

    const PrePassNames& names = Names();
    if (GetGfxDeviceCaps().hasNativeDepthTexture && normals != nullptr)
        ShaderScript::GlobalPropertySheet().PutTextureWithPlacement(
            names.cameraDepth, cameraTarget->GetDepthTextureID(), normals->GetWidth(), normals->GetHeight(),
            cameraTarget->GetTexelSizeX(), cameraTarget->GetTexelSizeY(), cameraTarget->GetUVScaleX(),
            cameraTarget->GetUVScaleY());
    if (normals != nullptr)
        normals->SetAsGlobalShaderTexture(names.cameraNormals);

    const bool wireframe = PushWireframeFill(false);
    device.SetNormalizeAndMirror(0, false);
    GfxStencilDesc none;
    none.stencilEnable = 0;
    const StencilStateObject* noStencil = device.MakeStencilState(none);
    RenderTexture* lightBuffer = nullptr;
    {
        // Puts the matrices back when the block ends. The model matrix is identity because light
        // shapes are given in world coordinates.
        GfxMatrixScope saved;
        device.LoadModelMatrix(Matrix4x4f::Identity());

        LightContext lc;
        lc.context = &context;
        lc.qualityShadows = quality != nullptr ? quality->shadows : 0;
        lc.lightmapsMode = lightmapsMode;
        lc.lightBuffer = &lightBuffer;
        lc.cameraTarget = cameraTarget;
        lc.width = cameraTarget->GetWidth();
        lc.height = cameraTarget->GetHeight();
        lc.noStencil = noStencil;
        lc.receiverBounds = &receiverBounds;
        // Taken before any light is drawn. Shadow rendering loads matrices of its own, and
        // RenderLight returns to these afterwards.
        lc.view = device.ViewMatrix();
        lc.projection = device.ProjectionMatrix();
        std::copy(fade, fade + 4, lc.fade);
        lc.layers = &layers;

        SceneLightRegistry* registry = SceneLightRegistryInstance();
        if (registry != nullptr)
        {
            // The camera light list is filled by culling work that has to finish before the list
            // is read.
            registry->WaitForCameraLightCulling();
            Light* mainLight = registry->GetMainLight();
            const CameraLightRecord* mainRecord = nullptr;
            for (const CameraLightRecord& record : registry->GetCameraLights())
            {
                if (!record.visible)
                    continue;
                // The main light is held back and drawn after the others. Its shadow texture is
                // the one that outlives its light: the others return theirs to the pool at once,
                // while this one goes to the state and out to Run's caller.
                if (record.light == mainLight)
                    mainRecord = &record;
                else
                    RenderLight(lc, record, false);
            }
            if (mainRecord != nullptr)
            {
                mainShadow = RenderLight(lc, *mainRecord, true);
                if (mainShadow != nullptr)
                    m_State->AddTemporary(mainShadow);
            }
        }

        // Undoes the per-light settings, which would otherwise carry over into the final pass:
        // shadow keywords, the lightmap fade and the stencil test.
        SetNoShadowKeywords();
        static BuiltinVector lightmapFade{"rarod_LightmapFade"};
        lightmapFade.Set(device, lightmapsMode == LightmapSettings::kDualLightmapsMode
                                     ? Vector4f(fade[0], fade[1], fade[2], fade[3])
                                     : Vector4f(fade[0], fade[1], 1, 1));
        device.ApplyStencilState(noStencil, 0);
        // No light made a buffer, so a small one holding the "no light" value stands in: 0 with
        // HDR, 1 without. The final pass uses black and white textures in the same way.
        if (lightBuffer == nullptr)
        {
            lightBuffer = TempRenderTexturePool::Acquire(16, 16, 0, 0, 0, 1, 1);
            if (lightBuffer != nullptr)
            {
                RenderTexture::MakeActive(lightBuffer);
                const float v = camera.IsHDRInUseThisFrame() ? 0.0f : 1.0f;
                ClearColor(v, v, v, v);
            }
        }
    }
    device.SetWireframeFill(wireframe);
    return lightBuffer;
}

// Draws one light: shadow map first, then one or two stencil-tested draws into the light buffer.
// Returns a texture just for the main light, whose ownership passes to the caller; for other
// lights, and when the light is skipped, the result is null.
RenderTexture* LightPrePassLoop::RenderLight(const LightContext& lc, const CameraLightRecord& record, bool main)
{
    Light& light = *record.light;
    GfxDevice& device = CurrentGfxDevice();
    Camera& camera = m_State->GetCamera();
    const PrePassNames& names = Names();
    const bool hdr = camera.IsHDRInUseThisFrame();
    const int lightmapClass = LightmappingClass(light);
    Transform* transform = light.GetGameObject().QueryComponent<Transform>();
    Matrix4x4f worldToLight;
    // The matrix without scale keeps a scaled light object from distorting the cookie projection.
    transform->GetWorldToLocalMatrixNoScale(worldToLight);

    // Without receivers or outside the shadow range the light is drawn unshadowed. Soft shadows
    // (2) fall back to hard ones (1) when they are switched off.
    int shadowType = record.inShadowRange && !lc.receiverBounds->IsEmpty() ? light.GetShadows() : 0;
    if (shadowType == 2 && !AreSoftShadowsEnabled())
        shadowType = 1;

    const Rectf rect = CalculateLightScreenRect(*lc.context, light);
    // A light that covers no screen area ends here, before a light buffer is created or any state
    // changes.
    if (rect.width <= 1e-5f || rect.height <= 1e-5f)
        return nullptr;

    if (*lc.lightBuffer == nullptr)
    {
        RenderTexture* buffer =
            AcquireCameraSized(0, hdr ? device.DefaultHdrTargetFormat() : 0);
        // The light is skipped, but the buffer pointer stays null, so the next light tries again.
        if (buffer == nullptr)
            return nullptr;
        buffer->SetFilterMode(0);
        BindWithTargetDepth(buffer, lc.cameraTarget, 4);
        const float v = hdr ? 0.0f : 1.0f;
        ClearColor(v, v, v, v);
        *lc.lightBuffer = buffer;
    }

    Rarod::Material* material = LightingMaterial();
    light.SetLightKeyword();
    const Vector3f position = light.GetWorldPosition();
    const Vector3f forward = light.GetWorldAxisZ();
    const float range = light.GetRange();
    // The fourth component is one over the squared range, so a squared distance times it runs from
    // 0 at the light to 1 at its range. A range of 10 gives 0.01.
    PutGlobalVector(names.lightPos, Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
    PutGlobalVector(names.lightDir, Vector4f(forward.x, forward.y, forward.z, 0));
    // Starts from the saved colour, not the precomputed final one, and converts just red, green
    // and blue in linear space. Below, each component, alpha included, is multiplied by twice the
    // intensity: 0.5 at intensity 1 becomes 1.
    ColorRGBAf color = light.GetColor();
    if (GetCurrentColorSpace() == kLinearColorSpace)
        color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b),
                           color.a);
    const float scale = light.GetIntensity() * 2.0f;
    PutGlobalVector(names.lightColor, Vector4f(color.r * scale, color.g * scale, color.b * scale, color.a * scale));
    if (material != nullptr)
    {
        if (Texture* cookie = light.GetCookie())
            material->SetTexture(names.lightTexture, cookie);
        else if (light.GetType() == Light::kSpot)
        {
            static Texture2D* spotCookie = nullptr;
            if (spotCookie == nullptr)
                if (RenderSettings* settings = GetRenderSettings())
                    spotCookie = settings->GetDefaultSpotCookie();
            if (spotCookie != nullptr)
                material->SetTexture(names.lightTexture, spotCookie);
        }
        material->SetTexture(names.lightTextureB, BuiltinTextures::Attenuation());
    }

    static BuiltinMatrix lightMatrix{"_LightMatrix0"}, world2Shadow{"_World2Shadow"};
    if (light.GetType() == Light::kSpot)
    {
        Matrix4x4f t, p, s;
        t.SetTranslation(Vector3f(0.5f, 0.5f, 0));
        p.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0f, range);
        s.SetScale(Vector3f(-0.5f, -0.5f, 1));
        // Read from right to left: into light space, scale by half, project with the spot angle,
        // then shift by half. The light's axis lands in the middle of the cookie and the cone
        // fills its 0 to 1 range.
        lightMatrix.Set(device, t * p * s * worldToLight);
    }
    else if (light.GetType() == Light::kDirectional && light.GetCookie() != nullptr)
    {
        Matrix4x4f t, s;
        t.SetTranslation(Vector3f(0.5f, 0.5f, 0));
        // One cookie covers GetCookieSize units, centred on the light's position. With size 10, a
        // point 5 units to the side gives 5 * 0.1 + 0.5 = 1, the cookie's edge.
        const float inv = 1.0f / light.GetCookieSize();
        s.SetScale(Vector3f(inv, inv, 0));
        lightMatrix.Set(device, t * s * worldToLight);
    }
    else if (light.GetType() == Light::kPoint && light.GetCookie() != nullptr)
        lightMatrix.Set(device, worldToLight);

    static BuiltinVector shadowData{"_LightShadowData"}, lightmapFade{"rarod_LightmapFade"};
    static BuiltinVector offsets[4] = {{"_ShadowOffsets0"}, {"_ShadowOffsets1"}, {"_ShadowOffsets2"},
                                       {"_ShadowOffsets3"}};
    RenderTexture* shadow = nullptr;
    const float strength = light.GetShadowSettings().m_Strength;
    if (shadowType != 0 && lc.qualityShadows != 0)
    {
        SetShadowKeywords(light.GetType(), shadowType, false, true);
        device.LoadViewMatrix(m_State->GetWorldToCamera());
        // Shadow casters draw into another target and must not be held to the stencil test left by
        // the previous light.
        device.ApplyStencilState(lc.noStencil, 0);
        Matrix4x4f matrices[4];
        shadow = DrawShadowCasters(*lc.context, *lc.receiverBounds, false, light, matrices);
        if (shadow == nullptr)
            SetNoShadowKeywords();
        else
        {
            // The first component is the brightness that remains in full shadow: strength 0.8
            // leaves 0.2.
            shadowData.Set(device, Vector4f(1 - strength, 0, 0, 0));
            if (light.GetType() != Light::kPoint)
                world2Shadow.Set(device, matrices[0]);
            SetShadowTexelBias(light, matrices[0], *shadow);
            // A directional light's cascades are first resolved into a camera-sized texture. If
            // the material or that texture is missing, the shadow map itself stays in use.
            Rarod::Material* collect = light.GetType() == Light::kDirectional ? CollectMaterial() : nullptr;
            RenderTexture* screen = collect != nullptr ? AcquireCameraSized(0, 0) : nullptr;
            if (screen != nullptr)
            {
                SetCascadeShaderConstants(matrices, lc.context->splitDistances, lc.context->splitSpheres);
                SetShadowKeywords(Light::kDirectional, shadowType, false, false);
                RenderTexture::MakeActive(screen);
                ClearColor(1, 0, 1, 0);
                LoadFullScreenOrthoMatrix(-1, 100, false);
                collect->SetTexture(names.shadowMap, shadow);
                Matrix4x4f cameraWorldToLocal;
                camera.GetGameObject().QueryComponent<Transform>()->GetWorldToLocalMatrixNoScale(cameraWorldToLocal);
                if (collect->SetPass(0) != nullptr)
                {
                    device.OpenImmediateBatch(kImmediateQuads);
                    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    for (const auto& c : corners)
                    {
                        // Each corner carries, as its normal, the vector to its point on the far
                        // plane in the camera's own space. Interpolation across the quad then
                        // gives each pixel its own ray.
                        const Vector3f ray = cameraWorldToLocal.MultiplyPoint3(
                            camera.ViewportToWorldPoint(Vector3f(c[0], c[1], camera.GetProjectionFar())));
                        device.PutImmediateTexCoord(0, c[0], c[1], 0);
                        device.PutImmediateNormal(ray.x, ray.y, ray.z);
                        device.PutImmediateVertex(c[0], c[1], 0.1f);
                    }
                    device.CloseImmediateBatch();
                }
                // The map has been read into the screen texture and can go back to the pool. From
                // here on shadow means the screen texture, and the keywords below are switched to
                // match.
                TempRenderTexturePool::Release(shadow);
                shadow = screen;
                SetShadowKeywords(Light::kDirectional, shadowType, true, true);
                if (shadowType == 2 && AreSoftShadowsEnabled())
                    shadow = BlurScreenShadows(shadow, 2, camera.GetProjectionFar(),
                                               light.GetShadowSettings().m_Softness,
                                               light.GetShadowSettings().m_SoftnessFade);
            }
            // Half a texel of the texture finally in use, so this must follow the swap and the
            // blur above. A width of 1024 gives about 0.00049.
            const float hx = 0.5f / float(shadow->GetWidth()), hy = 0.5f / float(shadow->GetHeight());
            offsets[0].Set(device, Vector4f(-hx, -hy, 0, 0));
            offsets[1].Set(device, Vector4f(hx, -hy, 0, 0));
            offsets[2].Set(device, Vector4f(-hx, hy, 0, 0));
            offsets[3].Set(device, Vector4f(hx, hy, 0, 0));
            if (material != nullptr)
                material->SetTexture(names.shadowMap, shadow);
            // Drawing the casters and the screen texture changed the render target, so the light
            // buffer is bound again, with the depth surface that holds the marks.
            BindWithTargetDepth(*lc.lightBuffer, lc.cameraTarget, 0);
        }
        // Shadow drawing left its own matrices loaded; the light itself needs the camera's.
        device.LoadViewMatrix(lc.view);
        device.LoadProjectionMatrix(lc.projection);
        SetCameraWorldClipPlanes();
        device.SetNormalizeAndMirror(0, false);
    }
    else
        // An earlier light's shadow keywords would sample its map for this one.
        SetNoShadowKeywords();

    const bool dual = lc.lightmapsMode == LightmapSettings::kDualLightmapsMode;
    // A light without baked parts takes one draw over all marked pixels. A class 1 light outside
    // dual lightmap mode also takes one, limited to objects without lightmaps. The remaining cases
    // add a second draw for lightmapped pixels in shadow range.
    const int draws = lightmapClass == 0 || (lightmapClass == 1 && !dual) ? 1 : 2;
    // Gathers the stencil bits of the layers this light leaves out. They join the read mask but
    // not the reference, so a pixel carrying any of them fails the equality test. Layers that were
    // given no bit cannot be told apart here.
    uint32_t excludedBits = 0;
    if (light.GetCullingMask() != ~0u)
        for (int layer = 0; layer < 32; ++layer)
            if ((light.GetCullingMask() & (1u << layer)) == 0 && lc.layers->bits[layer] >= 0)
                excludedBits |= 1u << lc.layers->bits[layer];
    const float* v = lc.fade;
    const float near = camera.GetProjectionNear() * 1.001f;
    // A directional light has no volume, so it needs the quad. For the others, 1.7321 is the
    // square root of 3, the half diagonal of a cube with half side 1: with range 10, a light
    // nearer than about 17.3 plus the near distance could have its shape cut by the near plane.
    const bool asQuad = light.GetType() == Light::kDirectional || record.viewDepth <= range * 1.7321f + near;
    for (int draw = 0; draw < draws && material != nullptr; ++draw)
    {
        // The distance fade moves between two constants. The first draw fades through the shadow
        // data and leaves the lightmap fade at zero; the second, for lightmapped pixels, does the
        // reverse.
        const bool first = draw == 0 || lightmapClass == 0;
        lightmapFade.Set(device, first ? Vector4f(v[0], v[1], 0, 0) : Vector4f(v[0], v[1], v[2], v[3]));
        shadowData.Set(device, first ? Vector4f(1 - strength, v[1], v[2], v[3]) : Vector4f(1 - strength, v[1], 0, 0));
        // Always the sharpest level of the light's texture.
        if (ShaderTexEnv* texEnv = material->GetPropertySheet()->FindTexEnv(names.lightTexture))
            texEnv->SetMipBias(-8);
        // The second pass is the HDR variant, used only if the shader has it.
        const int pass = material->PassCount() >= 2 && hdr ? 1 : 0;
        if (material->SetPass(pass) == nullptr)
            continue;
        GfxStencilDesc desc;
        desc.stencilEnable = 1;
        desc.writeMask = 0xFF;
        desc.stencilFuncFront = desc.stencilFuncBack = kFuncEqual;
        uint32_t readMask = kStencilBasePass | excludedBits;
        if (lightmapClass != 0)
            readMask |= kStencilNotLightmapped;
        if (draw == 1)
            readMask |= kStencilOutsideShadowRange;
        desc.readMask = uint8_t(readMask);
        // For a class 1 or 2 light without excluded layers, the first draw compares 192 with 192
        // and so takes pixels without lightmaps. The second compares 128 under mask 224, taking
        // lightmapped pixels inside the shadow range. Class 0 compares 128 under mask 128 and
        // ignores both flags.
        const int ref = kStencilBasePass + (draw == 0 && lightmapClass != 0 ? kStencilNotLightmapped : 0);
        device.ApplyStencilState(device.MakeStencilState(desc), ref);
        if (asQuad)
        {
            // Restores the camera's matrices after the quad, since a second draw or the next light
            // still needs them.
            GfxViewProjectionScope scope;
            LoadFullScreenOrthoMatrix(0, camera.GetProjectionFar(), true);
            const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
            const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
            device.OpenImmediateBatch(kImmediateQuads);
            for (const auto& c : corners)
            {
                // The ray goes through a point just beyond the near plane, in camera space, and
                // travels in the normal channel. The quad covers only the light's screen
                // rectangle, so the corners of that rectangle are used.
                const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(c[0], c[1], near));
                device.PutImmediateNormal(ray.x, ray.y, ray.z);
                device.PutImmediateVertex(c[0], c[1], 0);
            }
            device.CloseImmediateBatch();
        }
        else
            DrawBuiltinShapeImmediate(device, position.x, position.y, position.z, range, 0);
    }

    // The light draws are done with the map, so the pool can reuse it for the next light.
    if (!main && shadow != nullptr)
    {
        TempRenderTexturePool::Release(shadow);
        shadow = nullptr;
    }
    return shadow;
}

// Draws the queue a second time in the same order, now with the materials' final passes, which
// combine the light buffer with lightmaps, probes and ambient light.
void LightPrePassLoop::RenderFinalPass(RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr, bool linear)
{
    GfxDevice& device = CurrentGfxDevice();
    Camera& camera = m_State->GetCamera();
    device.SetNormalizeAndMirror(0, false);
    RenderTexture::MakeActive(cameraTarget);
    // Conversion on write is for linear colour without HDR. A null target counts as one that
    // supports it. The setting is switched off again at the end of this method.
    const bool srgb = !hdr && linear && (cameraTarget == nullptr || cameraTarget->GetSRGB());
    device.EnableSrgbWrite(srgb);
    camera.Clear(true);

    const PrePassNames& names = Names();
    if (lightBuffer != nullptr)
        lightBuffer->SetAsGlobalShaderTexture(names.lightBuffer);
    else
        ShaderScript::GlobalPropertySheet().PutTextureFull(
            names.lightBuffer, hdr ? BuiltinTextures::Black() : BuiltinTextures::White(), 1, 1, 0, 0);
    if (hdr)
        g_ShaderKeywords.Enable(names.hdrKeyword);
    else
        g_ShaderKeywords.Disable(names.hdrKeyword);
    const LightProbes* probes = GetCurrentLightProbes();
    const bool probesInUse = probes != nullptr && !probes->GetPositions().empty();
    const RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambient =
        settings != nullptr ? settings->GetAmbientLightInActiveColorSpace() : ColorRGBAf(0, 0, 0, 0);
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();

    const RenderQueueEntries& queue = *m_Queue;
    const RenderQueueEntry* previous = nullptr;
    Vector4f previousTiling(0, 0, 0, 0);
    int previousSubShader = -1, lastPass = -1, batchCount = 0;
    const ChannelBindings* channels = nullptr;
    for (int index : m_Order)
    {
        const RenderQueueEntry& entry = queue[size_t(index)];
        const int subShaderIndex = PrePassSubShader(entry);
        ShaderScript::SubShader* subShader = SubShaderOf(entry, subShaderIndex);
        if (subShader == nullptr)
            continue;
        BaseRenderer& renderer = *entry.node->renderer;
        const TransformInfo& info = entry.node->transformInfo;
        // Statically batched renderers share the neutral tiling, so a difference in their own
        // values does not split the batch.
        const Vector4f tiling = renderer.GetStaticBatchIndex() != 0 ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();
        // Lightmap and tiling are set once per batch, so they have to match as well. The order of
        // the tests matters: JoinsStaticBatch is false for a null previous entry, which keeps the
        // next test from reading through it.
        JoinOrFlush(JoinsStaticBatch(previous, previousSubShader, entry, subShaderIndex, 1e-6f) &&
                        previous->lightmapIndex == entry.lightmapIndex && previousTiling == tiling,
                    batchCount);
        previous = &entry;
        previousTiling = tiling;
        previousSubShader = subShaderIndex;
        SetLODFadeAndScale(device, entry.node->lodFade, info.invScale);
        if (renderer.ApplyCustomProperties(*entry.material, entry.shader, subShaderIndex))
        {
            m_Batcher.Flush();
            previous = nullptr;
            batchCount = 0;
        }
        for (int pass = 0; pass < subShader->GetTotalPassCount(); ++pass)
        {
            if (PassLightMode(*subShader, pass) != ShaderScript::kLightModePrePassFinal)
                continue;
            const bool passChanged = pass != lastPass;
            if (passChanged)
            {
                m_Batcher.Flush();
                batchCount = 0;
            }
            if (passChanged || batchCount <= 1)
            {
                SetupLightmaps(lightmaps, entry.lightmapIndex, tiling, false);
                // Starts from zero for each batch, so an object without probes gets the ambient
                // colour alone.
                float sh[kSHFloatCount] = {};
                Renderer* withProbes = dynamic_cast<Renderer*>(&renderer);
                if (probesInUse && int(renderer.GetRendererKind()) != 9 && withProbes != nullptr &&
                    withProbes->GetUseLightProbes())
                {
                    int cell = -1;
                    float weights[4], t;
                    LightProbes::InterpolateAt(*probes, withProbes->GetLightProbePosition(&info), withProbes, sh, cell,
                                               weights, t);
                }
                // 3.5449078 is twice the square root of pi, the inverse of the constant spherical
                // harmonic basis function (about 0.2821). An ambient red of 0.2 adds 0.709, which
                // evaluates back to 0.2 in every direction.
                sh[0] += ambient.r * 3.5449078f;
                sh[1] += ambient.g * 3.5449078f;
                sh[2] += ambient.b * 3.5449078f;
                SetSHConstants(sh, device);
                channels = entry.material->SetPassWithShader(pass, entry.shader, subShaderIndex);
            }
            lastPass = pass;
            if (channels != nullptr)
                m_Batcher.Add(&renderer, entry.subsetIndex, channels, info.worldMatrix, info.transformType);
        }
    }
    // Has to come before the sRGB switch below, as the waiting draws still need it.
    m_Batcher.Flush();
    device.EnableSrgbWrite(false);
}
