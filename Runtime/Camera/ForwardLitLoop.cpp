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
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/LightmapSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
const int kForwardPathSlot = 2;
const int kVertexLitLightmappedSlot = 1;
const int kVertexLitSlot = 0;
const size_t kLightsBufferSize = 8192;

QualitySetting CurrentQuality()
{
    QualitySettings* quality = dynamic_cast<QualitySettings*>(GetManagerSlotOrNull(kQualitySettings));
    return quality != nullptr ? quality->GetCurrent() : QualitySetting();
}

bool LightBlocksEqual(const ObjectLightBlock& a, const ObjectLightBlock& b)
{
    if (a.mainLight != b.mainLight || a.vertexLightCount != b.vertexLightCount ||
        a.pixelLightCount != b.pixelLightCount)
        return false;
    const int count = a.pixelLightCount + a.vertexLightCount;
    if (std::memcmp(a.GetLights(), b.GetLights(), sizeof(Light*) * size_t(count)) != 0)
        return false;
    return std::memcmp(a.sh, b.sh, sizeof(a.sh)) == 0 && std::fabs(a.lastPixelFade - b.lastPixelFade) <= 1e-6f &&
           std::fabs(a.lastVertexFade - b.lastVertexFade) <= 1e-6f;
}

int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

bool ForwardDrawStateKey::Equals(const ForwardDrawStateKey& o) const
{
    if (this == &o)
        return true;
    if (rendererKind != o.rendererKind || transformType != o.transformType || material != o.material ||
        shader != o.shader)
        return false;
    if (lights == nullptr || o.lights == nullptr || !LightBlocksEqual(*lights, *o.lights))
        return false;
    return subShaderIndex == o.subShaderIndex && lightMode == o.lightMode && passIndex == o.passIndex &&
           std::fabs(invScale - o.invScale) <= 1e-6f && std::fabs(lodFade - o.lodFade) <= 0.0625f &&
           receivesShadows == o.receivesShadows && lightmapIndex == o.lightmapIndex &&
           std::memcmp(lightmapST, o.lightmapST, sizeof(lightmapST)) == 0;
}

bool ShouldRenderForwardPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                             bool rgbmPreferred, bool vertexLitFallback, bool hasAdditionalLights)
{
    const int available = softVegetation ? 1 : 0;
    if ((requiredOptions & ~available) != 0)
        return false;
    if (vertexLitFallback)
        switch (lightMode)
        {
        case ShaderScript::kLightModeAlways: return true;
        case ShaderScript::kLightModeVertex: return !lightmapped;
        case ShaderScript::kLightModeVertexLM: return lightmapped && !rgbmPreferred;
        case ShaderScript::kLightModeVertexLMRGBM: return lightmapped && rgbmPreferred;
        default: return false;
        }
    switch (lightMode)
    {
    case ShaderScript::kLightModeAlways:
    case ShaderScript::kLightModeForwardBase: return true;
    case ShaderScript::kLightModeForwardAdd: return hasAdditionalLights;
    default: return false;
    }
}

ForwardLitLoop::ForwardLitLoop()
    : m_Objects(kMemRenderer), m_LightsBuffer(kLightsBufferSize), m_LightScratch(kLightsBufferSize),
      m_Passes(kMemRenderer)
{
}

ForwardLitLoop* ForwardLitLoop::Create()
{
    return new ForwardLitLoop();
}

void ForwardLitLoop::Destroy(ForwardLitLoop* loop)
{
    delete loop;
}

