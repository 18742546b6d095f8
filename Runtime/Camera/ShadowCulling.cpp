/*
 * Works out for one camera the region in which shadows are seen and the objects able to throw
 * shadows into it. SetupShadowCullContext gathers matrices, planes, distances and the shadow
 * sphere into one context, which IsInShadowRange then tests bounds against. These values rest on
 * the camera and the current quality level, so the context has to be filled again when either
 * changes. The caster planes begin with the frustum planes that the light lets it keep, and
 * MakeSilhouettePlane closes the outline between kept and dropped ones with planes through the
 * light.
 */
#include "Runtime/Camera/ShadowCulling.h"
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Misc/QualitySettings.h"

namespace
{

Vector3f ViewDirectionOf(const Camera& camera)
{
    // A camera looks down its own negative z axis, hence the minus. A collapsed matrix gives the
    // zero vector, which puts the shadow sphere on the camera itself.
    const Vector3f z = camera.GetCameraToWorldMatrix().GetAxisZ();
    const float length = Magnitude(z);
    return length > 1e-5f ? -(z / length) : Vector3f(0, 0, 0);
}

Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector4f v = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1));
    if (std::fabs(v.w) > 1e-7f)
        return Vector3f(v.x / v.w, v.y / v.w, v.z / v.w);
    return Vector3f(0, 0, 0);
}

// The planes' outward directions in normalised device coordinates.
const Vector3f kPlaneDirections[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0),  Vector3f(0, -1, 0),
                                      Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// The side planes around the frustum: left, bottom, right, top.
const int kSideCycle[4] = {0, 2, 1, 3};
} // namespace

float GetCameraShadowDistance(const Camera& camera)
{
    const QualitySetting* quality = CurrentQualityLevel();
    const float distance = quality != nullptr ? quality->shadowDistance : 0.0f;
    return std::min(distance, camera.GetFar());
}

float ShadowSphereOffsetFactor(const Camera& camera)
{
    // A narrower view moves the sphere farther ahead: 60 degrees gives k = 0.667 and a factor of
    // 0.267. The result stays within 0 and 0.4.
    const float k = 1.0f - camera.GetFov() / 180.0f;
    if (k < 0.0f)
        return 0.0f;
    if (k > 1.0f)
        return 0.4f;
    return 0.4f * k;
}

bool CalculateShadowSphere(const Camera& camera, Vector3f& center, float& radius)
{
    const QualitySetting* quality = CurrentQualityLevel();
    if (quality == nullptr || quality->shadowProjection == 0)
        return false;
    const float distance = GetCameraShadowDistance(camera);
    const float f = ShadowSphereOffsetFactor(camera);
    // Offset and radius add up to the shadow distance, so the sphere touches the point that far
    // straight ahead. A distance of 100 and a factor of 0.267 put the centre 26.7 ahead with a
    // radius of 73.3.
    center = camera.GetPosition() + ViewDirectionOf(camera) * (f * distance);
    radius = distance * (1.0f - f);
    return true;
}

bool CalculateShadowFadeParams(const Camera& camera, float strength, float outData[4], float outCenter[4])
{
    const float distance = GetCameraShadowDistance(camera);
    float radius = distance;
    Vector3f center = camera.GetPosition();
    const bool inUse = CalculateShadowSphere(camera, center, radius);
    outData[0] = 1.0f - strength;
    if (radius > 0.0f)
    {
        // The fade fills the last fifth of the shadow distance: d * outData[2] + outData[3] is 0
        // at radius - band and 1 at the radius. With distance and radius both 100, the slope is
        // 0.05 and the offset -4, so d = 80 gives 0 and d = 100 gives 1.
        const float band = 0.2f * distance;
        outData[1] = camera.GetFar() / distance;
        outData[2] = 1.0f / band;
        outData[3] = -(radius - band) / band;
    }
    else
    {
        // With a zero radius the divisions above would fail; slope 0 and offset 1 give 1 at every
        // distance instead.
        outData[1] = std::numeric_limits<float>::infinity();
        outData[2] = 0.0f;
        outData[3] = 1.0f;
    }
    outCenter[0] = center.x;
    outCenter[1] = center.y;
    outCenter[2] = center.z;
    outCenter[3] = inUse ? 1.0f : 0.0f;
    return inUse;
}

