/*
 * Draws one camera's render queue with vertex lighting in two stages. Run walks the queue once,
 * giving each entry an object record, a block of lights in the shared buffer and the passes that
 * survive the filter, then sorts the passes. PerformRendering walks the sorted passes and merges
 * neighbours whose draw state is equal into batches, setting lights, lightmaps and shader pass
 * only when a batch starts. A pass finds its entry and its object record by the same index, and
 * the record finds its lights by an offset into the buffer, so the three must stay in step until
 * the last flush.
 */
#include "Runtime/Camera/VertexLitLoop.h"
#include <cstring>
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
const size_t kReservedObjects = 256;
// The static batch key ascending, the shader not compared.
const LitSortRules kSortRules = {false, false};

// Lightmapped here means a lightmap entry with its texture, not just an index.
bool HasLightmapTexture(const LightmapSettings* lightmaps, int index)
{
    // Both ends of the range are checked: with three lightmaps, indices -1 and 3 count as not
    // lightmapped.
    if (lightmaps == nullptr || index < 0 || size_t(index) >= lightmaps->GetLightmaps().size())
        return false;
    // An instance ID of 0 means that no texture is assigned.
    return lightmaps->GetLightmaps()[size_t(index)].m_Lightmap.GetInstanceID() != 0;
}
} // namespace

uint32_t VertexLitPassRecord::Flags(int pass, int, bool severalPasses, bool firstPass)
{
    // The pass number takes the bits below the two flags, so it must stay under 0x10000. Pass 2,
    // the first of several, gives 2 | 0x20000 | 0x10000 = 0x30002.
    return uint32_t(pass) | (severalPasses ? uint32_t(kSeveralPasses) : 0u) | (firstPass ? uint32_t(kFirstPass) : 0u);
}

// Compares lights by the pointers in the two blocks and not by block address, as each object has a
// block of its own. Two objects lit by the same lights in the same order can therefore share a
// batch; the same lights in another order cannot.
bool VertexLitDrawStateKey::Equals(const VertexLitDrawStateKey& o) const
{
    if (this == &o)
        return true;
    // A key with no block matches no other key. The fresh `previous` in PerformRendering is such a
    // key, so the first pass cannot join a batch.
    if (lights == nullptr || o.lights == nullptr || lights->count != o.lights->count ||
        std::memcmp(lights->GetLights(), o.lights->GetLights(), sizeof(Light*) * size_t(lights->count)) != 0)
        return false;
    return SameDrawState(o);
}

bool ShouldRenderVertexLitPass(bool softVegetation, int requiredOptions, int lightMode, bool lightmapped,
                               bool rgbmPreferred)
{
    return PassOptionsAvailable(softVegetation, requiredOptions) &&
           VertexLitLightModeDrawn(lightMode, lightmapped, rgbmPreferred);
}

