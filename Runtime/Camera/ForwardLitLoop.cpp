/*
 * Draws a range of the render queue with forward or vertex-lit passes in two stages. Run walks the
 * entries once, picking a subshader, a light block and the passes for each object, and notes which
 * lights need shadow maps and which boxes receive them. It then sorts the passes and hands over to
 * PerformRendering, which renders the shadow maps, restores the camera's targets and draws the
 * sorted passes, batching neighbours whose state matches. Both stages share the object array, the
 * light buffer and the shadow lists, all indexed by position in the queue, so the queue must not
 * change in between.
 */
#include "Runtime/Camera/ForwardLitLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/shaderscript/Library/intshader.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/Camera/ShadowCasters.h"
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/BaseClasses/Transform.h"

namespace
{
// The subshader slot Run asks for first; an answer of -1 there sends the object to one of the
// vertex-lit slots.
const int kForwardPathSlot = 2;
// The static batch key descending, then the shader.
const LitSortRules kSortRules = {true, true};

// Returns a copy, and a default-constructed setting when there is no current level, so callers
// need no null check.
QualitySetting CurrentQuality()
{
    const QualitySetting* quality = CurrentQualityLevel();
    return quality != nullptr ? *quality : QualitySetting();
}

// Tells whether two objects are lit alike enough to share a batch. Lights and harmonics must match
// byte for byte, while the two fades may differ by up to 1e-6.
bool LightBlocksEqual(const ObjectLightBlock& a, const ObjectLightBlock& b)
{
    if (a.mainLight != b.mainLight || a.vertexLightCount != b.vertexLightCount ||
        a.pixelLightCount != b.pixelLightCount)
        return false;
    // The counts are known to be equal here, so both arrays hold this many pointers. Pixel and
    // vertex lights are compared in one go, and the same lights in another order count as
    // different.
    const int count = a.pixelLightCount + a.vertexLightCount;
    if (std::memcmp(a.GetLights(), b.GetLights(), sizeof(Light*) * size_t(count)) != 0)
        return false;
    return std::memcmp(a.sh, b.sh, sizeof(a.sh)) == 0 && std::fabs(a.lastPixelFade - b.lastPixelFade) <= 1e-6f &&
           std::fabs(a.lastVertexFade - b.lastVertexFade) <= 1e-6f;
}

// Adding the two extreme corners is enough, since both boxes are axis-aligned.
void GrowBy(MinMaxAABB& box, const AABB& bounds)
{
    box.Encapsulate(bounds.GetMin());
    box.Encapsulate(bounds.GetMax());
}

// Moves every face outward by the amount, so each side grows by twice that.
void Inflate(MinMaxAABB& box, float amount)
{
    box.m_Min -= Vector3f(amount, amount, amount);
    box.m_Max += Vector3f(amount, amount, amount);
}

// The name is interned on the first call and kept for the life of the program. The constructor
// makes that first call, so it happens before a loop draws anything.
int ShadowMapTextureName()
{
    static const int name = FastPropertyName::InternName("_ShadowMapTexture");
    return name;
}

// The receivers' shaders sample "_ShadowMapTexture" either as the light's
// depth map through _World2Shadow or, once it was collected in screen space,
// at the pixel's own position; this global tells them which.
void MarkShadowMapInScreenSpace(bool screenSpace)
{
    static const int name = FastPropertyName::InternName("rarod_ShadowMapInScreenSpace");
    ShaderScript::GlobalPropertySheet().PutVectorValues(name, screenSpace ? 1.0f : 0.0f, 0, 0, 0);
}
} // namespace

uint32_t ForwardPassRecord::Flags(int pass, int lightMode, bool severalPasses, bool firstPass)
{
    // The pass index takes the low 8 bits and the light mode the next 8, so a pass index above 255
    // would spill into the light mode. Pass 3 with light mode 4 gives 0x403, and 0x2000403 when
    // the object has several passes.
    return uint32_t(pass) | uint32_t(lightMode) << kLightModeShift | (severalPasses ? uint32_t(kSeveralPasses) : 0u) |
           (firstPass ? uint32_t(kFirstPass) : 0u);
}

bool ForwardDrawStateKey::Equals(const ForwardDrawStateKey& o) const
{
    if (this == &o)
        return true;
    // A key without lights equals nothing but itself. PerformRendering relies on this: its first
    // "previous" key is default-constructed, so the first draw has to start a new batch.
    if (lights == nullptr || o.lights == nullptr || !LightBlocksEqual(*lights, *o.lights))
        return false;
    return SameDrawState(o) && lightMode == o.lightMode && receivesShadows == o.receivesShadows;
}

