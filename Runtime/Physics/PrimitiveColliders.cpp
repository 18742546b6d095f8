/*
 * Keeps box, sphere and capsule shapes of the physics kit in step with their game objects. The
 * fields hold unscaled, local values; the GetScaled methods apply the transform's lossy scale, and
 * Create builds the kit shape from the results. Setters store the field first and touch m_Shape
 * only if it exists, so a value set earlier simply waits for Create. Centre changes, and the
 * capsule's direction, go through TransformChanged, which runs the base step and then
 * FollowTransform. Static poses are written to the kit in world space. The same bounds fit gives
 * new colliders of all three kinds their starting size.
 */
#include "Runtime/Physics/PrimitiveColliders.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
// Lower limit for the sphere's radius and the capsule's radius and height, so a zero size or scale
// still hands the kit a positive number.
const float kMinimumExtent = 1e-5f;
const int kVector3Flow = 0x200000;
const Quaternionf kNoTurn(0, 0, 0, 1);

// A collider without a transform counts as unscaled, so the GetScaled methods need no null check
// of their own.
Vector3f LossyScale(const Transform* transform)
{
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
}
} // namespace

// Finds a box in the object's local space, trying the live renderer first and the mesh asset
// second. Returns false with a zero box when neither is available.
bool ColliderFitBounds(GameObject& gameObject, AABB& out)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (transform != nullptr && renderer != nullptr && gameObject.IsActiveInHierarchy() && renderer->GetEnabled())
    {
        // The box and matrix read below are cached in the renderer, so stale ones are rebuilt
        // first; otherwise the fit would use an earlier pose or mesh.
        if (renderer->IsTransformDirty() || renderer->IsBoundsDirty())
        {
            renderer->UpdateTransformInfo();
            renderer->ClearDirtyFlags();
        }
        Matrix4x4f worldToLocal;
        transform->GetWorldToLocalMatrix(worldToLocal);
        const TransformInfo& info = renderer->GetTransformInfo();
        // The renderer's box goes to world space by the renderer's own matrix and then back by the
        // transform's inverse. Where the two matrices agree they cancel and the box comes out as
        // it was; where they differ, the difference ends up in the fit.
        TransformBoxByMatrix(info.localAABB, worldToLocal * info.worldMatrix, out);
        return true;
    }
    // Reached when the transform or renderer is missing, the renderer is disabled or the object is
    // inactive. The mesh's box is taken as it is, with no matrix applied.
    if (MeshFilter* filter = gameObject.QueryComponent<MeshFilter>())
        if (Mesh* mesh = filter->GetMeshReference().Resolve())
        {
            out = mesh->GetLocalAABB();
            return true;
        }
    out = ZeroAABB;
    return false;
}

namespace
{
// Without a game object this returns false and leaves out untouched, so callers may read the box
// only on true.
bool FitBounds(const Component& collider, AABB& out)
{
    GameObject* go = collider.GetGameObjectPtr();
    return go != nullptr && ColliderFitBounds(*go, out);
}
} // namespace

// ---------------------------------------------------------------------------
// Box

RAROD_IMPLEMENT_CLASS(BoxCollider, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

void BoxCollider::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

// The zeros are placeholders until SetDefaults or Transfer fills the fields.
BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0, 0, 0), m_Size(0, 0, 0)
{
}

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version is set only while the type tree is built.
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    // A remapping pass is after object references. The base class has had its turn above, and the
    // size and centre hold none.
    if constexpr (TransferFunction::IsRemapping())
        return;
    // Reading and writing share this code, so the order of the two calls is the order in the
    // stream; swapping them would misread data already written.
    transfer.TransferWithTypeString(m_Size, "m_Size", "Vector3f", 0x800 | kVector3Flow);
    transfer.TransferWithTypeString(m_Center, "m_Center", "Vector3f", kVector3Flow);
}

void BoxCollider::SetDefaults()
{
    Super::SetDefaults();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

// Goes through the setters so that a shape that already exists follows the fit. The fallback
// values are the same as those in SetDefaults.
void BoxCollider::FitDefaultsToContext()
{
    AABB bounds;
    if (FitBounds(*this, bounds))
    {
        // The extent is half the box, while m_Size is the full edge length: an extent of 0.5 gives
        // a size of 1.
        SetSize(bounds.GetExtent() * 2.0f);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetSize(Vector3f(1, 1, 1));
        SetCenter(Vector3f(0, 0, 0));
    }
}

void BoxCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Loading writes the fields directly, past the setters. Passing each field through its own
    // setter brings an existing shape up to date before the base class wakes.
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(mode);
}

