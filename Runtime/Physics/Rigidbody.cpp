/*
 * Keeps one kit actor in step with a game object's body settings and Transform. AwakeAfterLoad
 * makes the actor, in the main scene for an active object and in the auxiliary one otherwise, then
 * pushes the loaded fields, the pose and the list memberships in that order. Setters write a field
 * and, if there is an actor, the actor too, so the fields can rebuild it later. Pose flows in
 * through TransformChanged and ApplyRootMotion and out through WritePoseToTransform. Colliders'
 * shapes live in the actor, so whatever releases it must detach them first.
 */
#include "Runtime/Physics/Rigidbody.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/FiniteNumbers.h"

namespace
{
// Lower bound for a stored mass; it keeps the value above zero, which CheckConsistency also relies
// on for NaN.
const float kMinimumMass = 1e-7f;
// The heaviest body: beside the lightest, a heavier one makes contacts whose
// impulses are not finite.
const float kMaximumMass = 1e9f;
// The largest drag: a step of it still leaves a finite velocity.
const float kMaximumDrag = 1e9f;
// Bits 1 to 6, the same value as the literal 126 used below. Masking with it stops m_Constraints
// from touching other body flags: 0xFF becomes 0x7E.
const NxU32 kConstraintBits = 0x7E;
const float kWakeCounter = 0.4f; // the float 0x3ECCCCCC

Vector3f FromNx(const NxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

NxVec3 ToNx(const Vector3f& v)
{
    return NxVec3(v.x, v.y, v.z);
}

NxQuat ToNx(const Quaternionf& q)
{
    return NxQuat(q.x, q.y, q.z, q.w);
}

// The colliders whose shapes the actor holds.
std::vector<Collider*> CollidersOf(const NxActor& actor)
{
    // A copied list rather than a live walk, because callers go on to clean up or remake the
    // colliders, which changes the actor's shape array under them. Shapes with null userData are
    // left out.
    std::vector<Collider*> colliders;
    for (NxU32 i = 0; i < actor.getNbShapes(); ++i)
        if (Collider* collider = static_cast<Collider*>(actor.getShapes()[i]->userData))
            colliders.push_back(collider);
    return colliders;
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->TransformChanged(int(data.data));
}

// The message carries a pointer to the sender's RootMotionData, so the didApply mark set by
// ApplyRootMotion is visible to the sender. A zero payload is ignored.
void HandleRootMotion(Object* receiver, int, MessageData& data)
{
    if (data.data != 0)
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*reinterpret_cast<RootMotionData*>(data.data));
}
} // namespace

RAROD_IMPLEMENT_CLASS(Rigidbody, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

void Rigidbody::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void Rigidbody::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &HandleRootMotion, kMessageParameterRootMotion);
}