// The option test comes first and applies to both kinds of shader. After it, a vertex-lit fallback
// is judged by its own light modes alone, and a forward shader draws its additive pass only when
// the object has pixel lights in its block.
bool ShouldRenderForwardPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                             bool rgbmPreferred, bool vertexLitFallback, bool hasAdditionalLights)
{
    if (!PassOptionsAvailable(softVegetation, requiredOptions))
        return false;
    if (vertexLitFallback)
        return VertexLitLightModeDrawn(lightMode, lightmapped, rgbmPreferred);
    switch (lightMode)
    {
    case ShaderScript::kLightModeAlways:
    case ShaderScript::kLightModeForwardBase: return true;
    case ShaderScript::kLightModeForwardAdd: return hasAdditionalLights;
    default: return false;
    }
}

ForwardLitLoop::ForwardLitLoop()
    : m_ShadowLights(kMemRenderer), m_ShadowRangeObjects(kMemRenderer)
{
    ShadowMapTextureName();
}

ForwardLitLoop* ForwardLitLoop::Create()
{
    return new ForwardLitLoop();
}

void ForwardLitLoop::Destroy(ForwardLitLoop* loop)
{
    delete loop;
}

// Gathers everything the drawing needs before anything is drawn, because a shadow map can only be
// rendered once the boxes of all its receivers are known.
void ForwardLitLoop::Run(ForwardLitLoop& loop, RenderLoopState& state, RenderQueueEntries& queue, bool opaque,
                         bool disableDynamicBatching, RenderTexture* existingShadowMap, bool linearColorSpace,
                         bool clearAfterShadows)
{
    const QualitySetting quality = CurrentQuality();
    // Transparent ranges do not receive shadows here. With this false, no shadow light is recorded
    // and PerformRendering renders no shadow maps.
    const bool receiveShadows =
        opaque && AreShadowsSupported() && quality.shadows != 0 && quality.shadowDistance > 0.0f;
    Light* mainShadowLight = nullptr;
    const bool rgbmPreferred = RGBMLightmapsPreferred();

    loop.BeginRun(state, queue);
    // The loop object is reused, so the lights, objects and bounds of the previous run have to be
    // dropped before new ones are gathered.
    loop.m_ShadowLights.resize_uninitialized(0);
    loop.m_ShadowRangeObjects.resize_uninitialized(0);
    loop.m_MainReceiverBounds.Init();
    ShadowCullContext& cullContext = state.GetShadowCullContext();
    const Matrix4x4f& worldToCamera = state.GetWorldToCamera();
    RenderSettings* settings = GetRenderSettings();
    const ColorRGBAf ambient =
        settings != nullptr ? settings->GetAmbientLightInActiveColorSpace() : ColorRGBAf(0, 0, 0, 1);
    const SceneLightRegistry* registry = SceneLightRegistryInstance();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const bool dualLightmaps = lightmaps != nullptr && lightmaps->GetLightmapsMode() == LightmapSettings::kDualLightmapsMode;

    for (size_t i = 0; i < queue.size(); ++i)
    {
        const RenderQueueEntry& entry = queue[i];
        const VisibleNode& node = *entry.node;
        const bool lightmapped = node.renderer->IsLightmapped();
        // The object is appended before any of the skips below, so that its index stays equal to
        // the entry's index in the queue. Passes, shadow objects and the drawing code all use one
        // index for both arrays.
        ForwardObjectData& data = loop.AppendObject();
        ShaderScript::IntShader* compiled = entry.shader != nullptr ? entry.shader->GetCompiledShader() : nullptr;
        if (compiled == nullptr)
            continue;
        bool fallback = false;
        // An index other than -1 was chosen beforehand and is taken as it is, without turning on
        // the fallback.
        int subShader = entry.subShaderIndex;
        if (subShader == -1)
            subShader = compiled->GetPathSubShader(kForwardPathSlot);
        // The shader has no forward subshader, so a vertex-lit one is tried, chosen by whether the
        // object is lightmapped. The fallback flag then changes both the light setup and the pass
        // test.
        if (subShader == -1)
        {
            subShader = compiled->GetPathSubShader(lightmapped ? kVertexLitLightmappedPathSlot : kVertexLitPathSlot);
            fallback = true;
        }
        // An object with no usable subshader keeps its slot but gets no passes, so nothing is
        // drawn for it.
        if (subShader == -1)
            continue;
        data.subShaderIndex = subShader;
        const ShaderScript::SubShader& sub = compiled->GetSubShader(subShader);
        // Tells the light setup that a forward shader has no additive pass that could draw further
        // pixel lights.
        const bool noAdditionalLights = !fallback && !sub.HasForwardAddPass();

        // Kept as an offset and not as a pointer, because the buffer goes on growing as later
        // objects append their blocks.
        data.lightsOffset = int(loop.m_LightsBuffer.GetSize());
        if (registry != nullptr)
            registry->SetupForwardObjectLights(node, lightmapped, dualLightmaps, fallback, quality.pixelLightCount,
                                               noAdditionalLights, ambient, loop.m_LightsBuffer, loop.m_LightScratch);
        else
        {
            // Without a registry the object still needs a valid block, since the drawing code
            // reads one for each pass. This one has no lights and full fades.
            ObjectLightBlock* block = loop.m_LightsBuffer.At<ObjectLightBlock>(
                loop.m_LightsBuffer.Append(sizeof(ObjectLightBlock)));
            *block = ObjectLightBlock{};
            block->lastPixelFade = block->lastVertexFade = 1.0f;
        }
        const ObjectLightBlock& block = *loop.m_LightsBuffer.At<ObjectLightBlock>(size_t(data.lightsOffset));
        const AABB& bounds = node.transformInfo.worldAABB;
        if (receiveShadows && IsInShadowRange(cullContext, bounds))
        {
            // Objects in range are listed even if they do not receive shadows themselves; the
            // screen-space collection draws those whose shader has a collector pass.
            loop.m_ShadowRangeObjects.push_back(int(i));
            if (node.renderer->GetReceiveShadows())
            {
                Light* main = block.mainLight;
                if (main != nullptr && main->GetShadows() != 0)
                {
                    // The first shadowed main light found becomes the one main shadow light of the
                    // run. Objects with another main light do not widen its bounds, and their base
                    // pass is later drawn without main shadows.
                    if (mainShadowLight == nullptr)
                        mainShadowLight = main;
                    if (main == mainShadowLight)
                        GrowBy(loop.m_MainReceiverBounds, bounds);
                }
                if (sub.ForwardAddUsesShadowKeywords())
                    for (int l = 0; l < block.pixelLightCount; ++l)
                    {
                        Light* light = block.GetLights()[l];
                        if (light->GetShadows() == 0)
                            continue;
                        // Each light has one record however many objects it touches, so its map is
                        // rendered once for the union of their boxes.
                        if (ForwardShadowLight* known = loop.FindShadowLight(light))
                        {
                            GrowBy(known->receiverBounds, bounds);
                            continue;
                        }
                        if (light->GetType() != Light::kDirectional)
                        {
                            const Vector3f p = light->GetGameObject().QueryComponent<Transform>()->GetWorldPosition();
                            // The camera looks along negative z in view space, so the negated
                            // third row gives the distance in front of it. A light 50 units ahead
                            // with range 10 and a shadow distance of 30 is skipped, as 50 - 10 =
                            // 40 lies beyond 30. Without a record it is still drawn, only
                            // unshadowed.
                            const float viewDepth = -(worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y +
                                                      worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3));
                            if (viewDepth - light->GetRange() > quality.shadowDistance)
                                continue;
                        }
                        ForwardShadowLight record;
                        record.worldToShadow = Matrix4x4f::Identity();
                        record.receiverBounds = MinMaxAABB(bounds);
                        record.light = light;
                        // PerformRendering fills in the texture and the matrix; a texture that
                        // stays null means the light is drawn without shadows.
                        record.texture = nullptr;
                        loop.m_ShadowLights.push_back(record);
                    }
            }
        }
        data.invScale = node.transformInfo.invScale;
        data.lodFade = node.lodFade;

        const bool hasAdditional = block.pixelLightCount != 0;
        // The test runs with this object's own values, so the same shader can yield an additive
        // pass for one object and none for another.
        loop.AppendPasses(int(i), sub, [&](int requiredOptions, int lightMode) {
            return ShouldRenderForwardPass(quality.softVegetation, requiredOptions, lightMode, lightmapped,
                                           rgbmPreferred, fallback, hasAdditional);
        });
    }

    // Sorting has to wait until the passes of all objects are in, and must be done before drawing,
    // since batches form only between neighbours.
    loop.SortPasses(opaque, kSortRules);
    loop.PerformRendering(mainShadowLight, existingShadowMap, cullContext, disableDynamicBatching,
                          LitSrgbWrite(state, linearColorSpace), clearAfterShadows);
}

