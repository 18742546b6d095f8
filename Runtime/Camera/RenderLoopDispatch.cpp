/*
 * Draws one camera's view by sorting its visible nodes into opaque and transparent entries and
 * handing them to the loop of the chosen rendering path. RunCameraRenderLoop fills the
 * RenderLoopState first, since AppendEntries and the loops read it; it then draws opaque entries,
 * skybox, opaque image effects and transparent entries in that order, between the begin and end of
 * light culling. The remaining functions set state for single draws: lightmap textures and
 * keywords, level-of-detail fade, pass permission and the camera's extra renderables. Keyword
 * indices are shared and looked up once.
 */
#include "Runtime/Camera/RenderLoopDispatch.h"
#include <cmath>
#include "External/shaderscript/Library/intshader.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/ForwardLitLoop.h"
#include "Runtime/Camera/LightPrePassLoop.h"
#include "Runtime/Camera/ReplacementShaderLoop.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/VertexLitLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
RenderLoopStepObserver gStepObserver = nullptr;

struct RenderLoopKeywords
{
    int lightmapOn = -1, lightmapOff = -1, dirLightmapOn = -1, dirLightmapOff = -1, lodFade = -1;
};
RenderLoopKeywords gKeywords;

const RenderLoopKeywords& Keywords()
{
    // lodFade stands for the whole set: InitializeRenderLoopKeywords fills all five together, so a
    // negative value here means that none is known yet.
    if (gKeywords.lodFade < 0)
        InitializeRenderLoopKeywords();
    return gKeywords;
}

void Step(const char* name)
{
    if (gStepObserver != nullptr)
        gStepObserver(name);
}

bool IsFiniteScale(float value)
{
    return std::isfinite(value);
}


int BuiltinTextureIndex(const char* name)
{
    // Starting from -1 matters, since BindBuiltinTexture ignores negative indices.
    int index = -1;
    FindBuiltinTextureParam(name, index);
    return index;
}

void BindBuiltinTexture(int index, Texture* texture)
{
    BuiltinShaderParams& params = CurrentGfxDevice().GetBuiltinParams();
    if (index < 0 || !params.TexEnvsAlive())
        return;
    params.TexEnv(index).SetTexture(texture, nullptr, -1);
}

// Gives null both for a reference that resolves to nothing and for an object that is not a
// texture.
Texture* ResolveTexture(const PPtr<Object>& reference)
{
    return dynamic_cast<Texture*>(reference.Resolve());
}

