#include "Runtime/Camera/VertexLitLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/shaderscript/Library/intshader.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
const int kVertexLitSlot = 0;
const int kVertexLitLightmappedSlot = 1;
const size_t kLightsBufferSize = 8192;
const size_t kReservedObjects = 256;

int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Lightmapped here means a lightmap entry with its texture, not just an index.
bool HasLightmapTexture(const LightmapSettings* lightmaps, int index)
{
    if (lightmaps == nullptr || index < 0 || size_t(index) >= lightmaps->GetLightmaps().size())
        return false;
    return lightmaps->GetLightmaps()[size_t(index)].m_Lightmap.GetInstanceID() != 0;
}

bool FirstPass(const VertexLitPassRecord& r)
{
    return (r.flags & VertexLitPassRecord::kFirstPass) != 0;
}

// Steps 2 to 7 of the opaque order and 3 to 7 of the transparent one.
int CompareDrawState(const VertexLitPassRecord& a, const VertexLitPassRecord& b, const RenderQueueEntry& ea,
                     const RenderQueueEntry& eb)
{
    if (FirstPass(a) != FirstPass(b))
        return FirstPass(a) ? -1 : 1;
    if (ea.lightmapIndex != eb.lightmapIndex)
        return ea.lightmapIndex < eb.lightmapIndex ? -1 : 1;
    if (ea.staticBatchIndex != eb.staticBatchIndex)
        return ea.staticBatchIndex < eb.staticBatchIndex ? -1 : 1;
    if (ea.staticBatchIndex == 0 && ea.materialIndex != eb.materialIndex)
        return ea.materialIndex < eb.materialIndex ? -1 : 1;
    const int ma = InstanceIDOf(ea.material), mb = InstanceIDOf(eb.material);
    if (ma != mb)
        return ma < mb ? -1 : 1;
    if (a.PassIndex() != b.PassIndex())
        return a.PassIndex() < b.PassIndex() ? -1 : 1;
    return 0;
}
} // namespace

bool VertexLitDrawStateKey::Equals(const VertexLitDrawStateKey& o) const
{
    if (this == &o)
        return true;
    if (rendererKind != o.rendererKind || transformType != o.transformType || material != o.material ||
        shader != o.shader)
        return false;
    if (lights == nullptr || o.lights == nullptr || lights->count != o.lights->count ||
        std::memcmp(lights->GetLights(), o.lights->GetLights(), sizeof(Light*) * size_t(lights->count)) != 0)
        return false;
    return subShaderIndex == o.subShaderIndex && passIndex == o.passIndex &&
           std::fabs(invScale - o.invScale) <= 1e-6f && std::fabs(lodFade - o.lodFade) <= 0.0625f &&
           lightmapIndex == o.lightmapIndex && std::memcmp(lightmapST, o.lightmapST, sizeof(lightmapST)) == 0;
}

bool ShouldRenderVertexLitPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                               bool rgbmPreferred)
{
    const int available = softVegetation ? 1 : 0;
    if ((requiredOptions & ~available) != 0)
        return false;
    switch (lightMode)
    {
    case ShaderScript::kLightModeAlways: return true;
    case ShaderScript::kLightModeVertex: return !lightmapped;
    case ShaderScript::kLightModeVertexLM: return lightmapped && !rgbmPreferred;
    case ShaderScript::kLightModeVertexLMRGBM: return lightmapped && rgbmPreferred;
    default: return false;
    }
}

VertexLitLoop::VertexLitLoop()
    : m_Objects(kMemRenderer), m_LightsBuffer(kLightsBufferSize), m_LightScratch(kLightsBufferSize),
      m_Passes(kMemRenderer)
{
    m_Objects.reserve(kReservedObjects);
}

VertexLitLoop* VertexLitLoop::Create()
{
    return new VertexLitLoop();
}

void VertexLitLoop::Destroy(VertexLitLoop* loop)
{
    delete loop;
}

