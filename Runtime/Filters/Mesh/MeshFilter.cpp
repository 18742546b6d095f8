/*
 * Keeps the mesh reference of a game object and passes it on to the MeshRenderer beside it. The
 * push happens after loading, when a component is added and on AssignMesh, so a renderer added
 * later still gets the mesh. SetMesh reduces a pointer to an instance ID, with 0 for null, and
 * leaves the rest to AssignMesh. Class setup also registers the conversions that let files with
 * the former names load.
 */
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

RAROD_IMPLEMENT_CLASS(MeshFilter, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(MeshFilter)

namespace
{
void HandleDidAddComponent(Object* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->PushMeshToRenderer();
}

void InitializeMeshFilterClass()
{
    MeshFilter::RegisterMessageHandlers();
    // Files of older versions name the field and its type after the mesh's
    // former class.
    GetTransferNameConversions().AddFieldRename("MeshFilter", "m_LodMesh", "m_Mesh");
    GetTransferNameConversions().AddTypeConversion("PPtr<LodMesh>", "PPtr<Mesh>");
}

// The component of exactly class MeshRenderer on the game object.
MeshRenderer* ExactMeshRenderer(GameObject* go)
{
    // Asking for the exact class is what makes the static_cast valid. Null covers both a missing
    // game object and a missing renderer.
    return go != nullptr ? static_cast<MeshRenderer*>(go->FindComponentOfExactClass(CLASS_MeshRenderer)) : nullptr;
}
} // namespace

void MeshFilter::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &InitializeMeshFilterClass, nullptr, nullptr);
}

void MeshFilter::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kDidAddComponent, &HandleDidAddComponent, CLASS_Component);
}

MeshFilter::MeshFilter(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

template <class TransferFunction> void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Mesh, "m_Mesh", "PPtr<Mesh>", 0x800);
}

void MeshFilter::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    PushMeshToRenderer();
}

void MeshFilter::SetMesh(Mesh* mesh)
{
    AssignMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

void MeshFilter::AssignMesh(int meshInstanceID)
{
    // The reference is stored even when there is no renderer yet, so that a later push can deliver
    // it.
    m_Mesh = PPtr<Mesh>::FromInstanceID(meshInstanceID);
    if (MeshRenderer* renderer = ExactMeshRenderer(GetGameObjectPtr()))
        renderer->SetMeshReference(meshInstanceID);
}

void MeshFilter::PushMeshToRenderer()
{
    MeshRenderer* renderer = ExactMeshRenderer(GetGameObjectPtr());
    // Equal IDs are skipped, so adding an unrelated component does not make the renderer resolve
    // its mesh again.
    if (renderer != nullptr && renderer->GetMeshReference() != m_Mesh.GetInstanceID())
        renderer->SetMeshReference(m_Mesh.GetInstanceID());
}
