/*
 * Builds a collision shape from a Mesh and rebuilds it when the mesh, the scale or one of the two
 * flags changes. Create picks the kit mesh, either the shared one or a privately cooked one,
 * enrols the collider with the mesh and hands over to CreateMeshShape; Cleanup takes this apart
 * again. ReCreate replaces the shape but keeps the kit mesh where it can. m_Shared decides who
 * releases the kit mesh, so it has to go on describing the current shape until that mesh is dealt
 * with.
 */
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
// Reached through the kDidDeleteMesh message. The shape has to go because a shared kit mesh
// belongs to the mesh being deleted.
void HandleMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

void ReleasePrivateKitMesh(bool convex, void* kitMesh)
{
    // Without an SDK there is nothing to release the mesh through, so the call then does nothing.
    NxPhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr || kitMesh == nullptr)
        return;
    if (convex)
        sdk->releaseConvexMesh(*static_cast<NxConvexMesh*>(kitMesh));
    else
        sdk->releaseTriangleMesh(*static_cast<NxTriangleMesh*>(kitMesh));
}

void* ShapeKitMesh(const NxShape& shape)
{
    return shape.isConvexMesh() ? static_cast<void*>(shape.getConvexMesh())
                                : static_cast<void*>(shape.getTriangleMesh());
}
} // namespace

RAROD_IMPLEMENT_CLASS(MeshCollider, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

void MeshCollider::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void MeshCollider::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &HandleMeshDeleted, kMessageParameterNone);
}

MeshCollider::MeshCollider(MemLabelId label, ObjectCreationMode mode)
    : Collider(label, mode), m_SmoothSphereCollisions(false), m_Convex(false), m_Shared(false), m_BuiltFromMesh(0),
      m_MeshNode(this)
{
}

MeshCollider::~MeshCollider()
{
    // Once this destructor ends, the base destructor can no longer reach this override, so the
    // private kit mesh and the list node are dealt with here.
    MeshCollider::Cleanup();
}

template <class TransferFunction> void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(2);
    // Remapping is concerned with object references, so the plain flags are left out and just
    // m_Mesh is passed on.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions", 0);
        transfer.Transfer(m_Convex, "m_Convex", 0);
        transfer.AlignField();
    }
    transfer.TransferWithTypeString(m_Mesh, "m_Mesh", "PPtr<Mesh>", 0);
}

bool MeshCollider::IsActiveAndEnabled() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActiveInHierarchy() && GetEnabled();
}

void MeshCollider::SetDefaults()
{
    Super::SetDefaults();
    m_SmoothSphereCollisions = false;
    m_Convex = false;
    GameObject* go = GetGameObjectPtr();
    // A mesh already chosen is kept; only an empty reference is filled from the MeshFilter on the
    // same GameObject.
    if (go == nullptr || m_Mesh.GetInstanceID() != 0)
        return;
    if (MeshFilter* filter = go->QueryComponent<MeshFilter>())
        SetMesh(filter->GetMeshReference());
}

void MeshCollider::SetMesh(PPtr<Mesh> mesh)
{
    // The last build already used this mesh, so cooking it again is avoided.
    if (mesh.GetInstanceID() == m_BuiltFromMesh)
        return;
    m_Mesh = mesh;
    if (IsActiveAndEnabled())
        Create(nullptr);
}

void MeshCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Loading writes m_Convex without touching the shape, so the live shape is asked which kind it
    // was built as.
    if (m_Shape != nullptr && m_Convex != m_Shape->isConvexMesh())
    {
        m_Convex = m_Convex ? true : false;
        Create(nullptr);
    }
    if (m_Shape != nullptr)
    {
        NxShapeDesc desc;
        m_Shape->saveToDesc(desc);
        if (((desc.meshFlags & NX_MESH_SMOOTH_SPHERE_COLLISIONS) != 0) != m_SmoothSphereCollisions)
        {
            m_SmoothSphereCollisions = m_SmoothSphereCollisions ? true : false;
            Create(nullptr);
        }
    }
    SetMesh(m_Mesh);
    Super::AwakeAfterLoad(mode);
}

void MeshCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    Mesh* mesh = m_Mesh.Resolve();
    if (mesh == nullptr)
    {
        m_BuiltFromMesh = 0;
        return;
    }
    // Recorded before the empty check, so SetMesh does not try an empty mesh again;
    // TransformChanged does.
    m_BuiltFromMesh = mesh->GetInstanceID();
    if (mesh->GetVertexCount() == 0 || mesh->CountTriangles() == 0)
        return;
    Transform* transform = GetTransformPtr();
    Matrix4x4f scale;
    scale.SetIdentity();
    const int kind = transform != nullptr ? transform->GetWorldScaleMatrix4x4(scale) : 0;
    void* kitMesh;
    // The shared kit mesh fits only an unscaled Transform and unchanged mesh data. Anything else
    // needs a private cook with the scale baked in.
    if (kind != 0 || mesh->GetCollisionMeshData().IsOutdated())
    {
        m_Shared = false;
        kitMesh = mesh->CookPhysicsMesh(m_Convex, scale, kind);
    }
    else
    {
        m_Shared = true;
        kitMesh = m_Convex ? static_cast<void*>(mesh->GetSharedConvexPhysicsMesh())
                           : static_cast<void*>(mesh->GetSharedTrianglePhysicsMesh());
    }
    if (kitMesh == nullptr)
        return;
    mesh->AddObjectUser(m_MeshNode);
    CreateMeshShape(kitMesh, ignore);
    // A private kit mesh that no shape took goes back at once.
    if (m_Shape == nullptr && !m_Shared)
        ReleasePrivateKitMesh(m_Convex, kitMesh);
}

void MeshCollider::CreateMeshShape(void* kitMesh, Rigidbody* ignore)
{
    NxShapeDesc desc;
    if (m_Convex)
    {
        desc.type = NX_SHAPE_CONVEX;
        desc.convexMesh = static_cast<NxConvexMesh*>(kitMesh);
    }
    else
    {
        desc.type = NX_SHAPE_MESH;
        desc.meshData = static_cast<NxTriangleMesh*>(kitMesh);
    }
    desc.meshFlags = m_SmoothSphereCollisions ? NX_MESH_SMOOTH_SPHERE_COLLISIONS : 0;
    CreateShapeInActor(desc, true, ignore);
}

void MeshCollider::Cleanup()
{
    m_MeshNode.RemoveFromList();
    if (m_Shape == nullptr)
        return;
    // Kind and kit mesh are read from the shape before the base class drops it. m_Convex will not
    // do here, as it may already hold a new setting.
    const bool convex = m_Shape->isConvexMesh();
    void* kitMesh = ShapeKitMesh(*m_Shape);
    Collider::Cleanup();
    // The shape refers to the kit mesh, so the mesh is released after the shape.
    if (!m_Shared)
        ReleasePrivateKitMesh(convex, kitMesh);
}

void MeshCollider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    void* kitMesh = ShapeKitMesh(*m_Shape);
    const bool convex = m_Shape->isConvexMesh();
    Collider::Cleanup();
    if (convex != m_Convex)
    {
        // The kept kit mesh is of the other kind: make the shape afresh.
        if (!m_Shared)
            ReleasePrivateKitMesh(convex, kitMesh);
        // Create calls Cleanup only while a shape exists, so the node is unlinked here.
        m_MeshNode.RemoveFromList();
        Create(nullptr);
        return;
    }
    // The kind is unchanged, so the kept kit mesh gets a new shape without being cooked again.
    CreateMeshShape(kitMesh, nullptr);
    if (m_Shape == nullptr)
    {
        m_MeshNode.RemoveFromList();
        if (!m_Shared)
            ReleasePrivateKitMesh(convex, kitMesh);
    }
}

void MeshCollider::ScaleChanged()
{
    Create(nullptr);
}

void MeshCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    // A collider whose mesh was missing or empty tries again.
    if (m_Shape == nullptr)
    {
        if (IsActiveAndEnabled())
            Create(nullptr);
        return;
    }
    FollowTransform(flags);
}
