/*
 * Ties a collider component to its shape in the physics kit: it makes the shape, keeps it in step
 * with the component and the Transform, and releases it. Concrete classes fill in a shape
 * description in Create and pass it to CreateShapeInActor, which puts the shape into the actor of
 * the nearest Rigidbody or into a static actor of its own. m_Shape is the shared state: null means
 * no shape, and the live setters then just store their value. The shape and a static actor belong
 * to the collider, while a dynamic actor belongs to its Rigidbody.
 */
#include "Runtime/Physics/Collider.h"
#include <cfloat>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kIllegalParameters =
    "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.";
const char* const kNoActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

Vector3f FromNx(const NxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// An unset or unresolved material gives index 0, the kit's default material.
int KitMaterialIndex(PPtr<PhysicMaterial> material)
{
    PhysicMaterial* resolved = material;
    return resolved != nullptr ? resolved->GetMaterialIndex() : 0;
}

void HandleLayersChanged(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->OnLayersChanged();
}

void HandleForceRecreate(Object* receiver, int, MessageData&)
{
    static_cast<Collider*>(receiver)->OnForceRecreateCollider();
}

void HandleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<Collider*>(receiver)->TransformChanged(int(data.data));
}

bool Finite(float f)
{
    return std::isfinite(f);
}

void ReleaseSkeleton(NxCCDSkeleton* skeleton)
{
    if (skeleton != nullptr)
        if (NxPhysicsSDK* sdk = GetPhysicsSDK())
            sdk->releaseCCDSkeleton(*skeleton);
}
} // namespace

// The 3x3 part is copied as it stands, and a kit pose is a rotation and a translation, so the
// matrix passed in must carry no scale.
NxMat34 ToNxPose(const Matrix4x4f& matrix)
{
    NxMat34 pose;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pose.M.m[i][j] = matrix.Get(i, j);
    const Vector3f t = matrix.GetPosition();
    pose.t = NxVec3(t.x, t.y, t.z);
    return pose;
}

void ConvertRaycastHit(const NxRaycastHit& hit, RaycastHit& out)
{
    out.point = FromNx(hit.worldImpact);
    out.normal = FromNx(hit.worldNormal);
    out.faceID = hit.faceID;
    out.distance = hit.distance;
    out.u = hit.u;
    out.v = hit.v;
    // CreateShapeInActor stores the collider in the shape's userData, which is what makes this
    // cast valid.
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

// Written out: the class has pure operations, so no factory is instantiated.
bool Collider::IsAbstractStatic()
{
    return true;
}

void Collider::RegisterClass()
{
    // The base class record must exist before this class can name it as its parent.
    if (FindClassRecord(Super::kClassID) == nullptr)
        Super::RegisterClass();
    RegisterObjectClass(kClassID, Super::kClassID, "Collider", int(sizeof(Collider)), &ProduceNothing, true);
}

RAROD_IMPLEMENT_OBJECT_SERIALIZE(Collider)

void Collider::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void Collider::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kLayersChanged, &HandleLayersChanged, kMessageParameterNone);
    RegisterMessageHandler(kClassID, kForceRecreateCollider, &HandleForceRecreate, kMessageParameterNone);
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

Collider::Collider(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true)
{
}

Collider::~Collider()
{
    // The concrete classes are gone by now: only the shape is released.
    Collider::Cleanup();
}

template <class TransferFunction> void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Material, "m_Material", "PPtr<PhysicMaterial>", 0x800);
    // A remap pass visits references alone, and the material is the one reference here.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", 0x800);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    // The two bools take a byte apiece, so the stream is brought back to its alignment before the
    // next field.
    transfer.AlignField();
}

// The concrete colliders' transfers in their own file run these.
template void Collider::Transfer(StreamWriteTransfer&);
template void Collider::Transfer(StreamReadTransfer&);
template void Collider::Transfer(ReferenceRemapTransfer&);
template void Collider::Transfer(TypeTreeBuildTransfer&);

Transform* Collider::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// ---------------------------------------------------------------------------
// Shape lifetime

void Collider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActiveInHierarchy() || !m_Enabled)
    {
        Cleanup();
        return;
    }
    // A shape that outlived the load takes on the loaded material and trigger flag in place.
    // CreateShapeIfNeeded then finds it and does nothing.
    if (m_Shape != nullptr)
    {
        SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateShapeIfNeeded();
}

void Collider::HandleDeactivation(DeactivateOperation operation)
{
    Super::HandleDeactivation(operation);
    Cleanup();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Set before the two calls below, which serve both directions: when switched off,
    // CreateShapeIfNeeded sees the new value and makes nothing.
    m_Enabled = enabled;
    Cleanup();
    CreateShapeIfNeeded();
}