// Makes one entry for each material of each node. Entries keep pointers into nodes, so that vector
// must stay alive and unchanged until they have been drawn. Both lists are added to, not emptied
// first.
void AppendEntries(RenderLoopState& state, const std::vector<VisibleNode>& nodes, Shader* replacement,
                   const std::string& tag, RenderQueueEntries& opaque, RenderQueueEntries& transparent)
{
    const int tagID = tag.empty() ? -1 : ShaderScript::TagID(tag);
    const Matrix4x4f& worldToCamera = state.GetWorldToCamera();
    const Vector3f& cameraPosition = state.GetCameraPosition();
    const bool byViewDepth = state.SortsByViewDepth();
    for (const VisibleNode& node : nodes)
    {
        // An object scaled to zero has an infinite inverse scale, which would spoil later
        // calculations that use it.
        if (!IsFiniteScale(node.transformInfo.invScale))
            continue;
        const Vector3f c = node.transformInfo.worldAABB.GetCenter();
        const float z = worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y +
                        worldToCamera.Get(2, 2) * c.z + worldToCamera.Get(2, 3);
        // Both keys grow towards the camera. A centre straight ahead at view z = -5 gets -5 by
        // view depth, or -25 by squared distance; one at -10 gets -10 or -100. The renderer's bias
        // is then subtracted, so a positive bias makes it count as farther away.
        const float key = byViewDepth ? z : -SqrMagnitude(c - cameraPosition);
        BaseRenderer& renderer = *node.renderer;
        const float bias = renderer.SortDepthBias();
        const int count = renderer.GetMaterialCount();
        const uint32_t staticBatch = uint32_t(renderer.GetStaticBatchIndex());
        for (int i = 0; i < count; ++i)
        {
            Rarod::Material* material = dynamic_cast<Rarod::Material*>(renderer.GetMaterial(i).Resolve());
            if (material == nullptr)
                material = Rarod::Material::HiddenDefaultMaterial();
            if (material == nullptr)
                continue;
            Shader* shader = material->ShaderOrDefault();
            int subShader = -1;
            int queue;
            if (replacement != nullptr)
            {
                // Without a tag, everything is drawn with the replacement's first subshader. With
                // one, the material's own shader must carry the tag and the replacement must have
                // a subshader with the same value; otherwise this material is left out altogether.
                if (tag.empty())
                    subShader = 0;
                else
                {
                    ShaderScript::IntShader* compiled = shader != nullptr ? shader->GetCompiledShader() : nullptr;
                    const int value = compiled != nullptr ? compiled->TagValue(tagID, true) : -1;
                    if (value < 0)
                        continue;
                    subShader = replacement->SubShaderIndexWithTag(tagID, value);
                    if (subShader == -1)
                        continue;
                }
                ShaderScript::IntShader* replacementCompiled = replacement->GetCompiledShader();
                // Only a material with a queue of 0 or more takes the queue of the replacement's
                // subshader; a negative one is kept as it is and lands among the opaque entries.
                if (material->RenderQueue() >= 0 && replacementCompiled != nullptr)
                    queue = replacementCompiled->SubShaderQueue(subShader);
                else
                    queue = material->RenderQueue();
            }
            else
                queue = material->RenderQueue();

            RenderQueueEntry entry;
            entry.material = material;
            entry.queue = int16_t(queue);
            entry.subsetIndex = int16_t(renderer.GetSubsetIndex(i));
            entry.subShaderIndex = int16_t(subShader);
            entry.materialIndex = int16_t(i);
            entry.lightmapIndex = int16_t(renderer.GetLightmapIndexByte());
            entry.staticBatchIndex = staticBatch;
            entry.distance = key - bias;
            entry.depth = -z;
            entry.node = &node;
            entry.shader = replacement != nullptr ? replacement : shader;
            (queue <= 2500 ? opaque : transparent).push_back(entry);
        }
    }
}
} // namespace

void SetRenderLoopStepObserver(RenderLoopStepObserver observer)
{
    gStepObserver = observer;
}

// Must keep setting lodFade, because Keywords tests that index alone to decide whether this has
// run.
void InitializeRenderLoopKeywords()
{
    gKeywords.lightmapOn = ShaderKeywordIndex("LIGHTMAP_ON");
    gKeywords.lightmapOff = ShaderKeywordIndex("LIGHTMAP_OFF");
    gKeywords.dirLightmapOn = ShaderKeywordIndex("DIRLIGHTMAP_ON");
    gKeywords.dirLightmapOff = ShaderKeywordIndex("DIRLIGHTMAP_OFF");
    gKeywords.lodFade = ShaderKeywordIndex("ENABLE_LOD_FADE");
}