void SetupShadowCullContext(Camera& camera, const Vector3f& cameraPosition, ShadowCullContext& context)
{
    context.camera = &camera;
    const Rectf pixels = camera.ComputePixelRect(false);
    context.viewWidth = pixels.width;
    context.viewHeight = pixels.height;
    context.shadowDistance = GetCameraShadowDistance(camera);
    context.viewDirection = ViewDirectionOf(camera);
    context.cameraPosition = cameraPosition;
    context.projectionNear = camera.GetProjectionNear();
    context.projectionFar = camera.GetProjectionFar();
    context.shadowDistanceOverFar = context.shadowDistance / context.projectionFar;

    context.worldToClip = camera.GetWorldToClipMatrix();
    Matrix4x4f::InvertFull(context.worldToClip, context.cullingClipToWorld);
    context.cullingWorldToClip = context.worldToClip;

    // An oblique or off-centre projection does not widen evenly towards its
    // far plane: culling then uses the regular projection of the same clip
    // distances.
    Vector3f corners[8];
    GetFrustumCorners(context.cullingClipToWorld, corners);
    // In a regular perspective view a near corner pushed away from the camera by far / near lands
    // on its far corner. The miss is compared in squares, so 0.01 allows a tenth of the length
    // between the two corners.
    const float scale = context.projectionNear != 0.0f ? context.projectionFar / context.projectionNear : 0.0f;
    bool regular = true;
    for (int j = 0; j < 4 && regular; ++j)
    {
        const Vector3f predicted = cameraPosition + (corners[j] - cameraPosition) * scale;
        if (SqrMagnitude(predicted - corners[j + 4]) > 0.01f * SqrMagnitude(corners[j + 4] - corners[j]))
            regular = false;
    }
    if (!regular)
    {
        context.cullingWorldToClip =
            camera.ProjectionMatrixWithNearFar(camera.GetNear(), camera.GetFar()) * camera.GetWorldToCameraMatrix();
        Matrix4x4f::InvertFull(context.cullingWorldToClip, context.cullingClipToWorld);
    }

    float baseDistance = 0;
    Camera::CalculateFrustumPlanes(camera, context.cullingWorldToClip, context.shadowDistance, context.shadowPlanes,
                                   baseDistance);
    context.cameraFarAdjustment = baseDistance;
    for (int i = 0; i < 6; ++i)
        context.cameraPlanes[i] = context.shadowPlanes[i];
    // The two sets differ only in plane 5: shadowPlanes end at the shadow distance, cameraPlanes
    // at the camera's far distance.
    context.cameraPlanes[5].d = camera.GetFar() + baseDistance;

    context.shadowSphereCenter = Vector3f(0, 0, 0);
    context.shadowSphereRadius = 1e15f;
    context.useShadowSphere = CalculateShadowSphere(camera, context.shadowSphereCenter, context.shadowSphereRadius);
    context.shadowSphereSquaredRadius = context.shadowSphereRadius * context.shadowSphereRadius;

    const float* distances = camera.GetLayerCullDistances();
    for (int i = 0; i < 32; ++i)
        context.layerCullDistances[i] = distances[i];
    context.layerCullSpherical = camera.GetLayerCullSpherical();
    context.replacementShader = nullptr;
}

bool IsInShadowRange(const ShadowCullContext& context, const AABB& bounds)
{
    if (context.useShadowSphere)
    {
        // A centre inside the sphere settles the matter cheaply; the box test catches bounds that
        // only reach in. Without the sphere only the far shadow plane counts, so bounds beside or
        // behind the camera pass.
        if (SqrMagnitude(bounds.GetCenter() - context.shadowSphereCenter) < context.shadowSphereSquaredRadius)
            return true;
        return TestBoxAgainstSphere(bounds, Sphere(context.shadowSphereCenter, context.shadowSphereRadius));
    }
    return TestBoxAgainstPlanes(bounds, &context.shadowPlanes[5], 1);
}

bool MakeSilhouettePlane(int a, int b, int c, const Plane frustum[6], const Matrix4x4f& clipToWorld,
                         const Vector3f& cameraPosition, float nearFraction, float farFraction, bool directional,
                         const Vector3f& lightVector, Plane& out)
{
    // Corners are sums of plane directions: a = 0, b = 2, c = 5 gives (-1, -1, 1) and (-1, -1,
    // -1), the far and near ends of the left bottom edge.
    const Vector3f base = kPlaneDirections[a] + kPlaneDirections[b];
    const Vector3f ends[2] = {base + kPlaneDirections[c], base - kPlaneDirections[c]};
    Vector3f corners[2];
    for (int i = 0; i < 2; ++i)
    {
        const Vector3f p = ProjectPoint(clipToWorld, ends[i]);
        const float fraction = ends[i].z < 0.0f ? nearFraction : farFraction;
        // Perspective corners lie on rays through the camera, so scaling the offset slides them
        // along the frustum's edge: a far distance of 200 with a fraction of 0.25 gives a corner
        // at depth 50.
        corners[i] = cameraPosition + (p - cameraPosition) * fraction;
    }
    const Vector3f edge = corners[1] - corners[0];
    const float edgeLength = Magnitude(edge);
    const Vector3f toLight = directional ? lightVector : lightVector - corners[0];
    const float toLightLength = Magnitude(toLight);
    if (!(edgeLength > 0.0f) || !(toLightLength > 0.0f))
        return false;
    const Vector3f normal = Cross(edge / edgeLength, toLight / toLightLength);
    // A light on the edge's line (or shining along it) spans no plane.
    const float length = Magnitude(normal);
    if (length < 0.001f)
        return false;
    Vector3f n = normal / length;
    // The sign of the cross product depends on the order of the corners, so the normal is turned
    // to the side that the two frustum normals share.
    if (Dot(n, frustum[a].GetNormal() + frustum[b].GetNormal()) < 0.0f)
        n = -n;
    out = Plane(n, -Dot(n, corners[0]));
    return true;
}