// A linear search by address. The pointer it returns leads into the array, so it must not be kept
// across a push_back.
ForwardShadowLight* ForwardLitLoop::FindShadowLight(const Light* light)
{
    for (ForwardShadowLight& record : m_ShadowLights)
        if (record.light == light)
            return &record;
    return nullptr;
}

// These are global shader values, so each call replaces those of the light before. It has to be
// called again whenever the next draw samples another light's map.
void SetupShadowReceiverParams(const Camera& camera, const Light& light, RenderTexture* shadowMap,
                               const Matrix4x4f& worldToShadow, bool dualLightmapsInForward)
{
    static BuiltinMatrix world2Shadow{"_World2Shadow"};
    static BuiltinVector positionRange{"_LightPositionRange"}, lightmapFade{"rarod_LightmapFade"},
        shadowData{"_LightShadowData"}, fadeCenter{"rarod_ShadowFadeCenterAndType"};
    static BuiltinVector offsets[4] = {{"_ShadowOffsets0"}, {"_ShadowOffsets1"}, {"_ShadowOffsets2"},
                                       {"_ShadowOffsets3"}};
    GfxDevice& device = CurrentGfxDevice();
    world2Shadow.Set(device, worldToShadow);
    shadowMap->SetAsGlobalShaderTexture(ShadowMapTextureName());
    SetShadowTexelBias(light, worldToShadow, *shadowMap);
    if (light.GetType() == Light::kPoint)
    {
        const Vector3f p = light.GetGameObject().QueryComponent<Transform>()->GetWorldPosition();
        // The reciprocal of the range is stored, so a light of range 20 puts 0.05 in w.
        positionRange.Set(device, Vector4f(p.x, p.y, p.z, 1.0f / light.GetRange()));
    }
    float v[4], c[4];
    CalculateShadowFadeParams(camera, light.GetShadowSettings().m_Strength, v, c);
    lightmapFade.Set(device, Vector4f(v[0], v[1], v[2], v[3]));
    // With dual lightmaps in forward the last two components are zeroed for the shadow data only;
    // the lightmap fade above keeps all four.
    shadowData.Set(device, dualLightmapsInForward ? Vector4f(v[0], v[1], 0, 0) : Vector4f(v[0], v[1], v[2], v[3]));
    fadeCenter.Set(device, Vector4f(c[0], c[1], c[2], c[3]));
    // Half a texel in texture coordinates: a map 1024 wide gives 0.5 / 1024, about 0.00049. The
    // four offsets are the sign combinations, one for each diagonal neighbour.
    const float hx = 0.5f / float(shadowMap->GetWidth()), hy = 0.5f / float(shadowMap->GetHeight());
    offsets[0].Set(device, Vector4f(-hx, -hy, 0, 0));
    offsets[1].Set(device, Vector4f(hx, -hy, 0, 0));
    offsets[2].Set(device, Vector4f(-hx, hy, 0, 0));
    offsets[3].Set(device, Vector4f(hx, hy, 0, 0));
}

