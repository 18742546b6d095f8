/*
 * Picks and orders the lights of one drawn object, stores the choice and turns it into shader
 * constants. CollectObjectLightCandidates filters the camera's light records into scratch space,
 * sorted by importance; SetupForwardObjectLights and SetupVertexLitObjectLights choose from that
 * list and append a record, followed by its light pointers, to an output buffer.
 * FillVertexLightConstants reads a forward record back. Growing a buffer moves its data, so
 * offsets are kept across an Append and pointers fetched again after it. Scratch space is given
 * back by restoring the size found on entry.
 */
#include "Runtime/Camera/ObjectLights.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Renderer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/SceneLightRegistry.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"

RenderLoopBuffer::RenderLoopBuffer(size_t capacity)
    : m_Data(static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemRenderer, capacity, 16))), m_Capacity(capacity), m_Size(0)
{
}

RenderLoopBuffer::~RenderLoopBuffer()
{
    RAROD_FREE(kMemRenderer, m_Data);
}

// Pointers taken from the buffer earlier are dead once this call has to grow it; offsets stay
// good. With capacity 64 and size 60, adding 8 bytes needs 68, so the capacity becomes 136 and the
// answer is 60. The new bytes are not initialised.
size_t RenderLoopBuffer::Append(size_t bytes)
{
    const size_t offset = m_Size;
    const size_t needed = m_Size + bytes;
    if (needed > m_Capacity)
    {
        const size_t capacity = std::max(m_Capacity * 2, needed * 2);
        m_Data = static_cast<uint8_t*>(RAROD_REALLOC_ALIGNED(kMemRenderer, m_Data, capacity, 16));
        m_Capacity = capacity;
    }
    m_Size = needed;
    return offset;
}

namespace
{
int g_VertexLightKeyword = -1;

int VertexLightKeyword()
{
    // A negative index counts as not looked up yet, so the name is searched again until an index
    // is found.
    if (g_VertexLightKeyword < 0)
        g_VertexLightKeyword = ShaderKeywordIndex("VERTEXLIGHT_ON");
    return g_VertexLightKeyword;
}

// Not the opposite of IsBakedAuto: area lights fail both tests, and so does a lightmapped light
// whose mode is neither realtime-only nor automatic.
bool IsRealtime(const Light& light)
{
    return light.GetType() != Light::kArea &&
           (!light.GetActuallyLightmapped() || light.GetLightmapping() == Light::kLightmappingRealtimeOnly);
}

// Baked into the object's lightmap or probes already.
bool IsBakedAuto(const Light& light)
{
    return light.GetType() != Light::kArea && light.GetActuallyLightmapped() &&
           light.GetLightmapping() == Light::kLightmappingAuto;
}

// Works in the object's local space, so a rotated object is tested by its own box and not by the
// larger world box around it. The planes come out in that space because the matrix starts from
// local coordinates.
bool SpotTouchesBox(const Light& light, const AABB& localBounds, const Matrix4x4f& worldMatrix)
{
    const float range = light.GetRange();
    Matrix4x4f projection;
    // The near plane must stay above zero for a perspective projection: ranges up to 10 use 1e-4,
    // a range of 100 uses 1e-3.
    projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), std::max(range * 1e-5f, 1e-4f), range);
    Matrix4x4f mirror;
    // Lights shine along their +Z while the projection looks along -Z; without this flip the
    // frustum would open behind the light.
    mirror.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f toLightClip = projection * mirror * light.GetWorldToLocalMatrix() * worldMatrix;
    Plane planes[kPlaneFrustumCount];
    ExtractProjectionPlanes(toLightClip, planes);
    return TestBoxAgainstFrustum(localBounds, planes);
}

