/*
 * Declares the classes of the rendering, mesh, text and GUI element code in one fixed sequence,
 * guarded by a function-local flag so that the sequence runs once per process. Renderer is
 * declared ahead of MeshRenderer and SkinnedMeshRenderer, and GUIElement ahead of GUILayer and
 * GUITexture.
 */
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"

void RegisterCameraClasses()
{
    static bool declared = false;
    if (declared)
        return;
    // The flag is set before the first declaration, so a call that came back in while the list was
    // still running would return at once.
    declared = true;
    GraphicsSettings::DeclareClass();
    Camera::DeclareClass();
    Renderer::DeclareClass();
    MeshRenderer::DeclareClass();
    MeshFilter::DeclareClass();
    SkinnedMeshRenderer::DeclareClass();
    SceneSettings::DeclareClass();
    Font::DeclareClass();
    TextMesh::DeclareClass();
    GUIElement::DeclareClass();
    GUILayer::DeclareClass();
    GUITexture::DeclareClass();
    RenderSettings::DeclareClass();
    Light::DeclareClass();
    LODGroup::DeclareClass();
    LightmapSettings::DeclareClass();
    Halo::DeclareClass();
    HaloManager::DeclareClass();
    FlareLayer::DeclareClass();
    Skybox::DeclareClass();
}
