#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(MeshRenderer, false)

namespace
{
void HandleMeshChanged(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->MarkTransformDirty();
}

void HandleMeshDeleted(Object* receiver, int, MessageData&)
{
    static_cast<MeshRenderer*>(receiver)->ForgetMesh();
}
} // namespace

void MeshRenderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void MeshRenderer::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kDidModifyBounds, &HandleMeshChanged, kMessageParameterNone);
    RegisterMessageHandler(kClassID, kDidModifyMesh, &HandleMeshChanged, kMessageParameterNone);
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &HandleMeshDeleted, kMessageParameterNone);
}

MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(label, mode), m_MeshNode(this), m_CachedMesh(nullptr), m_MeshReference(0)
{
}

MeshRenderer::~MeshRenderer()
{
    m_MeshNode.RemoveFromList();
}

void MeshRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::SetMeshReference(int meshInstanceID)
{
    m_MeshReference = meshInstanceID;
    UpdateCachedMesh();
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = PPtr<Mesh>::FromInstanceID(m_MeshReference).Resolve();
    if (mesh == m_CachedMesh)
        return;
    m_CachedMesh = mesh;
    MarkTransformDirty();
    m_MeshNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshNode);
}

void MeshRenderer::ForgetMesh()
{
    m_MeshNode.RemoveFromList();
    m_CachedMesh = nullptr;
    MarkTransformDirty();
}

void MeshRenderer::UpdateLocalBounds()
{
    m_TransformInfo.localAABB = m_CachedMesh != nullptr ? m_CachedMesh->GetLocalAABB() : ZeroAABB;
}

void MeshRenderer::Render(int, const ChannelBindings&)
{
    static bool reported = false;
    if (!reported)
        ErrorString("Drawing mesh renderers is not yet available");
    reported = true;
}