bool PointTouchesBox(const Light& light, const AABB& localBounds, const Matrix4x4f& worldMatrix, float invScale)
{
    // The light's sphere carried into the object's local space.
    const Vector3f offset = light.GetWorldPosition() - worldMatrix.GetPosition();
    // The matrix axes carry the object's scale s, so these dot products are s times too large for
    // the rotated offset, and reaching local units takes a division by s squared; the radius needs
    // only one. With s = 2, an offset of 6 along X gives 12, then 12 * 0.25 = 3, and range 4
    // becomes radius 2. This holds for a uniform scale with invScale = 1/s.
    const Vector3f local(Dot(worldMatrix.GetAxisX(), offset), Dot(worldMatrix.GetAxisY(), offset),
                         Dot(worldMatrix.GetAxisZ(), offset));
    const Sphere sphere(local * (invScale * invScale), light.GetRange() * invScale);
    return TestBoxAgainstSphere(localBounds, sphere);
}

float LightLuminance(const Light& light)
{
    const ColorRGBAf& c = light.GetColor();
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.GetIntensity();
}

float Importance(const Light& light, const AABB& worldBounds)
{
    float importance = LightLuminance(light);
    if (light.GetType() == Light::kDirectional)
    {
        if (light.GetShadows() != 0)
            importance *= 16.0f;
    }
    else
        importance *= light.AttenuationAtSquaredDistance(SqrMagnitude(light.GetWorldPosition() - worldBounds.GetCenter()));
    // The offset makes the render mode outweigh ordinary brightness in the sort: an important
    // light of 0.2 ranks at 1000.2, ahead of an automatic one of 3, and an unimportant one of 5
    // falls to -995.
    if (light.GetRenderMode() == Light::kRenderImportant)
        importance += 1000.0f;
    else if (light.GetRenderMode() == Light::kRenderNotImportant)
        importance -= 1000.0f;
    return importance;
}

// Tells how far the light at this place is from swapping with the next one: 0 when it equals the
// one below, near 1 when it equals the one above. Importances 3, 2, 1 give 1 / 2.001, about 0.5.
// The 0.001 keeps three equal lights from dividing by zero. Needs a neighbour on both sides, which
// FadesAt checks.
float BorderFade(const LightCandidate* c, int at)
{
    const float above = c[at - 1].importance, here = c[at].importance, below = c[at + 1].importance;
    return std::clamp((here - below) / (above - below + 0.001f), 0.0f, 1.0f);
}

bool FadesAt(const LightCandidate* c, int at, int count)
{
    // The index tests come first so that the neighbours are read only when they exist. A gap of
    // 1000 or more, as between an important light at 1002 and an automatic one at 1, turns fading
    // off.
    return at >= 1 && at < count - 1 && c[at - 1].importance - c[at + 1].importance < 1000.0f;
}

int MaxLights()
{
    return std::min(int(GetGfxDeviceCaps().maxLights), int(kMaxVertexLitLights));
}

ColorRGBAf LightColorInActiveSpace(const Light& light)
{
    return GammaToActiveColorSpace(light.GetColor());
}
} // namespace

// The direction must have unit length, since coefficient 6 relies on it. A zero vector is still
// usable: the linear terms vanish and only coefficients 0 and 6 remain. The linear order is y, z,
// x, which SetSHConstants has to undo.
void SHEvaluateBasis(float x, float y, float z, float out[kSHCoefficientCount])
{
    out[0] = 0.282094806f;
    out[1] = -0.48860252f * y;
    out[2] = 0.48860252f * z;
    out[3] = -0.48860252f * x;
    out[4] = 1.0925485f * x * y;
    out[5] = -1.0925485f * y * z;
    out[6] = 0.94617468f * (z * z - 1.0f / 3.0f);
    out[7] = -1.0925485f * x * z;
    out[8] = 0.54627424f * (x * x - y * y);
}