// Returns either the light's depth map or, for a directional light on a device that collects in
// screen space, the collected result. It may return null. The caller owns the texture and gives it
// back to the temporary pool. The matrices are filled along the way and are needed later by the
// receivers.
RenderTexture* ForwardLitLoop::RenderLightShadowMap(ShadowCullContext& context, Light& light, Matrix4x4f matrices[4],
                                                    const MinMaxAABB& receiverBounds, bool soft,
                                                    bool dualLightmapsInForward)
{
    SetShadowKeywords(light.GetType(), light.GetShadows(), false, soft);
    CurrentGfxDevice().LoadViewMatrix(m_State->GetWorldToCamera());
    RenderTexture* texture = DrawShadowCasters(context, receiverBounds, !dualLightmapsInForward, light, matrices);
    if (GetGfxDeviceCaps().collectsScreenSpaceShadows && texture != nullptr && light.GetType() == Light::kDirectional)
    {
        // The keywords are set again for the collector passes. This branch leaves them on, and
        // PerformRendering turns them off before it draws objects.
        SetShadowKeywords(Light::kDirectional, light.GetShadows(), false, soft);
        texture = CollectShadows(texture, light, matrices, context, soft, dualLightmapsInForward);
    }
    else
        SetNoShadowKeywords();
    return texture;
}