void RunCameraRenderLoop(RenderLoopState& state, int path, const std::vector<VisibleNode>& nodes,
                         bool skipRenderables, Shader* replacement, const char* tag)
{
    GfxDevice& device = CurrentGfxDevice();
    // Read before anything is drawn and put back at the very end, so the loops may change the fill
    // mode. An early return in between would skip that, and the end of light culling too.
    const bool wireframe = device.WireframeFill();
    Camera& camera = state.GetCamera();

    state.m_WorldToCamera = camera.GetWorldToCameraMatrix();
    state.m_CameraTargetRect = camera.GetRenderTargetRect();
    state.m_CameraPosition = camera.GetPosition();
    const int sortMode = camera.GetTransparencySortMode();
    // Mode 2 sorts by view depth for any camera, mode 0 only for an orthographic one; otherwise
    // the distance to the camera position decides. This and the matrix and position above must be
    // set before AppendEntries reads them.
    state.m_SortByViewDepth = sortMode == 2 || (sortMode == 0 && camera.GetOrthographic());
    state.m_SkipRenderables = skipRenderables;
    state.m_ReplacementInUse = replacement != nullptr;
    ShadowCullContext& context = state.GetShadowCullContext();
    SetupShadowCullContext(camera, state.m_CameraPosition, context);
    state.m_OpaqueEntries.resize_uninitialized(0);
    state.m_TransparentEntries.resize_uninitialized(0);
    state.m_TemporaryCount = 0;

    SceneLightRegistry* registry = SceneLightRegistryInstance();
    Step("light culling begins");
    // Needs the context that SetupShadowCullContext has just filled.
    if (registry != nullptr)
        registry->BeginCameraLightCulling(context, path == Camera::kRenderPathPrePass);

    state.m_ReplacementShader = replacement;
    // A null tag becomes an empty string, which AppendEntries treats as no tag.
    state.m_ReplacementTag = tag != nullptr ? tag : "";
    context.replacementShader = replacement;
    context.replacementTag = state.m_ReplacementTag;
    AppendEntries(state, nodes, replacement, state.m_ReplacementTag, state.m_OpaqueEntries,
                  state.m_TransparentEntries);

    const bool linear = GetCurrentColorSpace() == kLinearColorSpace;
    state.m_QueueStart = 0;
    // The opaque range ends where the transparent one starts, at 2501, matching the test for 2500
    // in AppendEntries. DrawCameraRenderables uses the start of the range to pass over renderables
    // of the earlier one.
    state.m_QueueEnd = 2501;
    // Only the pre-pass loop fills these. On the other paths they stay null, and the depth texture
    // step after the transparent entries returns at once.
    RenderTexture* normals = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool makeActiveAsIs = false;
    switch (path)
    {
    case Camera::kRenderPathPrePass:
    {
        RenderQueueEntries handedBack(kMemDynamicArray);
        RenderTexture* mainShadow = nullptr;
        Step("light pre-pass loop opaque");
        LightPrePassLoop::Run(state.GetPrePassLoop(), state, state.m_OpaqueEntries, handedBack, normals,
                              depthNormals, mainShadow, makeActiveAsIs, linear);
        // Entries that the pre-pass loop puts in handedBack are drawn by the forward loop, with
        // the main shadow texture it returned. Their depth textures are completed afterwards.
        if (!handedBack.empty())
        {
            Step("forward loop handed back");
            ForwardLitLoop::Run(state.GetForwardLoop(), state, handedBack, true, true, mainShadow, linear, false);
            Step("pre-pass depth textures opaque");
            PrePassDepthTexturesForForwardObjects(camera, normals, depthNormals, handedBack, makeActiveAsIs, true);
        }
        break;
    }
    case Camera::kRenderPathForward:
        Step("forward loop opaque");
        ForwardLitLoop::Run(state.GetForwardLoop(), state, state.m_OpaqueEntries, true, false, nullptr, linear, true);
        break;
    default:
        Step("vertex-lit loop opaque");
        VertexLitLoop::Run(state.GetVertexLitLoop(), state, state.m_OpaqueEntries, true, linear, true);
        break;
    }

    // The skybox is drawn after the opaque entries and before the transparent ones, which blend
    // over it. sRGB writing is on for the skybox alone, and only in linear colour space.
    device.EnableSrgbWrite(linear);
    Step("skybox");
    camera.RenderSkybox();
    device.EnableSrgbWrite(false);
    Step("opaque image effects");
    Camera::FinishImageEffects(state, camera.GetTargetTexture(), true);

    state.m_QueueStart = 2501;
    state.m_QueueEnd = 5000;
    // Transparent entries use the forward loop on the pre-pass path as well.
    if (path == Camera::kRenderPathForward || path == Camera::kRenderPathPrePass)
    {
        Step("forward loop transparent");
        ForwardLitLoop::Run(state.GetForwardLoop(), state, state.m_TransparentEntries, false, false, nullptr, linear,
                            false);
    }
    else
    {
        Step("vertex-lit loop transparent");
        VertexLitLoop::Run(state.GetVertexLitLoop(), state, state.m_TransparentEntries, false, linear, false);
    }
    Step("pre-pass depth textures transparent");
    PrePassDepthTexturesForForwardObjects(camera, normals, depthNormals, state.m_TransparentEntries, makeActiveAsIs,
                                          false);

    Step("light culling ends");
    // Uses the same registry pointer as the beginning, so the two calls stay paired.
    if (registry != nullptr)
        registry->EndCameraLightCulling();
    device.SetWireframeFill(wireframe);
}

