#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(GraphicsSettings, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

void GraphicsSettings::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &RegisterClass, &InitializeClass, nullptr, &CleanupClass);
}

void GraphicsSettings::InitializeClass()
{
    CameraManager::Create();
}

void GraphicsSettings::CleanupClass()
{
    CameraManager::Destroy();
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

GraphicsSettings::~GraphicsSettings() = default;

template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
}
