/*
 * Records where an object has been and draws that path as a ribbon. A transform message marks the
 * change; the queued update then drops expired points, adds the new position if it is far enough
 * away, widens the bounds and queues itself again. Render copies the points, builds two vertices
 * for each in the shared buffer and resets the bounds to what it drew. The lists of points and
 * times must change together, and the update, the draw and UpdateTransformInfo share the
 * world-space bounds.
 */
#include "Runtime/Trails/TrailRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Particles/Legacy/LegacyParticle.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(TrailRenderer, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

namespace
{
const uint32_t kStripChannels =
    (1u << kVertexChannelVertex) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
static_assert(sizeof(TrailVertex) == 24, "the chunk stride of position, colour and uv");

// Trails of up to this many points copy them on the stack.
const size_t kStackPoints = 165;

void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    // The handler is registered under this class's id, hence the unchecked cast.
    static_cast<TrailRenderer*>(receiver)->TransformChanged();
}

Transform* TransformOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}
} // namespace

void TrailRenderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void TrailRenderer::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererTrail), m_StartWidth(1.0f), m_EndWidth(1.0f), m_Time(5.0f),
      m_MinVertexDistance(0.1f), m_Autodestruct(false), m_TransformChanged(false), m_HadPoints(false),
      m_BoundsMin(0, 0, 0), m_BoundsMax(0, 0, 0)
{
    // Four opaque white keys and a transparent one keep the trail solid up to t = 0.75 and fade it
    // over the last quarter.
    for (int i = 0; i < 5; ++i)
        m_Colors.keys[i] = ColorRGBA32(255, 255, 255, i < 4 ? 255 : 0);
}

TrailRenderer::~TrailRenderer() = default;

void TrailRenderer::SetDefaults()
{
    Super::SetDefaults();
    for (int i = 0; i < 5; ++i)
        m_Colors.keys[i] = ColorRGBA32(255, 255, 255, i < 4 ? 255 : 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    m_Points.clear();
    m_PointTimes.clear();
    // Lets the next update take a first point even if the object has not moved.
    m_TransformChanged = true;
}

template <class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of these fields refers to an object, so a remapping pass has nothing to do here.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Time, "m_Time", 2048);
        transfer.Transfer(m_StartWidth, "m_StartWidth", 2048);
        transfer.Transfer(m_EndWidth, "m_EndWidth", 2048);
        transfer.Transfer(m_Colors, "m_Colors", 2048);
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(m_Autodestruct, "m_Autodestruct");
        // Loading with self-destruction off forgets earlier points, so turning it on later has no
        // effect until an update has found two points again.
        if constexpr (TransferFunction::IsReading())
            if (!m_Autodestruct)
                m_HadPoints = false;
    }
}

void TrailRenderer::TransformChanged()
{
    MarkTransformDirty();
    // The point is taken later, in UpdateSceneRegistration, so several moves before one update add
    // at most one point.
    m_TransformChanged = true;
}

void TrailRenderer::UpdateSceneRegistration()
{
    Super::UpdateSceneRegistration();
    const TimeManager* time = TimeManagerInstanceIfAny();
    const float now = time != nullptr ? float(time->GetCurrentTime()) : 0.0f;
    // The oldest points are at the back, so the loop can stop at the first one still young enough.
    // With m_Time at 5, a point taken at 2 s goes once the time passes 7 s.
    while (!m_PointTimes.empty() && m_PointTimes.back() + m_Time < now)
    {
        m_PointTimes.pop_back();
        m_Points.pop_back();
    }
    if (m_TransformChanged)
    {
        if (Transform* transform = TransformOf(*this))
        {
            const Vector3f p = transform->GetWorldPosition();
            // Distance is measured from the last stored point, not the last frame, so slow
            // movement adds up until it passes the minimum. With 0.1, a move of 0.05 compares
            // 0.0025 with 0.01 and adds nothing.
            if (m_Points.empty() || SqrMagnitude(p - m_Points.front()) > m_MinVertexDistance * m_MinVertexDistance)
            {
                m_Points.push_front(p);
                m_PointTimes.push_front(now);
            }
            // Half the larger width is added on every axis, because the direction in which the
            // strip is wide depends on the camera.
            const float h = std::max(m_StartWidth, m_EndWidth) * 0.5f;
            const Vector3f& q = m_Points.front();
            m_BoundsMin = Min(m_BoundsMin, q - Vector3f(h, h, h));
            m_BoundsMax = Max(m_BoundsMax, q + Vector3f(h, h, h));
            MarkBoundsDirty();
        }
    }
    // Checked after expiry and adding, so it sees this update's final count. Self-destruction
    // needs an earlier count of two or more, which spares an object that has yet to move.
    if (m_Points.size() > 1)
        m_HadPoints = true;
    else if (m_Autodestruct && m_HadPoints && IsGameRunning())
        if (GameObject* go = GetGameObjectPtr())
            ScheduleObjectDestroy(go, -100.0f);
    // Staying queued lets points expire while the object rests.
    SetQueuedForUpdate(true);
    m_TransformChanged = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    TransformInfo& info = m_TransformInfo;
    info.transformType = transform->GetLocalToWorldMatrix(info.worldMatrix);
    info.invScale = 1.0f;
    // The points are world positions, so this box needs no matrix. The local box is derived back
    // from it through position and rotation, without scale.
    info.worldAABB = AABB((m_BoundsMin + m_BoundsMax) * 0.5f, (m_BoundsMax - m_BoundsMin) * 0.5f);
    Vector3f position;
    Quaternionf rotation;
    transform->GetWorldPositionAndRotation(position, rotation);
    InverseTransformAABBByPose(info.worldAABB, position, rotation, info.localAABB);
}