// The caller must provide room for as many records as there are shadow-range objects; fewer may be
// filled, as entries without a collector pass are left out.
int ForwardLitLoop::BuildShadowCollectorList(ShadowCollectorRecord* records)
{
    const RenderQueueEntries& queue = *m_Queue;
    const Matrix4x4f& worldToClip = m_State->GetCamera().GetWorldToClipMatrix();
    int count = 0;
    for (int objectIndex : m_ShadowRangeObjects)
    {
        const RenderQueueEntry& entry = queue[size_t(objectIndex)];
        if (entry.shader == nullptr || entry.shader->GetShadowCollectorPass() == nullptr)
            continue;
        BaseRenderer& renderer = *entry.node->renderer;
        renderer.RefreshTransformInfoIfDirty();
        // The collector pass is later applied with this sheet, so it has to exist by then.
        if (entry.material->GetPropertySheetIfBuilt() == nullptr)
            entry.material->BuildPropertySheet();
        // The depth has to stay below bit 14 to leave the transform kind its two bits, with the
        // mesh key above them. Depth 5, kind 1 and mesh key 2 give 0x24005.
        const uint32_t depth = ShadowDepthKey(worldToClip, entry.node->transformInfo.worldAABB.GetCenter());
        records[count++] = ShadowCollectorRecord{
            depth | uint32_t(renderer.GetTransformInfo().transformType & 3) << 14 | renderer.GetMeshSortKey() << 16,
            uint32_t(entry.material->GetShadowCollectorHash()), objectIndex};
    }
    // The state hash leads, so objects sharing a pass state end up together; within them mesh key,
    // transform kind and depth decide, in that order.
    std::sort(records, records + count, [](const ShadowCollectorRecord& a, const ShadowCollectorRecord& b) {
        return a.keyHigh != b.keyHigh ? a.keyHigh < b.keyHigh : a.keyLow < b.keyLow;
    });
    return count;
}