void VertexLitLoop::Run(VertexLitLoop& loop, RenderLoopState& state, RenderQueueEntries& queue, bool opaque,
                        bool linearColorSpace, bool clear)
{
    CurrentGfxDevice().ForgetCachedCombiners();
    loop.m_State = &state;
    loop.m_Queue = &queue;
    loop.m_Objects.resize_uninitialized(0);
    loop.m_Passes.resize_uninitialized(0);
    loop.m_LightsBuffer.SetSize(0);
    loop.m_LightScratch.SetSize(0);
    QualitySettings* qualitySettings = dynamic_cast<QualitySettings*>(GetManagerSlotOrNull(kQualitySettings));
    const bool softVegetation = qualitySettings != nullptr && qualitySettings->GetCurrent().softVegetation;
    const bool rgbmPreferred = RGBMLightmapsPreferred();
    const SceneLightRegistry* registry = SceneLightRegistryInstance();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const bool dualLightmaps =
        lightmaps != nullptr && lightmaps->GetLightmapsMode() == LightmapSettings::kDualLightmapsMode;

    for (size_t i = 0; i < queue.size(); ++i)
    {
        const RenderQueueEntry& entry = queue[i];
        const VisibleNode& node = *entry.node;
        loop.m_Objects.push_back(ForwardObjectData{1.0f, 0.0f, -1, -1});
        ForwardObjectData& data = loop.m_Objects.back();
        const bool lightmapped = HasLightmapTexture(lightmaps, node.renderer->GetLightmapIndex());
        ShaderScript::IntShader* compiled = entry.shader != nullptr ? entry.shader->GetCompiledShader() : nullptr;
        if (compiled == nullptr)
            continue;
        int subShader = entry.subShaderIndex;
        if (subShader == -1)
            subShader = compiled->GetPathSubShader(lightmapped ? kVertexLitLightmappedSlot : kVertexLitSlot);
        if (subShader == -1)
            continue;
        data.subShaderIndex = subShader;
        const ShaderScript::SubShader& sub = compiled->GetSubShader(subShader);

        data.lightsOffset = int(loop.m_LightsBuffer.GetSize());
        if (registry != nullptr)
            registry->SetupVertexLitObjectLights(node, lightmapped, loop.m_LightsBuffer, loop.m_LightScratch,
                                                 dualLightmaps);
        else
            loop.m_LightsBuffer.At<ObjectVertexLights>(loop.m_LightsBuffer.Append(sizeof(ObjectVertexLights)))->count =
                0;
        data.invScale = node.transformInfo.invScale;
        data.lodFade = node.lodFade;

        const int passCount = sub.GetValidPassCount();
        auto drawn = [&](int p) {
            const int word = sub.GetPass(p)->GetLightModeWord();
            return ShouldRenderVertexLitPass(softVegetation, word & 0xFFFF, (word >> 16) & 0xFF, lightmapped,
                                             rgbmPreferred);
        };
        int wanted = 0;
        for (int p = 0; p < passCount && wanted < 2; ++p)
            wanted += drawn(p) ? 1 : 0;
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            if (!drawn(p))
                continue;
            VertexLitPassRecord record;
            record.objectIndex = int(i);
            record.flags = uint32_t(p) | (wanted >= 2 ? uint32_t(VertexLitPassRecord::kSeveralPasses) : 0u) |
                           (first ? uint32_t(VertexLitPassRecord::kFirstPass) : 0u);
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
    loop.PerformRendering(srgbWrite, clear);
}

void VertexLitLoop::SortPassesOpaque()
{
    const RenderQueueEntries& q = *m_Queue;
    std::sort(m_Passes.begin(), m_Passes.end(), [&q](const VertexLitPassRecord& a, const VertexLitPassRecord& b) {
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

void VertexLitLoop::SortPassesTransparent()
{
    const RenderQueueEntries& q = *m_Queue;
    std::sort(m_Passes.begin(), m_Passes.end(), [&q](const VertexLitPassRecord& a, const VertexLitPassRecord& b) {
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

void VertexLitLoop::PerformRendering(bool srgbWrite, bool clear)
{
    RenderLoopState& state = *m_State;
    const RenderQueueEntries& queue = *m_Queue;
    GfxDevice& device = CurrentGfxDevice();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    RenderSettings* settings = GetRenderSettings();

    device.LoadViewMatrix(state.GetWorldToCamera());
    device.EnableSrgbWrite(srgbWrite);
    if (clear)
        state.GetCamera().Clear(false);
    EnableTextureCombinerCache();

    int renderableCursor = 0;
    int currentQueue = state.GetQueueStart();
    int batchCount = 0;
    VertexLitDrawStateKey previous;
    const ChannelBindings* channels = nullptr;
    for (const VertexLitPassRecord& record : m_Passes)
    {
        const RenderQueueEntry& entry = queue[size_t(record.objectIndex)];
        const ForwardObjectData& data = m_Objects[size_t(record.objectIndex)];
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const ObjectVertexLights* block = m_LightsBuffer.At<ObjectVertexLights>(size_t(data.lightsOffset));
        if (entry.queue > currentQueue)
        {
            m_Batcher.Flush();
            DisableTextureCombinerCache();
            DrawCameraRenderables(state, renderableCursor, entry.queue, true);
            EnableTextureCombinerCache();
            currentQueue = entry.queue;
            batchCount = 0;
        }

        const bool staticBatched = renderer.GetStaticBatchIndex() != 0;
        VertexLitDrawStateKey key;
        key.rendererKind = renderer.GetRendererKind();
        key.transformType = node.transformInfo.transformType;
        key.invScale = data.invScale;
        key.lodFade = data.lodFade;
        key.material = entry.material;
        key.shader = entry.shader;
        key.subShaderIndex = data.subShaderIndex;
        key.passIndex = record.PassIndex();
        key.lights = block;
        key.lightmapIndex = entry.lightmapIndex;
        const Vector4f st = staticBatched ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();
        key.lightmapST[0] = st.x;
        key.lightmapST[1] = st.y;
        key.lightmapST[2] = st.z;
        key.lightmapST[3] = st.w;
        // A new lightmap means new texture combiners.
        if (key.lightmapIndex != previous.lightmapIndex)
            device.ForgetCachedCombiners();

        const bool severalPasses = (record.flags & VertexLitPassRecord::kSeveralPasses) != 0;
        if ((!staticBatched && severalPasses) || !key.Equals(previous))
        {
            m_Batcher.Flush();
            previous = key;
            batchCount = 0;
        }
        else
            ++batchCount;

        device.LoadModelMatrix(Matrix4x4f::Identity());
        if (settings != nullptr)
            settings->SetupAmbient();
        SetLODFadeAndScale(device, data.lodFade, data.invScale);
        if (renderer.ApplyCustomProperties(*entry.material, entry.shader, data.subShaderIndex))
        {
            m_Batcher.Flush();
            batchCount = 0;
            previous.material = nullptr;
        }

        if (batchCount == 0)
        {
            SetupLightmaps(lightmaps, entry.lightmapIndex, st, true);
            SetupVertexLights(block->count, block->GetLights());
            channels = entry.material->SetPassWithShader(record.PassIndex(), entry.shader, data.subShaderIndex);
        }
        if (channels != nullptr)
            m_Batcher.Add(&renderer, entry.subsetIndex, channels, node.transformInfo.worldMatrix,
                          node.transformInfo.transformType);
    }

    m_Batcher.Flush();
    DisableTextureCombinerCache();
    device.EnableSrgbWrite(false);
    device.LoadViewMatrix(state.GetWorldToCamera());
    DrawCameraRenderables(state, renderableCursor, state.GetQueueEnd(), false);
}