// Adds to what sh already holds, so the caller initialises it. A weight below 1 lets a light on
// the pixel border leave just its remaining share here.
void AddLightToSH(const VisibleNode& node, const Light& light, float sh[kSHFloatCount], float weight)
{
    const AABB& bounds = node.transformInfo.worldAABB;
    Vector3f direction(0, 0, 0);
    const ColorRGBAf active = LightColorInActiveSpace(light);
    Vector3f color(active.r, active.g, active.b);
    color = color * light.GetIntensity();
    if (light.GetType() == Light::kDirectional)
        direction = -light.GetWorldAxisZ();
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - bounds.GetCenter();
        const float distanceSq = SqrMagnitude(toLight);
        // A light at the centre of the bounds has no usable direction; the zero vector stays and
        // the division is avoided.
        if (std::sqrt(distanceSq) > 1e-5f)
            direction = toLight / std::sqrt(distanceSq);
        const float range = light.GetRange();
        const float rangeSq = range * range;
        // The object's size limits how bright a near light looks on it.
        const Vector3f extent = node.transformInfo.localAABB.GetExtent() * (1.0f / node.transformInfo.invScale);
        const float extentSq = SqrMagnitude(extent);
        if (extentSq > rangeSq)
            color = color * (rangeSq / extentSq);
        // The distance never counts as less than the object's extent. With range 10, squared
        // distance 4 and squared extent 9, the factor is 1 / (1 + 9 * 25 / 100), about 0.31. An
        // object larger than the range has already been dimmed by the ratio of the squares above.
        color = color * (1.0f / (1.0f + std::max(distanceSq, extentSq) * 25.0f / rangeSq));
    }
    float basis[kSHCoefficientCount];
    SHEvaluateBasis(direction.x, direction.y, direction.z, basis);
    const float scale = 2.0f * weight * 2.9567931f;
    for (int k = 0; k < kSHCoefficientCount; ++k)
    {
        sh[k * 3 + 0] += basis[k] * color.x * scale;
        sh[k * 3 + 1] += basis[k] * color.y * scale;
        sh[k * 3 + 2] += basis[k] * color.z * scale;
    }
}

void SetSHConstants(const float sh[kSHFloatCount], GfxDevice& device)
{
    static BuiltinVector shA[3] = {{"rarod_SHAr"}, {"rarod_SHAg"}, {"rarod_SHAb"}};
    static BuiltinVector shB[3] = {{"rarod_SHBr"}, {"rarod_SHBg"}, {"rarod_SHBb"}};
    static BuiltinVector shC{"rarod_SHC"};
    const float s = std::sqrt(float(M_PI));
    const float c0 = 1.0f / (2.0f * s), c1 = std::sqrt(3.0f) / (3.0f * s), c4 = std::sqrt(15.0f) / (8.0f * s),
                c6 = std::sqrt(5.0f) / (16.0f * s), c8 = std::sqrt(15.0f) / (16.0f * s);
    auto L = [sh](int k, int channel) { return sh[k * 3 + channel]; };
    for (int ch = 0; ch < 3; ++ch)
    {
        // The vector holds the x, y, z factors and then the constant, hence coefficients 3, 1, 2,
        // 0; the minus signs cancel those of the basis. Coefficient 6 stands for 3z² - 1, so its
        // -1 part joins the constant here and its 3z² part goes into shB.
        shA[ch].Set(device, Vector4f(-c1 * L(3, ch), -c1 * L(1, ch), c1 * L(2, ch), c0 * L(0, ch) - c6 * L(6, ch)));
        shB[ch].Set(device, Vector4f(c4 * L(4, ch), -c4 * L(5, ch), 3.0f * c6 * L(6, ch), -c4 * L(7, ch)));
    }
    shC.Set(device, Vector4f(c8 * L(8, 0), c8 * L(8, 1), c8 * L(8, 2), 1.0f));
}