// Draws the shadow-range objects into a screen-sized texture that holds the light's shadows per
// pixel. It takes over the depth map and releases it on every path, and returns the new texture or
// null.
RenderTexture* ForwardLitLoop::CollectShadows(RenderTexture* shadowMap, Light& light, const Matrix4x4f matrices[4],
                                              const ShadowCullContext& context, bool soft,
                                              bool dualLightmapsInForward)
{
    Camera& camera = m_State->GetCamera();
    const RenderQueueEntries& queue = *m_Queue;
    // Small lists stay on the stack.
    const size_t bytes = sizeof(ShadowCollectorRecord) * m_ShadowRangeObjects.size();
    alignas(16) unsigned char local[2000];
    dynamic_array<unsigned char> heap(kMemRendererTemp);
    unsigned char* memory = local;
    // With 12-byte records, 165 objects need 1980 bytes and stay on the stack, while 166 go to the
    // heap.
    if (bytes + 15 >= sizeof(local))
    {
        heap.resize_uninitialized(bytes + 16);
        // Rounds the address up to a multiple of 16. The shift is at most 15 bytes, which the 16
        // extra bytes cover, and it is 0 for an address already aligned.
        memory = heap.data() + ((16 - (reinterpret_cast<uintptr_t>(heap.data()) & 15)) & 15);
    }
    ShadowCollectorRecord* records = reinterpret_cast<ShadowCollectorRecord*>(memory);
    const int count = BuildShadowCollectorList(records);

    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    // When the camera draws into a texture with depth, that depth surface is bound for the
    // collection too, and the temporary texture is requested with a depth argument of 0.
    const bool reuseDepth = cameraTarget != nullptr && cameraTarget->GetDepthFormat() != 0;
    if (reuseDepth && !cameraTarget->IsCreated())
        cameraTarget->Create();
    RenderTexture* screen = TempRenderTexturePool::Acquire(-1, -1, reuseDepth ? 0 : 2, 0, 0, 1, 1);
    if (screen == nullptr)
    {
        // Nothing to collect into: the receivers go without this light's shadows.
        TempRenderTexturePool::Release(shadowMap);
        return nullptr;
    }
    if (reuseDepth)
    {
        RenderTexture* created = screen->EnsureCreated();
        RenderSurfaceRef color = created != nullptr ? created->GetColorSurface() : nullptr;
        SetRenderTargets(1, &color, cameraTarget->GetDepthSurface(), screen, cameraTarget->GetWidth(),
                         cameraTarget->GetHeight(), -1, 0);
    }
    else
        RenderTexture::MakeActive(screen);
    GfxDevice& device = CurrentGfxDevice();
    // Pixels that no collector pass covers keep this colour.
    const float clear[4] = {1, 1, 1, 0};
    device.ClearTargets(7, clear, 1.0f, 0);

    camera.SetupRenderTargets(0);
    // The receivers get only the first matrix here; the cascade constants that follow carry all
    // four with their split distances.
    SetupShadowReceiverParams(camera, light, shadowMap, matrices[0], dualLightmapsInForward);
    SetCascadeShaderConstants(matrices, context.splitDistances, context.splitSpheres);
    light.SetColorAndTextureProperties(1.0f);
    device.LoadViewMatrix(m_State->GetWorldToCamera());
    device.SetObjectScaleParam(1.0f);
    // Draws still queued must go out before the collector's pass state replaces theirs.
    m_Batcher.Flush();

    const ChannelBindings* channels = nullptr;
    // The first record's pass is applied up front, because the state comparison in the loop looks
    // at the preceding record and so starts with the second.
    if (count > 0)
    {
        const RenderQueueEntry& first = queue[size_t(records[0].objectIndex)];
        channels = first.shader->ApplyShadowCollectorPass(m_Objects[size_t(records[0].objectIndex)].subShaderIndex,
                                                          first.material->GetPropertySheet());
    }
    for (int r = 0; r < count; ++r)
    {
        const ShadowCollectorRecord& record = records[r];
        const RenderQueueEntry& entry = queue[size_t(record.objectIndex)];
        const int subShader = m_Objects[size_t(record.objectIndex)].subShaderIndex;
        BaseRenderer& renderer = *entry.node->renderer;
        renderer.RefreshTransformInfoIfDirty();
        const TransformInfo& info = entry.node->transformInfo;
        // An object with its own properties cannot join a batch, and with the camera's depth bound
        // every object is drawn singly as well. The custom properties come first in the condition
        // so that they are applied in both cases.
        if (renderer.ApplyCustomProperties(*entry.material, entry.shader, subShader) || reuseDepth)
        {
            m_Batcher.Flush();
            if (const ChannelBindings* own = entry.material->SetShadowCollectorPass(entry.shader, subShader))
            {
                SetModelMatrixForDraw(info.worldMatrix, info.transformType);
                renderer.Render(entry.subsetIndex, *own);
            }
            continue;
        }
        // Shifting by 14 drops the depth from the comparison. Low keys 0x24005 and 0x24009
        // therefore stay in one batch, while another mesh key, transform kind or state hash starts
        // a new one.
        if (r > 0 && (record.keyHigh != records[r - 1].keyHigh || (record.keyLow >> 14) != (records[r - 1].keyLow >> 14)))
        {
            m_Batcher.Flush();
            channels = entry.shader->ApplyShadowCollectorPass(subShader, entry.material->GetPropertySheet());
        }
        // If the pass could not be applied there are no channels, and the object is left out.
        if (channels != nullptr)
            m_Batcher.Add(&renderer, entry.subsetIndex, channels, info.worldMatrix, info.transformType);
    }
    // The queued draws still sample the depth map, so they have to be flushed before it returns to
    // the pool.
    m_Batcher.Flush();
    TempRenderTexturePool::Release(shadowMap);

    if (light.GetShadows() == 2 && soft)
        screen = BlurScreenShadows(screen, 2, camera.GetFar(), light.GetShadowSettings().m_Softness,
                                   light.GetShadowSettings().m_SoftnessFade);
    return screen;
}