// No actor exists after construction; CreateActor makes it, normally from AwakeAfterLoad. Until
// then setters can only fill fields, and the methods that use the actor test it for null.
Rigidbody::Rigidbody(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_DepthNode(this), m_Actor(nullptr), m_Mass(1), m_Drag(0), m_AngularDrag(0.05f),
      m_InMainScene(false), m_MassFromShapes(true), m_UseGravity(true), m_IsKinematic(false), m_Constraints(0),
      m_CollisionDetection(0), m_AppliedCollisionDetection(0), m_Interpolate(0), m_MovedByTransform(false),
      m_Interpolation(nullptr)
{
}

Rigidbody::~Rigidbody()
{
    // A body removed from a living game object hands its colliders on.
    GameObject* go = GetGameObjectPtr();
    // If the whole game object is going, its colliders are not given new shapes.
    ReleaseActor(go != nullptr && !go->IsDestroying());
    m_DepthNode.RemoveFromList();
}

template <class TransferFunction> void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    // A remapping pass is concerned with object references, and this class adds none to those of
    // its base.
    if constexpr (TransferFunction::IsRemapping())
        return;
    // The order of these calls is the serialized layout, so moving one changes how stored data is
    // read.
    transfer.Transfer(m_Mass, "m_Mass", 0x800);
    transfer.Transfer(m_Drag, "m_Drag", 0x800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", 0x800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", 0x800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.TransferWithTypeString(m_Interpolate, "m_Interpolate", "UInt8");
    // The bools and the one-byte interpolation value end here; padding brings the stream back to
    // alignment before the int that follows.
    transfer.AlignField();
    transfer.Transfer(m_Constraints, "m_Constraints", 0x400001);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

Transform* Rigidbody::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// ---------------------------------------------------------------------------
// The actor

void Rigidbody::CreateActor(bool mainScene)
{
    // Nothing to do if the actor is already in the wanted scene. Otherwise the body is described
    // first, any old actor is released, and a new one is made from the description. The depth list
    // is not refilled here: after a move into the main scene the caller has to run
    // UpdateDepthBucket, as AwakeAfterLoad does.
    if (m_Actor != nullptr && m_InMainScene == mainScene)
        return;
    NxScene* scene = mainScene ? GetPhysicsScene() : GetPhysicsAuxiliaryScene();
    PhysicsManager* manager = GetPhysicsManagerPtr();

    NxBodyDesc body;
    // Mass and inertia are placeholders: both branches below replace them, from the old actor or
    // from the fields. The negative limits leave the choice to the kit's global settings.
    body.massSpaceInertia = NxVec3(0, 0, 0);
    body.mass = 0;
    body.wakeUpCounter = kWakeCounter;
    body.linearDamping = 0;
    body.angularDamping = 0.05f;
    body.maxAngularVelocity = -1;
    body.CCDMotionThreshold = 0;
    body.flags = NX_BF_VISUALIZATION | NX_BF_ENERGY_SLEEP_TEST;
    body.sleepLinearVelocity = -1;
    body.sleepAngularVelocity = -1;
    body.solverIterationCount = NxU32(manager != nullptr ? manager->GetSolverIterationCount() : 6);
    body.sleepEnergyThreshold = -1;
    body.sleepDamping = 0;
    // The largest finite float, so no ordinary contact force reaches the threshold.
    body.contactReportThreshold = 3.402823466e+38f;
    if (m_Actor != nullptr)
    {
        // Moving between scenes: the body keeps its state.
        m_Actor->saveBodyToDesc(body);
        // The save has overwritten the iteration count with the old actor's, so the manager's
        // current setting is put back. Saving has to come before ReleaseActor, which destroys the
        // actor and clears m_Actor.
        body.solverIterationCount = NxU32(manager != nullptr ? manager->GetSolverIterationCount() : 6);
        ReleaseActor(true);
    }
    else
    {
        // The new actor starts without shapes, so its mass and inertia cannot be derived and must
        // be given outright. UpdateMassDistribution can work out the real inertia once solid
        // shapes are attached.
        body.massSpaceInertia = NxVec3(1, 1, 1);
        body.mass = m_Mass;
        body.linearDamping = m_Drag;
        body.angularDamping = m_AngularDrag;
        if (!m_UseGravity)
            body.flags |= NX_BF_DISABLE_GRAVITY;
        if (m_IsKinematic)
            body.flags |= NX_BF_KINEMATIC;
        body.flags |= NxU32(m_Constraints);
    }
    // By now an old actor is already released, so without a scene the body is left with none.
    if (scene == nullptr)
        return;
    NxActorDesc actor;
    actor.body = &body;
    actor.density = 0;
    // Leads from a kit actor back to its body.
    actor.userData = this;
    m_Actor = scene->createActor(actor);
    // Must be set before UpdateInterpolationRecord, which keeps a record for main scene actors
    // only.
    m_InMainScene = mainScene;
    if (m_Actor != nullptr && mainScene)
        if (GameObject* go = GetGameObjectPtr())
            SetSupportedMessages(go->GetSupportedMessages());
    UpdateInterpolationRecord();
}

// The order matters: colliders are listed while the actor still has shapes, they let go of those
// shapes, the actor is released, and m_Actor is null before any collider looks for a new home.
// Passing this body as the one to ignore keeps them from choosing it again. Without an actor only
// the depth node is unlinked.
void Rigidbody::ReleaseActor(bool handCollidersOn)
{
    m_DepthNode.RemoveFromList();
    if (m_Actor == nullptr)
        return;
    const std::vector<Collider*> colliders = CollidersOf(*m_Actor);
    for (Collider* collider : colliders)
        collider->Cleanup();
    m_Actor->getScene().releaseActor(*m_Actor);
    m_Actor = nullptr;
    // The colliders move to the next body up the hierarchy or to static actors.
    if (handCollidersOn)
        for (Collider* collider : colliders)
            collider->CreateShapeIgnoring(this);
    m_Actor = nullptr;
    delete m_Interpolation;
    m_Interpolation = nullptr;
    // No shapes made under the earlier mode remain, so the stored mode counts as applied and
    // SetCollisionDetectionMode will not remake shapes for it needlessly.
    m_AppliedCollisionDetection = m_CollisionDetection;
}

// Unlike ReleaseActor, makes no call on the actor or its colliders, since the actor died with its
// scene and the pointer must not be followed. Only what the body itself holds is dropped.
void Rigidbody::ForgetActor()
{
    m_DepthNode.RemoveFromList();
    m_Actor = nullptr;
    delete m_Interpolation;
    m_Interpolation = nullptr;
}

void Rigidbody::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObjectPtr();
    const bool active = go != nullptr && go->IsActiveInHierarchy();
    CreateActor(active);
    // CreateActor may have kept the existing actor or copied the old one's state, and neither
    // shows newly loaded fields, so they are pushed again here. A mode with its lowest bit set
    // skips this.
    if ((int(mode) & 1) == 0 && m_Actor != nullptr)
    {
        SetKinematic(m_IsKinematic);
        SetMass(m_Mass);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        // Raising only adds bits, so axes frozen earlier have to be cleared first.
        m_Actor->clearBodyFlag(126);
        m_Actor->raiseBodyFlag(NxU32(m_Constraints) & kConstraintBits);
        m_Constraints &= int(kConstraintBits);
    }
    UpdateInterpolationRecord();
    // Comes after SetKinematic, because ApplyTransformPose reads the kinematic flag from the actor
    // and sets m_MovedByTransform, which SetKinematic resets.
    if (active)
        ApplyTransformPose();
    if (m_Actor != nullptr && !m_Actor->readBodyFlag(NX_BF_KINEMATIC))
        m_MovedByTransform = false;
    // On activation the hierarchy's colliders are told to make their shapes again, now that this
    // body has an actor to hold them.
    if ((int(mode) & kActivateAwakeFromLoad) != 0)
        if (Transform* transform = GetTransformPtr())
        {
            MessageData data;
            transform->SendMessageToHierarchy(kForceRecreateCollider, data);
        }
    // Needs the final m_Actor and m_InMainScene, hence last.
    UpdateDepthBucket();
}

// World position and rotation only. Scale has no place in a rigid pose; the colliders put it into
// their shapes' dimensions.
NxMat34 Rigidbody::TransformPose() const
{
    NxMat34 pose;
    if (Transform* transform = GetTransformPtr())
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetWorldPositionAndRotation(position, rotation);
        pose.M = NxMat33::fromQuat(ToNx(rotation));
        pose.t = ToNx(position);
    }
    return pose;
}

