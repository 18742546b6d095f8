/*
 * Renders the shadow map of one light for one camera view. DrawShadowCasters drives the work: it
 * writes the cascade splits into the context, sizes and acquires a texture, queries the scene for
 * casters and hands them to the point, spot or directional renderer. For a directional light one
 * orthographic box is fitted per cascade, the casters' masks are narrowed, and the cascades are
 * drawn into cells of a single texture. SetupShadowCullContext must have filled the context
 * beforehand.
 */
#include "Runtime/Camera/ShadowMaps.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/BuiltinShaderValues.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShadowCasters.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

namespace
{
const int kMakeActiveFlags = 12;

int NextPowerOfTwo(int n)
{
    if (n <= 0)
        return 0;
    // An exact power is returned as it is and 600 becomes 1024; the stop at 2^30 keeps the shift
    // from overflowing.
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

int ClampShadowSize(int size, int minimum, int cap)
{
    // The minimum is tested first, so it holds even where the cap is smaller.
    return size < minimum ? minimum : std::min(size, cap);
}

Matrix4x4f BiasMatrix()
{
    Matrix4x4f b = Matrix4x4f::Identity();
    // Takes clip coordinates in -1 to 1 to the texture range 0 to 1: half the value plus a half.
    b.Get(0, 0) = b.Get(1, 1) = b.Get(2, 2) = 0.5f;
    b.Get(0, 3) = b.Get(1, 3) = b.Get(2, 3) = 0.5f;
    return b;
}

Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1));
    return std::fabs(v.w) > 1e-7f ? Vector3f(v.x / v.w, v.y / v.w, v.z / v.w) : Vector3f(v.x, v.y, v.z);
}

void ClearShadowTarget(GfxDevice& device)
{
    // Texels that no caster covers keep 1 in both colour and depth.
    const float white[4] = {1, 1, 1, 1};
    device.ClearTargets(7, white, 1.0f, 0);
}

void LoadShadowMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view, float zNear,
                        float zFar)
{
    static const int kProjectionParams = FastPropertyName::InternName("_ShadowProjectionParams");
    device.LoadProjectionMatrix(projection);
    device.LoadViewMatrix(view);
    SetCameraWorldClipPlanes();
    ShaderScript::GlobalPropertySheet().PutVectorValues(kProjectionParams, 0, zNear, zFar, 0);
}

// Terrains may add intermediate renderers to the camera for this pass.
void CullTerrainShadowCasters(Light& light)
{
    // Runs after DrawShadowCasters has noted the number of intermediate renderers, so that
    // additions made here join the query and are removed afterwards.
    ScriptingManager* manager = CurrentScriptingManager();
    ScriptingMethodRecord* method =
        manager != nullptr ? manager->GetCommonClasses().Method(kCommonCullAllTerrainsShadowCaster) : nullptr;
    if (method == nullptr)
        return;
    void* arguments[1] = {ManagedWrapperOfResolved(light.GetInstanceID())};
    MonoException* exception = nullptr;
    CallMethodRecord(method, nullptr, arguments, &exception);
}

// One cascade as FitCascade leaves it. While valid is false it is neither culled against nor
// drawn, and its output matrix is the identity. RenderDirectionalShadows fills in the caster
// planes later, and only with more than one cascade.
struct CascadeSplit
{
    bool valid = false;
    Matrix4x4f lightToWorld, view, projection, worldToShadow;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float splitNear = 0, splitFar = 0;
    float projectionNear = 0, projectionFar = 0;
    Plane casterPlanes[kMaxShadowCasterCullPlanes];
    int casterPlaneCount = 0;
};

struct LightAxes
{
    Vector3f position, right, up, forward;
};

LightAxes AxesOf(const Light& light)
{
    // The light's object must have a Transform. The axes come from the rotation alone, so scale
    // does not stretch them.
    const Transform& t = *light.GetGameObject().QueryComponent<Transform>();
    const Quaternionf rotation = t.GetWorldRotation();
    return {t.GetWorldPosition(), RotateVectorByQuat(rotation, Vector3f(1, 0, 0)),
            RotateVectorByQuat(rotation, Vector3f(0, 1, 0)), RotateVectorByQuat(rotation, Vector3f(0, 0, 1))};
}