void ForwardLitLoop::Run(ForwardLitLoop& loop, RenderLoopState& state, RenderQueueEntries& queue, bool opaque,
                         bool disableDynamicBatching, RenderTexture* existingShadowMap, bool linearColorSpace,
                         bool clearAfterShadows)
{
    // No shadow maps until the shadows join: nothing receives them, and a
    // handed-over screen-space map goes unused.
    (void)existingShadowMap;
    const QualitySetting quality = CurrentQuality();
    // Neither ES device reports RGBM lightmaps: lightmapped vertex-lit
    // objects take their "VERTEXLM" passes.
    const bool rgbmPreferred = false;

    loop.m_State = &state;
    loop.m_Queue = &queue;
    loop.m_Objects.resize_uninitialized(0);
    loop.m_Passes.resize_uninitialized(0);
    loop.m_LightsBuffer.SetSize(0);
    loop.m_LightScratch.SetSize(0);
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
        loop.m_Objects.push_back(ForwardObjectData{1.0f, 0.0f, -1, -1});
        ForwardObjectData& data = loop.m_Objects.back();
        ShaderScript::IntShader* compiled = entry.shader != nullptr ? entry.shader->GetCompiledShader() : nullptr;
        if (compiled == nullptr)
            continue;
        bool fallback = false;
        int subShader = entry.subShaderIndex;
        if (subShader == -1)
            subShader = compiled->GetPathSubShader(kForwardPathSlot);
        if (subShader == -1)
        {
            subShader = compiled->GetPathSubShader(lightmapped ? kVertexLitLightmappedSlot : kVertexLitSlot);
            fallback = true;
        }
        if (subShader == -1)
            continue;
        data.subShaderIndex = subShader;
        const ShaderScript::SubShader& sub = compiled->GetSubShader(subShader);
        const bool noAdditionalLights = !fallback && !sub.HasForwardAddPass();

        data.lightsOffset = int(loop.m_LightsBuffer.GetSize());
        if (registry != nullptr)
            registry->SetupForwardObjectLights(node, lightmapped, dualLightmaps, fallback, quality.pixelLightCount,
                                               noAdditionalLights, ambient, loop.m_LightsBuffer, loop.m_LightScratch);
        else
        {
            ObjectLightBlock* block = loop.m_LightsBuffer.At<ObjectLightBlock>(
                loop.m_LightsBuffer.Append(sizeof(ObjectLightBlock)));
            *block = ObjectLightBlock{};
            block->lastPixelFade = block->lastVertexFade = 1.0f;
        }
        data.invScale = node.transformInfo.invScale;
        data.lodFade = node.lodFade;

        const bool hasAdditional =
            loop.m_LightsBuffer.At<ObjectLightBlock>(size_t(data.lightsOffset))->pixelLightCount != 0;
        const int passCount = sub.GetValidPassCount();
        auto drawn = [&](int p) {
            const int word = sub.GetPass(p)->GetLightModeWord();
            return ShouldRenderForwardPass(quality.softVegetation, word & 0xFFFF, (word >> 16) & 0xFF, lightmapped,
                                           rgbmPreferred, fallback, hasAdditional);
        };
        int wanted = 0;
        for (int p = 0; p < passCount && wanted < 2; ++p)
            wanted += drawn(p) ? 1 : 0;
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            if (!drawn(p))
                continue;
            const int mode = (sub.GetPass(p)->GetLightModeWord() >> 16) & 0xFF;
            ForwardPassRecord record;
            record.objectIndex = int(i);
            record.flags = uint32_t(p) | uint32_t(mode) << ForwardPassRecord::kLightModeShift |
                           (wanted >= 2 ? uint32_t(ForwardPassRecord::kSeveralPasses) : 0u) |
                           (first ? uint32_t(ForwardPassRecord::kFirstPass) : 0u);
            loop.m_Passes.push_back(record);
            first = false;
        }
    }

    if (opaque)
        loop.SortPassesOpaque();
    else
        loop.SortPassesTransparent();

    RenderTexture* target = state.GetCamera().GetCurrentTargetTexture();
    const bool srgbWrite = linearColorSpace && (target == nullptr || target->GetSRGB());
    loop.PerformRendering(disableDynamicBatching, srgbWrite, clearAfterShadows);
}

namespace
{
// The state part both orders share: first passes first, then what a batch
// must have in common. Negative, zero or positive like a comparison.
int CompareDrawState(const ForwardPassRecord& a, const ForwardPassRecord& b, const RenderQueueEntry& ea,
                     const RenderQueueEntry& eb)
{
    const bool fa = (a.flags & ForwardPassRecord::kFirstPass) != 0, fb = (b.flags & ForwardPassRecord::kFirstPass) != 0;
    if (fa != fb)
        return fa ? -1 : 1;
    if (ea.lightmapIndex != eb.lightmapIndex)
        return ea.lightmapIndex < eb.lightmapIndex ? -1 : 1;
    if (ea.staticBatchIndex != eb.staticBatchIndex)
        return ea.staticBatchIndex > eb.staticBatchIndex ? -1 : 1;
    if (ea.staticBatchIndex == 0 && ea.materialIndex != eb.materialIndex)
        return ea.materialIndex < eb.materialIndex ? -1 : 1;
    const int sa = InstanceIDOf(ea.shader), sb = InstanceIDOf(eb.shader);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    const int ma = InstanceIDOf(ea.material), mb = InstanceIDOf(eb.material);
    if (ma != mb)
        return ma < mb ? -1 : 1;
    if (a.PassIndex() != b.PassIndex())
        return a.PassIndex() < b.PassIndex() ? -1 : 1;
    return 0;
}
} // namespace

