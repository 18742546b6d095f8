/*
 * Keeps active emitters in one global list and, once per frame, emits new particles into each
 * one's array, hands that array to the animator on the same game object and queues the renderer.
 * UpdateAll drives UpdateEmitter, which fills the shared state before anything reads it, then
 * EmitForFrame settles how many particles are due and EmitParticles makes room and has the derived
 * class set them up. The remembered current and previous positions link these steps: they spread
 * new particles along the emitter's path and give them part of its speed.
 */
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include <cmath>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/ModuleRandom.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/FrameTally.h"

RAROD_IMPLEMENT_CLASS(ParticleEmitter, true)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)
RAROD_IMPLEMENT_CLASS(EllipsoidParticleEmitter, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

namespace
{
enum
{
    kEditableField = 2048
};

const float kTwoPi = 6.2831855f;
const float kOneThird = 0.33333334f;

// The destructor body empties the list before the list member itself goes away at program exit.
struct EmitterUpdateList
{
    List<ParticleEmitter> list;
    ~EmitterUpdateList() { list.clear(); }
};
EmitterUpdateList g_Emitters;
// Marked by every emission, the scripts' own included; closed by the update.
FrameTally g_EmissionFrames;

// Without a time manager the result is 0, which makes UpdateAll skip the frame.
float FrameDeltaTime()
{
    const TimeManager* time = TimeManagerInstanceIfAny();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

// The unsigned conversion of a particle count: truncating, with negative
// and NaN values at 0 and nothing past the per-emitter limit's range.
uint32_t ToCount(float v)
{
    // The negated test catches NaN along with zero and negative values; 2.7 becomes 2.
    if (!(v > 0.0f))
        return 0;
    // 4294967040 is the largest float below 2^32. Converting a float of 2^32 or more to uint32_t
    // is undefined, so larger values stop here.
    return v >= 4294967040.0f ? 4294967040u : uint32_t(v);
}

Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // Avoids dividing by a length near zero; an offset at the emitter's centre simply has no
    // direction.
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

Transform* TransformOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}
} // namespace

void ParticleEmitter::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

void EllipsoidParticleEmitter::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

// The emitter starts outside the update list; waking on an active game object is what puts it in.
ParticleEmitter::ParticleEmitter(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Enabled(true), minSize(0.1f), maxSize(0.1f), minEnergy(3.0f), maxEnergy(3.0f),
      minEmission(50.0f), maxEmission(50.0f), worldVelocity(0, 0, 0), localVelocity(0, 0, 0), rndVelocity(0, 0, 0),
      emitterVelocityScale(0.05f), tangentVelocity(0, 0, 0), angularVelocity(0.0f), rndAngularVelocity(0.0f),
      rndRotation(false), m_UseWorldSpace(true), m_OneShot(false), m_Emit(true), m_CurrentPosition(0, 0, 0),
      m_PreviousPosition(0, 0, 0), m_Particles(kMemParticles), m_EmissionAccumulator(0.0f), m_FirstEmission(true),
      m_UpdateNode(this)
{
}

ParticleEmitter::~ParticleEmitter()
{
    // Keeps UpdateAll from reaching an emitter that no longer exists.
    m_UpdateNode.RemoveFromList();
}

template <class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping only concerns object references, and the emitter's own fields hold none.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        if constexpr (TransferFunction::IsBuildingTypeTree())
            transfer.SetVersion(2);
        transfer.Transfer(m_Enabled, "m_Enabled", 1);
        transfer.Transfer(m_Emit, "m_Emit", kEditableField);
        transfer.AlignField();
        transfer.Transfer(minSize, "minSize", kEditableField);
        transfer.Transfer(maxSize, "maxSize", kEditableField);
        transfer.Transfer(minEnergy, "minEnergy", kEditableField);
        transfer.Transfer(maxEnergy, "maxEnergy", kEditableField);
        transfer.Transfer(minEmission, "minEmission", kEditableField);
        transfer.Transfer(maxEmission, "maxEmission", kEditableField);
        transfer.Transfer(worldVelocity, "worldVelocity", kEditableField);
        transfer.Transfer(localVelocity, "localVelocity", kEditableField);
        transfer.Transfer(rndVelocity, "rndVelocity", kEditableField);
        transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
        transfer.Transfer(tangentVelocity, "tangentVelocity");
        transfer.Transfer(angularVelocity, "angularVelocity", kEditableField);
        transfer.Transfer(rndAngularVelocity, "rndAngularVelocity", kEditableField);
        transfer.Transfer(rndRotation, "rndRotation", kEditableField);
        transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
        transfer.Transfer(m_OneShot, "m_OneShot");
    }
}

