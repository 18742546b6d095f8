#include "Tools/DataAuthoring/AuthorShowcaseGui.h"
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include "Tools/DataAuthoring/AuthorData.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"
#include "Tools/DataAuthoring/AuthorTextMesh.h"

namespace
{
// One pass a face, in the sky's face order (+z, -z, +x, -x, +y, -y), each
// showing its own texture.
const char* const kSixFacedSky = R"SKY(Shader "Sky/Six Faces" {
Properties {
	_FrontTex ("Front (+Z)", 2D) = "white" {}
	_BackTex ("Back (-Z)", 2D) = "white" {}
	_LeftTex ("Left (+X)", 2D) = "white" {}
	_RightTex ("Right (-X)", 2D) = "white" {}
	_UpTex ("Up (+Y)", 2D) = "white" {}
	_DownTex ("Down (-Y)", 2D) = "white" {}
}
SubShader {
	Tags { "Queue"="Background" "RenderType"="Background" }
	Cull Off ZWrite Off Fog { Mode Off }
	Pass { SetTexture [_FrontTex] { combine texture } }
	Pass { SetTexture [_BackTex] { combine texture } }
	Pass { SetTexture [_LeftTex] { combine texture } }
	Pass { SetTexture [_RightTex] { combine texture } }
	Pass { SetTexture [_UpTex] { combine texture } }
	Pass { SetTexture [_DownTex] { combine texture } }
}
})SKY";

ColorRGBAf Colour(const float rgb[3])
{
    return ColorRGBAf(rgb[0], rgb[1], rgb[2], 1.0f);
}

// A face of the sky: rows from its bottom edge (v 0) to its top edge (v 1)
// blending `bottom` into `top`, clamped so the faces meet without seams.
Texture2D* SkyFace(const char* name, const ColorRGBAf& bottom, const ColorRGBAf& top)
{
    const int width = 4, height = ShowcaseGuiLook::kSkyTextureHeight;
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetName(name);
    if (!texture->AllocateImage(width, height, kTexFormatRGBA32, 0, 1))
        return nullptr;
    std::vector<ColorRGBAf> pixels;
    for (int row = 0; row < height; ++row)
        pixels.insert(pixels.end(), width, Lerp(bottom, top, float(row) / float(height - 1)));
    texture->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0, 0);
    texture->SetWrapMode(1);
    return texture;
}

// The six-faced sky with its textures, added to the file, on the camera's
// own Skybox component; the camera clears to it.
bool AddCameraSky(FileAuthor& file, GameObject& camera)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    // Stored as text: the player compiles it.
    shader->SetScriptText(EngineString(kSixFacedSky));
    Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
    material->SetName("Showcase Sky");
    file.Add(shader);
    file.Add(material);
    const ColorRGBAf horizon = Colour(ShowcaseGuiLook::kHorizon), zenith = Colour(ShowcaseGuiLook::kZenith),
                     ground = Colour(ShowcaseGuiLook::kGround);
    struct Face
    {
        const char* property;
        ColorRGBAf bottom, top;
    } faces[] = {{"_FrontTex", horizon, zenith}, {"_BackTex", horizon, zenith}, {"_LeftTex", horizon, zenith},
                 {"_RightTex", horizon, zenith}, {"_UpTex", zenith, zenith},   {"_DownTex", ground, ground}};
    for (const Face& face : faces)
    {
        Texture2D* texture = SkyFace(face.property + 1, face.bottom, face.top);
        if (texture == nullptr)
        {
            ErrorStringMsg("Could not make the sky's texture %s", face.property);
            return false;
        }
        file.Add(texture);
        material->SetTexture(FastPropertyName::InternName(face.property), texture);
    }
    Skybox* skybox = static_cast<Skybox*>(AddComponentReported(camera, "Skybox"));
    Camera* view = camera.QueryComponent<Camera>();
    if (skybox == nullptr || view == nullptr)
        return false;
    // The camera may already be in the file: its new component joins it.
    file.Add(skybox);
    skybox->SetMaterial(PPtr<Rarod::Material>(material));
    view->SetClearFlags(Camera::kClearSkybox);
    return true;
}

Rectf RectOf(const float r[4])
{
    return Rectf(r[0], r[1], r[2], r[3]);
}
} // namespace

bool AddShowcaseGui(FileAuthor& mainData, const AuthoringOptions& options, Object* monoManager, GameObject& camera)
{
    if (!AddCameraSky(mainData, camera))
        return false;
    if (!options.scripts.empty())
        return true;
    if (monoManager == nullptr)
    {
        ErrorString("The engine scene's GUI needs the managed-runtime manager in mainData");
        return false;
    }
    MonoScript* script = MakeScriptAsset(*monoManager, options.folder, kEngineSceneAssembly, "ShowcaseGui");
    if (script == nullptr)
        return false;
    mainData.Add(ScriptAssetObject(script));
    GameObject* gui = MakeNode("Showcase GUI", nullptr);
    Object* behaviour = AttachStoredBehaviour(*gui, script);
    const Rectf window = RectOf(ShowcaseGuiLook::kWindow), field = RectOf(ShowcaseGuiLook::kField),
                scroll = RectOf(ShowcaseGuiLook::kScroll), content = RectOf(ShowcaseGuiLook::kContent);
    const float buttonHeight = ShowcaseGuiLook::kButtonHeight;
    if (behaviour == nullptr || !SetScriptValueField(*behaviour, "windowRect", &window) ||
        !SetScriptValueField(*behaviour, "fieldRect", &field) || !SetScriptValueField(*behaviour, "scrollRect", &scroll) ||
        !SetScriptValueField(*behaviour, "contentRect", &content) ||
        !SetScriptValueField(*behaviour, "buttonHeight", &buttonHeight) ||
        !SetScriptStringField(*behaviour, "title", ShowcaseGuiLook::kTitle))
        return false;
    mainData.AddHierarchy(*gui);

    // The built-in font's material, found as the player finds it: by its
    // file and local ID.
    Rarod::Material* fontMaterial = dynamic_cast<Rarod::Material*>(ResolveInstanceID(
        PersistentManagerInstance().InstanceIDForPathAndLocalID(kBuiltinResourcesPath, kBuiltinFontMaterialLocalID)));
    if (fontMaterial == nullptr)
    {
        ErrorString("The engine scene's 3D text needs the built-in font's material");
        return false;
    }
    const unsigned char* c = ShowcaseGuiLook::kTextColor;
    const TextMeshSpec spec = {"Showcase Text",
                               ShowcaseGuiLook::kText,
                               ShowcaseGuiLook::kCharacterSize,
                               ShowcaseGuiLook::kTextAnchor,
                               ShowcaseGuiLook::kTextAlignment,
                               ColorRGBA32(c[0], c[1], c[2], c[3])};
    GameObject* text = MakeTextMeshObject(spec, *fontMaterial);
    Transform* eye = camera.QueryComponent<Transform>();
    if (text == nullptr || eye == nullptr)
        return false;
    Transform* placed = text->QueryComponent<Transform>();
    placed->ChangeParent(eye, 0);
    const float* p = ShowcaseGuiLook::kTextPosition;
    placed->SetLocalPosition(Vector3f(p[0], p[1], p[2]));
    mainData.AddHierarchy(*text);
    return true;
}
