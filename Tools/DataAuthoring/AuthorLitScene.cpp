/*
 * Builds the objects of a small lit scene in memory: a shader read from a source file, a cube mesh
 * with its material, a round spot cookie, and the game objects for the cube and the light.
 * MakeLitSceneAssets has to run before MakeLitCube, which takes its mesh and material from the
 * returned struct, and a caller tells failure by that struct's null shader. Colours, angles and
 * intensity come from LitSceneLook, so a change of the look belongs there. Nothing is written to
 * disk here; the objects go back to the caller.
 */
#include "Tools/DataAuthoring/AuthorLitScene.h"
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshPrimitives.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

Shader* MakeShaderFromSource(const std::string& shaderFolder, const char* fileName, ScriptMapper& mapper)
{
    const std::string path = shaderFolder + "/" + fileName;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A missing file leaves the stream failed and an empty one leaves the text empty. Both end
    // here, before an object is created, so a failure adds nothing to the mapper.
    if (!in || text.str().empty())
    {
        ErrorStringMsg("Could not read the shader source '%s'", path.c_str());
        return nullptr;
    }
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    // The tool has no device to compile for: the text is stored, the player compiles it.
    shader->SetScriptText(EngineString(text.str().c_str()));
    // The shader is listed under the name it reports itself, which need not resemble the file
    // name.
    mapper.AddShader(shader, shader->GetShaderName());
    return shader;
}

LitSceneAssets MakeLitSceneAssets(const std::string& shaderFolder, ScriptMapper& mapper)
{
    // The members start null and the early return hands them back that way, so a null shader also
    // means no mesh and no material.
    LitSceneAssets assets;
    Shader* shader = MakeShaderFromSource(shaderFolder, "Diffuse.shader", mapper);
    if (shader == nullptr)
        return assets;

    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    mesh->SetName("Cube");
    FillCubeMesh(*mesh, 1.0f);

    Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemBaseObject);
    material->SetName("Cube Material");
    material->SetShader(shader);
    const float* c = LitSceneLook::kMaterialColor;
    material->SetColor(FastPropertyName::InternName("_Color"), ColorRGBAf(c[0], c[1], c[2], 1.0f));

    assets.shader = shader;
    assets.mesh = mesh;
    assets.material = material;
    return assets;
}

Object* MakeSoftSpotCookie()
{
    const int size = 64;
    Texture2D* cookie = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    cookie->SetName("Soft");
    // Alpha8 holds one byte a pixel, which is why the loop below can index the data as y * size +
    // x.
    cookie->AllocateImage(size, size, kTexFormatAlpha8, kTextureCreateMipChain, 1);
    uint8_t* pixels = cookie->GetImageData();
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // Full at the centre, smoothly down to nothing at the inscribed circle.
            const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            const float t = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            // Smoothstep is flat at both ends, so the spot has no visible rim: t = 0.5 gives 0.25
            // * 2 = 0.5, and 127.5 rounds to 128.
            pixels[y * size + x] = uint8_t(std::lround(t * t * (3 - 2 * t) * 255));
        }
    cookie->GenerateMipLevels();
    return cookie;
}

void SetLitSceneAmbient(RenderSettings& settings)
{
    const float* a = LitSceneLook::kAmbient;
    settings.SetAmbientLight(ColorRGBAf(a[0], a[1], a[2], 1.0f));
}

GameObject* MakeLitCube(const LitSceneAssets& assets)
{
    GameObject* cube = CreateGameObjectWithComponents("Cube", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (cube == nullptr)
        return nullptr;
    // In front of the camera, the face towards it lit.
    cube->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 1, 0));
    // The struct carries plain Object pointers and these casts are unchecked, so it must hold a
    // Mesh here and a Material below.
    cube->QueryComponent<MeshFilter>()->SetMesh(static_cast<Mesh*>(assets.mesh));
    Renderer* renderer = cube->QueryComponent<Renderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(MaterialReference(static_cast<Rarod::Material*>(assets.material)), 0);
    return cube;
}

GameObject* MakeLitSceneLight()
{
    GameObject* sun = CreateGameObjectWithComponents("Sun", "Transform", "Light", nullptr);
    if (sun == nullptr)
        return nullptr;
    // Looking along +z, pitched down and turned: it lights the face the camera sees.
    sun->QueryComponent<Transform>()->SetLocalEulerAngles(
        Vector3f(LitSceneLook::kLightPitchDegrees, LitSceneLook::kLightYawDegrees, 0));
    Light* light = sun->QueryComponent<Light>();
    light->SetType(Light::kDirectional);
    const float* c = LitSceneLook::kLightColor;
    light->SetColor(ColorRGBAf(c[0], c[1], c[2], 1.0f));
    light->SetIntensity(LitSceneLook::kLightIntensity);
    light->GetShadowSettingsForEdit().m_Type = ShadowSettings::kHardShadows;
    light->GetShadowSettingsForEdit().m_Strength = 1.0f;
    return sun;
}
