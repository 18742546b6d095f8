/*
 * Draws an emitter's particles as one quad each, with the corners computed on the CPU in view
 * space. The emitter on the same game object owns the particles; this renderer looks it up
 * whenever it needs it and keeps no copy. Registration derives visibility from whether there are
 * particles and marks the bounds stale, the transform update turns the emitter's box into world
 * and local boxes, and Render fills a chunk of the shared dynamic buffer and draws it under an
 * identity view matrix. The table of UV tiles is built on load and must be rebuilt whenever the
 * tile counts change, since Render only indexes it.
 */
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include <climits>
#include <cmath>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(ParticleRenderer, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

namespace
{
const uint32_t kParticleChannels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) |
                                   (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
// Render writes the mapped chunk through this struct, so its size must equal the stride of the
// four channels above: 12 + 12 + 4 + 8 bytes. A field added to one side alone would shift each
// vertex after the first.
static_assert(sizeof(LegacyParticleVertex) == 36, "the chunk stride of position, normal, colour and uv");

// The sort keys of mode 2: process-wide, only growing.
dynamic_array<float>& SortKeys()
{
    // One buffer serves every renderer, so two sorts must not overlap in time. It may be longer
    // than the current particle count, and only the first count entries then hold valid keys.
    static dynamic_array<float> keys(kMemParticles);
    return keys;
}

// A float truncated toward zero into [0, UINT32_MAX]; NaN gives 0.
uint32_t SaturatingIndex(float v)
{
    // The negated test also catches NaN, which compares false with everything.
    if (!(v > 0.0f))
        return 0;
    // 4294967040 is 2^32 - 256, the largest float below 2^32. Converting a float of 2^32 or more
    // to uint32_t is undefined, so the cap has to come before the cast.
    return v >= 4294967040.0f ? 4294967040u : uint32_t(v);
}

Vector3f XY(float x, float y, float z)
{
    return Vector3f(x, y, z);
}

// The particle's drawn corners (Q0 .. Q3) in view space.
struct Corners
{
    // The order must match the uv arrays in Render: corners 0 and 3 share the left u, 0 and 1
    // share the upper v. An upright billboard runs top left, top right, bottom right, bottom left.
    Vector3f q[4];
};
} // namespace

void ParticleRenderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

ParticleRenderer::ParticleRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererLegacyParticle), m_StretchParticles(kLegacyBillboard), m_LengthScale(2.0f),
      m_VelocityScale(0.0f), m_MaxParticleSize(0.25f), m_CameraVelocityScale(0.0f), m_UVFrames(kMemParticles)
{
    // Hidden until the first refresh finds particles.
    SetVisibleFlag(false);
}

// Repeats the values of the constructor's initializer list, so a changed default has to be changed
// in both places.
void ParticleRenderer::SetDefaults()
{
    Super::SetDefaults();
    m_StretchParticles = kLegacyBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
    m_CameraVelocityScale = 0.0f;
}

template <class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Nothing below is an object reference, so a remapping pass has no work here beyond the base
    // class.
    if constexpr (!TransferFunction::IsRemapping())
    {
        if constexpr (TransferFunction::IsBuildingTypeTree())
            transfer.SetVersion(2);
        // The calls from here on define the serialized layout for reading, writing and the type
        // tree alike. Reordering or renaming one changes the data format, not just this function.
        transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_StretchParticles, "m_StretchParticles", 2048);
        transfer.Transfer(m_LengthScale, "m_LengthScale", 2048);
        transfer.Transfer(m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
        transfer.Transfer(m_UVAnimation, "UV Animation");
    }
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that a NaN from the file also becomes 0. A maximum of 0
    // shrinks quads to no width instead of lifting the limit.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (m_UVAnimation.xTile < 2)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 2)
        m_UVAnimation.yTile = 1;
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Must follow the base call and the loading of the settings, because the table is derived from
    // the tile counts.
    RebuildUVRects();
}

