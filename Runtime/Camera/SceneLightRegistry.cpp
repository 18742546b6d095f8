/*
 * Keeps the list of lights, picks the brightest suitable directional one as main light, and builds
 * a light list for each camera render. A render calls Begin, then Wait before reading the list if
 * it was made by a job, then End. The job fills m_JobLights, which Wait swaps into m_CameraLights,
 * so the main thread does not read a half-built list. Culling also writes a screen rectangle into
 * the lights themselves; since that is shared between cameras, a nested Begin saves the outer
 * camera's list and rectangles on a stack and End restores them.
 */
#include "Runtime/Camera/SceneLightRegistry.h"
#include <cmath>
#include <limits>
#include <utility>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Math/Intersection.h"

namespace
{
SceneLightRegistry* gRegistry = nullptr;
const float kInfinity = std::numeric_limits<float>::infinity();

// Zero means the light cannot be main. Otherwise the score is the colour's luminance times
// intensity, and shadows multiply it by 16: a white light of intensity 1 without shadows scores
// 1.0, while a shadowed white one of intensity 0.1 scores 1.6 and wins.
float MainLightScore(const Light& light)
{
    if (light.GetType() != Light::kDirectional || light.GetRenderMode() == Light::kRenderNotImportant)
        return 0.0f;
    if (light.GetActuallyLightmapped() && light.GetLightmapping() == Light::kLightmappingBakedOnly)
        return 0.0f;
    const ColorRGBAf& c = light.GetColor();
    float score = (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.GetIntensity();
    if (light.GetShadows() != ShadowSettings::kNoShadows)
        score *= 16.0f;
    return score;
}

Vector3f Column(const Matrix4x4f& worldToLocal, int axis)
{
    // The rotation part of the pose is orthonormal: the light's local axes in
    // world space are its rows.
    return Vector3f(worldToLocal.Get(axis, 0), worldToLocal.Get(axis, 1), worldToLocal.Get(axis, 2));
}
} // namespace

SceneLightRegistry* SceneLightRegistryInstance()
{
    return gRegistry;
}

SceneLightRegistry::SceneLightRegistry()
    : m_CameraLights(kMemDynamicArray), m_MainLight(nullptr), m_MainLightScore(0), m_CullingBegun(false),
      m_CullingAsJob(false), m_ResultsReady(false), m_JobLights(kMemDynamicArray), m_JobContext(nullptr),
      m_JobGroup(-1)
{
}

// A running job holds a pointer to this object and writes to its members, so it has to finish
// before they are destroyed.
SceneLightRegistry::~SceneLightRegistry()
{
    if (m_CullingAsJob && !m_ResultsReady)
        WaitForCameraLightCulling();
    m_Lights.clear();
}

void SceneLightRegistry::Create()
{
    if (gRegistry == nullptr)
        gRegistry = new SceneLightRegistry();
}

void SceneLightRegistry::Destroy()
{
    delete gRegistry;
    gRegistry = nullptr;
}

void SceneLightRegistry::AddLight(Light& light)
{
    m_Lights.push_back(light.GetRegistryNode());
    ConsiderMainLight(light);
}

void SceneLightRegistry::RemoveLight(Light& light)
{
    // Unlinking comes before the rescan below, which walks m_Lights and could otherwise choose the
    // departing light again.
    light.GetRegistryNode().RemoveFromList();
    // An interrupted camera must not come back to a light that is gone.
    for (OuterCulling& outer : m_Outer)
        for (size_t i = outer.lights.size(); i-- > 0;)
            if (outer.lights[i].light == &light)
            {
                // The list and its rectangles are matched by index, so both lose the same entry.
                // Walking backwards keeps the indices still to be visited valid.
                outer.lights.erase(outer.lights.begin() + i);
                outer.screenRects.erase(outer.screenRects.begin() + std::ptrdiff_t(i));
            }
    if (m_MainLight == &light)
        RescanMainLight();
}

void SceneLightRegistry::ConsiderMainLight(Light& light)
{
    const float score = MainLightScore(light);
    // When the current main light gets dimmer, another may now beat it, and only a full rescan can
    // tell. If it falls from 3 to 1 while another scores 2, the rescan picks the other.
    if (m_MainLight == &light && score < m_MainLightScore)
    {
        RescanMainLight();
        return;
    }
    // The strict comparison lets the present main light keep its place on a tie. It also lets the
    // main light raise its own stored score when it gets brighter.
    if ((m_MainLight == nullptr || score > m_MainLightScore) && score > 0.0f)
    {
        m_MainLight = &light;
        m_MainLightScore = score;
    }
}

void SceneLightRegistry::RescanMainLight()
{
    // Clearing the main light first means ConsiderMainLight starts from nothing and does not take
    // its rescan branch for a stale score.
    m_MainLight = nullptr;
    m_MainLightScore = 0;
    for (ListNode<Light>* node = m_Lights.first(); node != m_Lights.end(); node = node->GetNext())
        ConsiderMainLight(*node->GetOwner());
}

// Runs the same culling as the synchronous path, but into m_JobLights; the results count only
// after WaitForCameraLightCulling has swapped them over.
int SceneLightRegistry::CullCameraLightsJob(void* data)
{
    SceneLightRegistry* registry = static_cast<SceneLightRegistry*>(data);
    CullCameraLights(*registry->m_JobContext, *registry, registry->m_JobLights);
    return 0;
}

// The context is kept by pointer, not copied, so the caller must keep it alive until the culling
// has ended. asJob is a request: if no job can be started, the list is complete on return.
void SceneLightRegistry::BeginCameraLightCulling(const ShadowCullContext& context, bool asJob)
{
    // A camera rendered from inside another camera's loop: the outer job
    // finishes first, and the outer list is put aside until this one ends.
    if (m_CullingBegun)
    {
        WaitForCameraLightCulling();
        OuterCulling outer{CameraLightList(kMemDynamicArray), {}, m_JobContext, m_CullingAsJob};
        std::swap(outer.lights, m_CameraLights);
        // The inner camera's culling will overwrite the lights' screen rectangles, so they are
        // copied in list order for EndCameraLightCulling to put back.
        for (const CameraLightRecord& record : outer.lights)
            outer.screenRects.push_back(record.light->GetScreenRect());
        m_Outer.push_back(std::move(outer));
    }
    m_CameraLights.resize_uninitialized(0);
    m_ResultsReady = false;
    m_CullingBegun = true;
    m_CullingAsJob = asJob;
    m_JobContext = &context;
    JobScheduler* scheduler = asJob ? GetJobSchedulerInstance() : nullptr;
    if (scheduler != nullptr)
    {
        m_JobGroup = scheduler->OpenJobGroup(1);
        // A negative group means none was free, and control falls through to the synchronous cull.
        if (m_JobGroup >= 0)
        {
            m_JobLights.clear();
            scheduler->AddJob(m_JobGroup, &CullCameraLightsJob, this, nullptr);
            return;
        }
    }
    // No scheduler or no free group: the same list, made at once.
    CullCameraLights(context, *this, m_CameraLights);
    // Marks the list as readable, so a later Wait returns at once even though a job was asked for.
    m_ResultsReady = true;
}

void SceneLightRegistry::WaitForCameraLightCulling()
{
    // Makes repeated calls harmless: a second swap would replace the finished list with the other
    // one.
    if (m_ResultsReady)
        return;
    if (m_JobGroup >= 0)
    {
        if (JobScheduler* scheduler = GetJobSchedulerInstance())
            scheduler->CompleteJobGroup(m_JobGroup);
        m_JobGroup = -1;
        // Swapping hands over the finished list without copying its records, and is done only
        // after the job group has completed.
        std::swap(m_CameraLights, m_JobLights);
    }
    m_ResultsReady = true;
}

void SceneLightRegistry::EndCameraLightCulling()
{
    // A render that never read the list still has its job running: the job's
    // list is freed only once it has finished.
    if (m_CullingBegun && !m_ResultsReady)
        WaitForCameraLightCulling();
    m_CullingAsJob = false;
    m_JobContext = nullptr;
    m_JobLights.clear();
    m_CullingBegun = false;
    m_ResultsReady = false;
    m_CameraLights.clear();
    // With no interrupted camera the registry is now idle; otherwise the most recently interrupted
    // one is brought back below.
    if (m_Outer.empty())
        return;
    OuterCulling& outer = m_Outer.back();
    std::swap(m_CameraLights, outer.lights);
    // Index i pairs each light with the rectangle saved for it, which holds because RemoveLight
    // erases from both arrays together.
    for (size_t i = 0; i < m_CameraLights.size(); ++i)
        m_CameraLights[i].light->SetScreenRect(outer.screenRects[i]);
    m_JobContext = outer.context;
    m_CullingAsJob = outer.asJob;
    m_CullingBegun = true;
    // The outer culling was waited for before it was put aside, so its list is already complete
    // and has no job left.
    m_ResultsReady = true;
    // outer refers to this element, so it is popped only after everything has been taken from it.
    m_Outer.pop_back();
}

// Builds the pyramid around the light's cone. Dividing by the cotangent of the half angle gives
// the half width of the far square: for a 90 degree spot with range 10 the cotangent is 1, so the
// corners lie 10 along the axis and 10 to each side.
void CalculateSpotLightCorners(const Light& light, const Vector3f& position, Vector3f out[5])
{
    const Matrix4x4f& pose = light.GetWorldToLocalMatrix();
    const float range = light.GetRange();
    const float side = range / light.GetCotanHalfSpotAngle();
    const Vector3f x = Column(pose, 0) * side;
    const Vector3f y = Column(pose, 1) * side;
    const Vector3f z = position + Column(pose, 2) * range;
    out[0] = position;
    out[1] = z - x - y;
    out[2] = z + x - y;
    out[3] = z + x + y;
    out[4] = z - x + y;
}

// Clips the light's shape at the near plane, projects what is left and returns the bounds. The
// shape is a pyramid for a spot and a cube of half size range for the other non-directional types.
Rectf CalculateLightScreenRect(const ShadowCullContext& context, const Light& light)
{
    if (light.GetType() == Light::kDirectional)
        return Rectf(0, 0, 1, 1);
    const Vector3f L = light.GetWorldPosition();
    MinMaxAABB box;
    // Without a camera the near distance is 0, which puts the clip plane through the camera
    // position.
    const float nearClip = context.camera != nullptr ? context.camera->GetNear() : 0.0f;
    const Vector3f& V = context.viewDirection;
    const float r = Dot(V, context.cameraPosition + V * nearClip);
    // The plane is pushed slightly past the near plane by a margin that scales with its offset:
    // 0.01 when r is 100. Clipping has to come before projection, since points behind the camera
    // would come out mirrored by the perspective divide.
    const Plane clip(V, -(r + 1e-4f * std::fabs(r)));
    if (light.GetType() == Light::kSpot)
    {
        Vector3f corners[5];
        CalculateSpotLightCorners(light, L, corners);
        // The far face, then the four sides (apex and two neighbouring corners).
        ProjectClippedPolygonsBounds(corners + 1, 4, 1, clip, context.worldToClip, box);
        Vector3f sides[4 * 3];
        for (int i = 0; i < 4; ++i)
        {
            sides[i * 3 + 0] = corners[0];
            sides[i * 3 + 1] = corners[1 + i];
            // The modulo closes the ring: side 3 joins corner 4 back to corner 1.
            sides[i * 3 + 2] = corners[1 + (i + 1) % 4];
        }
        ProjectClippedPolygonsBounds(sides, 3, 4, clip, context.worldToClip, box);
    }
    else
    {
        const float e = light.GetRange();
        MinMaxAABB cube(L - Vector3f(e, e, e), L + Vector3f(e, e, e));
        Vector3f c[8];
        // The bits of i choose maximum or minimum for x, y and z in turn, so corner 5 is maximum
        // x, minimum y, maximum z.
        for (int i = 0; i < 8; ++i)
            c[i] = Vector3f((i & 1) ? cube.m_Max.x : cube.m_Min.x, (i & 2) ? cube.m_Max.y : cube.m_Min.y,
                            (i & 4) ? cube.m_Max.z : cube.m_Min.z);
        // Each row goes round a face's edge, neighbours differing in one bit of their index.
        // Listing them in plain numeric order would give a self-crossing polygon.
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        Vector3f faces[6 * 4];
        for (int f = 0; f < 6; ++f)
            for (int k = 0; k < 4; ++k)
                faces[f * 4 + k] = c[kFaces[f][k]];
        ProjectClippedPolygonsBounds(faces, 4, 6, clip, context.worldToClip, box);
    }
    const Vector3f& mn = box.m_Min;
    const Vector3f& mx = box.m_Max;
    // Maps clip coordinates from -1..1 to 0..1. A box spanning -0.5 to 0.5 in x gives a left edge
    // of 0.25 and a width of 0.5.
    return Rectf((mn.x + 1) * 0.5f, (mn.y + 1) * 0.5f, (mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f);
}

// Appends a record for each light that passes the early skips, including those found invisible, so
// readers must check the visible flag. The camera in the context must not be null here. Skipped
// lights get no record and keep whatever screen rectangle they had.
void CullCameraLights(const ShadowCullContext& context, SceneLightRegistry& registry, CameraLightList& out)
{
    const float farClip = context.camera->GetFar();
    const float shadowDistance = GetCameraShadowDistance(*context.camera);
    const bool shadowsPossible = shadowDistance > 0.0f;
    const Vector3f& P = context.cameraPosition;
    const Vector3f& V = context.viewDirection;
    const float base = Dot(V, P);
    List<Light>& lights = registry.GetLights();
    for (ListNode<Light>* node = lights.first(); node != lights.end(); node = node->GetNext())
    {
        Light& light = *node->GetOwner();
        const int type = light.GetType();
        if (type == Light::kArea)
            continue;
        if (light.GetActuallyLightmapped() && light.GetLightmapping() == Light::kLightmappingBakedOnly)
            continue;
        if (light.GetCullingMask() == 0 || light.GetIntensity() < 0.01f)
            continue;
        // Zero when the light is not actually lightmapped, so its lightmapping setting matters
        // only once it has been baked.
        const int lightmapping = light.GetActuallyLightmapped() ? light.GetLightmapping() : 0;

        CameraLightRecord record;
        record.light = &light;
        if (type == Light::kDirectional)
        {
            light.SetScreenRect(Rectf(0, 0, 1, 1));
            record.inShadowRange = 1;
            record.visible = 1;
            // A directional light has no position to measure, so it skips the sphere, depth and
            // rectangle tests and counts as visible and in shadow range.
            record.viewDepth = -kInfinity;
            record.bounds = AABB(Vector3f(0, 0, 0), Vector3f(kInfinity, kInfinity, kInfinity));
            out.push_back(record);
            continue;
        }

        const Vector3f L = light.GetWorldPosition();
        float radius = light.GetRange();
        // A cone's rim is farther from the apex than its range: range 10 with a 45 degree half
        // angle needs a radius of about 14.1.
        if (type == Light::kSpot)
            radius *= light.GetInvCosHalfSpotAngle();
        // Distance along the view direction from the camera to the light; negative when the light
        // is behind the camera.
        const float depth = Dot(V, L) - base;
        bool visible = TestSphereAgainstFrustum(L, radius, context.cameraPlanes);
        float nearDepth = 0;
        AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        if (type == Light::kSpot)
        {
            Vector3f corners[5];
            CalculateSpotLightCorners(light, L, corners);
            float smallest = kInfinity;
            MinMaxAABB box;
            for (const Vector3f& c : corners)
            {
                smallest = std::min(smallest, Dot(V, c) - base);
                box.Encapsulate(c);
            }
            // Both values are lower limits on the cone's depth, so the larger is the tighter. At
            // depth 20 with radius 14.1, the sphere alone gives 5.9, but a spot pointing straight
            // away from the camera has its nearest corner at 20.
            nearDepth = std::max(smallest, depth - radius);
            if (nearDepth > farClip)
                visible = false;
            bounds = AABB(box.GetCenter(), box.GetExtent());
        }
        else if (type == Light::kPoint)
        {
            const float range = light.GetRange();
            nearDepth = depth - range;
            bounds = AABB(L, Vector3f(range, range, range));
        }

        // Worked out separately from visibility, so a light outside the view can still be in
        // shadow range. With a shadow distance of 0 no light here qualifies.
        bool inShadowRange = shadowsPossible && nearDepth < shadowDistance;
        if (inShadowRange && context.useShadowSphere)
        {
            const float reach = radius + context.shadowSphereRadius;
            const Vector3f d = context.shadowSphereCenter - L;
            // Squared distances avoid a square root. A radius of 5 and a shadow sphere of 20 reach
            // 25, so centres 30 apart fail as 900 > 625. This cheap test runs before the one on
            // the bounds.
            if (Dot(d, d) > reach * reach)
                inShadowRange = false;
            else if (!IsInShadowRange(context, bounds))
                inShadowRange = false;
        }
        // A baked light in auto mode is kept only while within shadow range, even if it is inside
        // the frustum.
        if (lightmapping == Light::kLightmappingAuto && !inShadowRange)
            visible = false;

        Rectf rect(0, 0, 0, 0);
        if (visible)
        {
            rect = CalculateLightScreenRect(context, light);
            // Written as a negated comparison so that a NaN size is rejected too, along with empty
            // or negligible rectangles.
            if (!(rect.width > 1e-5f) || !(rect.height > 1e-5f))
                visible = false;
        }
        if (!visible)
            rect = Rectf(0, 0, 0, 0);
        // Written for invisible lights as well, so that a rectangle from an earlier camera does
        // not linger.
        light.SetScreenRect(rect);

        record.inShadowRange = inShadowRange ? 1 : 0;
        record.visible = visible ? 1 : 0;
        record.viewDepth = depth;
        record.bounds = bounds;
        out.push_back(record);
    }
}
