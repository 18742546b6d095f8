#include "Tools/DataAuthoring/AuthorData.h"
#include "Tools/DataAuthoring/AuthorLanguages.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/LightmapSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataAuthoring/AuthorAnimation.h"
#include "Tools/DataAuthoring/AuthorAudio.h"
#include "Tools/DataAuthoring/AuthorLitScene.h"
#include "Tools/DataAuthoring/AuthorScripts.h"
#include "Tools/DataAuthoring/AuthorTextMesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kFirstSceneLocalID = 18;

class FileAuthor
{
public:
    explicit FileAuthor(const char* name) : m_Path(name), m_NextLocalID(1) {}
    void Add(Object* object, int localID = 0)
    {
        if (object == nullptr)
            return;
        if (localID == 0)
            localID = m_NextLocalID;
        m_NextLocalID = std::max(m_NextLocalID, localID + 1);
        PersistentManagerInstance().MakeObjectPersistent(object->GetInstanceID(), m_Path, localID);
    }
    // Game object, its components, then its children.
    void AddHierarchy(GameObject& go)
    {
        Add(&go);
        for (int i = 0; i < go.GetComponentCount(); ++i)
            Add(go.GetComponentPtrAtIndex(i));
        if (Transform* t = go.QueryComponent<Transform>())
            for (int i = 0; i < t->GetChildrenCount(); ++i)
                AddHierarchy(t->GetChild(i).GetGameObject());
    }
    void SetNextLocalID(int id) { m_NextLocalID = id; }
    bool Write() { return PersistentManagerInstance().WriteFile(m_Path); }

private:
    EngineString m_Path;
    int m_NextLocalID;
};

// Behaviours are written as a stored file holds them: attached with their
// script but never awoken, so no script code (Start, coroutines) runs in the
// tool, which has no player loop.
bool AttachStoredBehaviour(GameObject& gameObject, MonoScript* script)
{
    Component* behaviour = dynamic_cast<Component*>(
        CreateObjectOfClass(CLASS_MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (behaviour == nullptr || hooks == nullptr || hooks->setScript == nullptr)
        return false;
    behaviour->SetDefaults();
    gameObject.AppendComponent(behaviour);
    hooks->setScript(*behaviour, script);
    return true;
}

GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
    if (go != nullptr && parent != nullptr)
        go->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(), 0);
    return go;
}
} // namespace

