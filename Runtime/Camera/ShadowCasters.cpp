/*
 * Gathers the drawables that cast shadows for a light and draws those of one split. Three cull
 * callbacks share the candidate filter, add their own volume test, and append a caster with its
 * range of parts to arrays in the cull context. DrawShadowCasterList later turns the casters
 * marked for its split into records, sorts them to limit pass changes and feeds them to a batcher.
 * Casters keep pointers to scene nodes and indices into the parts array, so both must stay
 * unchanged until drawing is done.
 */
#include "Runtime/Camera/ShadowCasters.h"
#include <algorithm>
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/dynamic_array.h"

uint32_t ShadowDepthKey(const Matrix4x4f& worldToClip, const Vector3f& center)
{
    const Vector4f clip = worldToClip.MultiplyVector4(Vector4f(center.x, center.y, center.z, 1));
    // Depth is clamped to 0..1 and scaled to 14 bits: 0.5 gives 8191, anything before the near end
    // gives 0, and anything past 1 gives 0x3FFF.
    const float d = std::max(0.0f, clip.z / clip.w);
    if (d > 1.0f)
        return 0x3FFF;
    return uint32_t(d * 16383.0f) & 0x3FFF;
}

bool IsShadowCasterCandidate(const ShadowCasterCullContext& context, const SceneNode& node, const AABB& bounds)
{
    const BaseRenderer& renderer = *node.renderer;
    if (!renderer.GetCastShadows())
        return false;
    if (context.excludeLightmapped && renderer.HasLightmapIndex())
        return false;
    const int layer = renderer.GetLayer();
    if ((context.layerMask & (1u << layer)) == 0)
        return false;
    const ShadowCullContext& shadow = *context.shadowContext;
    // A distance of 0 means the layer has no limit of its own.
    const float d = shadow.layerCullDistances[layer];
    if (d == 0)
        return true;
    // The spherical test looks at the box centre only, so a box centred just past the distance is
    // dropped even if part of it is nearer. The planar test below takes the whole box.
    if (shadow.layerCullSpherical)
        return SqrMagnitude(bounds.GetCenter() - shadow.cameraPosition) <= d * d;
    // Keeps the direction of the camera's sixth plane and replaces its distance with the layer's
    // own.
    const Plane plane(shadow.cameraPlanes[5].GetNormal(), d + shadow.cameraFarAdjustment);
    return TestBoxAgainstPlanes(bounds, &plane, 1);
}

void AddShadowCaster(const SceneNode& node, const AABB& bounds, ShadowCasterCullContext& context, bool grow)
{
    const BaseRenderer& renderer = *node.renderer;
    const ShadowCullContext& shadow = *context.shadowContext;
    const int firstPart = int(context.parts->size());
    for (int m = 0; m < renderer.GetMaterialCount(); ++m)
    {
        Rarod::Material* material = dynamic_cast<Rarod::Material*>(renderer.GetMaterial(m).Resolve());
        if (material == nullptr)
            continue;
        Shader* shader = material->ShaderOrDefault();
        Shader* used = shader;
        int subShader = 0;
        if (shadow.replacementShader == nullptr)
            subShader = shader->ActiveSubShaderIndex();
        else
        {
            used = shadow.replacementShader;
            // With an empty tag, sub-shader 0 of the replacement is used. Otherwise the material's
            // own shader must carry the tag, and the replacement must have a sub-shader with the
            // same value; if either fails, this material casts nothing.
            if (!shadow.replacementTag.empty())
            {
                const ShaderScript::IntShader* compiled = shader->GetCompiledShader();
                const int tag = ShaderScript::TagID(shadow.replacementTag);
                const int value = compiled != nullptr ? compiled->TagValue(tag, true) : -1;
                if (value == -1)
                    continue;
                subShader = used->SubShaderIndexWithTag(tag, value);
                if (subShader == -1)
                    continue;
            }
        }
        if (used->CastsShadows(subShader))
            context.parts->push_back(ShadowCasterPart{renderer.GetSubsetIndex(m), subShader, used, material});
    }
    const int endPart = int(context.parts->size());
    // A drawable without a casting part leaves no caster behind, although the callbacks still
    // return true for it.
    if (endPart == firstPart)
        return;
    // The mask starts with bit 0 alone, so a caster is drawn in split 0 only, until other bits are
    // set; split 2, for example, needs bit value 4.
    context.casters->push_back(ShadowCaster{&node, bounds, firstPart, endPart, 1u});
    if (grow)
    {
        context.casterBounds.Encapsulate(bounds.GetMin());
        context.casterBounds.Encapsulate(bounds.GetMax());
    }
}

bool CullShadowCasterPoint(void* userData, const SceneNode& node, const AABB& bounds)
{
    ShadowCasterCullContext& context = *static_cast<ShadowCasterCullContext*>(userData);
    if (!IsShadowCasterCandidate(context, node, bounds) || !TestBoxAgainstSphere(bounds, context.lightSphere))
        return false;
    AddShadowCaster(node, bounds, context, true);
    return true;
}

