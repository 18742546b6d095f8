/*
 * Holds the parts of the lit loops' pass handling that do not depend on the record type: which
 * passes may draw, how passes are ordered, when two draws share a batch, and what is set for each
 * draw. LitLoopPasses sorts with CompareLitDrawState and calls SetupLitObjectProperties while
 * walking the list. A LitDrawStateKey has to be filled before its comparison means anything.
 */
#include "Runtime/Camera/LitLoopPasses.h"
#include <cmath>
#include <cstring>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
int InstanceIDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}
} // namespace

bool PassOptionsAvailable(bool softVegetation, int requiredOptions)
{
    const int available = softVegetation ? 1 : 0;
    // A required bit that is not available refuses the pass: 1 passes only with soft vegetation, 2
    // is refused either way, and 0 passes.
    return (requiredOptions & ~available) == 0;
}

bool VertexLitLightModeDrawn(int lightMode, bool lightmapped, bool rgbmPreferred)
{
    // For each combination of the two flags exactly one of the three vertex modes is drawn, so an
    // object is not lit twice by alternative passes.
    switch (lightMode)
    {
    case ShaderScript::kLightModeAlways: return true;
    case ShaderScript::kLightModeVertex: return !lightmapped;
    case ShaderScript::kLightModeVertexLM: return lightmapped && !rgbmPreferred;
    case ShaderScript::kLightModeVertexLMRGBM: return lightmapped && rgbmPreferred;
    default: return false;
    }
}

Vector4f LitDrawStateKey::Fill(const RenderQueueEntry& entry, const ForwardObjectData& data, int pass)
{
    const VisibleNode& node = *entry.node;
    BaseRenderer& renderer = *node.renderer;
    rendererKind = renderer.GetRendererKind();
    transformType = node.transformInfo.transformType;
    invScale = data.invScale;
    lodFade = data.lodFade;
    material = entry.material;
    shader = entry.shader;
    subShaderIndex = data.subShaderIndex;
    passIndex = pass;
    lightmapIndex = entry.lightmapIndex;
    // Statically batched renderers all get the same value, so differing tiling offsets of their
    // own do not split a batch.
    const Vector4f st = renderer.GetStaticBatchIndex() != 0 ? Vector4f(1, 1, 0, 0) : renderer.GetLightmapTilingOffset();
    lightmapST[0] = st.x;
    lightmapST[1] = st.y;
    lightmapST[2] = st.z;
    lightmapST[3] = st.w;
    return st;
}

bool LitDrawStateKey::SameDrawState(const LitDrawStateKey& o) const
{
    // LOD fades of 0.50 and 0.55 match, 0.50 and 0.60 do not. ContinueOrStartBatch keeps the key
    // that started the batch, so small differences cannot add up along it.
    return rendererKind == o.rendererKind && transformType == o.transformType && material == o.material &&
           shader == o.shader && subShaderIndex == o.subShaderIndex && passIndex == o.passIndex &&
           std::fabs(invScale - o.invScale) <= 1e-6f && std::fabs(lodFade - o.lodFade) <= 0.0625f &&
           lightmapIndex == o.lightmapIndex && std::memcmp(lightmapST, o.lightmapST, sizeof(lightmapST)) == 0;
}

int CompareLitDrawState(bool firstA, bool firstB, int passA, int passB, const RenderQueueEntry& ea,
                        const RenderQueueEntry& eb, LitSortRules rules)
{
    if (firstA != firstB)
        return firstA ? -1 : 1;
    if (ea.lightmapIndex != eb.lightmapIndex)
        return ea.lightmapIndex < eb.lightmapIndex ? -1 : 1;
    // For keys 1 and 2 the ascending rule gives -1 and the descending rule gives 1.
    if (ea.staticBatchIndex != eb.staticBatchIndex)
        return (ea.staticBatchIndex < eb.staticBatchIndex) != rules.staticBatchDescending ? -1 : 1;
    // Both batch indices are equal here, so testing one of them is enough.
    if (ea.staticBatchIndex == 0 && ea.materialIndex != eb.materialIndex)
        return ea.materialIndex < eb.materialIndex ? -1 : 1;
    if (rules.compareShader)
    {
        // Instance IDs are compared instead of addresses; a null object counts as 0.
        const int sa = InstanceIDOf(ea.shader), sb = InstanceIDOf(eb.shader);
        if (sa != sb)
            return sa < sb ? -1 : 1;
    }
    const int ma = InstanceIDOf(ea.material), mb = InstanceIDOf(eb.material);
    if (ma != mb)
        return ma < mb ? -1 : 1;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    // A tie is left to SortPasses, which goes on to distance or object index.
    return 0;
}

bool LitSrgbWrite(const RenderLoopState& state, bool linearColorSpace)
{
    RenderTexture* target = state.GetCamera().GetCurrentTargetTexture();
    return linearColorSpace && (target == nullptr || target->GetSRGB());
}

bool SetupLitObjectProperties(RenderSettings* settings, GfxDevice& device, const RenderQueueEntry& entry,
                              const ForwardObjectData& data)
{
    if (settings != nullptr)
        settings->SetupAmbient();
    SetLODFadeAndScale(device, data.lodFade, data.invScale);
    // The result matters to ApplyObjectProperties: on true it flushes the batch and clears the
    // previous key's material, so the next draw cannot join.
    return entry.node->renderer->ApplyCustomProperties(*entry.material, entry.shader, data.subShaderIndex);
}