// Fits the light's orthographic box around cascade i. The fit decides what the sides enclose: 0
// the part of the slice inside the receivers' box, 1 a sphere around the slice, other values the
// slice's corners. Depth spans all casters and receivers instead, so that a caster far up the
// light is not clipped. An early return leaves the split reset, with valid false.
void FitCascade(int i, int fit, const ShadowCullContext& context, const LightAxes& axes,
                const MinMaxAABB& casterBox, const MinMaxAABB& receivers, int cellWidth, int cellHeight,
                CascadeSplit& split)
{
    split = CascadeSplit();
    split.lightToWorld = split.view = split.worldToShadow = Matrix4x4f::Identity();
    split.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    Camera& camera = *context.camera;
    const float N = context.projectionNear, F = context.projectionFar, D = context.shadowDistance;
    Matrix4x4f inverseProjection;
    Matrix4x4f::InvertFull(camera.ProjectionMatrixWithNearFar(N, F), inverseProjection);
    float factor = 1.0f;
    if (fit == 1)
    {
        // The stable fit reaches only as far as the shadow sphere. k is the distance to a far
        // corner over its depth, and factor is the depth, in units of D, at which the ray to that
        // corner leaves the sphere with centre c and radius 1 - c. With k = 1.25 and c = 0.2 it is
        // (0.2 + 0.989) / 1.5625 = 0.76, so a distance of 100 ends the last cascade at depth 76. c
        // is at most 0.4, which keeps the root real.
        const Vector3f q = Project(inverseProjection, Vector3f(1, 1, 1));
        const float k = Magnitude(q) / F;
        const float c = ShadowSphereOffsetFactor(camera);
        factor = (c + std::sqrt(k * k * (1 - c) * (1 - c) - k * k * c * c + c * c)) / (k * k);
    }
    // The shadowed share of the range from near to far: N = 1, F = 101, D = 51 and factor 1 give
    // 0.5. The negated test refuses a range that ends before the near plane, and NaN too.
    const float f = (D * factor - N) / (F - N);
    if (!(f > 1e-5f))
        return;

    Vector3f corners[8], slice[8];
    // For the stable fit the corners stay in camera space, so the sphere's radius does not change
    // as the camera moves or turns. The other fits work in world space.
    GetFrustumCorners(fit == 1 ? inverseProjection : context.cullingClipToWorld, corners);
    // splitFractions divide the range up to the shadow distance, so f rescales them to near and
    // far. With f = 0.5 the first of two cascades ends at 1/6, which is depth 17.7 for N = 1 and F
    // = 101.
    const float tn = context.splitFractions[i] * f, tf = context.splitFractions[i + 1] * f;
    split.splitNear = N + tn * (F - N);
    split.splitFar = N + tf * (F - N);
    SplitFrustumCorners(corners, tn, tf, slice);

    dynamic_array<Vector3f> focus(kMemShadowTemp);
    if (fit == 0)
    {
        CalculateFocusedShadowPoints(slice, axes.forward, receivers, focus);
        if (focus.empty())
            return;
    }

    const Vector3f& right = axes.right;
    const Vector3f& up = axes.up;
    const Vector3f& forward = axes.forward;
    const Vector3f boxCenter = casterBox.GetCenter();
    const float halfDiagonal = 0.5f * Magnitude(casterBox.GetMax() - casterBox.GetMin());
    // L is the origin for measuring along the light's axes. At 1.2 half diagonals up the light
    // from its centre, the whole caster box lies in front of it.
    const Vector3f L = boxCenter - forward * (halfDiagonal * 1.2f);

    MinMaxAABB depthBox;
    CombineMinMaxBoxes(depthBox, casterBox, receivers);
    Vector3f depthCorners[8];
    depthBox.GetCorners(depthCorners);
    float zmin = std::numeric_limits<float>::infinity(), zmax = -zmin;
    for (const Vector3f& corner : depthCorners)
    {
        const float z = Dot(corner - L, forward);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    }
    const float halfDepth = (zmax - zmin) * 0.5f, zmid = (zmin + zmax) * 0.5f;

    float xmin = std::numeric_limits<float>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    auto extend = [&](const Vector3f& p) {
        const float x = Dot(p - L, right), y = Dot(p - L, up);
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    };
    if (fit == 0)
        for (const Vector3f& p : focus)
            extend(p);
    else if (fit != 1)
        for (const Vector3f& p : slice)
            extend(p);
    else
    {
        Vector3f center;
        float radius;
        CalculateSplitBoundingSphere(slice, center, radius);
        // Camera space looks down negative z, so this sum is the greatest depth the sphere
        // reaches.
        split.splitFar = std::min(split.splitFar, std::fabs(center.z) + radius);
        split.sphereCenter = camera.GetCameraToWorldMatrix().MultiplyPoint3(center);
        split.sphereRadius = radius;
        const float cx = Dot(split.sphereCenter - L, right), cy = Dot(split.sphereCenter - L, up);
        xmin = cx - radius;
        xmax = cx + radius;
        ymin = cy - radius;
        ymax = cy + radius;
    }
    const float width = xmax - xmin, height = ymax - ymin;

    Vector3f P = L + right * ((xmin + xmax) * 0.5f) + up * ((ymin + ymax) * 0.5f) + forward * zmid;
    // Whole texels only, so that the shadows stay put while the camera moves.
    const double rx = std::fmod(double(Dot(right, P)), double(width) / cellWidth);
    // Takes off the remainder of the position by the texel size. A width of 40 over 1024 texels
    // makes each 0.0390625 wide, so 10.05 moves back to 257 texels, 10.0390625.
    const double ry = std::fmod(double(Dot(up, P)), double(height) / cellHeight);
    P = P - right * float(rx) - up * float(ry);
    // The eye moves back from the middle by 1.1 half depths. A half depth of 50 puts it 55 back
    // with near 5 and far 110, so the box runs from 50 before the middle to 55 beyond it.
    P = P - forward * (halfDepth * 1.1f);

    split.projectionNear = 0.1f * halfDepth;
    split.projectionFar = 2.2f * halfDepth;
    split.projection.SetOrtho(-width / 2, width / 2, -height / 2, height / 2, split.projectionNear,
                              split.projectionFar);
    split.lightToWorld.SetAxesAndPosition(P, right, up, forward);
    Matrix4x4f looking;
    // The projection looks down negative z, so the view is built on the reversed forward axis,
    // while lightToWorld keeps the light's own.
    looking.SetAxesAndPosition(P, right, up, -forward);
    Matrix4x4f::InvertFull(looking, split.view);
    split.worldToShadow = BiasMatrix() * split.projection * split.view;
    split.valid = true;
}