bool AuthorDataFolder(const AuthoringOptions& options)
{
    PersistentManager& pm = PersistentManagerInstance();
    const EngineString folder(options.folder.c_str());
    if (!MakeDirectoryTree(options.folder))
    {
        ErrorStringMsg("Could not create the data folder '%s'", options.folder.c_str());
        return false;
    }
    for (const char* name : {"mainData", "sharedassets0.assets", "level1"})
        pm.SetPathRedirect(name, folder + "/" + name);
    pm.SetPathRedirect(kBuiltinResourcesPath, folder + "/rarod default resources");

    // Shared assets: the preload list at local ID 1, then the assets.
    FileAuthor shared("sharedassets0.assets");
    PreloadData* preload = static_cast<PreloadData*>(CreateObjectOfClass(CLASS_PreloadData, 0, kMemBaseObject, kCreateObjectDefault));
    preload->SetName("PreloadData");
    shared.Add(preload, 1);
    PreloadData* catalogue = static_cast<PreloadData*>(CreateObjectOfClass(CLASS_PreloadData, 0, kMemBaseObject, kCreateObjectDefault));
    catalogue->SetName("LevelCatalogue");
    shared.Add(catalogue, 2);
    PreloadData* unused = static_cast<PreloadData*>(CreateObjectOfClass(CLASS_PreloadData, 0, kMemBaseObject, kCreateObjectDefault));
    unused->SetName("UnusedAsset");
    shared.Add(unused, 3);
    preload->m_Assets.push_back(PPtr<Object>(catalogue));
    // The sounds, preloaded with the shared assets.
    const std::vector<Object*> clips = MakeAuthoredAudioClips(options.folder + "/sharedassets0.assets.resS");
    if (clips.empty())
        return false;
    for (Object* clip : clips)
    {
        shared.Add(clip);
        preload->m_Assets.push_back(PPtr<Object>(clip));
    }

    // The global managers at their slots' local IDs.
    FileAuthor mainData("mainData");
    Object* monoManager = nullptr;
    ScriptMapper* mapper = nullptr;
    const ManagerSlotTable& table = GetManagerSlotTable();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if (table.managerClassIDs[slot] < 0 ||
            std::find(options.omittedManagerSlots.begin(), options.omittedManagerSlots.end(), slot) !=
                options.omittedManagerSlots.end())
            continue;
        Object* manager = MakeAuthoredManager(table.managerClassIDs[slot], AuthoredAssemblyNames(options));
        if (manager == nullptr)
        {
            ErrorStringMsg("No class to author global manager #%i", slot);
            return false;
        }
        mainData.Add(manager, slot + 1);
        if (IsScriptingManager(*manager))
            monoManager = manager;
        if (manager->GetClassIDOfInstance() == CLASS_ScriptMapper)
            mapper = static_cast<ScriptMapper*>(manager);
    }

    // The lit scene's assets are shared; the mapper lists the shader.
    if (mapper == nullptr)
    {
        ErrorString("The lit scene needs the script mapper in mainData");
        return false;
    }
    const LitSceneAssets lit = MakeLitSceneAssets(options.shaderFolder, *mapper);
    if (lit.shader == nullptr)
        return false;
    for (Object* asset : {lit.shader, lit.mesh, lit.material})
        shared.Add(asset);
    // The unlit textured shader the AR layer draws textures with.
    Shader* unlit = MakeShaderFromSource(options.shaderFolder, "Unlit-Texture.shader", *mapper);
    if (unlit == nullptr)
        return false;
    shared.Add(unlit);

    // The first level: its managers and a small scene.
    mainData.SetNextLocalID(kFirstSceneLocalID);
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
        if (table.managerClassIDs[slot] >= 0)
        {
            Object* manager = MakeDefaultManager(table.managerClassIDs[slot]);
            if (RenderSettings* settings = dynamic_cast<RenderSettings*>(manager))
                SetLitSceneAmbient(*settings);
            mainData.Add(manager);
        }
    // Script assets follow the managers; the scripts sit on their own game object.
    if (!options.scripts.empty())
    {
        if (monoManager == nullptr)
        {
            ErrorString("Scripts need the managed-runtime manager in mainData");
            return false;
        }
        GameObject* probe = MakeNode("Probe", nullptr);
        for (const AuthoringOptions::Script& entry : options.scripts)
        {
            MonoScript* script = MakeScriptAsset(*monoManager, options.folder, entry.assembly, entry.className);
            if (script == nullptr)
                return false;
            mainData.Add(ScriptAssetObject(script));
            if (!AttachStoredBehaviour(*probe, script))
            {
                ErrorStringMsg("Could not add the script %s", entry.className.c_str());
                return false;
            }
        }
        mainData.AddHierarchy(*probe);
    }
    GameObject* world = MakeNode("World", nullptr);
    MakeNode("Marker", world);
    MakeNode("Creature", world);
    mainData.AddHierarchy(*world);
    if (options.animatedObjects)
    {
        const AnimatedLevelObjects animated = MakeAnimatedLevelObjects();
        if (animated.roots.empty())
            return false;
        for (Object* clip : animated.clips)
            mainData.Add(clip);
        for (GameObject* root : animated.roots)
            mainData.AddHierarchy(*root);
    }
    // The camera that draws the first level, a little above and behind the marker.
    GameObject* camera = MakeNode("Main Camera", nullptr);
    camera->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 1, -10));
    Camera* view = static_cast<Camera*>(AddComponentByName(*camera, "Camera", nullptr));
    if (view == nullptr)
        return false;
    // No skybox: the lit scene stands on the camera's own colour.
    view->SetClearFlags(Camera::kClearSolidColor);
    mainData.AddHierarchy(*camera);
    GameObject* cube = MakeLitCube(lit);
    if (cube == nullptr)
        return false;
    mainData.AddHierarchy(*cube);
    GameObject* sun = MakeLitSceneLight();
    if (sun == nullptr)
        return false;
    mainData.AddHierarchy(*sun);

    // The engine's own resources the scenes may ask for; the mapper lists the
    // shaders found by name.
    FileAuthor builtin(kBuiltinResourcesPath);
    builtin.Add(MakeSoftSpotCookie(), 10001);
    const std::vector<std::pair<Object*, int>> resources = MakeBuiltinResources(options.shaderFolder, mapper);
    if (resources.empty())
        return false;
    Rarod::Material* fontMaterial = nullptr;
    for (const std::pair<Object*, int>& resource : resources)
    {
        builtin.Add(resource.first, resource.second);
        if (resource.second == kBuiltinFontMaterialLocalID)
            fontMaterial = dynamic_cast<Rarod::Material*>(resource.first);
    }

    // The second level, with its title in the built-in font.
    FileAuthor level1("level1");
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
        if (table.managerClassIDs[slot] >= 0)
            level1.Add(MakeDefaultManager(table.managerClassIDs[slot]));
    GameObject* arena = MakeNode("Arena", nullptr);
    MakeNode("Target", arena);
    level1.AddHierarchy(*arena);
    GameObject* title = fontMaterial != nullptr ? MakeLevelTitle(*fontMaterial) : nullptr;
    if (title == nullptr)
        return false;
    level1.AddHierarchy(*title);

    const std::string bundle = options.folder.substr(0, options.folder.find_last_of('/'));
    return shared.Write() && mainData.Write() && level1.Write() && builtin.Write() && AuthorLanguageFolders(bundle);
}