void Rigidbody::ApplyTransformPose()
{
    if (m_Actor == nullptr)
        return;
    const NxMat34 pose = TransformPose();
    m_Actor->setGlobalPose(pose);
    if (m_Actor->readBodyFlag(NX_BF_KINEMATIC))
    {
        // A kinematic actor travels to its target in the next step. Setting the target to the same
        // pose stops an older target from pulling it away again.
        m_Actor->moveGlobalPose(pose);
        m_MovedByTransform = true;
    }
}

// Unlinks first, so the node is in one list at most and stays out of them all when the body has no
// actor, is outside the main scene, or lacks a manager or Transform.
void Rigidbody::UpdateDepthBucket()
{
    m_DepthNode.RemoveFromList();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    Transform* transform = GetTransformPtr();
    if (m_Actor != nullptr && m_InMainScene && manager != nullptr && transform != nullptr)
        manager->AddBodyAtDepth(transform->GetDepth(), m_DepthNode);
}

// Brings the record in line with the current state, so it can be called after any change. The body
// owns the record; an existing one is kept while the conditions hold and deleted once one fails.
void Rigidbody::UpdateInterpolationRecord()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate != 0 && m_Actor != nullptr && m_InMainScene && manager != nullptr)
    {
        if (m_Interpolation == nullptr)
        {
            m_Interpolation = new RigidbodyInterpolationInfo;
            m_Interpolation->body = this;
            manager->GetInterpolationList().push_front(m_Interpolation->node);
        }
    }
    else
    {
        delete m_Interpolation;
        m_Interpolation = nullptr;
    }
}