Vector3f BoxCollider::GetScaledHalfExtents() const
{
    const Vector3f s = LossyScale(GetTransformPtr());
    // The absolute value keeps mirrored objects valid: size (1, 3, 4) under scale (2, 1, -1) gives
    // half extents (1, 1.5, 2).
    return Vector3f(std::fabs(s.x * m_Size.x * 0.5f), std::fabs(s.y * m_Size.y * 0.5f),
                    std::fabs(s.z * m_Size.z * 0.5f));
}

void BoxCollider::Create(Rigidbody* ignore)
{
    // An existing shape is cleaned up first, so Create may be called again on a collider that
    // already has one.
    if (m_Shape != nullptr)
        Cleanup();
    NxShapeDesc desc;
    desc.type = NX_SHAPE_BOX;
    const Vector3f half = GetScaledHalfExtents();
    desc.dimensions = NxVec3(half.x, half.y, half.z);
    CreateShapeInActor(desc, true, ignore);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const Vector3f half = GetScaledHalfExtents();
    m_Shape->setDimensions(NxVec3(half.x, half.y, half.z));
}

// The mass is refreshed after the new dimensions have reached the shape. ScaleChanged alone does
// not refresh it.
void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    RefreshBodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChanged | 3);
}

bool BoxCollider::CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out)
{
    return RelativePoseAt(collider, body, m_Center, kNoTurn, out);
}

void BoxCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    FollowTransform(flags);
}

void BoxCollider::UpdateStaticPose()
{
    if (m_Shape != nullptr)
        if (Transform* transform = GetTransformPtr())
            m_Shape->setGlobalPose(WorldPoseAt(*transform, m_Center, kNoTurn));
}

NxCCDSkeleton* BoxCollider::CreateCCDSkeleton(float scale)
{
    const Vector3f e = GetScaledHalfExtents() * scale;
    // The index encodes the corner: adding 4 means negative x, adding 2 positive y and adding 1
    // positive z. Corner 6 is therefore (-x, +y, -z). The triangle table relies on this order.
    const Vector3f points[] = {{e.x, -e.y, -e.z}, {e.x, -e.y, e.z},  {e.x, e.y, -e.z},  {e.x, e.y, e.z},
                               {-e.x, -e.y, -e.z}, {-e.x, -e.y, e.z}, {-e.x, e.y, -e.z}, {-e.x, e.y, e.z}};
    // Two triangles for each of the six faces, starting with the positive x face (0, 1, 3 and 0,
    // 3, 2). The counts passed below must match both tables.
    static const uint32_t kTriangles[] = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                                          4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
    return MakeCCDSkeleton(points, 8, kTriangles, 12);
}

// ---------------------------------------------------------------------------
// Sphere

RAROD_IMPLEMENT_CLASS(SphereCollider, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

void SphereCollider::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0), m_Center(0, 0, 0)
{
}

template <class TransferFunction> void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.TransferWithTypeString(m_Center, "m_Center", "Vector3f", kVector3Flow);
}

void SphereCollider::SetDefaults()
{
    Super::SetDefaults();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::FitDefaultsToContext()
{
    AABB bounds;
    if (FitBounds(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // The longest half extent becomes the radius: extents (1, 2, 0.5) give 2. The sphere
        // reaches the box's farthest faces, but not necessarily its corners.
        SetRadius(std::max({e.x, e.y, e.z}));
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0, 0, 0));
    }
}

void SphereCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(mode);
}

// A sphere cannot stretch, so the largest axis scale applies to all directions: radius 0.5 under
// scale (1, 3, 2) becomes 1.5. Negative radii and scales count by their size.
float SphereCollider::GetScaledRadius() const
{
    const Vector3f s = LossyScale(GetTransformPtr());
    const float largest = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return std::max(kMinimumExtent, std::fabs(m_Radius * largest));
}

void SphereCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    NxShapeDesc desc;
    desc.type = NX_SHAPE_SPHERE;
    desc.radius = GetScaledRadius();
    CreateShapeInActor(desc, true, ignore);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape != nullptr)
        m_Shape->setRadius(GetScaledRadius());
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    RefreshBodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChanged | 3);
}

// The radius is read back from the kit shape, so it is already scaled; only the centre needs the
// transform. Without a shape or transform the base class answers.
AABB SphereCollider::GetBounds()
{
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
        return Collider::GetBounds();
    const float r = m_Shape->getRadius();
    return AABB(transform->TransformPoint(m_Center), Vector3f(r, r, r));
}

bool SphereCollider::CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out)
{
    return RelativePoseAt(collider, body, m_Center, kNoTurn, out);
}

void SphereCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    FollowTransform(flags);
}

void SphereCollider::UpdateStaticPose()
{
    if (m_Shape != nullptr)
        if (Transform* transform = GetTransformPtr())
            m_Shape->setGlobalPose(WorldPoseAt(*transform, m_Center, kNoTurn));
}

NxCCDSkeleton* SphereCollider::CreateCCDSkeleton(float scale)
{
    const float a = GetScaledRadius() * scale;
    // An octahedron whose corners lie at distance a from the centre: 0 is the bottom, 1 to 4 the
    // ring around the middle and 5 the top. Four triangles join the ring to each tip.
    const Vector3f points[] = {{0, -a, 0}, {-a, 0, 0}, {0, 0, -a}, {a, 0, 0}, {0, 0, a}, {0, a, 0}};
    static const uint32_t kTriangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    return MakeCCDSkeleton(points, 6, kTriangles, 8);
}

// ---------------------------------------------------------------------------
// Capsule

RAROD_IMPLEMENT_CLASS(CapsuleCollider, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
void SetPrimitiveCapsuleHeight(Component& capsule, float height)
{
    static_cast<CapsuleCollider&>(capsule).SetHeight(height);
}

// The primitive factory's "Capsule" and "Cylinder" get their height here.
void InitializeCapsuleColliderClass()
{
    // Static because SetPrimitiveHooks is given its address, which must stay valid after this
    // function returns.
    static PrimitiveHooks hooks{};
    // Hooks installed earlier are copied, so replacing the table keeps their other entries. The
    // inner test skips the copy when this table is already the installed one.
    if (const PrimitiveHooks* installed = GetPrimitiveHooks())
        if (installed != &hooks)
            hooks = *installed;
    hooks.setCapsuleHeight = &SetPrimitiveCapsuleHeight;
    SetPrimitiveHooks(&hooks);
}
} // namespace

void CapsuleCollider::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeCapsuleColliderClass, nullptr, nullptr);
}

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0), m_Height(0), m_Direction(1), m_Center(0, 0, 0)
{
}

template <class TransferFunction> void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(1);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.TransferWithTypeString(m_Center, "m_Center", "Vector3f", kVector3Flow);
}

void CapsuleCollider::SetDefaults()
{
    Super::SetDefaults();
    m_Radius = 0.5f;
    m_Height = 1;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::FitDefaultsToContext()
{
    AABB bounds;
    if (FitBounds(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        SetHeight(e.y * 2.0f);
        SetRadius(std::max(e.x, e.z));
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1);
        SetCenter(Vector3f(0, 0, 0));
    }
}

void CapsuleCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        // The setters above do not cover m_Direction, so this sends the same notice as
        // SetDirection.
        TransformChanged(kColliderChanged);
    }
    Super::AwakeAfterLoad(mode);
}

// Gives the rotation that lays the capsule along the chosen axis: 0 is a quarter turn about Z,
// taking Y to negative X, and 2 a quarter turn about X, taking Y to Z. Any other value is a half
// turn about X, which leaves the capsule on Y with its ends swapped; its w is zero but for
// rounding.
Quaternionf CapsuleCollider::DirectionTurn() const
{
    // The kit's capsule lies along its local Y.
    switch (m_Direction)
    {
    case 0:
        return Quaternionf(0, 0, 0.70710677f, 0.70710677f);
    case 2:
        return Quaternionf(0.70710677f, 0, 0, 0.70710677f);
    default:
        return Quaternionf(1, 0, 0, -4.371139e-8f);
    }
}

