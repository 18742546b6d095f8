#include "Runtime/Camera/Renderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(Renderer, true)

namespace
{
void HandleTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Renderer*>(receiver)->MarkTransformDirty();
}

void ReportFileFormNotYet(const Renderer& renderer)
{
    EmitLogMessage(FormatToString("Reading and writing the renderer of '%s' is not yet available",
                                  renderer.GetGameObjectPtr() ? renderer.GetGameObject().GetName() : "")
                       .c_str(),
                   0, "", __LINE__, kLogModeError, renderer.GetInstanceID(), 0);
}
} // namespace

TransformInfo::TransformInfo() : worldAABB(ZeroAABB), localAABB(ZeroAABB), invScale(1), transformType(0)
{
    worldMatrix.SetIdentity();
}

void Renderer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void Renderer::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kTransformChanged, &HandleTransformChanged, kMessageParameterInt);
}

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Enabled(true), m_TransformDirty(true), m_BoundsDirty(true)
{
}

void Renderer::TransferWrite(StreamWriteTransfer&)
{
    ReportFileFormNotYet(*this);
}

void Renderer::TransferRead(StreamReadTransfer&)
{
    ReportFileFormNotYet(*this);
}

void Renderer::TransferTypeTree(TypeTreeBuildTransfer&)
{
    ReportFileFormNotYet(*this);
}

void Renderer::TransferRemap(ReferenceRemapTransfer& transfer)
{
    Super::TransferRemap(transfer);
}

void Renderer::MarkTransformDirty()
{
    m_TransformDirty = true;
    MarkBoundsDirty();
}

void Renderer::UpdateTransformInfo()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    if (m_TransformDirty)
    {
        m_TransformInfo.invScale = 1.0f;
        m_TransformInfo.transformType = transform->GetLocalToWorldMatrix(m_TransformInfo.worldMatrix);
    }
    if (m_BoundsDirty)
        UpdateLocalBounds();
    TransformBoxByMatrix(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
    if (m_TransformInfo.transformType != 0)
    {
        // The world matrix keeps rotation and uniform scale; a non-uniform
        // scale goes into the local bounds.
        Matrix4x4f scale;
        float uniformScale = 1;
        const int kind = transform->ComputeMatrixWithScaleSplit(m_TransformInfo.worldMatrix, scale, uniformScale);
        m_TransformInfo.invScale = 1.0f / uniformScale;
        if ((kind & kNonUniformScaleTransformKind) != 0)
        {
            UpdateLocalBounds();
            const AABB unscaled = m_TransformInfo.localAABB;
            TransformBoxByMatrix(unscaled, scale, m_TransformInfo.localAABB);
        }
    }
}

void Renderer::GetWorldAABB(AABB& out)
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        ClearDirtyFlags();
    }
    out = m_TransformInfo.worldAABB;
}