void Collider::CreateShapeIfNeeded()
{
    CreateShapeIgnoring(nullptr);
}

// The body to ignore is passed over in the search for a parent body, so the shape goes to the next
// one up or becomes static.
void Collider::CreateShapeIgnoring(Rigidbody* ignore)
{
    GameObject* go = GetGameObjectPtr();
    if (m_Shape == nullptr && go != nullptr && go->IsActiveInHierarchy() && m_Enabled)
        Create(ignore);
}

// Makes a shape even if there was none, whereas ReCreate does nothing without one.
void Collider::OnForceRecreateCollider()
{
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActiveInHierarchy() && m_Enabled)
        Create(nullptr);
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    // Skeleton and actor are read first, because the shape cannot be asked once it is released.
    NxCCDSkeleton* skeleton = m_Shape->getCCDSkeleton();
    NxActor& actor = m_Shape->getActor();
    // A dynamic actor is the Rigidbody's and may hold other colliders' shapes, so just this shape
    // leaves it. A static actor was made for this one shape and goes as a whole, taking the shape
    // with it.
    if (actor.isDynamic())
        actor.releaseShape(*m_Shape);
    else
        actor.getScene().releaseActor(actor);
    // Released after the shape, which was using it until then.
    ReleaseSkeleton(skeleton);
    m_Shape = nullptr;
}

// The base has no geometry to build from. Null leaves the shape without a skeleton, and a concrete
// class overrides this to supply one.
NxCCDSkeleton* Collider::CreateCCDSkeleton(float)
{
    return nullptr;
}

NxCCDSkeleton* Collider::MakeCCDSkeleton(const Vector3f* points, int pointCount, const uint32_t* triangles,
                                         int triangleCount)
{
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    // The description points into the caller's arrays, which must stay alive until
    // createCCDSkeleton returns. Points are packed tightly, and a triangle is three 32-bit
    // indices, 12 bytes. The caller owns the result until a shape takes it.
    NxSimpleTriangleMesh mesh;
    mesh.numVertices = NxU32(pointCount);
    mesh.numTriangles = NxU32(triangleCount);
    mesh.pointStrideBytes = sizeof(Vector3f);
    mesh.triangleStrideBytes = 3 * sizeof(uint32_t);
    mesh.points = points;
    mesh.triangles = triangles;
    mesh.flags = 0;
    return sdk->createCCDSkeleton(mesh);
}

void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

// The nearest usable body wins, starting with the collider's own object. A body that is inactive
// or ignored does not end the search, which goes on to the parents above it.
Rigidbody* Collider::FindRigidbodyInParents(Rigidbody* ignore)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    auto usable = [ignore](GameObject* owner) -> Rigidbody*
    {
        Rigidbody* body = owner->QueryComponent<Rigidbody>();
        return body != nullptr && owner->IsActiveInHierarchy() && body != ignore ? body : nullptr;
    };
    if (Rigidbody* body = usable(go))
        return body;
    Transform* transform = go->QueryComponent<Transform>();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (GameObject* owner = parent->GetGameObjectPtr())
            if (Rigidbody* body = usable(owner))
                return body;
    return nullptr;
}

// Null for a static shape too: CreateShapeInActor leaves the userData of a static actor unset.
Rigidbody* Collider::FindAttachedRigidbody() const
{
    return m_Shape != nullptr ? static_cast<Rigidbody*>(m_Shape->getActor().userData) : nullptr;
}