// Draws the six cube faces in turn. The masks are rewritten for each face, so bit 0 means visible
// in the current face, and each face is drawn as split 0.
void RenderPointShadows(GfxDevice& device, RenderTexture& texture, Light& light, const LightAxes& axes,
                        ShadowCasters& casters, const ShadowCasterParts& parts, const ShadowCullContext& context)
{
    static BuiltinVector positionRange{"_LightPositionRange"};
    const float range = light.GetRange();
    positionRange.Set(device, Vector4f(axes.position.x, axes.position.y, axes.position.z, 1.0f / range));
    // A range of 10 gives 0.01 and 10.1, a range of 0.5 gives 0.005 and 0.505. The far plane lies
    // a little beyond the range so that casters at its very edge are not clipped.
    const float zNear = std::min(0.01f, 0.01f * range), zFar = 1.01f * range;
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, zNear, zFar);
    // The rows are each face's right, up and backward axes, in the order +x, -x, +y, -y, +z, -z:
    // the first face's third row is (-1, 0, 0), so its view looks along +x. At 90 degrees each the
    // faces meet without gaps.
    static const Vector3f kFaceRows[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)}};
    for (int face = 0; face < 6; ++face)
    {
        RenderTexture::MakeActive(&texture, face, kMakeActiveFlags);
        ClearShadowTarget(device);
        Matrix4x4f view, translation;
        view.SetBasisRows(kFaceRows[face][0], kFaceRows[face][1], kFaceRows[face][2]);
        translation.SetTranslation(-axes.position);
        view = view * translation;
        LoadShadowMatrices(device, projection, view, zNear, zFar);
        Plane planes[6];
        ExtractProjectionPlanes(projection * view, planes);
        for (ShadowCaster& caster : casters)
            caster.visibleMask = TestBoxAgainstPlanesMasked(caster.worldAABB, planes, 0xF) ? 1u : 0u;
        DrawShadowCasterList(0, casters, parts, context);
    }
}

void SpotShadowView(const Light& light, Matrix4x4f& view)
{
    Matrix4x4f worldToLocal, flip;
    light.GetGameObject().QueryComponent<Transform>()->GetWorldToLocalMatrixNoScale(worldToLocal);
    // The light shines along its local +z while the projection looks down -z.
    flip.SetScale(Vector3f(1, 1, -1));
    view = flip * worldToLocal;
}

Matrix4x4f SpotProjection(float cotangent, float zNear, float zFar)
{
    Matrix4x4f m;
    m.SetZero();
    m.Get(0, 0) = m.Get(1, 1) = cotangent;
    // Maps zNear to -1 and zFar to 1, so the two must differ. For 0.4 and 10 the entries are
    // -1.083 and -0.833: z = -0.4 gives -0.4 over w = 0.4, and z = -10 gives 10 over 10.
    m.Get(2, 2) = (zNear + zFar) / (zNear - zFar);
    m.Get(2, 3) = 2 * zNear * zFar / (zNear - zFar);
    m.Get(3, 2) = -1;
    return m;
}

