/*
 * Builds the showcase GUI and the 3D text and adds both to the main scene's file. The GUI half
 * makes a script asset, attaches a behaviour for it to a new object and writes the ShowcaseGuiLook
 * values into the behaviour's fields by name. The text half finds the built-in font's material,
 * hands a TextMeshSpec to MakeTextMeshObject and hangs the result under the camera. Each hierarchy
 * is added to the file after its values are set, and the first step that fails ends the work with
 * false.
 */
#include "Tools/DataAuthoring/AuthorShowcaseGui.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include "Tools/DataAuthoring/AuthorData.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"
#include "Tools/DataAuthoring/AuthorTextMesh.h"

namespace
{
// The order is x, y, width, height: kField {6, 22, 74, 26} ends 80 across and 48 down, 4 above the
// scroll view's top at 52. The parameter is really a pointer, so the caller must pass four floats.
Rectf RectOf(const float r[4])
{
    return Rectf(r[0], r[1], r[2], r[3]);
}
} // namespace

bool AddShowcaseGui(FileAuthor& mainData, const AuthoringOptions& options, Object* monoManager, GameObject& camera)
{
    // This counts as success, and it comes before the manager check, so a level with probe scripts
    // may pass a null manager.
    if (!options.scripts.empty())
        return true;
    if (monoManager == nullptr)
    {
        ErrorString("The engine scene's GUI needs the managed-runtime manager in mainData");
        return false;
    }
    MonoScript* script = MakeScriptAsset(*monoManager, options.folder, "Assembly-CSharp.dll", "ShowcaseGui");
    if (script == nullptr)
        return false;
    mainData.Add(ScriptAssetObject(script));
    GameObject* gui = MakeNode("Showcase GUI", nullptr);
    Object* behaviour = AttachStoredBehaviour(*gui, script);
    const Rectf window = RectOf(ShowcaseGuiLook::kWindow), field = RectOf(ShowcaseGuiLook::kField),
                scroll = RectOf(ShowcaseGuiLook::kScroll), content = RectOf(ShowcaseGuiLook::kContent);
    const float buttonHeight = ShowcaseGuiLook::kButtonHeight;
    // The chain stops at its first failure, so a null behaviour is never dereferenced. The field
    // names are plain strings that the compiler cannot check: renaming a field in the script means
    // renaming it here.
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
    // The cast also gives null for an object of another type, so a wrong local ID ends here as a
    // missing material does.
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
    // Parented before it is placed, so that the local position is measured from the camera: 1.6 up
    // and 6 ahead.
    placed->ChangeParent(eye, 0);
    const float* p = ShowcaseGuiLook::kTextPosition;
    placed->SetLocalPosition(Vector3f(p[0], p[1], p[2]));
    mainData.AddHierarchy(*text);
    return true;
}