// Completes the description, then takes one of two ways: into the actor of a parent body, or into
// a new static actor. On failure m_Shape stays null, so a later CreateShapeIfNeeded tries again.
void Collider::CreateShapeInActor(NxShapeDesc& desc, bool applyMaterial, Rigidbody* ignore)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_IsTrigger)
    {
        desc.shapeFlags |= NX_TRIGGER_ENABLE;
        // Without a manager to ask, triggers are hidden from raycasts.
        if (manager == nullptr || !manager->GetRaycastsHitTriggers())
            desc.shapeFlags |= NX_SF_DISABLE_RAYCASTING;
    }
    Rigidbody* body = FindRigidbodyInParents(ignore);
    desc.userData = this;
    // When false, the material index the caller put into the description stands.
    if (applyMaterial)
        desc.materialIndex = NxMaterialIndex(KitMaterialIndex(m_Material));
    GameObject& go = GetGameObject();
    desc.group = NxCollisionGroup(go.GetLayer());
    // Checked before a skeleton or an actor is made, so there is nothing to undo on this way out.
    if (!desc.isValid())
    {
        RAROD_REPORT(kIllegalParameters, kLogModeError, GetInstanceID());
        return;
    }
    if (body != nullptr)
    {
        // Mode 0 needs no skeleton. Any other mode asks for one, and mode 2 also turns on
        // continuous collision between moving bodies.
        if (body->GetCollisionDetectionMode() != 0)
        {
            if (body->GetCollisionDetectionMode() == 2)
                desc.shapeFlags |= NX_SF_DYNAMIC_DYNAMIC_CCD;
            desc.ccdSkeleton = CreateCCDSkeleton(0.5f);
        }
        body->CreateActor(true);
        // Read after CreateActor, and it may still be null. The skeleton has no shape to own it
        // then, so it is given back here.
        NxActor* actor = body->GetActor();
        if (actor == nullptr)
        {
            ReleaseSkeleton(desc.ccdSkeleton);
            RAROD_REPORT(kNoActor, kLogModeError, GetInstanceID());
            return;
        }
        Matrix4x4f pose;
        Transform* mine = GetTransformPtr();
        Transform* theirs = body->GetTransformPtr();
        // A relative pose that is not finite fails here, and the collider is left without a shape.
        if (mine != nullptr && theirs != nullptr && CalculateRelativePose(*mine, *theirs, pose))
        {
            desc.localPose = ToNxPose(pose);
            m_Shape = actor->createShape(desc);
        }
        // A skeleton no shape took goes back at once.
        if (m_Shape == nullptr)
            ReleaseSkeleton(desc.ccdSkeleton);
        // Density 0 with a total mass has the kit spread the body's own mass over its shapes
        // again. A trigger adds no mass, so it leaves the distribution alone.
        if (!m_IsTrigger)
            actor->updateMassFromShapes(0, body->GetMass());
        return;
    }
    NxScene* scene = GetPhysicsScene();
    // With no body description the actor is static. It is given the address of the shape
    // description, which has to live only until createActor returns.
    NxActorDesc actorDesc;
    actorDesc.shapes.push_back(&desc);
    NxActor* actor = scene != nullptr ? scene->createActor(actorDesc) : nullptr;
    // An actor that came back without its shape is useless and is released before the error is
    // reported.
    if (actor == nullptr || actor->getNbShapes() == 0)
    {
        if (actor != nullptr)
            scene->releaseActor(*actor);
        RAROD_REPORT(kNoActor, kLogModeError, GetInstanceID());
        return;
    }
    m_Shape = actor->getShapes()[0];
    // Needs m_Shape, set just above. It moves the new shape to the Transform's place, as the actor
    // was made without a pose.
    UpdateStaticPose();
    SetSupportedMessages(go.GetSupportedMessages());
}

// ---------------------------------------------------------------------------
// Live changes

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    m_Material = material;
    if (m_Shape != nullptr)
        m_Shape->setMaterial(NxMaterialIndex(KitMaterialIndex(material)));
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    m_Shape->setFlag(NX_TRIGGER_ENABLE, trigger);
    // Rays are switched off only for a trigger that the manager does not let them hit. Turning the
    // trigger off clears the flag again.
    m_Shape->setFlag(NX_SF_DISABLE_RAYCASTING, trigger && (manager == nullptr || !manager->GetRaycastsHitTriggers()));
    // Triggers do not count towards mass, so a change either way alters the distribution of an
    // attached body.
    RefreshBodyMass();
}

void Collider::RefreshBodyMass()
{
    if (Rigidbody* body = FindAttachedRigidbody())
        body->UpdateMassDistribution();
}

void Collider::OnLayersChanged()
{
    if (m_Shape != nullptr)
        if (GameObject* go = GetGameObjectPtr())
            m_Shape->setGroup(NxCollisionGroup(go->GetLayer()));
}

void Collider::SetSupportedMessages(uint32_t flags)
{
    // The group is set on the whole actor, and a dynamic one is shared with the Rigidbody, so only
    // static actors are changed here.
    if (m_Shape == nullptr || m_Shape->getActor().isDynamic())
        return;
    // Bit 0 outranks bit 1: flags 1 and 3 give group 2, flags 2 gives 1, and neither bit gives 0.
    m_Shape->getActor().setGroup((flags & 1) != 0 ? 2 : ((flags & 2) != 0 ? 1 : 0));
}

// ---------------------------------------------------------------------------
// Poses

