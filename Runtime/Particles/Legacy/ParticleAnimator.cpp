/*
 * Ages, recolours, pushes and moves an emitter's particles in place, dropping the dead ones on the
 * way. The emitter calls in after emission with its array and its state, whose space, largest
 * start size and longest life must already be set for this frame. An empty array leads only to the
 * autodestruct decision; otherwise the bounds are rebuilt from the surviving particles and the
 * largest grown size is derived for later readers of the state.
 */
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/ModuleRandom.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(ParticleAnimator, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

namespace
{
enum
{
    kEditableField = 2048
};

} // namespace

void ParticleAnimator::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

ParticleAnimator::ParticleAnimator(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_DoesAnimateColor(true), worldRotationAxis(0, 0, 0), localRotationAxis(0, 0, 0),
      sizeGrow(0.0f), rndForce(0, 0, 0), force(0, 0, 0), damping(1.0f), stopSimulation(false),
      m_Autodestruct(kAutodestructOff)
{
    // White throughout, with the opacity rising to full at mid-life and falling again, so
    // particles fade in and out by default.
    const uint8_t alpha[5] = {10, 180, 255, 180, 10};
    for (int i = 0; i < 5; ++i)
        colorAnimation[i] = ColorRGBA32(255, 255, 255, alpha[i]);
}

template <class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
        transfer.AlignField();
        static const char* const kNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                              "colorAnimation[3]", "colorAnimation[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colorAnimation[i], kNames[i], kEditableField);
        transfer.Transfer(worldRotationAxis, "worldRotationAxis");
        transfer.Transfer(localRotationAxis, "localRotationAxis");
        transfer.Transfer(sizeGrow, "sizeGrow", kEditableField);
        transfer.Transfer(rndForce, "rndForce", kEditableField);
        transfer.Transfer(force, "force", kEditableField);
        transfer.Transfer(damping, "damping", kEditableField);
        transfer.Transfer(stopSimulation, "stopSimulation", 1);
        // Three states are stored as one bool, so "seen particles" is written as true and loads
        // into a fresh animator as merely armed.
        bool autodestruct = m_Autodestruct != kAutodestructOff;
        transfer.Transfer(autodestruct, "autodestruct");
        if constexpr (TransferFunction::IsReading())
        {
            // Reading true into an animator that is already armed or has seen particles keeps its
            // state, so the progress towards destruction is not lost.
            if (!autodestruct)
                m_Autodestruct = kAutodestructOff;
            else if (m_Autodestruct == kAutodestructOff)
                m_Autodestruct = kAutodestructArmed;
        }
    }
    damping = damping < 0.0f ? 0.0f : damping > 1.0f ? 1.0f : damping;
}

// Callers ask this with an empty particle array; the function itself does not look at the array.
// An armed animator that has seen no particles still answers true once the emitter has emitted and
// been switched off.
bool ParticleAnimator::ShouldAutodestruct(const LegacyEmitterState& state) const
{
    if (m_Autodestruct == kAutodestructOff || !IsGameRunning())
        return false;
    if (m_Autodestruct == kAutodestructSeenParticles)
        return true;
    return state.hasEmitted && !state.isEmitting;
}

void ParticleAnimator::UpdateAnimator(LegacyParticleArray& particles, LegacyEmitterState& state, float dt)
{
    if (particles.empty())
    {
        // Particles seen in an earlier frame and none now means that the effect is over, even if
        // emission is still on.
        if (ShouldAutodestruct(state))
            if (GameObject* go = GetGameObjectPtr())
                ScheduleObjectDestroy(go, -100.0f);
        return;
    }
    // Must come before the ageing below: a burst that dies entirely in this pass still counts as
    // seen, and the next update with an empty array can destroy the object.
    if (m_Autodestruct == kAutodestructArmed)
        m_Autodestruct = kAutodestructSeenParticles;
    // Stopped particles neither age nor move, and the bounds keep what they held.
    if (stopSimulation)
        return;
    state.ResetBounds();
    AnimateParticles(particles, state, dt);
    // Upper bound on size at the end of the longest life: start size 0.1, growth 1 and 3 seconds
    // give 0.1 * 2^3 = 0.8. With negative growth the start size is used instead.
    state.grownSizeMax =
        sizeGrow >= 0.0f ? state.startSizeMax * std::pow(1.0f + sizeGrow, state.energyMax) : state.startSizeMax;
}

void ParticleAnimator::AnimateParticles(LegacyParticleArray& particles, LegacyEmitterState& state, float dt)
{
    const Vector3f f = force * dt;
    const Vector3f r = rndForce * dt;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const Quaternionf rotation = transform != nullptr ? transform->GetWorldRotation() : Quaternionf::identity();
    // Both axes are brought into the space the particles live in: the local axis is turned into
    // world space, or the world axis into the emitter's local space.
    const Vector3f axis = state.worldSpace ? worldRotationAxis + RotateVectorByQuat(rotation, localRotationAxis)
                                           : localRotationAxis + RotateVectorByQuat(Inverse(rotation), worldRotationAxis);
    const Vector3f omega = axis * dt;
    // Powers of dt make damping and growth independent of the frame rate: damping 0.25 over two
    // steps of 0.5 s keeps 0.5 each time, 0.25 in all.
    const float keep = std::pow(damping, dt);
    const float grow = std::pow(1.0f + sizeGrow, dt);
    ColorRGBA32 keys[5];
    for (int k = 0; k < 5; ++k)
        keys[k] = colorAnimation[4 - k];
    ParticleRandom& random = GetModuleRandom(kModuleRandomParticleAnimator);

    for (size_t i = 0; i < particles.size();)
    {
        LegacyParticle& p = particles[i];
        p.energy -= dt;
        // Written as a negation so that a NaN energy also counts as dead. The index stays put
        // after a removal, and the order of the particles is not preserved.
        if (!(p.energy > 0.0f))
        {
            // The last record fills the hole and is processed in this pass.
            p = particles.back();
            particles.pop_back();
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // Remaining life scaled to the four segments between five keys: 1.5 of 3 seconds gives
            // t = 2, so k = 2 and w = 0. A newborn has slightly more than its start energy, and
            // the limit of 3.99999 keeps k + 1 within the array.
            float t = 4.0f * p.energy / p.startEnergy;
            t = std::min(t, 3.99999f);
            if (!(t >= 0.0f))
                t = t < 0.0f ? 0.0f : 3.99999f; // startEnergy 0 gives the last segment
            const uint32_t k = uint32_t(t);
            const uint32_t w = uint32_t((t - float(k)) * 255.0f + 0.5f);
            p.color = BlendColor32Packed(keys[k], keys[k + 1], w);
        }
        p.velocity = p.velocity * keep + f;
        // Three separate statements fix the order of the draws; as arguments of one call their
        // order would be unspecified.
        const float rx = random.Range(-r.x, r.x);
        const float ry = random.Range(-r.y, r.y);
        const float rz = random.Range(-r.z, r.z);
        p.velocity += Vector3f(rx, ry, rz);
        // Adds a sideways part proportional to the current velocity, which bends the path about
        // the axis.
        p.velocity += Cross(omega, p.velocity);
        // Uses the velocity just updated, so this frame's forces already affect this frame's move.
        p.position += p.velocity * dt;
        p.size *= grow;
        state.Encapsulate(p.position);
        p.rotation += p.rotationSpeed * dt;
        ++i;
    }
}