void FillVertexLightConstants(const ObjectLightBlock& block, GfxDevice& device)
{
    SetSHConstants(block.sh, device);

    static BuiltinVector posX{"rarod_4LightPosX0"}, posY{"rarod_4LightPosY0"}, posZ{"rarod_4LightPosZ0"},
        atten{"rarod_4LightAtten0"}, lightColor0{"_LightColor0"};
    static BuiltinVector colors[kMaxForwardVertexLights] = {
        {"rarod_LightColor0"}, {"rarod_LightColor1"}, {"rarod_LightColor2"}, {"rarod_LightColor3"}};
    // A block made by the vertex-lit fallback can hold up to eight vertex lights; only the first
    // four, the most important, fit these constants.
    const int count = std::min(block.vertexLightCount, int(kMaxForwardVertexLights));
    if (count > 0)
    {
        Light* const* vertexLights = block.GetVertexLights();
        // Only the border light put in front of the vertex lights fades
        // against its pixel share.
        Light* borderLight = block.pixelLightCount > 0 ? block.GetLights()[block.pixelLightCount - 1] : nullptr;
        // Unused slots keep position 0 and attenuation 1, and their black colour makes them add
        // nothing.
        float px[4] = {0, 0, 0, 0}, py[4] = {0, 0, 0, 0}, pz[4] = {0, 0, 0, 0}, at[4] = {1, 1, 1, 1};
        for (int j = 0; j < kMaxForwardVertexLights; ++j)
        {
            if (j >= count)
            {
                colors[j].Set(device, Vector4f(0, 0, 0, 0));
                continue;
            }
            const Light& light = *vertexLights[j];
            float factor = 2.0f * light.GetIntensity();
            // The border light is also drawn as the last pixel light with weight lastPixelFade, so
            // its vertex copy takes the rest: a fade of 0.7 leaves 0.3 here. This case goes before
            // the last-light fade, so a border light that is the only vertex light gets just this
            // factor.
            if (j == 0 && block.lastPixelFade != 1.0f && vertexLights[0] == borderLight)
                factor *= 1.0f - block.lastPixelFade;
            else if (j == count - 1)
                factor *= block.lastVertexFade;
            const ColorRGBAf c = LightColorInActiveSpace(light);
            colors[j].Set(device, Vector4f(c.r * factor, c.g * factor, c.b * factor, light.GetColor().a));
            const Vector3f& p = light.GetWorldPosition();
            px[j] = p.x;
            py[j] = p.y;
            pz[j] = p.z;
            at[j] = LightQuadAttenuation(light.GetRange());
        }
        posX.Set(device, Vector4f(px[0], px[1], px[2], px[3]));
        posY.Set(device, Vector4f(py[0], py[1], py[2], py[3]));
        posZ.Set(device, Vector4f(pz[0], pz[1], pz[2], pz[3]));
        atten.Set(device, Vector4f(at[0], at[1], at[2], at[3]));
        g_ShaderKeywords.Enable(VertexLightKeyword());
    }
    else
        g_ShaderKeywords.Disable(VertexLightKeyword());

    // Black must be set explicitly, or the colour of the object drawn before would remain.
    if (block.mainLight == nullptr)
        lightColor0.Set(device, Vector4f(0, 0, 0, 0));
    else
        block.mainLight->SetupPixelLight(1.0f);
}

void SetupVertexLights(int count, Light* const* lights)
{
    const int n = std::min(count, int(GetGfxDeviceCaps().maxLights));
    for (int i = 0; i < n; ++i)
        lights[i]->SetupVertexLight(i);
    // Set even when n is 0, so that an object without lights does not inherit the active count of
    // the previous one.
    CurrentGfxDevice().SetActiveLightCount(n);
}

void SetScissorFromLightRect(const Rectf& lightRect, const Rectf& cameraRect, bool relative, GfxDevice& device)
{
    // A light rectangle of (0.25, 0.5, 0.5, 0.25) on an 800 by 600 camera rectangle becomes (200,
    // 300, 400, 150). With the camera at x = 100 and relative false, x becomes 300.
    Rectf rect(lightRect.x * cameraRect.width, lightRect.y * cameraRect.height, lightRect.width * cameraRect.width,
               lightRect.height * cameraRect.height);
    if (!relative)
    {
        rect.x += cameraRect.x;
        rect.y += cameraRect.y;
    }
    const RectInt pixels = AdjustViewportForGL(device, RoundRectToPixels(rect));
    device.EnableScissorRect(pixels.x, pixels.y, pixels.width, pixels.height);
}