template <class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.AlignField();
        transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", kEditableField);
        transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
    }
}

bool ParticleEmitter::IsGameObjectActive() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActiveInHierarchy();
}

void ParticleEmitter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    const bool active = IsGameObjectActive();
    // The remembered position would otherwise be stale, and the distance to the real one would
    // count as movement in the first frame.
    if (active)
        ResetEmitterPosition();
    // A one-shot emitter fires only into an empty array, so clearing it lets the burst fire again.
    if (m_OneShot)
        ClearParticles();
    SetInUpdateList(active);
}

void ParticleEmitter::HandleDeactivation(DeactivateOperation operation)
{
    Super::HandleDeactivation(operation);
    // An armed animator must see a new emission after reactivation before an idle emitter counts
    // as finished.
    m_State.hasEmitted = false;
    SetInUpdateList(false);
}

void ParticleEmitter::SetEmit(bool on)
{
    if (on == m_Emit)
        return;
    m_Emit = on;
    // Membership follows the game object, not the emit switch: an emitter that is off stays listed
    // so that its remaining particles go on ageing.
    SetInUpdateList(IsGameObjectActive());
    // Positions are not tracked while emission is off. Without the reset, the first new particles
    // would be strewn along the whole way travelled since.
    if (on)
        ResetEmitterPosition();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.resize_uninitialized(0);
    SetInUpdateList(IsGameObjectActive());
}

void ParticleEmitter::SetInUpdateList(bool on)
{
    // Makes repeated calls harmless and keeps the node from being inserted twice.
    if (on == m_UpdateNode.IsInList())
        return;
    if (on)
        g_Emitters.list.push_back(m_UpdateNode);
    else
        m_UpdateNode.RemoveFromList();
}

void ParticleEmitter::UpdateAll()
{
    const float dt = FrameDeltaTime();
    // A frame with almost no time is skipped whole: nothing is emitted or aged, and the emission
    // tally is not closed.
    if (dt < 0.0001f)
        return;
    // An emitter may leave the list during its own update.
    for (ListNode<ParticleEmitter>* node = g_Emitters.list.first(); node != g_Emitters.list.end();)
    {
        ListNode<ParticleEmitter>* next = node->GetNext();
        node->GetOwner()->UpdateEmitter(dt);
        node = next;
    }
    g_EmissionFrames.CloseFrame();
}

int ParticleEmitter::GetFramesWithEmission()
{
    return g_EmissionFrames.Frames();
}

void ParticleEmitter::UpdateEmitter(float dt)
{
    GameObject* go = GetGameObjectPtr();
    // A disabled emitter leaves its particles frozen as they are, since the animator runs only
    // from here.
    if (go == nullptr || !go->IsActiveInHierarchy() || !m_Enabled)
        return;
    // Both maxima start from the largest authored size; the animator raises the grown one if the
    // particles grow.
    m_State.startSizeMax = m_State.grownSizeMax = maxSize;
    m_State.energyMax = maxEnergy < 0.0f ? 0.0f : std::min(maxEnergy, 1e20f);
    m_State.worldSpace = m_UseWorldSpace;
    // These two flags must be set before the animator is asked about autodestruct. For a fresh
    // armed one-shot, isEmitting is true, so the answer is no and the first burst fires; once that
    // burst has been seen and has died, the answer is yes.
    if (m_Emit)
        m_State.hasEmitted = true;
    m_State.isEmitting = m_Emit;

    ParticleAnimator* animator = static_cast<ParticleAnimator*>(go->FindComponentDerivedFrom(CLASS_ParticleAnimator));
    // A one-shot emitter whose array emptied fires no new burst while its
    // animator is about to destroy the game object.
    if (m_Emit && (animator == nullptr || !m_OneShot || !m_Particles.empty() ||
                   !animator->ShouldAutodestruct(m_State)))
        EmitForFrame(dt);
    // Runs after emission because new particles carry one extra dt of energy for this call to take
    // off. Nothing in the emitter itself ages or moves particles.
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_State, dt);
    if (ParticleRenderer* renderer = static_cast<ParticleRenderer*>(go->FindComponentDerivedFrom(CLASS_ParticleRenderer)))
        renderer->SetQueuedForUpdate(true);
}