float CapsuleCollider::GetScaledRadius() const
{
    const Vector3f s = LossyScale(GetTransformPtr());
    // Only the scale is made absolute here, so a negative m_Radius ends at the lower limit.
    return std::max(kMinimumExtent, m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)));
}

// m_Height is the whole length with both caps, while the kit wants the distance between the cap
// centres, so two scaled radii come off. Height 2 and radius 0.5 under scale (1, 3, 2) give 6 - 2
// = 4. With the default height 1 and radius 0.5 nothing is left, and the lower limit makes it
// almost a sphere.
float CapsuleCollider::GetScaledHeight() const
{
    const Vector3f s = LossyScale(GetTransformPtr());
    const float length = std::max(kMinimumExtent, std::fabs(s.y * m_Height));
    return std::max(kMinimumExtent, length - 2.0f * m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)));
}

void CapsuleCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    NxShapeDesc desc;
    desc.type = NX_SHAPE_CAPSULE;
    desc.radius = GetScaledRadius();
    desc.height = GetScaledHeight();
    CreateShapeInActor(desc, true, ignore);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->setRadius(GetScaledRadius());
    m_Shape->setHeight(GetScaledHeight());
}

void CapsuleCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    m_Shape->setRadius(GetScaledRadius());
    RefreshBodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    m_Height = height;
    if (m_Shape == nullptr)
        return;
    m_Shape->setHeight(GetScaledHeight());
    RefreshBodyMass();
}

void CapsuleCollider::SetDirection(int direction)
{
    m_Direction = direction;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChanged);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChanged | 3);
}

AABB CapsuleCollider::GetBounds()
{
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
        return Collider::GetBounds();
    Matrix4x4f pose;
    pose.SetTranslationRotation(transform->TransformPoint(m_Center), transform->GetWorldRotation() * DirectionTurn());
    // The bounds are those of the segment between the cap centres, grown by the radius on every
    // side, which holds for any rotation. An upright capsule with kit height 1 and radius 0.5 gets
    // extents (0.5, 1, 0.5).
    const Vector3f axis = pose.GetAxisY() * (m_Shape->getHeight() * 0.5f);
    const Vector3f a = pose.GetPosition() + axis, b = pose.GetPosition() - axis;
    const Vector3f low(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3f high(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    const float r = m_Shape->getRadius();
    return AABB((low + high) * 0.5f, (high - low) * 0.5f + Vector3f(r, r, r));
}

bool CapsuleCollider::CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out)
{
    return RelativePoseAt(collider, body, m_Center, DirectionTurn(), out);
}

void CapsuleCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    FollowTransform(flags);
}

void CapsuleCollider::UpdateStaticPose()
{
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    // Here the pose goes to the actor that holds the shape, not to the shape as in the box and
    // sphere, so anything else in that actor moves along.
    NxActor& actor = m_Shape->getActor();
    const Vector3f position = transform->TransformPoint(m_Center);
    const Quaternionf rotation = transform->GetWorldRotation() * DirectionTurn();
    actor.setGlobalPosition(NxVec3(position.x, position.y, position.z));
    actor.setGlobalOrientationQuat(NxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

NxCCDSkeleton* CapsuleCollider::CreateCCDSkeleton(float scale)
{
    const float a = GetScaledRadius() * scale, h = GetScaledHeight() * scale;
    const Vector3f points[] = {{0, -a - h, 0}, {-a, -h, 0}, {0, -h, -a}, {a, -h, 0}, {0, -h, a},
                               {-a, h, 0},     {0, h, -a},  {a, h, 0},   {0, h, a},  {0, a + h, 0}};
    // Point 0 is the bottom tip, 1 to 4 the lower ring, 5 to 8 the upper ring and 9 the top tip.
    // Four triangles close each end and eight join the rings, which makes the 16 passed below.
    static const uint32_t kTriangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 5, 6, 1, 6, 2,
                                          2, 6, 7, 2, 7, 3, 3, 7, 8, 3, 8, 4, 4, 8, 5, 4, 5, 1,
                                          9, 6, 5, 9, 7, 6, 9, 8, 7, 9, 5, 8};
    return MakeCCDSkeleton(points, 10, kTriangles, 16);
}
