/*
 * Makes a game object that shows 3D text: a text mesh holding the string and its layout settings,
 * beside a mesh renderer with the font's material. MakeTextMeshObject does the work for any spec,
 * and MakeLevelTitle calls it with the fixed title values and then places the result.
 */
#include "Tools/DataAuthoring/AuthorTextMesh.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"

GameObject* MakeTextMeshObject(const TextMeshSpec& spec, Rarod::Material& fontMaterial)
{
    // The closing nullptr ends the variable list of component names.
    GameObject* go = CreateGameObjectWithComponents(spec.name, "Transform", "MeshRenderer", nullptr);
    if (go == nullptr)
        return nullptr;
    Renderer* renderer = static_cast<Renderer*>(go->FindComponentOfExactClass(CLASS_MeshRenderer));
    // Attached as a stored file holds it, never awoken: the tool has no font
    // face or device, and the player lays the text out when it loads.
    TextMesh* text = dynamic_cast<TextMesh*>(CreateObjectOfClass(CLASS_TextMesh, 0, kMemBaseObject, kCreateObjectDefault));
    if (text == nullptr || renderer == nullptr)
        return nullptr;
    // Defaults go in first, so that the spec's values below replace them and whatever the spec
    // does not cover keeps its default.
    text->SetDefaults();
    go->AppendComponent(text);
    text->SetText(spec.text);
    text->SetCharacterSize(spec.characterSize);
    text->SetAnchor(spec.anchor);
    text->SetAlignment(spec.alignment);
    text->SetColor(spec.color);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(MaterialReference(&fontMaterial), 0);
    return go;
}

GameObject* MakeLevelTitle(Rarod::Material& fontMaterial)
{
    const TextMeshSpec spec = {"Title",
                               LevelTitleLook::kText,
                               LevelTitleLook::kCharacterSize,
                               LevelTitleLook::kAnchor,
                               LevelTitleLook::kAlignment,
                               ColorRGBA32(255, 255, 255, 255)};
    GameObject* go = MakeTextMeshObject(spec, fontMaterial);
    // The object has no parent here, so this puts the title 2 units above the world's origin.
    if (go != nullptr)
        go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 2, 0));
    return go;
}