void ParticleEmitter::EmitForFrame(float dt)
{
    const float limit = float(kMaxLegacyParticles);
    // Room for the most particles expected alive at once: the rounded burst size for a one-shot,
    // otherwise rate times life, so 50 per second living 3 seconds need about 150.
    const uint32_t reserve = m_OneShot ? ToCount(std::min(maxEmission, limit) + 0.5f)
                                       : ToCount(std::min(maxEmission * maxEnergy, limit) + 0.99999994f);
    m_Particles.reserve(reserve);

    // The draw is a burst size for a one-shot and a rate per second otherwise, and is held to the
    // room reserved above.
    const float e = std::min(GetModuleRandom(kModuleRandomEmission).Range(minEmission, maxEmission), float(reserve));
    uint32_t count;
    if (m_OneShot)
        count = m_Particles.empty() ? ToCount(e + 0.5f) : 0;
    else
    {
        // The fraction is carried to later frames so that low rates still emit: 50 per second at
        // dt 0.016 gives 0.8, so none, then 1.6, so one particle with 0.6 carried on.
        const float a = e * dt + m_EmissionAccumulator;
        count = ToCount(a);
        m_EmissionAccumulator = a - float(count);
    }
    // Emission fills only the free capacity and never grows the array here; particles that do not
    // fit are dropped, not carried over.
    count = std::min<uint32_t>(count, uint32_t(m_Particles.capacity() - m_Particles.size()));

    // Done even when no particle is due, so that the two positions span just this frame when one
    // is. In local space both are zero, as the emitter does not move relative to itself.
    if (m_UseWorldSpace)
    {
        m_PreviousPosition = m_CurrentPosition;
        if (Transform* transform = TransformOf(*this))
            m_CurrentPosition = transform->GetWorldPosition();
    }
    else
        m_PreviousPosition = m_CurrentPosition = Vector3f(0, 0, 0);

    if (count >= 1)
        EmitParticles(count, SafeReciprocal(dt));
}

void ParticleEmitter::EmitParticles(uint32_t count, float invDt)
{
    if (count == 0)
        return;
    // The first burst of a new emitter is not smeared from the origin.
    if (m_FirstEmission)
    {
        ResetEmitterPosition();
        m_FirstEmission = false;
    }
    const size_t old = m_Particles.size();
    // Trims the request to the per-emitter limit: with 16240 alive, a request for 50 adds 10.
    const size_t added = std::min<size_t>(old + count, kMaxLegacyParticles);
    if (added == old)
        return;
    LegacyParticle zero{};
    m_Particles.resize_initialized(added, zero);
    if (m_Particles.size() != added)
        return; // no memory: nothing is emitted
    // Marked only once the new records exist, so a full array or a failed allocation does not
    // count as emission.
    g_EmissionFrames.Mark();
    Vector3f velocity;
    Matrix3x3f frame;
    BaseVelocityAndFrame(invDt, velocity, frame);
    // The old size is passed as the first index, which leaves the particles already alive
    // untouched.
    SetupParticles(m_Particles, velocity, frame, old);
}

// Making both positions equal removes any apparent movement, and with it the spread along the path
// and the inherited speed.
void ParticleEmitter::ResetEmitterPosition()
{
    Vector3f p(0, 0, 0);
    if (m_UseWorldSpace)
        if (Transform* transform = TransformOf(*this))
            p = transform->GetWorldPosition();
    m_CurrentPosition = m_PreviousPosition = p;
}

void ParticleEmitter::BaseVelocityAndFrame(float invDt, Vector3f& velocity, Matrix3x3f& frame)
{
    Transform* transform = TransformOf(*this);
    const Quaternionf rotation = transform != nullptr ? transform->GetWorldRotation() : Quaternionf::identity();
    if (m_UseWorldSpace)
    {
        // Read again because emission can also be requested outside the frame update, when the
        // stored position may be out of date.
        if (transform != nullptr)
            m_CurrentPosition = transform->GetWorldPosition();
        QuaternionToMatrix3x3(rotation, frame);
        // The last term is the emitter's own speed, scaled: 0.2 units in 0.02 s is 10 units per
        // second, of which the default scale 0.05 passes on 0.5.
        velocity = frame.MultiplyVector3(localVelocity) + worldVelocity +
                   (m_CurrentPosition - m_PreviousPosition) * (emitterVelocityScale * invDt);
    }
    else
    {
        // Local particles need no turning, but the world velocity has to be brought into the
        // emitter's space.
        frame.SetIdentity();
        velocity = localVelocity + RotateVectorByQuat(Inverse(rotation), worldVelocity);
    }
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelId label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode), m_Ellipsoid(1, 1, 1), m_MinEmitterRange(0.0f)
{
}