void RenderSpotShadows(GfxDevice& device, Light& light, ShadowCasters& casters, const ShadowCasterParts& parts,
                       const ShadowCullContext& context, Matrix4x4f outMatrices[4])
{
    static BuiltinVector shadowBias{"rarod_LightShadowBias"};
    Matrix4x4f view;
    SpotShadowView(light, view);
    // A range of 10 puts the near plane at 0.4. The masks are not touched here, so casters need
    // bit 0 set from their collection.
    const float zNear = 0.04f * light.GetRange(), zFar = light.GetRange();
    const Matrix4x4f projection = SpotProjection(light.GetCotanHalfSpotAngle(), zNear, zFar);
    LoadShadowMatrices(device, projection, view, zNear, zFar);
    shadowBias.Set(device, Vector4f(light.GetShadowSettings().m_Bias, 0, 0, 0));
    outMatrices[0] = BiasMatrix() * projection * view;
    DrawShadowCasterList(0, casters, parts, context);
}

void RenderDirectionalShadows(GfxDevice& device, Light& light, const LightAxes& axes, int width, int height,
                              ShadowCasters& casters, const ShadowCasterParts& parts, ShadowCullContext& context,
                              const MinMaxAABB& casterBox, const MinMaxAABB& receivers, Matrix4x4f outMatrices[4])
{
    static BuiltinVector shadowBias{"rarod_LightShadowBias"};
    const QualitySetting* quality = CurrentQualityLevel();
    const int fit = quality != nullptr ? quality->shadowProjection : 0;
    const int count = context.cascadeCount;
    // Two cascades lie side by side, four in a 2 by 2 grid. CalculateShadowMapSize halves the
    // height for two, which keeps the cells square: 2048 by 1024 holds two cells of 1024.
    const int columns = count == 1 ? 1 : 2, rows = count == 4 ? 2 : 1;
    const int cellWidth = width / columns, cellHeight = height / rows;
    CascadeSplit splits[4];
    for (int i = 0; i < count; ++i)
    {
        FitCascade(i, fit, context, axes, casterBox, receivers, cellWidth, cellHeight, splits[i]);
        for (int k = 0; k < 3; ++k)
            context.splitSpheres[i][k] = fit == 1 && splits[i].valid ? splits[i].sphereCenter[k] : 0.0f;
        // The fourth value is the squared radius. Where no sphere was fitted, 1e18 stands for a
        // radius of 1e9 around the origin, which takes in a scene of any ordinary size.
        context.splitSpheres[i][3] = fit == 1 && splits[i].valid ? splits[i].sphereRadius * splits[i].sphereRadius
                                                                 : 1e18f;
    }

    if (!(fit == 0 && count == 1))
    {
        const Camera& camera = *context.camera;
        if (count > 1)
            for (int j = 0; j < count; ++j)
            {
                if (!splits[j].valid)
                    continue;
                Plane planes[6];
                std::copy(context.shadowPlanes, context.shadowPlanes + 6, planes);
                planes[4].d += splits[j].splitNear - camera.GetNear();
                planes[5].d += splits[j].splitFar - context.shadowDistance;
                const bool skip[6] = {};
                // The corners come from the whole frustum, so the fractions bring them to this
                // slice: near 1, far 100 and a split from 10 to 40 give 10 and 0.4.
                CalculateShadowCasterCullPlanes(planes, context.cullingClipToWorld, context.cameraPosition,
                                                splits[j].splitNear / context.projectionNear,
                                                splits[j].splitFar / context.projectionFar, true, axes.forward,
                                                splits[j].casterPlanes, splits[j].casterPlaneCount, skip);
            }
        for (ShadowCaster& caster : casters)
        {
            // Begins with one bit per cascade, 15 for four, and the tests below clear bits. A
            // cascade that is not valid keeps its bit, which has no effect because the drawing
            // loop skips it.
            caster.visibleMask = (1u << count) - 1;
            const Vector3f center = caster.worldAABB.GetCenter();
            const float e = Magnitude(caster.worldAABB.GetExtent());
            for (int j = 0; j < count; ++j)
            {
                if (!splits[j].valid)
                    continue;
                if (fit == 1)
                {
                    // Distance is measured only across the light, since a caster anywhere up the
                    // light can still shadow the sphere. An extent of 2 and a radius of 10 reach
                    // 12; offsets of 9 and 9 give 162 against 144, so the bit is cleared.
                    const float dx = Dot(axes.right, center) - Dot(axes.right, splits[j].sphereCenter);
                    const float dy = Dot(axes.up, center) - Dot(axes.up, splits[j].sphereCenter);
                    const float reach = e + splits[j].sphereRadius;
                    if (reach * reach < dx * dx + dy * dy)
                        caster.visibleMask &= ~(1u << j);
                }
                if (count > 1 && (caster.visibleMask & (1u << j)) != 0 &&
                    !TestBoxAgainstPlanes(caster.worldAABB, splits[j].casterPlanes, splits[j].casterPlaneCount))
                    caster.visibleMask &= ~(1u << j);
            }
        }
    }

    for (int i = 0; i < count; ++i)
    {
        const CascadeSplit& split = splits[i];
        if (!split.valid)
        {
            outMatrices[i] = Matrix4x4f::Identity();
            continue;
        }
        const int r = i / columns, c = i % columns;
        LoadShadowMatrices(device, split.projection, split.view, split.projectionNear, split.projectionFar);
        // Element 10 is the z scale of the projection just loaded, negative for a view down -z. It
        // fits the bias to this cascade's depth range, so the matrices must be loaded first.
        shadowBias.Set(device, Vector4f(-device.DeviceProjectionMatrix()[10] * light.GetShadowSettings().m_Bias, 1,
                                        0, 0));
        // Shrinks the 0 to 1 range into the cascade's cell: the last of four has r = c = 1 and
        // covers 0.5 to 1 both ways.
        Matrix4x4f cell = Matrix4x4f::Identity();
        cell.Get(0, 0) = 1.0f / columns;
        cell.Get(1, 1) = 1.0f / rows;
        cell.Get(0, 3) = float(c) / columns;
        cell.Get(1, 3) = float(r) / rows;
        outMatrices[i] = cell * split.worldToShadow;
        // A single map keeps a border of one texel at the cleared value 1, so a side of 1024 draws
        // 1022 texels.
        const int inset = count == 1 ? 1 : 0;
        device.SetViewportRect(c * cellWidth + inset, r * cellHeight + inset, cellWidth - 2 * inset,
                               cellHeight - 2 * inset);
        DrawShadowCasterList(i, casters, parts, context);
    }
}
} // namespace