namespace
{
// Draws the entries into the texture's colour with the camera target's depth,
// then gives the camera its own targets back.
void DrawDepthTextureOf(Camera& camera, RenderTexture* texture, RenderQueueEntries& entries, Shader* shader,
                        bool makeActiveAsIs, bool opaque)
{
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // With the camera target's depth bound, the entries are tested against the scene already drawn
    // there. MakeActive instead uses the texture's own surfaces, and is the only choice when the
    // camera has no target.
    if (makeActiveAsIs || target == nullptr)
        RenderTexture::MakeActive(texture, -1, 0);
    else
    {
        RenderTexture* created = texture->EnsureCreated();
        RenderSurfaceRef color = created != nullptr ? created->GetColorSurface() : nullptr;
        SetRenderTargets(1, &color, target->GetDepthSurface(), texture, target->GetWidth(), target->GetHeight(), -1,
                         0);
    }
    RenderQueueWithReplacementShader(entries, shader, "RenderType");
    // The drawing above leaves the depth texture bound, so the camera's targets must be set again
    // before anything else is drawn.
    camera.SetupRenderTargets(opaque ? Camera::kRenderFlagSetTargets
                                     : Camera::kRenderFlagSetTargets | Camera::kRenderFlagSecondFilterTarget);
}
} // namespace

void PrePassDepthTexturesForForwardObjects(Camera& camera, RenderTexture* normals, RenderTexture* depthNormals,
                                           RenderQueueEntries& entries, bool makeActiveAsIs, bool opaque)
{
    // The normals texture is needed even when only depth-normals are wanted: null means that the
    // pre-pass loop delivered nothing to complete.
    if (normals == nullptr || entries.empty())
        return;
    const int mode = camera.GetDepthTextureMode();
    // This depth drawing goes into the normals texture, and only for transparent entries on
    // devices with stencil in the depth texture. Opaque entries can get no more than the
    // depth-normals drawing below.
    if (!opaque && GetGfxDeviceCaps().hasStencilInDepthTexture && (mode & Camera::kDepthTextureDepth) != 0)
        if (Shader* shader = CameraDepthTextureShader())
            DrawDepthTextureOf(camera, normals, entries, shader, makeActiveAsIs, opaque);
    if (depthNormals != nullptr && (mode & Camera::kDepthTextureDepthNormals) != 0)
        if (Shader* shader = CameraDepthNormalsTextureShader())
            DrawDepthTextureOf(camera, depthNormals, entries, shader, makeActiveAsIs, opaque);
}

void SetModelMatrixForDraw(const Matrix4x4f& matrix, int transformKind)
{
    CurrentGfxDevice().SetModelMatrixWithKind(matrix, transformKind);
}

bool SoftVegetationEnabled()
{
    // Without a quality level, soft vegetation counts as off.
    const QualitySetting* quality = CurrentQualityLevel();
    return quality != nullptr && quality->softVegetation;
}

bool PassAllowedAtQualityLevel(int passIndex, Rarod::Material& material)
{
    Shader* shader = material.ShaderOrDefault();
    ShaderScript::IntShader* compiled = shader != nullptr ? shader->GetCompiledShader() : nullptr;
    // Checked before the active subshader is fetched, since a shader without subshaders has none
    // to give.
    if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
        return false;
    ShaderScript::SubShader& subShader = compiled->GetActiveSubShader();
    // The index comes from scripts: one the subshader does not have allows nothing.
    if (passIndex < 0 || passIndex >= subShader.GetTotalPassCount() || subShader.GetPass(passIndex) == nullptr)
        return false;
    // Bit 0 is accepted only while soft vegetation is on, and bits 1 to 15 refuse the pass. So a
    // word of 0 is allowed, 1 depends on the quality level, 2 and 3 are refused, and higher bits
    // are ignored.
    const int word = subShader.GetPass(passIndex)->GetLightModeWord();
    if ((word & 1) != 0 && !SoftVegetationEnabled())
        return false;
    return (word & 0xFFFE) == 0;
}