bool CullShadowCasterSpot(void* userData, const SceneNode& node, const AABB& bounds)
{
    ShadowCasterCullContext& context = *static_cast<ShadowCasterCullContext*>(userData);
    if (!IsShadowCasterCandidate(context, node, bounds) || !TestBoxAgainstFrustum(bounds, context.spotPlanes))
        return false;
    BaseRenderer& renderer = *node.renderer;
    renderer.RefreshTransformInfoIfDirty();
    // The local box against the spot frustum taken into the renderer's space.
    const TransformInfo& info = renderer.GetTransformInfo();
    Plane local[6];
    // The product takes the renderer's local space to the light's clip space, so the planes come
    // out in local space. The local box fits a rotated object more tightly than its world box, so
    // this rejects casters that passed the first test.
    ExtractProjectionPlanes(context.spotProjection * context.spotWorldToLocal * info.worldMatrix, local);
    if (!TestBoxAgainstFrustum(info.localAABB, local))
        return false;
    AddShadowCaster(node, bounds, context, node.willRenderSuppressed == 0);
    return true;
}

bool CullShadowCasterDirectional(void* userData, const SceneNode& node, const AABB& bounds)
{
    ShadowCasterCullContext& context = *static_cast<ShadowCasterCullContext*>(userData);
    if (!IsShadowCasterCandidate(context, node, bounds))
        return false;
    // A caster outside the camera's view is still added, since its shadow can fall into view. It
    // just does not enlarge the caster bounds.
    AddShadowCaster(node, bounds, context, TestBoxAgainstFrustum(bounds, context.shadowContext->cameraPlanes));
    return true;
}

namespace
{
const ChannelBindings* ApplyCasterPass(const ShadowCasterPart& part)
{
    return part.material->SetShadowCasterPass(part.shader, part.subShaderIndex);
}
} // namespace

void DrawShadowCasterList(int split, ShadowCasters& casters, const ShadowCasterParts& parts,
                          const ShadowCullContext& context)
{
    GfxDevice& device = CurrentGfxDevice();
    const Matrix4x4f savedView = device.ViewMatrix();
    const Matrix4x4f savedModel = device.ModelMatrix();
    device.SetObjectScaleParam(1.0f);

    dynamic_array<ShadowCasterDrawRecord> records(kMemShadowTemp);
    for (size_t c = 0; c < casters.size(); ++c)
    {
        ShadowCaster& caster = casters[c];
        if ((caster.visibleMask & (1u << split)) == 0)
            continue;
        BaseRenderer& renderer = *caster.node->renderer;
        renderer.RefreshTransformInfoIfDirty();
        const uint32_t depth = ShadowDepthKey(context.worldToClip, caster.worldAABB.GetCenter());
        // Bits 0-13 hold the depth, 14-15 the transform type, and the mesh key starts at bit 16.
        // Depth 8191, type 1 and mesh key 3 give 8191 + 16384 + 196608 = 221183.
        const uint32_t key = depth | (uint32_t(renderer.GetTransformInfo().transformType & 3) << 14) |
                             (renderer.GetMeshSortKey() << 16);
        for (int p = caster.firstPart; p < caster.endPart; ++p)
        {
            // The property sheet is built before the hash is read, so that records are grouped by
            // a hash taken from a material whose sheet exists.
            Rarod::Material* material = parts[size_t(p)].material;
            if (material->GetPropertySheetIfBuilt() == nullptr)
                material->BuildPropertySheet();
            records.push_back(ShadowCasterDrawRecord{key, uint32_t(material->GetShadowCasterHash()), int(c), p});
        }
    }
    if (records.empty())
        return;
    std::sort(records.begin(), records.end(), [](const ShadowCasterDrawRecord& a, const ShadowCasterDrawRecord& b) {
        // The pass hash comes first because changing passes ends a batch. Within a pass, the key
        // orders by mesh, then transform type, then depth from near to far.
        if (a.passHash != b.passHash)
            return a.passHash < b.passHash;
        return a.key < b.key;
    });
    device.GetFrameStats().furtherCounters[kStatShadowCasters] += int32_t(records.size());

    DrawCallBatcher batcher;
    // The first pass is applied here because the first record is compared with itself in the loop
    // and so triggers no change.
    const ChannelBindings* channels = ApplyCasterPass(parts[size_t(records[0].partIndex)]);
    const ShadowCasterDrawRecord* previous = &records[0];
    for (const ShadowCasterDrawRecord& record : records)
    {
        const ShadowCasterPart& part = parts[size_t(record.partIndex)];
        BaseRenderer& renderer = *casters[size_t(record.casterIndex)].node->renderer;
        renderer.RefreshTransformInfoIfDirty();
        const TransformInfo& info = renderer.GetTransformInfo();
        // A renderer with custom properties cannot share a batch, so it is drawn directly with the
        // pass applied for it alone.
        if (renderer.ApplyCustomProperties(*part.material, part.shader, part.subShaderIndex))
        {
            batcher.Flush();
            channels = ApplyCasterPass(part);
            if (channels != nullptr)
            {
                SetModelMatrixForDraw(info.worldMatrix, info.transformType);
                renderer.Render(part.subsetIndex, *channels);
            }
            previous = &record;
            continue;
        }
        // The shift drops the depth bits: two records of the same mesh and transform type at
        // depths 100 and 9000 stay in one batch.
        if (record.passHash != previous->passHash || (record.key >> 14) != (previous->key >> 14))
        {
            batcher.Flush();
            channels = ApplyCasterPass(part);
        }
        previous = &record;
        // Null channels mean the pass could not be applied, and the record is skipped.
        if (channels != nullptr)
            batcher.Add(&renderer, part.subsetIndex, channels, info.worldMatrix, info.transformType);
    }
    // The last batch is still pending after the loop and has to be drawn before the saved matrices
    // return.
    batcher.Flush();
    device.LoadViewMatrix(savedView);
    device.LoadModelMatrix(savedModel);
}