void Rigidbody::SetDefaults()
{
    Super::SetDefaults();
    m_Mass = 1;
    m_AngularDrag = 0.05f;
    m_Drag = 0;
    m_Constraints = 0;
    if (m_Actor != nullptr)
    {
        SetMass(1);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->clearBodyFlag(126);
        m_Actor->raiseBodyFlag(0);
        SetKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        // Without an actor there are no flags to change or shapes to remake, so the fields are
        // written directly. Both collision modes are set together to stay equal.
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
    }
    m_Interpolate = 0;
}

// Repairs values that did not pass through the setters, such as loaded ones. A mass of 0 becomes
// 1e-7 and one of 5e9 becomes 1e9; a drag that is not finite returns to its constructor value.
void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated test also catches a NaN mass.
    m_Mass = m_Mass > kMinimumMass ? std::min(m_Mass, kMaximumMass) : kMinimumMass;
    if (!std::isfinite(m_Drag))
        m_Drag = 0.0f;
    if (!std::isfinite(m_AngularDrag))
        m_AngularDrag = 0.05f;
}

// ---------------------------------------------------------------------------
// Settings

void Rigidbody::SetMass(float mass)
{
    // A positive mass is kept between the lightest and the heaviest body; one
    // of 0 or less is the kit's to refuse.
    m_Mass = CheckNumber(mass, "Rigidbody.mass", "mass", m_Mass, mass > 0.0f ? kMinimumMass : -kMaximumMass,
                         kMaximumMass);
    // Inertia depends on mass, so the whole distribution is worked out again.
    UpdateMassDistribution();
}

float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : 0.0f;
}

// Spreads m_Mass over the solid shapes; triggers do not count. With mass 2 and just a trigger, the
// actor gets mass 2, its centre at the origin and inertia (1, 1, 1). Once a solid box is added,
// another call keeps the total of 2 but takes centre and inertia from the shapes.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    bool solid = false;
    for (NxU32 i = 0; i < m_Actor->getNbShapes(); ++i)
        if ((m_Actor->getShapes()[i]->getFlags() & NX_TRIGGER_ENABLE) == 0)
            solid = true;
    // Density 0 tells the kit to use the given total mass instead.
    if (solid)
        m_Actor->updateMassFromShapes(0, m_Mass);
    else
    {
        // Nothing solid to derive from, so all three are set by hand; otherwise the centre and
        // inertia of shapes since removed would linger.
        m_Actor->setMass(m_Mass);
        m_Actor->setCMassOffsetLocalPosition(NxVec3(0, 0, 0));
        m_Actor->setMassSpaceInertiaTensor(NxVec3(1, 1, 1));
    }
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = CheckNumber(drag, "Rigidbody.drag", "drag", m_Drag, -kMaximumDrag, kMaximumDrag);
    drag = m_Drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = CheckNumber(drag, "Rigidbody.angularDrag", "drag", m_AngularDrag, -kMaximumDrag, kMaximumDrag);
    drag = m_AngularDrag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetKinematic(bool kinematic)
{
    if (m_Actor != nullptr)
    {
        if (kinematic)
            m_Actor->raiseBodyFlag(NX_BF_KINEMATIC);
        else
            m_Actor->clearBodyFlag(NX_BF_KINEMATIC);
    }
    m_IsKinematic = kinematic;
    UpdateInterpolationRecord();
    // A target left by an earlier Transform change no longer counts after the switch.
    m_MovedByTransform = false;
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    if (m_Actor != nullptr)
    {
        if (useGravity)
        {
            m_Actor->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
            // A sleeping body is not simulated, so without this it would hang in place after
            // gravity returns.
            m_Actor->wakeUp(kWakeCounter);
        }
        else
            m_Actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    }
    m_UseGravity = useGravity;
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // Compared with the applied mode, not the field: loading can set m_CollisionDetection to 1
    // while the shapes are still made for 0, and a test on the field would then return without
    // remaking them.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    // The colliders make their shapes again for the new mode.
    if (m_Actor == nullptr)
        return;
    const std::vector<Collider*> colliders = CollidersOf(*m_Actor);
    for (Collider* collider : colliders)
        collider->ReCreate();
}