void ForwardLitLoop::SortPassesOpaque()
{
    const RenderQueueEntries& q = *m_Queue;
    std::sort(m_Passes.begin(), m_Passes.end(), [&q](const ForwardPassRecord& a, const ForwardPassRecord& b) {
        const RenderQueueEntry& ea = q[size_t(a.objectIndex)];
        const RenderQueueEntry& eb = q[size_t(b.objectIndex)];
        if (ea.queue != eb.queue)
            return ea.queue < eb.queue;
        if (const int state = CompareDrawState(a, b, ea, eb))
            return state < 0;
        if (ea.distance != eb.distance)
            return ea.distance > eb.distance;
        return a.objectIndex < b.objectIndex;
    });
}

void ForwardLitLoop::SortPassesTransparent()
{
    const RenderQueueEntries& q = *m_Queue;
    std::sort(m_Passes.begin(), m_Passes.end(), [&q](const ForwardPassRecord& a, const ForwardPassRecord& b) {
        const RenderQueueEntry& ea = q[size_t(a.objectIndex)];
        const RenderQueueEntry& eb = q[size_t(b.objectIndex)];
        if (ea.queue != eb.queue)
            return ea.queue < eb.queue;
        if (ea.distance != eb.distance)
            return ea.distance < eb.distance;
        if (const int state = CompareDrawState(a, b, ea, eb))
            return state < 0;
        return a.objectIndex < b.objectIndex;
    });
}

void ForwardLitLoop::DrawRenderablesUpTo(int queue, bool inclusive)
{
    CameraManager* manager = CameraManagerInstanceUnchecked();
    if (manager == nullptr || m_State->SkipsRenderables())
        return;
    const CameraManager::Renderables& renderables = manager->GetRenderables();
    auto it = renderables.begin();
    std::advance(it, m_RenderableCursor);
    // Those below the range belong to an earlier range's run.
    for (; it != renderables.end() && it->first < m_State->GetQueueStart(); ++it)
        ++m_RenderableCursor;
    for (; it != renderables.end() && (inclusive ? it->first <= queue : it->first < queue); ++it)
    {
        ++m_RenderableCursor;
        it->second->RenderRenderable(m_State->ReplacementInUse());
    }
}