bool Collider::RelativePoseAt(Transform& collider, Transform& body, const Vector3f& center, const Quaternionf& turn,
                              Matrix4x4f& out) const
{
    Matrix4x4f pose, bodyInverse;
    // The centre passes through the full transform, scale included, but the matrix takes only the
    // resulting point and a rotation.
    pose.SetTranslationRotation(collider.TransformPoint(center), collider.GetWorldRotation() * turn);
    // Taken without scale so that offsets stay in world units: a collider 3 units from a body
    // scaled by 2 gets an offset of 3, not 1.5.
    body.GetWorldToLocalMatrixNoScale(bodyInverse);
    out = bodyInverse * pose;
    // Covers the three upper rows and the corner element. The loops stop at the first value that
    // is infinite or NaN.
    bool finite = Finite(out.Get(3, 3));
    for (int i = 0; i < 3 && finite; ++i)
        for (int j = 0; j < 4 && finite; ++j)
            finite = Finite(out.Get(i, j));
    if (!finite)
    {
        ErrorString("Invalid parameter because it was infinity or nan.");
        return false;
    }
    return true;
}

bool Collider::CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out)
{
    // On the body's own object the relative pose is exactly the identity, with no rounding from a
    // matrix and its inverse.
    if (&collider == &body)
    {
        out.SetIdentity();
        return true;
    }
    return RelativePoseAt(collider, body, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), out);
}

NxMat34 Collider::WorldPoseAt(Transform& transform, const Vector3f& center, const Quaternionf& turn)
{
    Matrix4x4f pose;
    pose.SetTranslationRotation(transform.TransformPoint(center), transform.GetWorldRotation() * turn);
    return ToNxPose(pose);
}

void Collider::UpdateStaticPose()
{
    if (m_Shape != nullptr)
        if (Transform* transform = GetTransformPtr())
            m_Shape->setGlobalPose(WorldPoseAt(*transform, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)));
}

void Collider::TransformChanged(int flags)
{
    // Compares the body the shape sits in with the one it would get now. A static collider moved
    // under a Rigidbody has null against that body, so it is made anew in the body's actor.
    if (m_Shape != nullptr && (flags & 0x20) != 0 && FindAttachedRigidbody() != FindRigidbodyInParents(nullptr))
        ReCreate();
}

void Collider::FollowTransform(int flags)
{
    if (m_Shape == nullptr)
        return;
    const bool scaled = (flags & 8) != 0;
    // A shape in a body's actor moves along with it, so only its pose relative to the body is set.
    // If that pose cannot be worked out, the old one stays.
    if (Rigidbody* body = FindAttachedRigidbody())
    {
        Matrix4x4f pose;
        Transform* mine = GetTransformPtr();
        Transform* theirs = body->GetTransformPtr();
        if (mine != nullptr && theirs != nullptr && CalculateRelativePose(*mine, *theirs, pose))
            m_Shape->setLocalPose(ToNxPose(pose));
        if (scaled)
            ScaleChanged();
        // A collider on the body's own object keeps its relative pose when the object moves, so
        // its mass is worked out again only if the collider or the scale changed. On a child
        // object any move shifts the mass.
        if (body->GetGameObjectPtr() != GetGameObjectPtr() || (flags & kColliderChanged) != 0 || scaled)
            RefreshBodyMass();
        return;
    }
    UpdateStaticPose();
    if (scaled)
        ScaleChanged();
}

// ---------------------------------------------------------------------------
// Queries

AABB Collider::GetBounds()
{
    if (m_Shape != nullptr)
    {
        NxBounds3 bounds;
        m_Shape->getWorldBounds(bounds);
        const Vector3f low = FromNx(bounds.min), high = FromNx(bounds.max);
        // The kit gives two corners, AABB takes a centre and half sizes: from 1 to 5 becomes
        // centre 3, extent 2.
        return AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }
    // Without a shape the bounds are a box of no size at the Transform's position, or at the
    // origin if there is no Transform.
    Transform* transform = GetTransformPtr();
    return AABB(transform != nullptr ? transform->GetWorldPosition() : Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

bool Collider::RaycastShape(const Ray& ray, float maxDistance, RaycastHit& hit)
{
    if (m_Shape == nullptr)
        return false;
    // An endless ray is cut to the largest finite float, so the kit is not handed an infinity.
    if (maxDistance == INFINITY)
        maxDistance = FLT_MAX;
    NxRay kitRay;
    kitRay.orig = NxVec3(ray.origin.x, ray.origin.y, ray.origin.z);
    kitRay.dir = NxVec3(ray.direction.x, ray.direction.y, ray.direction.z);
    NxRaycastHit kitHit;
    // All hint bits are set because ConvertRaycastHit reads the point, normal, face, distance and
    // u, v. The last argument asks for the closest hit rather than the first one found. On a miss
    // the caller's hit is left untouched.
    if (!m_Shape->raycast(kitRay, maxDistance, 0xFFFFFFFF, kitHit, false))
        return false;
    ConvertRaycastHit(kitHit, hit);
    return true;
}