// Works in a fixed order: shadow maps first, then the camera's targets and clear, then the sorted
// passes, then the release of the maps. Shadow rendering changes targets, keywords and the view
// matrix, so these are set again before the first object is drawn.
void ForwardLitLoop::PerformRendering(Light* mainShadowLight, RenderTexture* existingShadowMap,
                                      ShadowCullContext& cullContext, bool disableDynamicBatching, bool srgbWrite,
                                      bool clearAfterShadows)
{
    RenderLoopState& state = *m_State;
    const RenderQueueEntries& queue = *m_Queue;
    GfxDevice& device = CurrentGfxDevice();
    SetNoShadowKeywords();
    // The additive lights narrow the scissor, so the state found on entry is saved and put back
    // after each of them and at the end.
    const bool scissorWasOn = device.ScissorEnabled();
    int savedScissor[4];
    device.ScissorRect(savedScissor);
    const bool soft = AreSoftShadowsEnabled();
    // Shadow rendering works on a copy, so its changes do not reach the caller's context. The
    // range tests further down read this same copy.
    ShadowCullContext shadowContext = cullContext;
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    RenderSettings* settings = GetRenderSettings();
    static const float kZeroSH[kSHFloatCount] = {};

    // Taken before the main light can be dropped for want of a map, so the camera's targets are
    // restored even when that rendering failed.
    const bool shadowMapsDrawn = mainShadowLight != nullptr || !m_ShadowLights.empty();
    const bool dualInForward = lightmaps != nullptr && lightmaps->UseDualLightmapsInForward();
    Matrix4x4f mainMatrices[4];
    mainMatrices[0] = Matrix4x4f::Identity();
    RenderTexture* mainShadowMap = nullptr;
    bool mainInScreenSpace = false;
    // A ready-made map is already in screen space and stays the caller's, so it is not released at
    // the end.
    if (mainShadowLight != nullptr && existingShadowMap != nullptr)
    {
        mainShadowMap = existingShadowMap;
        mainInScreenSpace = true;
    }
    else if (mainShadowLight != nullptr)
    {
        // The margin gives flat boxes some volume: a floor spanning 0 to 0 in y becomes -0.01 to
        // 0.01.
        Inflate(m_MainReceiverBounds, 0.01f);
        mainShadowMap = RenderLightShadowMap(shadowContext, *mainShadowLight, mainMatrices, m_MainReceiverBounds, soft,
                                             dualInForward);
        mainInScreenSpace = GetGfxDeviceCaps().collectsScreenSpaceShadows;
        // Without a map the light stops counting as a shadow light, so the base passes below are
        // drawn unshadowed.
        if (mainShadowMap == nullptr)
            mainShadowLight = nullptr;
    }
    for (ForwardShadowLight& record : m_ShadowLights)
    {
        Inflate(record.receiverBounds, 0.01f);
        Matrix4x4f matrices[4];
        matrices[0] = Matrix4x4f::Identity();
        record.texture =
            RenderLightShadowMap(shadowContext, *record.light, matrices, record.receiverBounds, soft, false);
        record.worldToShadow = matrices[0];
    }
    if (shadowMapsDrawn)
    {
        // The shadow maps were the last targets bound, so the camera's own must return before the
        // clear and the draws.
        state.GetCamera().SetupRenderTargets(Camera::kRenderFlagSetTargets);
        SetNoShadowKeywords();
    }
    MarkShadowMapInScreenSpace(mainInScreenSpace);

    device.LoadViewMatrix(state.GetWorldToCamera());
    device.EnableSrgbWrite(srgbWrite);
    // Must come after the targets are restored, or it would clear a shadow map.
    if (clearAfterShadows)
        state.GetCamera().Clear(false);

    // The cursor moves on as the passes enter new queues, and the call near the end draws what is
    // left up to the end of the range.
    m_RenderableCursor = 0;
    Walk walk{state.GetQueueStart()};
    ForwardDrawStateKey previous;
    for (const ForwardPassRecord& record : m_Passes)
    {
        const RenderQueueEntry& entry = queue[size_t(record.objectIndex)];
        const ForwardObjectData& data = m_Objects[size_t(record.objectIndex)];
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const ObjectLightBlock* block = m_LightsBuffer.At<ObjectLightBlock>(size_t(data.lightsOffset));
        EnterQueue(walk, m_RenderableCursor, entry.queue, false);

        const int lightMode = record.LightMode();
        const bool staticBatched = renderer.GetStaticBatchIndex() != 0;
        ForwardDrawStateKey key;
        const Vector4f st = key.Fill(entry, data, record.PassIndex());
        key.lightMode = lightMode;
        key.lights = block;
        const bool receives = shadowMapsDrawn && renderer.GetReceiveShadows() &&
                              IsInShadowRange(shadowContext, node.transformInfo.worldAABB);
        key.receivesShadows = receives ? 1 : 0;

        // Static batches may continue even when the object has several passes; other objects need
        // a single pass and dynamic batching turned on. Additive passes do not continue, nor do
        // non-static shadow casters while there is a main shadow light. On top of that the whole
        // draw state must match the previous one.
        const bool mayContinue =
            (staticBatched || ((record.flags & ForwardPassRecord::kSeveralPasses) == 0 && !disableDynamicBatching)) &&
            lightMode != ShaderScript::kLightModeForwardAdd &&
            !(!staticBatched && mainShadowLight != nullptr && renderer.GetCastShadows()) && key.Equals(previous);
        ContinueOrStartBatch(walk, mayContinue, previous, key);
        ApplyObjectProperties(walk, settings, device, entry, data, previous);

        if (lightMode == ShaderScript::kLightModeForwardAdd)
        {
            // The additive pass is drawn once per pixel light and goes straight to the renderer,
            // since light, scissor and shadow state change with every draw.
            Light* const* pixelLights = block->GetLights();
            for (int l = 0; l < block->pixelLightCount; ++l)
            {
                Light& light = *pixelLights[l];
                // Only the last light of the block is faded. With three lights the factors are 1,
                // 1 and lastPixelFade.
                light.SetupPixelLight(l == block->pixelLightCount - 1 ? block->lastPixelFade : 1.0f);
                const bool scissored = light.GetType() != Light::kDirectional;
                if (scissored)
                    SetScissorFromLightRect(light.GetScreenRect(), state.GetCameraTargetRect(), false, device);
                // The search finds nothing for a light that Run dropped as too far away, and a
                // record may also lack a texture; both cases draw the light without shadows.
                const ForwardShadowLight* shadow = receives && light.GetShadows() != 0 ? FindShadowLight(&light) : nullptr;
                const bool shadowed = shadow != nullptr && shadow->texture != nullptr;
                if (shadowed)
                {
                    SetupShadowReceiverParams(state.GetCamera(), light, shadow->texture, shadow->worldToShadow, false);
                    SetShadowKeywords(light.GetType(), light.GetShadows(), light.GetType() == Light::kDirectional,
                                      soft);
                }
                if (const ChannelBindings* bindings =
                        entry.material->SetPassWithShader(record.PassIndex(), entry.shader, data.subShaderIndex))
                {
                    SetModelMatrixForDraw(node.transformInfo.worldMatrix, node.transformInfo.transformType);
                    renderer.Render(entry.subsetIndex, *bindings);
                }
                // Keywords and scissor are undone for each light, so the next one does not inherit
                // them.
                if (shadowed)
                    SetNoShadowKeywords();
                if (scissored)
                    SetOrClearScissor(scissorWasOn, savedScissor, device);
            }
            continue;
        }

        // Lights, lightmaps and pass are set only when a batch starts. Later draws may rely on
        // them because the key comparison has shown the same light block, light mode and draw
        // state.
        if (walk.batchCount == 0)
        {
            const Matrix4x4f identity = Matrix4x4f::Identity();
            switch (lightMode)
            {
            case ShaderScript::kLightModeForwardBase:
                device.LoadModelMatrix(identity);
                FillVertexLightConstants(*block, device);
                SetupLightmaps(lightmaps, entry.lightmapIndex, st, false);
                // The map holds the shadows of one light only, so an object with a different main
                // light must not sample it.
                if (receives && mainShadowLight != nullptr && block->mainLight == mainShadowLight)
                {
                    SetupShadowReceiverParams(state.GetCamera(), *mainShadowLight, mainShadowMap, mainMatrices[0],
                                              false);
                    SetShadowKeywords(mainShadowLight->GetType(), mainShadowLight->GetShadows(), true, soft);
                }
                break;
            case ShaderScript::kLightModeVertex:
            case ShaderScript::kLightModeVertexLM:
            case ShaderScript::kLightModeVertexLMRGBM:
                device.LoadModelMatrix(identity);
                SetupLightmaps(lightmaps, entry.lightmapIndex, st, true);
                SetupVertexLights(block->vertexLightCount, block->GetVertexLights());
                break;
            default:
                // These passes use no lights, so the light count and the harmonics are zeroed to
                // keep values of an earlier draw from showing through.
                device.SetActiveLightCount(0);
                SetSHConstants(kZeroSH, device);
                SetupLightmaps(lightmaps, entry.lightmapIndex, st, false);
                break;
            }
            walk.channels = entry.material->SetPassWithShader(record.PassIndex(), entry.shader, data.subShaderIndex);
        }
        AddToBatch(walk, entry);
        // The keywords have served their purpose once the pass is set; left on, they would carry
        // over to the next batch, which may not receive shadows.
        if (lightMode == ShaderScript::kLightModeForwardBase)
            SetNoShadowKeywords();
    }

    // The last batch may still sample the shadow maps, so it is flushed before they are released.
    m_Batcher.Flush();
    SetNoShadowKeywords();
    SetOrClearScissor(scissorWasOn, savedScissor, device);
    if (mainShadowMap != nullptr && mainShadowMap != existingShadowMap)
        TempRenderTexturePool::Release(mainShadowMap);
    for (ForwardShadowLight& record : m_ShadowLights)
        if (record.texture != nullptr)
        {
            TempRenderTexturePool::Release(record.texture);
            // Cleared so that the record does not point to a texture the pool may hand out again.
            record.texture = nullptr;
        }
    DrawCameraRenderables(state, m_RenderableCursor, state.GetQueueEnd(), false);
    // Leaves sRGB writing off and the camera's view matrix loaded for whatever is drawn next.
    device.EnableSrgbWrite(false);
    device.LoadViewMatrix(state.GetWorldToCamera());
}
