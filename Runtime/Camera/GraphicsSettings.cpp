/*
 * Serialises the list of always-included shaders and, through its class callbacks, connects
 * cameras and pooled textures to the shader library. InitializeClass makes the camera manager,
 * then installs a table of hooks: the Grab functions here plus the temporary pool's acquire and
 * release. A grab pass can so find the current camera, learn its target and rectangle, copy the
 * framebuffer and publish the copy as a global texture. CleanupClass undoes this in reverse order.
 */
#include "Runtime/Camera/GraphicsSettings.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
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

namespace
{
// Grab passes copy what the camera being rendered has drawn so far into a
// pooled texture; the render gives them back with its other temporaries.
Camera* GrabCurrentCamera()
{
    CameraManager* manager = CameraManagerInstanceUnchecked();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

void GrabDescribeCamera(Camera* camera, ShaderScript::GrabCameraInfo& out)
{
    out.target = camera->GetCurrentTargetTexture();
    // A camera with no target texture leaves targetWidth and targetHeight as the caller set them.
    if (out.target != nullptr)
    {
        out.targetWidth = out.target->GetWidth();
        out.targetHeight = out.target->GetHeight();
    }
    const Rectf rect = camera->GetRenderTargetRect();
    out.pixelRect[0] = rect.x;
    out.pixelRect[1] = rect.y;
    out.pixelRect[2] = rect.width;
    out.pixelRect[3] = rect.height;
    out.projection = camera->GetProjectionMatrix();
    out.hdr = camera->IsHDRInUseThisFrame();
}

void GrabCopyFramebuffer(Camera* camera, RenderTexture* texture)
{
    // The same rectangle that GrabDescribeCamera reports, so copy and description agree. The casts
    // drop fractions: 10.7 becomes 10.
    const Rectf rect = camera->GetRenderTargetRect();
    texture->CopyFromFramebuffer(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
    texture->CorrectTexelSizeSign(false);
}

ShaderTexEnv* GrabPublishGlobal(RenderTexture* texture, int propertyId)
{
    texture->SetFilterMode(kTexFilterBilinear);
    texture->SetAsGlobalShaderTexture(propertyId);
    // The lookup has to follow the publishing above, because it returns the global sheet's entry
    // for this property.
    return ShaderScript::GlobalPropertySheet().FindTexEnv(propertyId);
}
} // namespace

void GraphicsSettings::InitializeClass()
{
    CameraManager::Create();
    InitializeRenderLoopKeywords();
    ShaderScript::GrabPassHooks hooks;
    hooks.currentCamera = &GrabCurrentCamera;
    hooks.describeCamera = &GrabDescribeCamera;
    hooks.getTemporary = &TempRenderTexturePool::Acquire;
    hooks.releaseTemporary = &TempRenderTexturePool::Release;
    hooks.copyFramebuffer = &GrabCopyFramebuffer;
    hooks.publishGlobal = &GrabPublishGlobal;
    ShaderScript::SetGrabPassHooks(hooks);
}

void GraphicsSettings::CleanupClass()
{
    // Textures are given back while the hooks, releaseTemporary among them, are still installed.
    // Empty hooks then replace them before the camera manager goes, so the table no longer leads
    // to GrabCurrentCamera and its manager lookup.
    ShaderScript::ReleaseGrabPassTextures();
    ShaderScript::SetGrabPassHooks(ShaderScript::GrabPassHooks());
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