void ForwardLitLoop::PerformRendering(bool disableDynamicBatching, bool srgbWrite, bool clearAfterShadows)
{
    RenderLoopState& state = *m_State;
    const RenderQueueEntries& queue = *m_Queue;
    GfxDevice& device = CurrentGfxDevice();
    const bool scissorWasOn = device.ScissorEnabled();
    int savedScissor[4];
    device.ScissorRect(savedScissor);
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    RenderSettings* settings = GetRenderSettings();
    static const float kZeroSH[kSHFloatCount] = {};

    device.LoadViewMatrix(state.GetWorldToCamera());
    device.EnableSrgbWrite(srgbWrite);
    if (clearAfterShadows)
        state.GetCamera().Clear(false);

    m_RenderableCursor = 0;
    int currentQueue = state.GetQueueStart();
    int batchCount = 0;
    ForwardDrawStateKey previous;
    const ChannelBindings* channels = nullptr;
    for (const ForwardPassRecord& record : m_Passes)
    {
        const RenderQueueEntry& entry = queue[size_t(record.objectIndex)];
        const ForwardObjectData& data = m_Objects[size_t(record.objectIndex)];
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const ObjectLightBlock* block = m_LightsBuffer.At<ObjectLightBlock>(size_t(data.lightsOffset));
        if (entry.queue > currentQueue)
        {
            m_Batcher.Flush();
            DrawRenderablesUpTo(entry.queue, true);
            currentQueue = entry.queue;
            batchCount = 0;
        }

        const int lightMode = record.LightMode();
        const bool staticBatched = renderer.GetStaticBatchIndex() != 0;
        ForwardDrawStateKey key;
        key.rendererKind = renderer.GetRendererKind();
        key.transformType = node.transformInfo.transformType;
        key.invScale = data.invScale;
        key.lodFade = data.lodFade;
        key.material = entry.material;
        key.shader = entry.shader;
        key.subShaderIndex = data.subShaderIndex;
        key.lightMode = lightMode;
        key.passIndex = record.PassIndex();
        key.lights = block;
        key.receivesShadows = 0;
        key.lightmapIndex = entry.lightmapIndex;
        const Vector4f st = staticBatched ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();
        key.lightmapST[0] = st.x;
        key.lightmapST[1] = st.y;
        key.lightmapST[2] = st.z;
        key.lightmapST[3] = st.w;

        const bool mayContinue =
            (staticBatched || ((record.flags & ForwardPassRecord::kSeveralPasses) == 0 && !disableDynamicBatching)) &&
            lightMode != ShaderScript::kLightModeForwardAdd && key.Equals(previous);
        if (mayContinue)
            ++batchCount;
        else
        {
            m_Batcher.Flush();
            batchCount = 0;
            previous = key;
        }

        if (settings != nullptr)
            settings->SetupAmbient();
        SetLODFadeAndScale(device, data.lodFade, data.invScale);
        if (renderer.ApplyCustomProperties(*entry.material, entry.shader, data.subShaderIndex))
        {
            // Set up afresh, and the next draw starts a batch of its own.
            m_Batcher.Flush();
            batchCount = 0;
            previous.material = nullptr;
        }

        if (lightMode == ShaderScript::kLightModeForwardAdd)
        {
            Light* const* pixelLights = block->GetLights();
            for (int l = 0; l < block->pixelLightCount; ++l)
            {
                Light& light = *pixelLights[l];
                light.SetupPixelLight(l == block->pixelLightCount - 1 ? block->lastPixelFade : 1.0f);
                const bool scissored = light.GetType() != Light::kDirectional;
                if (scissored)
                    SetScissorFromLightRect(light.GetScreenRect(), state.GetCameraTargetRect(), false, device);
                if (const ChannelBindings* bindings =
                        entry.material->SetPassWithShader(record.PassIndex(), entry.shader, data.subShaderIndex))
                {
                    SetModelMatrixForDraw(node.transformInfo.worldMatrix, node.transformInfo.transformType);
                    renderer.Render(entry.subsetIndex, *bindings);
                }
                if (scissored)
                    SetOrClearScissor(scissorWasOn, savedScissor, device);
            }
            continue;
        }

        if (batchCount == 0)
        {
            const Matrix4x4f identity = Matrix4x4f::Identity();
            switch (lightMode)
            {
            case ShaderScript::kLightModeForwardBase:
                device.LoadModelMatrix(identity);
                FillVertexLightConstants(*block, device);
                SetupLightmaps(lightmaps, entry.lightmapIndex, st, false);
                break;
            case ShaderScript::kLightModeVertex:
            case ShaderScript::kLightModeVertexLM:
            case ShaderScript::kLightModeVertexLMRGBM:
                device.LoadModelMatrix(identity);
                SetupLightmaps(lightmaps, entry.lightmapIndex, st, true);
                SetupVertexLights(block->vertexLightCount, block->GetVertexLights());
                break;
            default:
                device.SetActiveLightCount(0);
                SetSHConstants(kZeroSH, device);
                SetupLightmaps(lightmaps, entry.lightmapIndex, st, false);
                break;
            }
            channels = entry.material->SetPassWithShader(record.PassIndex(), entry.shader, data.subShaderIndex);
        }
        if (channels != nullptr)
            m_Batcher.Add(&renderer, entry.subsetIndex, channels, node.transformInfo.worldMatrix,
                          node.transformInfo.transformType);
    }

    m_Batcher.Flush();
    SetOrClearScissor(scissorWasOn, savedScissor, device);
    DrawRenderablesUpTo(state.GetQueueEnd(), false);
    device.EnableSrgbWrite(false);
    device.LoadViewMatrix(state.GetWorldToCamera());
}