void CalculateShadowCasterCullPlanes(const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                     const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                     bool directional, const Vector3f& lightVector, Plane outPlanes[10],
                                     int& outCount, const bool skip[6])
{
    outCount = 0;
    bool usable[6];
    bool facing[6];
    for (int i = 0; i < 6; ++i)
    {
        Plane plane = frustum[i];
        // The normals point inwards. A plane is kept when nothing beyond it can shadow the view;
        // for a directional light that means the light travels out through it. Light shining
        // straight down on a level camera keeps the bottom plane and drops the top one, so casters
        // overhead pass.
        const float nl = Dot(plane.GetNormal(), lightVector);
        bool add;
        if (directional)
        {
            usable[i] = true;
            facing[i] = nl < 0.0f;
            add = facing[i];
        }
        else
        {
            // s is the light's signed distance from the plane. With the light clearly outside, the
            // plane is dropped, because casters between light and view lie beyond it. Within 0.01
            // of the plane no silhouette can be built from it, and a slightly negative s is
            // cancelled by moving the plane out until the light lies on it.
            const float s = nl + plane.d;
            if (s <= -0.01f)
            {
                usable[i] = true;
                facing[i] = false;
                add = false;
            }
            else
            {
                facing[i] = true;
                usable[i] = s >= 0.01f;
                if (s < 0.0f)
                    plane.d -= s;
                add = true;
            }
        }
        if (add && !skip[i] && outCount < kMaxShadowCasterCullPlanes)
            outPlanes[outCount++] = plane;
    }

    for (int k = 0; k < 4 && outCount < kMaxShadowCasterCullPlanes; ++k)
    {
        const int a = kSideCycle[k];
        const int b = kSideCycle[(k + 1) % 4];
        // Only an edge between a kept and a dropped plane belongs to the outline seen from the
        // light. The counter moves only when a plane was made, so a failed edge leaves no hole in
        // the array.
        if (skip[a] || facing[a] == facing[b] || !usable[a] || !usable[b])
            continue;
        if (MakeSilhouettePlane(a, b, 5, frustum, clipToWorld, cameraPosition, nearFraction, farFraction,
                                directional, lightVector, outPlanes[outCount]))
            ++outCount;
    }

    for (int cap = 4; cap <= 5; ++cap)
    {
        if (skip[cap])
            continue;
        for (int k = 0; k < 4 && outCount < kMaxShadowCasterCullPlanes; ++k)
        {
            const int a = kSideCycle[k];
            const int b = kSideCycle[(k + 1) % 4];
            if (facing[cap] == facing[a] || !usable[cap] || !usable[a])
                continue;
            if (MakeSilhouettePlane(cap, a, b, frustum, clipToWorld, cameraPosition, nearFraction, farFraction,
                                    directional, lightVector, outPlanes[outCount]))
                ++outCount;
        }
    }
}

void SetupShadowCasterCullPlanes(const Plane frustum[6], const Matrix4x4f& clipToWorld,
                                 const Vector3f& cameraPosition, float nearFraction, float farFraction,
                                 const Light& light, Plane outPlanes[10], int& outCount)
{
    const bool directional = light.GetType() == Light::kDirectional;
    // The meaning of the vector follows the light's type: the direction in which it shines, or its
    // position.
    const Vector3f lightVector = directional ? light.GetWorldAxisZ() : light.GetWorldPosition();
    const bool skip[6] = {false, false, false, false, false, false};
    CalculateShadowCasterCullPlanes(frustum, clipToWorld, cameraPosition, nearFraction, farFraction, directional,
                                    lightVector, outPlanes, outCount, skip);
}

void ProjectClippedPolygonsBounds(const Vector3f* polygons, int verticesPerPolygon, int polygonCount,
                                  const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& box)
{
    Vector3f clipped[256];
    Vector3f hits[256];
    for (int p = 0; p < polygonCount; ++p)
    {
        uint8_t count = 0;
        uint8_t hitCount = 0;
        if (!ClipPolygonByPlane(unsigned(verticesPerPolygon), polygons + p * verticesPerPolygon, plane, count,
                                clipped, hitCount, hits))
            continue;
        for (int i = 0; i < count; ++i)
        {
            const Vector4f v = matrix.MultiplyVector4(Vector4f(clipped[i].x, clipped[i].y, clipped[i].z, 1));
            const Vector3f q = std::fabs(v.w) > 1e-7f ? Vector3f(v.x / v.w, v.y / v.w, v.z / v.w)
                                                      : Vector3f(v.x, v.y, v.z);
            box.Encapsulate(q);
        }
    }
    // Depth is not clamped. If no polygon is left, a box that came in empty stays inverted, since
    // its infinite bounds pass through these lines.
    box.m_Min.x = std::max(box.m_Min.x, -1.0f);
    box.m_Min.y = std::max(box.m_Min.y, -1.0f);
    box.m_Max.x = std::min(box.m_Max.x, 1.0f);
    box.m_Max.y = std::min(box.m_Max.y, 1.0f);
}
