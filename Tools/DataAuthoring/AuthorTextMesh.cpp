#include "Tools/DataAuthoring/AuthorTextMesh.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"

GameObject* MakeLevelTitle(Rarod::Material& fontMaterial)
{
    GameObject* go = CreateGameObjectWithComponents("Title", "Transform", "MeshRenderer", nullptr);
    if (go == nullptr)
        return nullptr;
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 2, 0));
    Renderer* renderer = static_cast<Renderer*>(go->FindComponentOfExactClass(CLASS_MeshRenderer));
    // Attached as a stored file holds it, never awoken: the tool has no font
    // face or device, and the player lays the text out when it loads.
    TextMesh* text = dynamic_cast<TextMesh*>(CreateObjectOfClass(CLASS_TextMesh, 0, kMemBaseObject, kCreateObjectDefault));
    if (text == nullptr || renderer == nullptr)
        return nullptr;
    text->SetDefaults();
    go->AppendComponent(text);
    text->SetText(LevelTitleLook::kText);
    text->SetCharacterSize(LevelTitleLook::kCharacterSize);
    text->SetAnchor(LevelTitleLook::kAnchor);
    text->SetAlignment(LevelTitleLook::kAlignment);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(MaterialReference(&fontMaterial), 0);
    return go;
}