void ParticleRenderer::RebuildUVRects()
{
    // Checked again here because the divisions below need positive counts even when the values did
    // not pass through CheckConsistency.
    if (m_UVAnimation.xTile <= 0)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile <= 0)
        m_UVAnimation.yTile = 1;
    const int x = m_UVAnimation.xTile;
    const int y = m_UVAnimation.yTile;
    m_UVFrames.clear();
    // Both tile counts come from the file: their product is taken without
    // wrapping, and a sheet too large to hold leaves the whole texture.
    const int64_t n = int64_t(x) * int64_t(y);
    // A single tile leaves the table empty, which Render takes as the full 0 to 1 texture range.
    // The failure path below relies on the same convention.
    if (n == 1)
        return;
    // Reserving first lets a failed allocation end in the same fallback as an oversized sheet,
    // before any element is written.
    if (n > kMaxUVFrames || !m_UVFrames.reserve(size_t(n)))
    {
        ErrorStringObject(FormatToString("Particle renderer UV animation of %d x %d tiles is too large; the whole "
                                         "texture is shown",
                                         x, y)
                              .c_str(),
                          this);
        return;
    }
    m_UVFrames.resize_uninitialized(size_t(n));
    const float w = 1.0f / float(x);
    const float h = 1.0f / float(y);
    // Tiles run left to right, starting with the row at the highest v. With 4 x 2 tiles, tile 5 is
    // column 1 of row 1: x = 0.25, y = 1 - 0.5 - 0.5 = 0, width 0.25, height 0.5.
    for (int64_t i = 0; i < n; ++i)
        m_UVFrames[size_t(i)] = Rectf(float(i % x) * w, 1.0f - h - h * float(i / x), w, h);
}

ParticleEmitter* ParticleRenderer::FindEmitter() const
{
    // The lookup goes by the abstract base class, so any concrete emitter matches and the cast
    // holds. The result is null without a game object or an emitter, and callers must check it.
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<ParticleEmitter*>(go->FindComponentDerivedFrom(CLASS_ParticleEmitter))
                         : nullptr;
}

void ParticleRenderer::UpdateSceneRegistration()
{
    if (ParticleEmitter* emitter = FindEmitter())
    {
        // Particles move without the transform changing, so the bounds are marked stale on each
        // refresh that finds some. An empty emitter only hides the renderer.
        const bool hasParticles = !emitter->GetParticles().empty();
        SetVisibleFlag(hasParticles);
        if (hasParticles)
            MarkBoundsDirty();
    }
    else
        SetQueuedForUpdate(false);
    Super::UpdateSceneRegistration();
}

// Grows the box by the tail end of each streak, since the emitter's own bounds cover particle
// positions only. The emitter state serves here merely as a box with an Encapsulate method.
void ParticleRenderer::ExtendBoundsByStretch(const ParticleEmitter& emitter, Vector3f& min, Vector3f& max) const
{
    LegacyEmitterState box;
    box.boundsMin = min;
    box.boundsMax = max;
    for (const LegacyParticle& p : emitter.GetParticles())
    {
        const float speed2 = SqrMagnitude(p.velocity);
        // Skips particles that are nearly at rest, which have no streak direction and would make
        // the division below blow up.
        if (!(speed2 > 1e-5f))
            continue;
        // The length term does not depend on speed. With size 0.5, speed 2, length scale 2 and
        // velocity scale 0, k is 2 * 0.5 / 2 = 0.5, so the tail lies 0.5 * 2 = 1 unit behind,
        // which is length scale times size. The velocity scale adds length in proportion to speed.
        const float k = m_VelocityScale + m_LengthScale * p.size / std::sqrt(speed2);
        box.Encapsulate(p.position - p.velocity * k);
    }
    min = box.boundsMin;
    max = box.boundsMax;
}

void ParticleRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    Transform* transform = EffectiveTransform();
    if (m_TransformDirty && transform != nullptr)
    {
        info.transformType = transform->GetLocalToWorldMatrix(info.worldMatrix);
        info.invScale = 1.0f;
    }
    // The matrix and the bounds have separate dirty flags: a moved transform alone does not
    // recompute the boxes here.
    if (!m_BoundsDirty)
        return;
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr)
    {
        info.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        info.localAABB = info.worldAABB;
        return;
    }
    const LegacyEmitterState& state = emitter->GetState();
    Vector3f min = state.boundsMin;
    Vector3f max = state.boundsMax;
    if (m_StretchParticles == kLegacyStretched)
        ExtendBoundsByStretch(*emitter, min, max);
    // Half the diagonal of a square of side s is s * 0.7071, so a quad centred on the edge of the
    // box fits at any rotation. A largest size of 2 pads each side by about 1.41.
    const float pad = state.grownSizeMax * 0.70710677f;
    min -= Vector3f(pad, pad, pad);
    max += Vector3f(pad, pad, pad);
    const AABB box((min + max) * 0.5f, (max - min) * 0.5f);
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::identity();
    if (transform != nullptr)
        transform->GetWorldPositionAndRotation(position, rotation);
    // The box is exact in the space the particles are simulated in, and the other one is derived
    // from it. Only position and rotation are used, matching the scale-free pose in Render.
    if (state.worldSpace)
    {
        info.worldAABB = box;
        InverseTransformAABBByPose(box, position, rotation, info.localAABB);
    }
    else
    {
        info.localAABB = box;
        TransformAABBByPose(box, position, rotation, info.worldAABB);
    }
}