void Rigidbody::SetConstraints(int constraints)
{
    m_Constraints = constraints & int(kConstraintBits);
    if (m_Actor != nullptr)
    {
        // Old bits go before new ones are raised. Changing from 0x0E to 0x70 without this would
        // leave 0x7E.
        m_Actor->clearBodyFlag(kConstraintBits);
        m_Actor->raiseBodyFlag(NxU32(m_Constraints));
    }
}

void Rigidbody::SetInterpolation(int interpolation)
{
    m_Interpolate = uint8_t(interpolation);
    UpdateInterpolationRecord();
}

// Stay wins when both are wanted: flags 3 give group 2, flags 2 give group 1, and flags 4 give
// group 0. CreateActor calls this for a main scene actor, since the group is not part of the body
// description it copies.
void Rigidbody::SetSupportedMessages(uint32_t flags)
{
    if (m_Actor == nullptr)
        return;
    // Stay (bit 0) asks for persisting touches, Enter or Exit (bit 1) for
    // starts and ends.
    m_Actor->setGroup((flags & 1) != 0 ? 2 : ((flags & 2) != 0 ? 1 : 0));
}

// A deactivated body moves to the auxiliary scene with its state saved, ready to return on
// activation. The move is skipped when the game object is about to be destroyed, as the destructor
// releases the actor anyway.
void Rigidbody::HandleDeactivation(DeactivateOperation operation)
{
    if (operation != kWillDestroyGameObjectDeactivate)
        CreateActor(false);
    m_DepthNode.RemoveFromList();
}

// ---------------------------------------------------------------------------
// Reads and pushes

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromNx(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

// Velocity has no field of its own, so a value set while there is no actor is lost.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ToNx(CheckWorldVector(velocity, "Rigidbody.velocity", "velocity")));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromNx(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromNx(m_Actor->getGlobalPosition()) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    if (m_Actor == nullptr)
        return Quaternionf(0, 0, 0, 1);
    const NxQuat q = m_Actor->getGlobalOrientationQuat();
    return Quaternionf(q.x, q.y, q.z, q.w);
}

bool Rigidbody::IsSleeping() const
{
    // A body without an actor counts as asleep.
    return m_Actor == nullptr || m_Actor->isSleeping();
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    // Kinematic bodies follow pose targets, not forces, so the call is dropped. The final true
    // argument below wakes a sleeping body.
    if (m_Actor == nullptr || m_Actor->readBodyFlag(NX_BF_KINEMATIC))
        return;
    m_Actor->addForce(ToNx(CheckWorldVector(force, "Rigidbody.AddForce", "force")), mode, true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor == nullptr || m_Actor->readBodyFlag(NX_BF_KINEMATIC))
        return;
    m_Actor->addLocalTorque(ToNx(CheckWorldVector(torque, "Rigidbody.AddRelativeTorque", "torque")), mode, true);
}

void Rigidbody::WritePoseToTransform()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr || m_Actor == nullptr)
        return;
    transform->SetWorldPositionAndRotationFromPhysics(GetPosition(), GetRotation());
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && (go->GetSupportedMessages() & 0x20) != 0)
    {
        // The message holds the address of this local, so receivers may use it only during the
        // call.
        Vector3f velocity = GetVelocity();
        MessageData data(kMessageParameterVelocityChange, reinterpret_cast<intptr_t>(&velocity));
        go->SendMessage(kDidVelocityChange, data);
    }
}

// ---------------------------------------------------------------------------
// Transform changes and root motion