void EllipsoidParticleEmitter::SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity,
                                              const Matrix3x3f& frame, size_t first)
{
    const float dt = FrameDeltaTime();
    for (size_t i = first; i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocity, frame, dt);
        // Adds the new particles to the bounds; an animator that is not stopped rebuilds these
        // from scratch later in the frame.
        m_State.Encapsulate(particles[i].position);
    }
}

void EllipsoidParticleEmitter::SetupParticle(LegacyParticle& p, const Vector3f& velocity, const Matrix3x3f& frame,
                                             float dt)
{
    // The draws below share one generator, so adding, removing or reordering one changes the
    // values every later draw gets.
    ParticleRandom& random = GetModuleRandom(kModuleRandomEllipsoidSetup);
    float energy = random.Range(minEnergy, maxEnergy);
    energy = energy < 0.0f ? 0.0f : std::min(energy, 1e20f);
    // Start energy leaves out the additions made below. Even a particle with life 0 keeps about
    // 0.001 after the animator takes off dt, so it lasts for one frame.
    p.startEnergy = energy;
    // The animator takes dt off in the same frame.
    p.energy = energy + dt + 0.001f;

    // Spread along this frame's travel of the particle and of the emitter.
    p.position = m_PreviousPosition;
    // A random part of one frame's travel keeps particles emitted together from forming clumps: at
    // 10 units per second and dt 0.02 they spread over 0.2 units.
    p.position += velocity * random.Range(0.0f, dt);
    p.position += (m_CurrentPosition - m_PreviousPosition) * random.GetFloat();

    // Uniform direction, radius uniform by volume in the shell [min range, 1].
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float theta = random.Range(0.0f, kTwoPi);
    // The cube root evens out the density, since volume grows with the cube of the radius. The
    // minimum range goes in before the root, so 0.125 leaves a hollow of radius 0.5.
    const float r = std::pow(random.Range(m_MinEmitterRange, 1.0f), kOneThird);
    const float s = std::sqrt(1.0f - z * z);
    // The ellipsoid's components scale a point of the unit ball, so they act as half-extents along
    // the emitter's axes.
    const Vector3f o(m_Ellipsoid.x * s * std::cos(theta) * r, m_Ellipsoid.y * s * std::sin(theta) * r,
                     m_Ellipsoid.z * z * r);
    p.position += frame.MultiplyVector3(o);

    p.velocity = velocity;
    // The same even draw from a full ball, scaled by rndVelocity, so the random part favours no
    // direction before scaling.
    const float z2 = 1.0f - 2.0f * random.GetFloat();
    const float theta2 = random.Range(0.0f, kTwoPi);
    const float r2 = std::pow(random.GetFloat(), kOneThird);
    const float s2 = std::sqrt(1.0f - z2 * z2);
    p.velocity += frame.MultiplyVector3(Vector3f(rndVelocity.x * s2 * std::cos(theta2) * r2,
                                                 rndVelocity.y * s2 * std::sin(theta2) * r2, rndVelocity.z * z2 * r2));

    p.rotation = rndRotation ? random.Range(0.0f, kTwoPi) : 0.0f;
    // Degrees per second become radians per second, 90 giving about 1.5708. The random part goes
    // both ways: 90 with a spread of 30 covers 60 to 120 degrees.
    p.rotationSpeed =
        ((angularVelocity + rndAngularVelocity * (1.0f - 2.0f * random.GetFloat())) / 360.0f) * 2.0f * 3.1415927f;

    // Horizontal and at right angles to the offset: (3, 0, 4) gives (0.8, 0, -0.6), so
    // tangentVelocity.x makes particles circle the vertical axis.
    const Vector3f t1 = UnitOrZero(Vector3f(o.z, 0.0f, -o.x));
    const Vector3f t2 = UnitOrZero(Vector3f(o.x, 0.0f, -o.y));
    // Points straight out from the centre, so tangentVelocity.z drives particles outwards, or
    // inwards when negative.
    const Vector3f t3 = UnitOrZero(o);
    p.velocity += frame.MultiplyVector3(t1 * tangentVelocity.x);
    p.velocity += frame.MultiplyVector3(t2 * tangentVelocity.y);
    p.velocity += frame.MultiplyVector3(t3 * tangentVelocity.z);

    // The particle stays white unless an animator with colour animation turned on overwrites it.
    p.color = ColorRGBA32(255, 255, 255, 255);
    p.size = random.Range(minSize, maxSize);
}