// Draws nothing without an emitter, particles, a current camera or a free buffer chunk. In the
// sorted mode it also reorders the emitter's array, so particle indices must not be kept across a
// draw.
void ParticleRenderer::Render(int, const ChannelBindings& channels)
{
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return;
    CameraManager* cameras = CameraManagerInstanceUnchecked();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    GfxDevice& device = CurrentGfxDevice();
    LegacyParticleArray& particles = emitter->GetParticles();
    const size_t count = particles.size();
    int mode = m_StretchParticles;

    // The axis pair of the flat modes, in particle space.
    Vector3f a(1, 0, 0), b(0, 0, 1);
    if (mode == kLegacyVerticalBillboard)
    {
        Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr
                                         ? camera->GetGameObjectPtr()->QueryComponent<Transform>()
                                         : nullptr;
        const Quaternionf cameraRotation =
            cameraTransform != nullptr ? cameraTransform->GetWorldRotation() : Quaternionf::identity();
        const Vector3f f = RotateVectorByQuat(cameraRotation, Vector3f(0, 0, 1));
        // The camera's right direction flattened to the ground plane: a forward of (0, 0, 1) gives
        // (1, 0, 0). For a camera looking straight up or down it vanishes, and the zero axis
        // collapses the quads instead of dividing by zero.
        const Vector3f side(f.z, 0.0f, -f.x);
        const float length = Magnitude(side);
        a = length > 1e-5f ? side / length : Vector3f(0, 0, 0);
        b = Vector3f(0, 1, 0);
    }

    Matrix4x4f m = device.ViewMatrix();
    Vector3f cameraVelocity = camera->GetVelocity();
    // Local particles need the emitter's pose in the matrix. The camera velocity is turned the
    // opposite way, into particle space, because it is subtracted from particle velocities there.
    if (!emitter->GetState().worldSpace)
    {
        GameObject* go = GetGameObjectPtr();
        if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        {
            Matrix4x4f pose;
            transform->GetLocalToWorldMatrixNoScale(pose);
            m.MultiplyBy(pose);
            cameraVelocity = RotateVectorByQuat(Inverse(transform->GetWorldRotation()), cameraVelocity);
        }
    }

    // The drawn size is at most a share of the viewport width at the particle's depth.
    const float viewWidth = camera->ViewWidthAtFarPlane();
    const float farClip = camera->GetFar();
    // View space looks down negative z, hence the minus sign. With a width of 1000 at a far plane
    // of 1000 and a share of 0.25, the slope is -0.25, and a particle at z = -10 is limited to
    // 2.5, a quarter of the width of 10 there. An orthographic width is the same at all depths, so
    // only the offset applies.
    const float slope = camera->GetOrthographic() ? 0.0f : -viewWidth * m_MaxParticleSize / farClip;
    const float offset = camera->GetOrthographic() ? viewWidth * m_MaxParticleSize : 0.0f;

    if (mode == kLegacySortedBillboard)
    {
        // Back to front, in the emitter's own array.
        dynamic_array<float>& keys = SortKeys();
        if (keys.size() < count)
            keys.resize_uninitialized(count);
        // If the key buffer could not grow, the draw is dropped before any key is written past its
        // end.
        if (keys.size() < count)
            return;
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            // View-space z without the translation, which is the same for all particles and cannot
            // change their order. The smallest key is the farthest particle.
            keys[i] = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z;
        }
        size_t i = 0;
        // An in-place sort that steps back after each swap: keys -5, -9, -2 become -9, -5, -2
        // after one. The order stays in the emitter's array, so a nearly sorted next frame costs
        // about one pass, while a reversed array costs quadratic time. The strict comparison
        // leaves equal keys alone, without which the loop would never end.
        while (i + 1 < count)
        {
            if (keys[i + 1] < keys[i])
            {
                std::swap(keys[i], keys[i + 1]);
                std::swap(particles[i], particles[i + 1]);
                if (i > 0)
                    --i;
            }
            else
                ++i;
        }
        mode = kLegacyBillboard;
    }

    void* out = nullptr;
    DynamicVBO& buffer = device.SharedDynamicBuffer();
    // Four vertices per particle and no indices. Every vertex requested here has to be written
    // below.
    if (!buffer.TakeChunk(kParticleChannels, uint32_t(4 * count), 0, kChunkQuads, &out, nullptr) || out == nullptr)
        return;
    LegacyParticleVertex* vertex = static_cast<LegacyParticleVertex*>(out);

    // The file's tile count times the cycles, truncated without an integer
    // conversion, so that no value of the file can wrap it.
    const size_t frameCount = m_UVFrames.size();
    // The number of tile steps over a whole lifetime: 8 tiles at 1.5 cycles give 12, so the sheet
    // plays once and then its first half again.
    const float frames = std::trunc(float(frameCount) * m_UVAnimation.cycles);
    // Both flat modes share one case and differ only in the axes chosen above, so this must come
    // after that choice.
    if (mode == kLegacyVerticalBillboard)
        mode = kLegacyHorizontalBillboard;

    bool rotated = false;
    for (size_t index = 0; index < count; ++index)
    {
        const LegacyParticle& p = particles[index];
        const Vector3f v = m.MultiplyPoint3(p.position);
        Corners c;
        // Stays set once a rotated particle is met, so later particles take the trigonometric path
        // even with rotation 0. That path gives them the same corners.
        rotated = rotated || p.rotation != 0.0f;
        // The size limit applies to the full side, and the result is halved because corners are
        // offset from the centre.
        auto halfSize = [&](float depth) { return std::min(p.size, depth * slope + offset) * 0.5f; };
        switch (mode)
        {
            case kLegacyBillboard:
            {
                const float h = halfSize(v.z);
                if (!rotated)
                {
                    c.q[0] = XY(v.x - h, v.y + h, v.z);
                    c.q[1] = XY(v.x + h, v.y + h, v.z);
                    c.q[2] = XY(v.x + h, v.y - h, v.z);
                    c.q[3] = XY(v.x - h, v.y - h, v.z);
                }
                else
                {
                    // The rotation is in radians and turns the quad clockwise on screen: at a
                    // quarter turn hc is 0 and hn is h, so the top left corner moves to the top
                    // right.
                    const float hc = h * std::cos(p.rotation);
                    const float hn = h * std::sin(p.rotation);
                    c.q[0] = XY(v.x - hc + hn, v.y + hn + hc, v.z);
                    c.q[1] = XY(v.x + hc + hn, v.y - hn + hc, v.z);
                    c.q[2] = XY(v.x + hc - hn, v.y - hn - hc, v.z);
                    c.q[3] = XY(v.x - hc - hn, v.y + hn - hc, v.z);
                }
                break;
            }
            case kLegacyHorizontalBillboard:
            {
                // The rotated path turns the upright square's axes, so a
                // particle of rotation 0 on it is drawn exactly as upright.
                const float h = halfSize(v.z - 0.70710677f * p.size);
                Vector3f u = a * h, w = b * h;
                if (rotated)
                {
                    const float cs = std::cos(p.rotation);
                    const float sn = std::sin(p.rotation);
                    u = (a * cs + b * sn) * h;
                    w = (b * cs - a * sn) * h;
                }
                c.q[0] = m.MultiplyPoint3(p.position - u + w);
                c.q[1] = m.MultiplyPoint3(p.position + u + w);
                c.q[2] = m.MultiplyPoint3(p.position + u - w);
                c.q[3] = m.MultiplyPoint3(p.position - u - w);
                break;
            }
            case kLegacyStretched:
            case kLegacyStretchedAhead:
            {
                // The streak follows the motion relative to a share of the camera's velocity; at a
                // camera scale of 0 it follows the particle's own velocity.
                const Vector3f d = p.velocity - cameraVelocity * m_CameraVelocityScale;
                const float d2 = SqrMagnitude(d);
                const float k = d2 > 1e-5f ? m_VelocityScale + m_LengthScale * p.size / std::sqrt(d2) : 0.0f;
                const Vector3f head = v;
                if (mode == kLegacyStretched)
                {
                    const Vector3f tail = m.MultiplyPoint3(p.position - d * k);
                    const float h = halfSize(tail.z);
                    const Vector3f along = head - tail;
                    // The x and y of the cross product of the view ray to the head with the
                    // streak, which gives a width direction across both. It is normalised in the
                    // screen plane only. A streak pointing at the eye, or one of no length, yields
                    // zero and a quad without area.
                    float sx = head.y * along.z - head.z * along.y;
                    float sy = head.z * along.x - head.x * along.z;
                    const float length = std::sqrt(sx * sx + sy * sy);
                    sx = length > 0.0f ? sx / length : 0.0f;
                    sy = length > 0.0f ? sy / length : 0.0f;
                    c.q[0] = XY(head.x + sx * h, head.y + sy * h, head.z);
                    c.q[1] = XY(tail.x + sx * h, tail.y + sy * h, tail.z);
                    c.q[2] = XY(tail.x - sx * h, tail.y - sy * h, tail.z);
                    c.q[3] = XY(head.x - sx * h, head.y - sy * h, head.z);
                }
                else
                {
                    const Vector3f ahead = m.MultiplyPoint3(p.position + d * k);
                    const float h = halfSize(ahead.z);
                    float ex = ahead.x - head.x;
                    float ey = ahead.y - head.y;
                    // A streak seen end-on has no usable screen direction, so a fixed one replaces
                    // it and the division below stays finite.
                    if (ex * ex + ey * ey < 1e-5f)
                    {
                        ex = 1.0f;
                        ey = 0.0f;
                    }
                    const float length = std::sqrt(ex * ex + ey * ey);
                    const float sx = -ey / length;
                    const float sy = ex / length;
                    c.q[0] = XY(head.x + sx * h, head.y + sy * h, head.z);
                    c.q[1] = XY(ahead.x + sx * h, ahead.y + sy * h, ahead.z);
                    c.q[2] = XY(ahead.x - sx * h, ahead.y - sy * h, ahead.z);
                    c.q[3] = XY(head.x - sx * h, head.y - sy * h, head.z);
                }
                break;
            }
            // An unknown mode still fills its corners, so the chunk holds collapsed quads instead
            // of leftover memory.
            default:
                for (Vector3f& q : c.q)
                    q = Vector3f(0, 0, 0);
                break;
        }

        float u[4] = {0, 1, 1, 0};
        float w[4] = {1, 1, 0, 0};
        if (frameCount >= 1)
        {
            float r = p.energy / p.startEnergy;
            // Clamps the remaining life to 0 to 1. A start energy of 0 can produce NaN or infinity
            // here, which end up as 0 and 1.
            r = !(r > 0.0f) ? 0.0f : r > 1.0f ? 1.0f : r;
            // With 8 tiles, one cycle and a quarter of the energy left, (1 - 0.25) * 8 = 6 selects
            // tile 6. The modulo repeats the sheet for further cycles and keeps the index in range
            // when r is 0, where 8 wraps to tile 0.
            const Rectf& rect = m_UVFrames[SaturatingIndex((1.0f - r) * frames) % frameCount];
            u[0] = u[3] = rect.x;
            u[1] = u[2] = rect.x + rect.width;
            w[0] = w[1] = rect.y + rect.height;
            w[2] = w[3] = rect.y;
        }
        for (int corner = 0; corner < 4; ++corner, ++vertex)
        {
            vertex->x = c.q[corner].x;
            vertex->y = c.q[corner].y;
            vertex->z = c.q[corner].z;
            vertex->nx = 0.0f;
            vertex->ny = 0.0f;
            vertex->nz = 1.0f;
            vertex->color = p.color;
            vertex->u = u[corner];
            vertex->v = w[corner];
        }
    }

    buffer.ReleaseChunk(uint32_t(4 * count), 0);
    // The corners are in view space: the view (and with it the model) matrix is the identity for the draw.
    const Matrix4x4f view = device.ViewMatrix();
    device.LoadViewMatrix(Matrix4x4f::Identity());
    buffer.DrawChunk(channels);
    // Puts back the view matrix saved above for later draws. The early returns all come before the
    // swap, so none can leave the identity in place.
    device.LoadViewMatrix(view);
}