void Rigidbody::TransformChanged(int flags)
{
    if (m_Actor == nullptr)
        return;
    const bool kinematic = m_Actor->readBodyFlag(NX_BF_KINEMATIC);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // While the manager has transform messages disabled, an awake dynamic body ignores Transform
    // changes. Kinematic and sleeping bodies still follow them.
    if (!kinematic && manager != nullptr && !manager->IsTransformMessageEnabled() && !m_Actor->isSleeping())
        return;
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    enum Part
    {
        kNothing,
        kPose,
        kRotation,
        kPosition
    } part = kNothing;
    // Only the part that changed is passed on, so a pure rotation leaves the actor's simulated
    // position alone. Position with rotation, or any scale change, sends the whole pose.
    if (((flags & kPositionChanged) && (flags & kRotationChanged)) || (flags & kScaleChanged))
        part = kPose;
    else if (flags & kRotationChanged)
        part = kRotation;
    else if (flags & kPositionChanged)
        part = kPosition;
    if (part == kNothing)
        return;
    const NxMat34 pose = TransformPose();
    const NxQuat rotation = ToNx(transform->GetWorldRotation());
    auto set = [&]()
    {
        if (part == kPose)
            m_Actor->setGlobalPose(pose);
        else if (part == kRotation)
            m_Actor->setGlobalOrientationQuat(rotation);
        else
            m_Actor->setGlobalPosition(pose.t);
    };
    if (!kinematic)
    {
        set();
        if (m_Interpolation != nullptr)
            m_Interpolation->disabled = 1;
        return;
    }
    // An animation moving the body in the fixed step only sets its target.
    if ((flags & 16) == 0)
        set();
    // The target is given even when the pose was just set, or an older target would draw the actor
    // back. With bit 16 the pose is not set, so the actor travels to the target during the step.
    if (part == kPose)
        m_Actor->moveGlobalPose(pose);
    else if (part == kRotation)
        m_Actor->moveGlobalOrientationQuat(rotation);
    else
        m_Actor->moveGlobalPosition(pose.t);
    m_MovedByTransform = true;
}

void Rigidbody::ApplyRootMotion(RootMotionData& motion)
{
    // didApply makes a motion count once, even if it is offered again.
    if (m_Actor == nullptr || motion.didApply)
        return;
    if (m_Actor->readBodyFlag(NX_BF_KINEMATIC))
    {
        // The position change is relative to the actor, while the rotation is an absolute target.
        // Each is both set and made the target, so the next step does not undo it.
        const NxVec3 position = m_Actor->getGlobalPosition() + ToNx(motion.deltaPosition);
        m_Actor->setGlobalPosition(position);
        m_Actor->moveGlobalPosition(position);
        m_Actor->setGlobalOrientationQuat(ToNx(motion.targetRotation));
        m_Actor->moveGlobalOrientationQuat(ToNx(motion.targetRotation));
        m_MovedByTransform = false;
    }
    else
    {
        const NxMat33 r = m_Actor->getGlobalOrientation();
        // For a rotation matrix the transpose is the inverse, so rt turns world vectors into the
        // body's frame.
        const NxMat33 rt = r.transposed();
        TimeManager* time = TimeManagerInstanceIfAny();
        // Turns the step's displacement into a velocity: 0.02 units over 0.02 seconds is 1 unit
        // per second. Without a time manager the displacement is used as it is.
        const float inverseDelta = time != nullptr ? time->GetActiveHolder().invDeltaTime : 1.0f;
        NxVec3 local = rt * (ToNx(motion.deltaPosition) * inverseDelta);
        const NxVec3 velocity = rt * m_Actor->getLinearVelocity();
        // Only the body's local y is blended; x and z come wholly from the motion. With a motion y
        // of 1, a current y of -3 and a gravityWeight of 0.5, the result is 0.5 - 1.5 = -1. Weight
        // 1 keeps the actor's own y, weight 0 takes the motion's.
        local.y = (1 - motion.gravityWeight) * local.y + motion.gravityWeight * velocity.y;
        if (!m_Actor->readBodyFlag(NX_BF_DISABLE_GRAVITY))
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
            AddForce(gravity * -(1 - motion.gravityWeight), 0);
        }
        // Uses the orientation read at the start to return to world space, so it must match the rt
        // used above and not the target rotation set next.
        m_Actor->setLinearVelocity(r * local);
        m_Actor->setGlobalOrientation(NxMat33::fromQuat(ToNx(motion.targetRotation)));
    }
    motion.didApply = true;
}
