/*
 * Equips the play scene for augmented reality by adding two scripts to the existing camera and
 * building two root objects, a data-set loader and an image marker. AddPlaySceneAr gets each
 * behaviour from Attach, which makes the script asset, records it in `out.scripts` and then puts
 * the behaviour on the object. The session and the new roots are written to `out` only after
 * everything has succeeded, while script assets are recorded as they are made.
 */
#include "Tools/DataAuthoring/AuthorPlayAr.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorScripts.h"
#include "Tools/DataAuthoring/AuthorTrak.h"

namespace
{
const char* const kArAssembly = "Assembly-RarodScript-firstpass.dll";

Object* Attach(const PlaySceneInputs& inputs, GameObject& go, const char* className, PlaySceneObjects& out,
              const char* assembly = kArAssembly)
{
    MonoScript* script = MakeScriptAsset(*inputs.monoManager, inputs.dataFolder, assembly, className);
    if (script == nullptr)
        return nullptr;
    out.scripts.push_back(ScriptAssetObject(script));
    Object* behaviour = AttachStoredBehaviour(go, script);
    if (behaviour == nullptr)
        ErrorStringMsg("Could not add the script %s", className);
    return behaviour;
}
} // namespace

bool AddPlaySceneAr(const PlaySceneInputs& inputs, GameObject& arCamera, Object& broadcaster, Object& creatureRenderer,
                    PlaySceneObjects& out)
{
    Object* session = Attach(inputs, arCamera, "TrakSessionBehaviour", out);
    Object* screen = Attach(inputs, arCamera, "InitErrorScreen", out);
    GameObject* loaderObject = MakeNode("DataSetLoader", nullptr);
    GameObject* marker = MakeNode(kPlaySceneMarkerName, nullptr);
    // The two nodes are dereferenced further down, so all four results are tested here, before the
    // first field is written.
    if (session == nullptr || screen == nullptr || loaderObject == nullptr || marker == nullptr)
        return false;
    const int cameraMode = -1, originMode = 1;
    // Once `ok` is false, short-circuiting skips the later field writes, but the Attach calls
    // still run. That is why each later behaviour has its own null test.
    bool ok = SetScriptValueField(*session, "cameraMode", &cameraMode) &&
              SetScriptValueField(*session, "originMode", &originMode);

    Object* loader = Attach(inputs, *loaderObject, "DataSetLoaderBehaviour", out);
    ok = ok && loader != nullptr && SetScriptStringArrayField(*loader, "dataSetsToLoad", {kPlaySceneMarkerName}) &&
         SetScriptStringArrayField(*loader, "dataSetsToActivate", {kPlaySceneMarkerName});

    // The behaviour's size is its longer side, the local scale's x.
    marker->QueryComponent<Transform>()->SetLocalScale(Vector3f(kRarodMarkerSize, 1.0f, kRarodMarkerSize));
    Object* target = Attach(inputs, *marker, "ImageTrackableBehaviour", out);
    // The loader's two lists, the trackable's name and the file name all come from
    // kPlaySceneMarkerName, so they stay equal; the path becomes "Trak/RarodMarker.xml".
    ok = ok && target != nullptr && SetScriptStringField(*target, "trackableName", kPlaySceneMarkerName) &&
         SetScriptStringField(*target, "dataSetPath", std::string("Trak/") + kPlaySceneMarkerName + ".xml");
    Object* toggle = Attach(inputs, *marker, "TargetVisibilityToggle", out, "Assembly-CSharp.dll");
    ok = ok && toggle != nullptr && SetScriptObjectField(*toggle, "broadcaster", &broadcaster) &&
         SetScriptObjectField(*toggle, "targetRenderer", &creatureRenderer);
    if (!ok)
        return false;
    out.arSession = session;
    out.roots.push_back(loaderObject);
    out.roots.push_back(marker);
    return true;
}