VertexLitLoop::VertexLitLoop()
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
    loop.BeginRun(state, queue);
    const QualitySetting* quality = CurrentQualityLevel();
    const bool softVegetation = quality != nullptr && quality->softVegetation;
    const bool rgbmPreferred = RGBMLightmapsPreferred();
    const SceneLightRegistry* registry = SceneLightRegistryInstance();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const bool dualLightmaps =
        lightmaps != nullptr && lightmaps->GetLightmapsMode() == LightmapSettings::kDualLightmapsMode;

    for (size_t i = 0; i < queue.size(); ++i)
    {
        const RenderQueueEntry& entry = queue[i];
        const VisibleNode& node = *entry.node;
        // Appended before any `continue`, so that even an entry that draws nothing has a record.
        // PerformRendering uses one index for both the queue and the records, and a gap would
        // shift every later object.
        ForwardObjectData& data = loop.AppendObject();
        const bool lightmapped = HasLightmapTexture(lightmaps, node.renderer->GetLightmapIndex());
        ShaderScript::IntShader* compiled = entry.shader != nullptr ? entry.shader->GetCompiledShader() : nullptr;
        if (compiled == nullptr)
            continue;
        // -1 means the entry brings no chosen subshader; the shader is then asked for the one that
        // fits this path, with or without a lightmap.
        int subShader = entry.subShaderIndex;
        if (subShader == -1)
            subShader = compiled->GetPathSubShader(lightmapped ? kVertexLitLightmappedPathSlot : kVertexLitPathSlot);
        // The shader has nothing for this path either, so the object gets no passes.
        if (subShader == -1)
            continue;
        data.subShaderIndex = subShader;
        const ShaderScript::SubShader& sub = compiled->GetSubShader(subShader);

        // Taken before the block is appended, so it marks where the block will start. It becomes a
        // pointer only in PerformRendering, after the last append.
        data.lightsOffset = int(loop.m_LightsBuffer.GetSize());
        if (registry != nullptr)
            registry->SetupVertexLitObjectLights(node, lightmapped, loop.m_LightsBuffer, loop.m_LightScratch,
                                                 dualLightmaps);
        else
            loop.m_LightsBuffer.At<ObjectVertexLights>(loop.m_LightsBuffer.Append(sizeof(ObjectVertexLights)))->count =
                0;
        // Set before the passes are drawn, because PerformRendering hands this record to
        // ApplyObjectProperties.
        data.invScale = node.transformInfo.invScale;
        data.lodFade = node.lodFade;
        loop.AppendPasses(int(i), sub, [&](int requiredOptions, int lightMode) {
            return ShouldRenderVertexLitPass(softVegetation, requiredOptions, lightMode, lightmapped, rgbmPreferred);
        });
    }

    // Batching compares each pass with the one before it only, so the order made here decides what
    // can merge.
    loop.SortPasses(opaque, kSortRules);
    loop.PerformRendering(LitSrgbWrite(state, linearColorSpace), clear);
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
    Walk walk{state.GetQueueStart()};
    VertexLitDrawStateKey previous;
    for (const VertexLitPassRecord& record : m_Passes)
    {
        const RenderQueueEntry& entry = queue[size_t(record.objectIndex)];
        const ForwardObjectData& data = m_Objects[size_t(record.objectIndex)];
        const ObjectVertexLights* block = m_LightsBuffer.At<ObjectVertexLights>(size_t(data.lightsOffset));
        EnterQueue(walk, renderableCursor, entry.queue, true);

        VertexLitDrawStateKey key;
        const Vector4f st = key.Fill(entry, data, record.PassIndex());
        key.lights = block;
        // A new lightmap means new texture combiners.
        if (key.lightmapIndex != previous.lightmapIndex)
            device.ForgetCachedCombiners();

        const bool staticBatched = entry.node->renderer->GetStaticBatchIndex() != 0;
        const bool severalPasses = (record.flags & VertexLitPassRecord::kSeveralPasses) != 0;
        // An object outside any static batch whose shader draws several passes always starts a new
        // batch. A statically batched object, or one with a single pass, joins the previous batch
        // if the keys are equal.
        ContinueOrStartBatch(walk, !(!staticBatched && severalPasses) && key.Equals(previous), previous, key);

        device.LoadModelMatrix(Matrix4x4f::Identity());
        ApplyObjectProperties(walk, settings, device, entry, data, previous);

        // A count of 0 means a batch has just started. Later members reuse this state, which is
        // right only because their keys compared equal.
        if (walk.batchCount == 0)
        {
            SetupLightmaps(lightmaps, entry.lightmapIndex, st, true);
            SetupVertexLights(block->count, block->GetLights());
            walk.channels = entry.material->SetPassWithShader(record.PassIndex(), entry.shader, data.subShaderIndex);
        }
        AddToBatch(walk, entry);
    }

    // The last batch is still pending when the loop ends, so it must be flushed while the combiner
    // cache and the sRGB setting it was built under are still on.
    m_Batcher.Flush();
    DisableTextureCombinerCache();
    device.EnableSrgbWrite(false);
    device.LoadViewMatrix(state.GetWorldToCamera());
    DrawCameraRenderables(state, renderableCursor, state.GetQueueEnd(), false);
}