// Leaves one keyword of each on/off pair enabled, whatever the outcome, so nothing carries over
// from the object drawn before. False means no lightmap: textures, tiling and matrix then keep
// their old values. A null settings pointer, an index outside the list and a missing first texture
// all end there.
bool SetupLightmaps(const LightmapSettings* settings, int lightmapIndex, const Vector4f& tilingOffset, bool setMatrix)
{
    static const int kLightmap = BuiltinTextureIndex("rarod_Lightmap");
    static const int kLightmapInd = BuiltinTextureIndex("rarod_LightmapInd");
    static const int kLightmapThird = BuiltinTextureIndex("rarod_LightmapThird");
    const RenderLoopKeywords& k = Keywords();
    ShaderKeywordSet& keywords = g_ShaderKeywords;
    Texture* first = nullptr;
    if (settings != nullptr && lightmapIndex >= 0 && size_t(lightmapIndex) < settings->GetLightmaps().size())
        first = ResolveTexture(settings->GetLightmaps()[size_t(lightmapIndex)].m_Lightmap);
    if (first == nullptr)
    {
        keywords.Enable(k.lightmapOff);
        keywords.Disable(k.lightmapOn);
        keywords.Enable(k.dirLightmapOff);
        keywords.Disable(k.dirLightmapOn);
        return false;
    }
    const LightmapData& data = settings->GetLightmaps()[size_t(lightmapIndex)];
    keywords.Enable(k.lightmapOn);
    keywords.Disable(k.lightmapOff);
    const bool directional = settings->GetLightmapsMode() == LightmapSettings::kDirectionalLightmapsMode;
    // The directional pair follows the mode of the settings, not whether a second texture was
    // found; a missing one is replaced by black below.
    keywords.Enable(directional ? k.dirLightmapOn : k.dirLightmapOff);
    keywords.Disable(directional ? k.dirLightmapOff : k.dirLightmapOn);

    Texture* black = BuiltinTextures::Black();
    Texture* second = ResolveTexture(data.m_IndirectLightmap);
    BindBuiltinTexture(kLightmap, first);
    BindBuiltinTexture(kLightmapInd, second != nullptr ? second : black);
    // Lightmaps keep no third texture in their file form.
    BindBuiltinTexture(kLightmapThird, black);

    static const int kLightmapST = [] {
        int index = -1;
        FindBuiltinVectorParam("rarod_LightmapST", index);
        return index;
    }();
    BuiltinShaderParams& params = CurrentGfxDevice().GetBuiltinParams();
    // x and y scale the coordinates and z and w shift them. A value of (0.5, 0.5, 0.25, 0) takes
    // the point (1, 1) to (0.75, 0.5). The matrix below holds the same mapping, with the shift in
    // its last column.
    params.Vector(kLightmapST) = tilingOffset;
    if (setMatrix)
    {
        static const int kLightmapMatrix = [] {
            int index = -1;
            FindBuiltinMatrixParam("rarod_LightmapMatrix", index);
            return index;
        }();
        Matrix4x4f& m = params.Matrix(kLightmapMatrix);
        m.SetIdentity();
        m.Get(0, 0) = tilingOffset.x;
        m.Get(1, 1) = tilingOffset.y;
        m.Get(0, 3) = tilingOffset.z;
        m.Get(1, 3) = tilingOffset.w;
    }
    return true;
}

void SetLODFadeAndScale(GfxDevice& device, float fade, float inverseScale)
{
    device.SetObjectScaleParam(inverseScale);
    device.GetBuiltinParams().ObjectScale() = Vector4f(0, 0, fade, inverseScale);
    const int lodFade = Keywords().lodFade;
    // Compared exactly: only the literal 0.999f means no fade. Any other value, 1.0 included,
    // enables the keyword.
    if (fade != 0.999f)
        g_ShaderKeywords.Enable(lodFade);
    else
        g_ShaderKeywords.Disable(lodFade);
}

void EnableTextureCombinerCache()
{
    SetTextureCombinerCacheEnabled(true);
}

void DisableTextureCombinerCache()
{
    SetTextureCombinerCacheEnabled(false);
}

// Draws renderables up to the given queue and moves cursor past them, so successive calls with
// rising queues draw each one once. For queues 1000, 2000 and 3000, a call with 2000 draws one
// renderable and leaves cursor at 1; with inclusive set it draws two. The container must be
// ordered by queue and must not change between calls, as cursor is only a count from its
// beginning.
void DrawCameraRenderables(RenderLoopState& state, int& cursor, int queue, bool inclusive)
{
    CameraManager* manager = CameraManagerInstanceUnchecked();
    // Cursor is left untouched here, so the caller may go on with it.
    if (manager == nullptr || state.SkipsRenderables())
        return;
    const CameraManager::Renderables& renderables = manager->GetRenderables();
    auto it = renderables.begin();
    std::advance(it, cursor);
    // Those below the range belong to an earlier range's run.
    for (; it != renderables.end() && it->first < state.GetQueueStart(); ++it)
        ++cursor;
    for (; it != renderables.end() && (inclusive ? it->first <= queue : it->first < queue); ++it)
    {
        ++cursor;
        it->second->RenderRenderable(state.ReplacementInUse());
    }
}