void TrailRenderer::Render(int, const ChannelBindings& channels)
{
    const size_t n = m_Points.size();
    // One point gives no direction, and BuildStrip divides by n - 1.
    if (n < 2)
        return;
    CameraManager* cameras = CameraManagerInstanceUnchecked();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    Vector3f onStack[kStackPoints];
    dynamic_array<Vector3f> onHeap(kMemRenderer);
    Vector3f* points = onStack;
    if (n > kStackPoints)
    {
        onHeap.resize_uninitialized(n);
        // If the array did not reach n elements, the copy below would write past its end.
        if (onHeap.size() != n)
            return;
        points = onHeap.data();
    }
    // A copy gives BuildStrip contiguous points and lets the head be replaced without altering the
    // recorded trail.
    std::copy(m_Points.begin(), m_Points.end(), points);
    // The head sits at the object even between added points.
    if (Transform* transform = TransformOf(*this))
        points[0] = transform->GetWorldPosition();

    GfxDevice& device = CurrentGfxDevice();
    DynamicVBO& buffer = device.SharedDynamicBuffer();
    void* out = nullptr;
    // On refusal neither points nor bounds have been touched, so a later draw can try again.
    if (!buffer.TakeChunk(kStripChannels, uint32_t(2 * n), 0, kChunkTriangleStrip, &out, nullptr) || out == nullptr)
        return;
    // The box starts inside out, so the first point sets both corners.
    Vector3f drawnMin = Vector3f::infinityVec;
    Vector3f drawnMax = -Vector3f::infinityVec;
    StripParameters parameters;
    parameters.vertices = static_cast<TrailVertex*>(out);
    parameters.boundsMin = &drawnMin;
    parameters.boundsMax = &drawnMax;
    parameters.colors = m_Colors.keys;
    parameters.worldToCamera = camera->GetWorldToCameraMatrix();
    parameters.startWidth = m_StartWidth;
    parameters.endWidth = m_EndWidth;
    BuildStrip(parameters, points, n);
    buffer.ReleaseChunk(uint32_t(2 * n), 0);

    // BuildStrip's box encloses the centre line alone; this adds room for the width.
    const float h = std::max(m_StartWidth, m_EndWidth) * 0.5f;
    drawnMin -= Vector3f(h, h, h);
    drawnMax += Vector3f(h, h, h);
    // Comparing first keeps a resting trail from marking its bounds dirty at every draw.
    if (drawnMin != m_BoundsMin || drawnMax != m_BoundsMax)
    {
        m_BoundsMin = drawnMin;
        m_BoundsMax = drawnMax;
        MarkBoundsDirty();
    }
    // The vertices are in camera space: model and view cancel out.
    device.LoadModelMatrix(camera->GetCameraToWorldMatrix());
    buffer.DrawChunk(channels);
}

void TrailRenderer::BuildStrip(const StripParameters& parameters, const Vector3f* points, size_t count)
{
    TrailVertex* vertex = parameters.vertices;
    Vector3f direction(0, 0, 0);
    const float last = float(count - 1);
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f c = parameters.worldToCamera.MultiplyPoint3(points[i]);
        const float t = float(i) / last;
        // The last point has no successor and keeps the direction of the segment before it.
        if (i + 1 < count)
            direction = c - parameters.worldToCamera.MultiplyPoint3(points[i + 1]);
        // In camera space c is also the line of sight from the eye, so the product is at right
        // angles to both sight and trail. Using its x and y alone gives both vertices the same
        // depth.
        const Vector3f across = Cross(c, direction);
        const float length = std::sqrt(across.x * across.x + across.y * across.y);
        // The length is zero when two points coincide or the segment lies along the line of sight;
        // both vertices then fall on c instead of dividing by zero.
        const float sx = length > 0.0f ? across.x / length : 0.0f;
        const float sy = length > 0.0f ? across.y / length : 0.0f;
        const float w = ((1.0f - t) * parameters.startWidth + t * parameters.endWidth) * 0.5f;

        // Scales t to 18 bits: the top two choose a pair of keys, the next eight the blend between
        // them. At t = 0.875, v is 229375, so k = 3 and f = 127. At t = 1, k is still 3, with f =
        // 255, so k + 1 stays within the five keys.
        const uint32_t v = uint32_t(t * 262143.0f);
        const uint32_t k = v >> 16;
        const uint32_t f = (v >> 8) & 0xFFu;
        const ColorRGBA32 color = BlendColor32Packed(parameters.colors[k], parameters.colors[k + 1], f);

        vertex[0] = TrailVertex{c.x - sx * w, c.y - sy * w, c.z, color, t, 1.0f};
        vertex[1] = TrailVertex{c.x + sx * w, c.y + sy * w, c.z, color, t, 0.0f};
        vertex += 2;
        *parameters.boundsMin = Min(*parameters.boundsMin, points[i]);
        *parameters.boundsMax = Max(*parameters.boundsMax, points[i]);
    }
}