int ShadowCascadeCount(int rendererKind, int qualityCascades)
{
    return rendererKind == kGfxRendererGLES20 || rendererKind == 11 ? 1 : qualityCascades;
}

int CalculateShadowSplitDistances(float zNear, float zFar, int count, float distances[5], float fractions[5])
{
    // The quality settings file is read unchecked: only 1, 2 and 4 have splits.
    if (count != 1 && count != 2 && count != 4)
        count = 1;
    // Each cascade is twice as deep as the one before it: 1 and 2 thirds, or 1, 2, 4 and 8
    // fifteenths. From 1 to 31, four cascades split at 3, 7 and 15. Entries above the returned
    // count are not written.
    distances[0] = zNear;
    distances[count] = zFar;
    fractions[0] = 0;
    fractions[count] = 1;
    if (count == 2)
        fractions[1] = 1.0f / 3.0f;
    else if (count == 4)
    {
        fractions[1] = 1.0f / 15.0f;
        fractions[2] = 3.0f / 15.0f;
        fractions[3] = 7.0f / 15.0f;
    }
    for (int k = 1; k < count; ++k)
        distances[k] = zNear + (zFar - zNear) * fractions[k];
    return count;
}

ShadowMapSize CalculateShadowMapSize(int lightType, float rectWidth, float rectHeight, float viewWidth,
                                     float viewHeight, int shift, int cascadeCount)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    const bool largeMemory = caps.videoMemoryMB >= 480.0f;
    const float onScreen = std::max(rectWidth * viewWidth, rectHeight * viewHeight);
    const int depthFormat = caps.hasNativeShadowMap ? kRTFormatShadowMap : kRTFormatDepth;
    ShadowMapSize size;
    int side = 0;
    switch (lightType)
    {
    case 0:
        // Sized from twice the pixels covered, rounded up to a power of two and halved once per
        // shift: 640 pixels give 1280, then 2048, and 1024 with a shift of 1.
        side = ClampShadowSize(NextPowerOfTwo(int(2.0f * onScreen)) >> shift, 16,
                               std::min(largeMemory ? 2048 : 1024, caps.maxRenderTextureSize));
        size.colorFormat = caps.noNativeSpotShadowMaps ? kRTFormatDepth : depthFormat;
        break;
    case 1:
        // This type goes by the view's longer side, not the light's rectangle: 1280 gives 4864,
        // then 8192, and 2048 with a shift of 2.
        side = ClampShadowSize(NextPowerOfTwo(int(3.8f * float(int(std::max(viewWidth, viewHeight))))) >> shift, 32,
                               std::min(largeMemory ? 4096 : 2048, caps.maxRenderTextureSize));
        size.colorFormat = depthFormat;
        break;
    default:
        side = ClampShadowSize(NextPowerOfTwo(int(onScreen)) >> shift, 16,
                               std::min(largeMemory ? 1024 : 512, caps.maxCubeMapSize));
        size.colorFormat = 0;
        size.cube = true;
        break;
    }
    size.width = side;
    size.height = cascadeCount == 2 ? side / 2 : side;
    return size;
}

int ShadowMapMemoryBudgetKB()
{
    GfxDevice& device = CurrentGfxDevice();
    const int used = int((device.TextureBytes() + device.RenderTextureBytes()) / 1024);
    // Three tenths of the video memory that textures have not taken. It turns negative when more
    // is in use than the reported total, and FitShadowMapToMemoryBudget then fails.
    return int(float(int(GetGfxDeviceCaps().videoMemoryMB * 1024) - used) * 0.3f);
}