void SetOrClearScissor(bool enabled, const int rect[4], GfxDevice& device)
{
    if (enabled)
        device.EnableScissorRect(rect[0], rect[1], rect[2], rect[3]);
    else
        device.DisableScissorRect();
}

// Appends the candidates at the end of scratch and leaves them there: the caller notes the size
// before the call, finds the list at that offset and restores the size when done. Directional
// lights are not tested against bounds. The order of equally important lights is unspecified, as
// std::sort is not stable.
int SceneLightRegistry::CollectObjectLightCandidates(const AABB& worldBounds, const AABB& localBounds,
                                                     const Matrix4x4f& worldMatrix, float invScale,
                                                     uint32_t layerMask, RenderLoopBuffer& scratch,
                                                     bool lightmappedOrProbes, bool dualLightmaps) const
{
    const size_t start = scratch.GetSize();
    int count = 0;
    for (const CameraLightRecord& record : GetCameraLights())
    {
        const Light& light = *record.light;
        // Light already baked into the object would be added twice; with dual lightmaps such
        // lights stay candidates.
        if (IsBakedAuto(light) && lightmappedOrProbes && !dualLightmaps)
            continue;
        if ((light.GetCullingMask() & layerMask) == 0 || !light.IsValidToRender())
            continue;
        if (light.GetType() == Light::kSpot)
        {
            // The cheap world-box test goes first and spares most of the matrix work of the exact
            // one.
            if (!AABBsOverlapStrict(worldBounds, record.bounds) || !SpotTouchesBox(light, localBounds, worldMatrix))
                continue;
        }
        else if (light.GetType() == Light::kPoint)
        {
            if (!AABBsOverlapStrict(worldBounds, record.bounds) ||
                !PointTouchesBox(light, localBounds, worldMatrix, invScale))
                continue;
        }
        LightCandidate* candidate = scratch.At<LightCandidate>(scratch.Append(sizeof(LightCandidate)));
        candidate->light = record.light;
        candidate->importance = Importance(light, worldBounds);
        candidate->visible = record.visible;
        ++count;
    }
    // Taken only after the loop, since each Append may have moved the earlier candidates.
    LightCandidate* candidates = scratch.At<LightCandidate>(start);
    std::sort(candidates, candidates + count,
              [](const LightCandidate& a, const LightCandidate& b) { return a.importance > b.importance; });
    return count;
}

