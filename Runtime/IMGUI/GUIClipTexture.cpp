/*
 * Makes the 16 x 16 clip mask and the two GUI materials on demand, keeps them in the three
 * globals, and computes the matrix that lays the mask over a clip rectangle. The mask sits in the
 * global property sheet and takes its coordinates from vertex positions, so moving the clip area
 * needs only a new device matrix. Asking for either material also makes the mask.
 * CleanupClipTexture empties the globals, and the next request fills them again.
 */
#include "Runtime/IMGUI/GUIClipTexture.h"
#include <limits>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/GfxDevice/ShaderTexEnv.h"
#include "Runtime/GUIElements/GUIClipArea.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const uint32_t kGUIHideFlags = 13;
PPtr<Texture2D> g_ClipTexture;
PPtr<Rarod::Material> g_BlitMaterial;
PPtr<Rarod::Material> g_BlendMaterial;

void ClipBorder(Texture2D*, uint8_t* pixel, int x, int y, int width, int height)
{
    *pixel = (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 0 : 255;
}

Rarod::Material* MaterialFromBuiltinShader(PPtr<Rarod::Material>& material, const char* shaderName)
{
    // The mask comes first, so asking for a material is enough to have the global clip texture set
    // as well.
    IMGUI::InitializeClipTexture();
    if (Rarod::Material* existing = material)
        return existing;
    Shader* shader = dynamic_cast<Shader*>(
        ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Shader, shaderName));
    // The global stays unset when the shader is not found, so the next request searches again.
    if (shader == nullptr)
        return nullptr;
    Rarod::Material* made = Rarod::Material::CreateWithShader(shader, kGUIHideFlags);
    material = made;
    return made;
}
} // namespace

namespace IMGUI
{
void InitializeClipTexture()
{
    if (static_cast<Texture2D*>(g_ClipTexture) != nullptr)
        return;
    Texture2D* texture = BuiltinTextures::CreateFromFunction(16, 16, kTexFormatAlpha8, &ClipBorder, 0);
    // A failed creation leaves g_ClipTexture unset, and the next call tries again.
    if (texture == nullptr)
        return;
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    g_ClipTexture = texture;
    ShaderScript::TexEnvEntry& entry =
        ShaderScript::GlobalPropertySheet().PutTexture(FastPropertyName::InternName("_GUIClipTexture"), texture);
    if (entry.texEnv != nullptr)
    {
        entry.texEnv->SetMatrixProperty(FastPropertyName::InternName("_GUIClipTextureMatrix"));
        entry.texEnv->SetTexGen(kTexGenEyeLinear);
    }
}

Texture2D* GetClipTexture()
{
    return g_ClipTexture;
}

Rarod::Material* GetBlitMaterial()
{
    return MaterialFromBuiltinShader(g_BlitMaterial, "Internal-GUITextureBlit.shader");
}

Rarod::Material* GetBlendMaterial()
{
    return MaterialFromBuiltinShader(g_BlendMaterial, "Internal-GUITextureClip.shader");
}

void SetClipTextureMatrix(const Rectf& v)
{
    const int index = GUIClipTextureMatrixIndex();
    if (index < 0)
        return;
    Matrix4x4f m;
    m.SetIdentity();
    // An empty area maps everything onto the transparent border.
    if (v.width > 0.0f)
    {
        // For x = 100 and width = 200 the scale is 0.875 / 200 = 0.004375 and the offset 0.0625 -
        // 0.4375 = -0.375. Position 100 then gives 0.0625 and position 300 gives 0.9375.
        m.Get(0, 0) = (kGUIClipInsideMax - kGUIClipInsideMin) / v.width;
        m.Get(0, 3) = kGUIClipInsideMin - m.Get(0, 0) * v.x;
    }
    else
    {
        m.Get(0, 0) = 0.0f;
        m.Get(0, 3) = -1.0f;
    }
    if (v.height > 0.0f)
    {
        m.Get(1, 1) = (kGUIClipInsideMax - kGUIClipInsideMin) / v.height;
        m.Get(1, 3) = kGUIClipInsideMin - m.Get(1, 1) * v.y;
    }
    else
    {
        m.Get(1, 1) = 0.0f;
        m.Get(1, 3) = -1.0f;
    }
    // The third coordinate is 1 whatever the depth of the vertex.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    CurrentGfxDevice().GetBuiltinParams().Matrix(index) = m;
}

void CleanupClipTexture()
{
    for (PPtr<Rarod::Material>* material : {&g_BlitMaterial, &g_BlendMaterial})
    {
        // A material that was never made is skipped, but its reference is reset all the same.
        if (Rarod::Material* m = *material)
            DestroyObjectNow(m);
        *material = PPtr<Rarod::Material>();
    }
    if (Texture2D* texture = g_ClipTexture)
        DestroyObjectNow(texture);
    g_ClipTexture = PPtr<Texture2D>();
}
} // namespace IMGUI