bool FitShadowMapToMemoryBudget(ShadowMapSize& size)
{
    const int budget = ShadowMapMemoryBudgetKB();
    // Halves both sides until the estimate drops below the budget. Once a side is under 10 it is
    // halved one last time, so 16 goes to 8 and then 4, which is refused. The size is changed even
    // when the result is false.
    while (EstimateRenderTextureBytes(size.width, size.height, 1, size.colorFormat, 1,
                                      size.cube ? kRTDimensionCube : kRTDimension2D, false) /
               1024 >=
           budget)
    {
        const bool last = size.width < 10 || size.height < 10;
        size.width /= 2;
        size.height /= 2;
        if (last)
            break;
    }
    return size.width >= 5 && size.height >= 5;
}

void SplitFrustumCorners(const Vector3f corners[8], float tn, float tf, Vector3f out[8])
{
    for (int k = 0; k < 4; ++k)
    {
        // Corners k and k + 4 are the two ends of one frustum edge, so a share along it gives the
        // slice's corner, near ones first.
        out[k] = corners[k] * (1 - tn) + corners[k + 4] * tn;
        out[k + 4] = corners[k] * (1 - tf) + corners[k + 4] * tf;
    }
}

// Clips the slice's six faces by the box's six planes and writes each vertex left, followed by the
// point where the ray from it towards the light leaves the box. The output gains nothing when
// slice and box do not overlap. Duplicates are kept, since FitCascade takes only minima and
// maxima.
void CalculateFocusedShadowPoints(const Vector3f slice[8], const Vector3f& lightDirection,
                                  const MinMaxAABB& box, dynamic_array<Vector3f>& out)
{
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    const Vector3f& mn = box.GetMin();
    const Vector3f& mx = box.GetMax();
    const Plane planes[6] = {Plane(Vector3f(0, 1, 0), -mn.y), Plane(Vector3f(0, -1, 0), mx.y),
                             Plane(Vector3f(1, 0, 0), -mn.x), Plane(Vector3f(-1, 0, 0), mx.x),
                             Plane(Vector3f(0, 0, 1), -mn.z), Plane(Vector3f(0, 0, -1), mx.z)};
    typedef std::vector<Vector3f> Polygon;
    std::vector<Polygon> polygons;
    for (const int* face : kFaces)
        polygons.push_back({slice[face[0]], slice[face[1]], slice[face[2]], slice[face[3]]});
    for (int p = 0; p < 6 && !polygons.empty(); ++p)
    {
        std::vector<Polygon> clipped;
        Polygon cut;
        for (const Polygon& polygon : polygons)
        {
            // Counts come back as uint8_t and the buffers hold 256 entries, hence a limit well
            // below both.
            if (polygon.size() >= 200)
                continue;
            Vector3f result[256], hits[256];
            uint8_t resultCount = 0, hitCount = 0;
            if (ClipPolygonByPlane(unsigned(polygon.size()), polygon.data(), planes[p], resultCount, result,
                                   hitCount, hits) &&
                resultCount >= 3)
                clipped.emplace_back(result, result + resultCount);
            cut.insert(cut.end(), hits, hits + hitCount);
        }
        // The points where the plane cut the body close it again.
        if (p < 5 && cut.size() >= 3)
        {
            // Order the cut around its centre so that it is one convex polygon.
            Vector3f center(0, 0, 0);
            for (const Vector3f& v : cut)
                center += v;
            center /= float(cut.size());
            const Vector3f n = planes[p].GetNormal();
            // Picks an axis that is not parallel to the normal, so the cross product cannot
            // vanish. u and w then span the cutting plane, and the angle in them orders the
            // points.
            const Vector3f a = std::fabs(n.x) > 0.5f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
            const Vector3f u = Normalize(Cross(n, a)), w = Cross(n, u);
            std::sort(cut.begin(), cut.end(), [&](const Vector3f& l, const Vector3f& r) {
                return std::atan2(Dot(l - center, w), Dot(l - center, u)) <
                       std::atan2(Dot(r - center, w), Dot(r - center, u));
            });
            // The cap joins the other faces so that the following planes clip it as well. After
            // the last plane no cut follows, so none is added.
            clipped.push_back(cut);
        }
        polygons.swap(clipped);
    }
    size_t vertexCount = 0;
    for (const Polygon& polygon : polygons)
        vertexCount += polygon.size();
    out.reserve(vertexCount * 2);
    const Vector3f toLight = -lightDirection;
    for (const Polygon& polygon : polygons)
        for (const Vector3f& v : polygon)
        {
            out.push_back(v);
            float tmin = 0.0f, tmax = 1e30f;
            bool hit = true;
            for (int axis = 0; axis < 3 && hit; ++axis)
            {
                // Clips the ray by the box one axis at a time; an axis the ray does not move along
                // only needs v to lie between its bounds. In a box from 0 to 10, v = (5, 2, 5)
                // with the light straight up gives tmax = 8 and the point (5, 10, 5).
                if (std::fabs(toLight[axis]) < 1e-10f)
                {
                    hit = v[axis] >= mn[axis] && v[axis] <= mx[axis];
                    continue;
                }
                float t0 = (mn[axis] - v[axis]) / toLight[axis], t1 = (mx[axis] - v[axis]) / toLight[axis];
                if (t0 > t1)
                    std::swap(t0, t1);
                tmin = std::max(tmin, t0);
                tmax = std::min(tmax, t1);
                hit = tmin <= tmax;
            }
            if (hit)
                out.push_back(v + toLight * tmax);
        }
}