// Writes one ObjectLightBlock and its pointers to the end of lights. The two buffers must be
// different ones: candidates is read while lights grows, and the pointers must directly follow the
// block.
void SceneLightRegistry::SetupForwardObjectLights(const VisibleNode& node, bool lightmapped, bool dualLightmaps,
                                                  bool vertexLitFallback, int pixelLightBudget,
                                                  bool noAdditionalLights, const ColorRGBAf& ambient,
                                                  RenderLoopBuffer& lights, RenderLoopBuffer& scratch) const
{
    const uint32_t layerMask = 1u << node.renderer->GetLayer();
    // Only scene renderers carry probe settings; intermediate ones never take probes.
    Renderer* sceneRenderer = dynamic_cast<Renderer*>(node.renderer);
    LightProbes* probes = GetCurrentLightProbes();
    const bool usesProbes = sceneRenderer != nullptr && sceneRenderer->GetUseLightProbes() && probes != nullptr &&
                            probes->GetCellCount() > 0;
    // With dual lightmaps, probes do not count as baked light when lights are filtered, yet their
    // harmonics are still added at the end.
    const bool probeLit = usesProbes && !dualLightmaps;
    const size_t scratchStart = scratch.GetSize();
    const TransformInfo& info = node.transformInfo;
    const int count = CollectObjectLightCandidates(info.worldAABB, info.localAABB, info.worldMatrix, info.invScale,
                                                   layerMask, scratch, probeLit || lightmapped, dualLightmaps);
    const LightCandidate* candidates = scratch.At<LightCandidate>(scratchStart);

    const size_t blockOffset = lights.Append(sizeof(ObjectLightBlock));
    ObjectLightBlock* block = lights.At<ObjectLightBlock>(blockOffset);
    std::memset(block->sh, 0, sizeof(block->sh));
    block->mainLight = nullptr;
    block->pixelLightCount = 0;
    block->vertexLightCount = 0;
    block->lastPixelFade = 1.0f;
    block->lastVertexFade = 1.0f;

    if (vertexLitFallback)
    {
        // The fallback makes the most important lights vertex lights, whatever their type. With no
        // pixel lights, they start right behind the block; its harmonics stay zero, without the
        // ambient colour.
        const int n = std::min(MaxLights(), count);
        lights.Append(sizeof(Light*) * size_t(n));
        block = lights.At<ObjectLightBlock>(blockOffset);
        for (int i = 0; i < n; ++i)
            block->GetLights()[i] = candidates[i].light;
        block->vertexLightCount = n;
        scratch.SetSize(scratchStart);
        return;
    }

    Light* mainLight = GetMainLight();
    // A main light that this object cannot use is dropped here, and the loop may then promote
    // another directional light in its place.
    if (mainLight != nullptr &&
        ((mainLight->GetCullingMask() & layerMask) == 0 || mainLight->GetCookie() != nullptr ||
         (probeLit && IsBakedAuto(*mainLight))))
        mainLight = nullptr;

    float sh[kSHFloatCount] = {};
    // SetSHConstants multiplies coefficient 0 by 1 / (2√π), about 0.2821, and 3.5449078 * 0.2821
    // is 1, so the ambient colour arrives unchanged.
    sh[0] = ambient.r * 3.5449078f;
    sh[1] = ambient.g * 3.5449078f;
    sh[2] = ambient.b * 3.5449078f;

    // One slot more than the limit, for the border light that is put in front later.
    Light* vertexLights[kMaxForwardVertexLights + 1];
    int vertexCount = 0;
    int pixelCount = 0;
    int border = -1;
    for (int i = 0; i < count; ++i)
    {
        Light* light = candidates[i].light;
        // On a lightmapped object a realtime light always goes on to the pixel choice below and is
        // never promoted to main light.
        const bool lightmappedRealtime = IsRealtime(*light) && lightmapped;
        if (light == mainLight && !lightmappedRealtime)
            continue;
        // Candidates are sorted, so this takes the most important suitable directional light, and
        // it uses up none of the pixel budget.
        if (mainLight == nullptr && light->GetType() == Light::kDirectional &&
            light->GetRenderMode() != Light::kRenderNotImportant && light->GetCookie() == nullptr &&
            !lightmappedRealtime)
        {
            mainLight = light;
            continue;
        }
        const int mode = light->GetRenderMode();
        // Important lights ignore the budget but count towards it. With a budget of 2, one
        // important and three automatic lights give two pixel lights, and the other two go to
        // vertex lights or harmonics.
        const bool pixel = !noAdditionalLights && (mode == Light::kRenderImportant ||
                                                   (mode == Light::kRenderAuto && pixelCount < pixelLightBudget));
        if (pixel)
        {
            // Outside the camera's view it lights nothing on screen.
            if (!candidates[i].visible)
                continue;
            const size_t at = lights.Append(sizeof(Light*));
            *lights.At<Light*>(at) = light;
            ++pixelCount;
            // Only an automatic light that fills the last place can be displaced by a small change
            // in importance, so only that one becomes the border.
            if (pixelCount == pixelLightBudget && mode == Light::kRenderAuto)
                border = i;
            continue;
        }
        // A lightmapped object takes neither vertex lights nor harmonics from its lights, only
        // pixel lights.
        if (lightmapped)
            continue;
        if (light->GetType() == Light::kDirectional || vertexCount == kMaxForwardVertexLights)
            AddLightToSH(node, *light, sh, 1.0f);
        else
            vertexLights[vertexCount++] = light;
    }

    float lastPixelFade = 1.0f;
    const int vertexCountBeforeBorder = vertexCount;
    bool borderDropped = false;
    if (border >= 0 && FadesAt(candidates, border, count))
    {
        lastPixelFade = BorderFade(candidates, border);
        if (!lightmapped)
        {
            Light* light = candidates[border].light;
            if (light->GetType() == Light::kDirectional)
                AddLightToSH(node, *light, sh, 1.0f - lastPixelFade);
            else
            {
                // With A B C D already chosen and border light P, the array becomes P A B C D and
                // the count is cut back to four, which drops D. P has to be first, because
                // FillVertexLightConstants looks for it there.
                std::memmove(vertexLights + 1, vertexLights, sizeof(Light*) * size_t(vertexCount));
                vertexLights[0] = light;
                if (++vertexCount > kMaxForwardVertexLights)
                {
                    vertexCount = kMaxForwardVertexLights;
                    borderDropped = true;
                }
            }
        }
    }
    float lastVertexFade = 1.0f;
    if (vertexCount >= 1)
    {
        const int last = pixelCount + vertexCountBeforeBorder - 1 - (borderDropped ? 1 : 0);
        if (FadesAt(candidates, last, count))
            lastVertexFade = BorderFade(candidates, last);
    }

    // Nothing but pixel light pointers was appended since the block, so the vertex pointers land
    // directly behind them, where GetVertexLights expects them.
    const size_t vertexAt = lights.Append(sizeof(Light*) * size_t(vertexCount));
    std::memcpy(lights.At<Light*>(vertexAt), vertexLights, sizeof(Light*) * size_t(vertexCount));
    if (usesProbes)
    {
        float probe[kLightProbeCoefficientCount], weights[4], t = 0;
        int cell = -1;
        LightProbes::InterpolateAt(*probes, sceneRenderer->GetLightProbePosition(&info), sceneRenderer, probe, cell,
                                   weights, t);
        // Probe coefficients are added one by one, so they must use the same layout as sh and be
        // no more than its 27 floats.
        for (int j = 0; j < kLightProbeCoefficientCount; ++j)
            sh[j] += probe[j];
    }
    // Fetched again because the appends above may have moved the block.
    block = lights.At<ObjectLightBlock>(blockOffset);
    std::memcpy(block->sh, sh, sizeof(sh));
    block->mainLight = mainLight;
    block->pixelLightCount = pixelCount;
    block->vertexLightCount = vertexCount;
    block->lastPixelFade = lastPixelFade;
    block->lastVertexFade = lastVertexFade;
    scratch.SetSize(scratchStart);
}

void SceneLightRegistry::SetupVertexLitObjectLights(const VisibleNode& node, bool lightmapped, RenderLoopBuffer& out,
                                                    RenderLoopBuffer& scratch, bool dualLightmaps) const
{
    const size_t scratchStart = scratch.GetSize();
    const TransformInfo& info = node.transformInfo;
    const int count = CollectObjectLightCandidates(info.worldAABB, info.localAABB, info.worldMatrix, info.invScale,
                                                   1u << node.renderer->GetLayer(), scratch, lightmapped,
                                                   dualLightmaps);
    const int n = std::min(MaxLights(), count);
    // Record and pointers are reserved in one step, so no later growth can move the record while
    // it is filled.
    const size_t offset = out.Append(sizeof(ObjectVertexLights) + sizeof(Light*) * size_t(n));
    ObjectVertexLights* record = out.At<ObjectVertexLights>(offset);
    record->count = n;
    const LightCandidate* candidates = scratch.At<LightCandidate>(scratchStart);
    for (int i = 0; i < n; ++i)
        record->GetLights()[i] = candidates[i].light;
    scratch.SetSize(scratchStart);
}