void CalculateSplitBoundingSphere(const Vector3f slice[8], Vector3f& center, float& radius)
{
    const Vector3f& a = slice[0];
    const Vector3f& b = slice[3];
    const Vector3f& c = slice[5];
    const Vector3f& d = slice[7];
    auto holds = [](const Vector3f& o, float r, const Vector3f& p, const Vector3f& q) {
        return SqrMagnitude(p - o) <= r * r && SqrMagnitude(q - o) <= r * r;
    };
    // Tries the sphere across the far face's diagonal first, which serves slices that are wide for
    // their depth. A far face of 6 by 8 at depth 10 gives radius 5: near corners at depth 8 lie at
    // a squared distance of 20 and fit within 25, those at depth 5 are at 31.25 and do not. If
    // neither pair's sphere holds the other pair, the sphere through all four points is used.
    center = (c + d) * 0.5f;
    radius = Magnitude(c - d) * 0.5f;
    if (holds(center, radius, a, b))
        return;
    center = (a + b) * 0.5f;
    radius = Magnitude(a - b) * 0.5f;
    if (holds(center, radius, c, d))
        return;
    const Vector3f points[4] = {a, b, c, d};
    ComputeCircumsphere(points, center, radius);
}

// Returns the light's shadow map from the temporary pool, which the caller then has to release, or
// null when there is nothing to draw or no texture can be had. Entries of outMatrices past the
// cascade count are zeroed once the receivers prove not empty; a point light writes no matrix at
// all, as its faces need none.
RenderTexture* DrawShadowCasters(ShadowCullContext& context, const MinMaxAABB& receivers, bool excludeLightmapped,
                                 Light& light, Matrix4x4f outMatrices[4])
{
    if (receivers.GetMin() == Vector3f::infinityVec || receivers.GetMax() == -Vector3f::infinityVec)
        return nullptr;
    Camera& camera = *context.camera;
    const int type = light.GetType();
    context.resolutionShift = 3 - light.GetEffectiveShadowResolution();

    if (type == Light::kDirectional && !camera.GetOrthographic())
    {
        const QualitySetting* quality = CurrentQualityLevel();
        const int wanted =
            ShadowCascadeCount(int(CurrentGfxDevice().GetRenderer()), quality != nullptr ? quality->shadowCascades : 1);
        context.cascadeCount = CalculateShadowSplitDistances(camera.GetNear(), context.shadowDistance, wanted,
                                                             context.splitDistances, context.splitFractions);
        // Entries past the last cascade grow by a tenth each, so the array keeps rising: two
        // cascades ending at 100 are followed by 110 and 121.
        for (int k = context.cascadeCount + 1; k <= 4; ++k)
        {
            context.splitDistances[k] = context.splitDistances[k - 1] * 1.1f;
            context.splitFractions[k] = context.splitFractions[k - 1] * 1.1f;
        }
    }
    else
    {
        context.cascadeCount = 1;
        context.splitDistances[0] = camera.GetNear();
        context.splitDistances[1] = context.shadowDistance;
        context.splitFractions[0] = 0;
        context.splitFractions[1] = 1;
    }
    for (int i = 0; i < 4; ++i)
    {
        context.splitSpheres[i][0] = context.splitSpheres[i][1] = context.splitSpheres[i][2] = 0;
        // No squared distance lies below negative infinity, so a cascade left at this value
        // contains nothing. RenderDirectionalShadows overwrites the ones it uses.
        context.splitSpheres[i][3] = -std::numeric_limits<float>::infinity();
    }
    for (int i = context.cascadeCount; i < 4; ++i)
        outMatrices[i].SetZero();

    const Rectf& rect = light.GetScreenRect();
    ShadowMapSize size = CalculateShadowMapSize(type, rect.width, rect.height, context.viewWidth, context.viewHeight,
                                                context.resolutionShift, context.cascadeCount);
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    if (size.cube && !caps.hasRenderToCubemap)
        return nullptr;
    if (!FitShadowMapToMemoryBudget(size))
        return nullptr;

    RenderTexture* texture = TempRenderTexturePool::Acquire(size.width, size.height, 1, size.colorFormat,
                                                            size.cube ? kTempBufferCube : 0, 1, 1);
    if (texture == nullptr)
        return nullptr;
    const bool filtered = size.colorFormat == kRTFormatShadowMap &&
                          (caps.collectsScreenSpaceShadows || light.GetShadows() >= 2) && !caps.noShadowMapFiltering;
    texture->SetFilterMode(filtered ? 1 : 0);
    texture->ApplySamplerSettings();
    if (!texture->IsCreated() && !texture->Create())
    {
        TempRenderTexturePool::Release(texture);
        return nullptr;
    }

    ShadowCasters casters(kMemShadowTemp);
    ShadowCasterParts parts(kMemShadowTemp);
    casters.reserve(64);
    parts.reserve(64);
    ShadowCasterCullContext cull;
    cull.shadowContext = &context;
    cull.casters = &casters;
    cull.parts = &parts;
    cull.excludeLightmapped = excludeLightmapped;
    IntermediateRenderers& intermediates = camera.GetIntermediateRenderers();
    const size_t intermediateCount = intermediates.size();
    CullTerrainShadowCasters(light);

    const LightAxes axes = AxesOf(light);
    const uint32_t mask = camera.GetCullingMask() & light.GetCullingMask();
    // If the near plane lies beyond the shadow distance, or camera and light share no layer, the
    // query is skipped and the empty list leads to the null return below.
    if (camera.GetNear() < context.shadowDistance && mask != 0)
    {
        Plane planes[kMaxShadowCasterCullPlanes];
        int planeCount = 0;
        // The corners come from the full culling frustum, so near ones stay and far ones are
        // pulled in to the shadow distance: 150 of 1000 gives 0.15.
        SetupShadowCasterCullPlanes(context.shadowPlanes, context.cullingClipToWorld, context.cameraPosition, 1.0f,
                                    context.shadowDistanceOverFar, light, planes, planeCount);
        SceneCullingParameters params;
        Camera::SetupCullingParameters(camera, params, false, planes, planeCount);
        params.lodPosition = axes.position;
        params.cullingMask = mask;
        params.worldToClipMatrix = context.worldToClip;
        params.viewPosition = context.cameraPosition;
        cull.layerMask = mask;
        SceneCullingCallback callback = CullShadowCasterDirectional;
        if (type == Light::kPoint)
        {
            cull.lightSphere = Sphere(axes.position, light.GetRange());
            callback = CullShadowCasterPoint;
        }
        else if (type == Light::kSpot)
        {
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1, 1, -1));
            light.GetGameObject().QueryComponent<Transform>()->GetWorldToLocalMatrixNoScale(cull.spotWorldToLocal);
            // The z flip is folded into the projection because spotWorldToLocal is kept unflipped.
            // The near distance is 1e-4, not the 4 percent of the range used for drawing.
            cull.spotProjection = SpotProjection(light.GetCotanHalfSpotAngle(), 1e-4f, light.GetRange()) * flip;
            ExtractProjectionPlanes(cull.spotProjection * cull.spotWorldToLocal, cull.spotPlanes);
            callback = CullShadowCasterSpot;
        }
        GetRendererScene().CullScene(params, callback, &cull, &intermediates);
    }

    if (casters.empty())
    {
        // The renderers added for this pass and the pooled texture must both be given back on this
        // path.
        RendererScene::ClearIntermediateRenderers(intermediates, intermediateCount);
        TempRenderTexturePool::Release(texture);
        return nullptr;
    }

    GfxDevice& device = CurrentGfxDevice();
    const bool wireframe = device.WireframeFill();
    // Shadow maps need filled triangles even in a wireframe view; the former state is put back at
    // the end.
    device.SetWireframeFill(false);
    // Casters can be found without growing casterBounds; the receivers' box then takes its place,
    // so the fit never works from an empty box.
    const MinMaxAABB casterBox = cull.casterBounds.IsEmpty() ? receivers : cull.casterBounds;
    if (type == Light::kPoint)
        RenderPointShadows(device, *texture, light, axes, casters, parts, context);
    else
    {
        RenderTexture::MakeActive(texture, -1, kMakeActiveFlags);
        ClearShadowTarget(device);
        if (type == Light::kSpot)
            RenderSpotShadows(device, light, casters, parts, context, outMatrices);
        else
            RenderDirectionalShadows(device, light, axes, size.width, size.height, casters, parts, context, casterBox,
                                     receivers, outMatrices);
    }
    // Comes after the drawing because the caster list holds pointers to scene nodes, which may
    // belong to these renderers.
    RendererScene::ClearIntermediateRenderers(intermediates, intermediateCount);
    device.SetWireframeFill(wireframe);
    return texture;
}
