#include "Tools/DataAuthoring/AuthorData.h"
#include "Tools/DataAuthoring/AuthorLanguages.h"
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include <algorithm>
#include <fstream>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Tools/DataAuthoring/AuthorBuiltinResources.h"
#include "Tools/DataAuthoring/AuthorBuiltinSkin.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/DataAuthoring/AuthorAnimation.h"
#include "Tools/DataAuthoring/AuthorAudio.h"
#include "Tools/DataAuthoring/AuthorCreature.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Tools/DataAuthoring/AuthorLitScene.h"
#include "Tools/DataAuthoring/AuthorPictures.h"
#include "Tools/DataAuthoring/AuthorPlayScene.h"
#include "Tools/DataAuthoring/AuthorScripts.h"
#include "Tools/DataAuthoring/AuthorShowcase.h"
#include "Tools/DataAuthoring/AuthorShowcaseGui.h"
#include "Tools/DataAuthoring/AuthorTextMesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kFirstSceneLocalID = 18;
const char* const kResourcesFile = "resources.assets";

// Script assets follow the managers; the scripts sit on their own game object.
bool AddProbes(FileAuthor& mainData, const AuthoringOptions& options, Object* monoManager)
{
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
            if (AttachStoredBehaviour(*probe, script) == nullptr)
            {
                ErrorStringMsg("Could not add the script %s", entry.className.c_str());
                return false;
            }
        }
        mainData.AddHierarchy(*probe);
    }
    return true;
}

// The engine's own first level: the script probes, the lit cube under its
// light, the camera, the showcase of the pipeline around them and, when
// asked for, the animated objects.
bool AddEngineScene(FileAuthor& mainData, const AuthoringOptions& options, Object* monoManager,
                    const ShowcaseInputs& showcase)
{
    const LitSceneAssets& lit = showcase.lit;
    if (!AddProbes(mainData, options, monoManager))
        return false;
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
    if (!AddShowcaseGui(mainData, options, monoManager, *camera))
        return false;
    GameObject* cube = MakeLitCube(lit);
    if (cube == nullptr)
        return false;
    mainData.AddHierarchy(*cube);
    GameObject* sun = MakeLitSceneLight();
    if (sun == nullptr)
        return false;
    if (!options.shadows)
        sun->QueryComponent<Light>()->GetShadowSettingsForEdit().m_Type = ShadowSettings::kNoShadows;
    mainData.AddHierarchy(*sun);
    if (!AddEngineSceneFigure(mainData, *static_cast<Shader*>(lit.shader)))
        return false;
    return AddShowcase(mainData, showcase);
}

// The game's first level: the start-up scene; the game's assets go to the
// given file, the pictures and skins its screens load by path to the
// resources file.
bool AddGameScene(FileAuthor& mainData, FileAuthor& shared, FileAuthor& resourceFile, Object& monoManager,
                  const AuthoringOptions& options, ResourceManager* resources, Shader* fontShader, GameData& game)
{
    if (resources == nullptr || fontShader == nullptr)
    {
        ErrorString("The game's data needs the resource table and the built-in font shader");
        return false;
    }
    if (!MakeGameData(monoManager, options.folder, fontShader, *resources, game))
        return false;
    for (Object* asset : game.assets)
        shared.Add(asset);
    for (Object* asset : game.resourceAssets)
        resourceFile.Add(asset);
    for (Object* script : game.scripts)
        mainData.Add(script);
    for (GameObject* root : game.startupRoots)
        mainData.AddHierarchy(*root);
    return AddProbes(mainData, options, &monoManager);
}
// The play scene's objects in the game's second level, its clips, pictures
// and prefab with the shared assets and its resources in the table.
bool AddPlayScene(FileAuthor& mainData, FileAuthor& shared, FileAuthor& level, Object& monoManager,
                  const AuthoringOptions& options, const std::vector<Object*>& sounds, const LitSceneAssets& lit,
                  ResourceManager* resources, Object* language)
{
    if (resources == nullptr)
    {
        ErrorString("The play scene's resources need the resource table in mainData");
        return false;
    }
    PlaySceneInputs play;
    play.monoManager = &monoManager;
    play.dataFolder = options.folder;
    play.click = sounds[0];
    play.shutter = sounds[2];
    play.stretch = sounds[1];
    play.music = sounds[1];
    play.mesh = lit.mesh;
    play.material = lit.material;
    play.language = language;
    const PlaySceneObjects scene = MakePlayScene(play);
    if (scene.roots.empty())
        return false;
    for (Object* script : scene.scripts)
        mainData.Add(script);
    for (Object* asset : scene.assets)
        shared.Add(asset);
    for (GameObject* prefab : scene.prefabs)
        shared.AddHierarchy(*prefab);
    for (GameObject* root : scene.roots)
        level.AddHierarchy(*root);
    for (const auto& entry : scene.resources)
        resources->GetContainer().emplace(EngineString(entry.first.c_str()), PPtr<Object>(entry.second));
    return true;
}
// The game's bundle asks no banner feed: the built-in address is the
// maker's server, which a local run must not reach. Settings already there
// are the user's and stay as they are.
bool AuthorGameBundleSettings(const std::string& bundle)
{
    const std::string path = bundle + "/Info.settings";
    if (IsFileAtPath(path))
        return true;
    std::ofstream out(path);
    out << "# No banner feed is asked.\nRarodBannerFeedAddress =\n";
    out.close();
    if (!out)
    {
        ErrorStringMsg("Could not write '%s'", path.c_str());
        return false;
    }
    return true;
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
    // The game's second level is its level 1, which the build names "level0".
    const char* const secondLevel = options.game ? "level0" : "level1";
    for (const char* name : {"mainData", "sharedassets0.assets", "sharedassets1.assets", secondLevel, kResourcesFile})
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
    ResourceManager* resourceTable = nullptr;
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
        if (manager->GetClassIDOfInstance() == CLASS_ResourceManager)
            resourceTable = static_cast<ResourceManager*>(manager);
        // The game runs at 60 frames a second: two physics steps a frame, so
        // every frame moves a flying body.
        if (TimeManager* time = dynamic_cast<TimeManager*>(manager); time != nullptr && options.game)
            time->SetFixedDeltaTime(1.0f / 120.0f);
        // The game's units are large: its gravity matches them.
        if (PhysicsManager* physics = dynamic_cast<PhysicsManager*>(manager); physics != nullptr && options.game)
            physics->SetGravity(Vector3f(0, PlaySceneLook::kGravity, 0));
        if (PlayerSettings* player = dynamic_cast<PlayerSettings*>(manager);
            player != nullptr && options.targetGlesGraphics >= 0)
            player->targetGlesGraphics = options.targetGlesGraphics;
        if (BuildSettings* build = dynamic_cast<BuildSettings*>(manager); build != nullptr && options.game)
        {
            build->levels = {"Assets/Scenes/Startup.rarod", "Assets/Scenes/Play.rarod"};
            build->AwakeAfterLoad(kDefaultAwakeFromLoad);
        }
    }
    if (options.game && monoManager == nullptr)
    {
        ErrorString("The game's data needs the managed-runtime manager in mainData");
        return false;
    }

    // The second level's own shared assets open with its preload list, as
    // every level's do. The loading thread reads that list before the level
    // and lets the main thread take it in, so a frame of the first level is
    // drawn in between whatever the load's speed. The engine's second level
    // takes its assets from the first level's file. The game's first level
    // is its splash alone, and the start-up load reads the whole of the
    // first level's file before the splash shows: what the game's second
    // level uses lives in the second level's file, read while the splash
    // shows.
    FileAuthor levelShared("sharedassets1.assets");
    PreloadData* levelPreload =
        static_cast<PreloadData*>(CreateObjectOfClass(CLASS_PreloadData, 0, kMemBaseObject, kCreateObjectDefault));
    levelPreload->SetName("PreloadData");
    levelShared.Add(levelPreload, 1);
    FileAuthor& secondLevelAssets = options.game ? levelShared : shared;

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
        secondLevelAssets.Add(asset);
    // The unlit textured shader the AR layer draws textures with.
    Shader* unlit = MakeShaderFromSource(options.shaderFolder, "Unlit-Texture.shader", *mapper);
    if (unlit == nullptr)
        return false;
    secondLevelAssets.Add(unlit);
    // The game's projectiles fade out with the transparent shader, found by
    // name, with the shader it falls back to.
    if (options.game)
        for (const char* file : {"Transparent-Diffuse.shader", "VertexLit.shader"})
        {
            Shader* shader = MakeShaderFromSource(options.shaderFolder, file, *mapper);
            if (shader == nullptr)
                return false;
            secondLevelAssets.Add(shader);
        }

    // The engine's own resources the scenes may ask for; the mapper lists the
    // shaders found by name.
    FileAuthor builtin(kBuiltinResourcesPath);
    builtin.Add(MakeSoftSpotCookie(), 10001);
    const std::vector<std::pair<Object*, int>> resources = MakeBuiltinResources(options.shaderFolder, mapper);
    if (resources.empty())
        return false;
    Shader* fontShader = nullptr;
    Rarod::Material* fontMaterial = nullptr;
    for (const std::pair<Object*, int>& resource : resources)
    {
        builtin.Add(resource.first, resource.second);
        if (resource.second == kBuiltinFontShaderLocalID)
            fontShader = static_cast<Shader*>(resource.first);
        if (resource.second == kBuiltinFontMaterialLocalID)
            fontMaterial = dynamic_cast<Rarod::Material*>(resource.first);
    }
    // The built-in skin needs the managed runtime's manager for its script.
    if (monoManager != nullptr)
    {
        Font* builtinFont = nullptr;
        for (const std::pair<Object*, int>& resource : resources)
            if (Font* font = dynamic_cast<Font*>(resource.first))
                builtinFont = font;
        std::vector<std::pair<Object*, int>> skin;
        if (!MakeBuiltinSkin(*monoManager, options.folder, builtinFont, skin))
            return false;
        for (const std::pair<Object*, int>& resource : skin)
            builtin.Add(resource.first, resource.second);
    }

    // The first level: its managers and a small scene.
    mainData.SetNextLocalID(kFirstSceneLocalID);
    ShowcaseInputs showcase{lit, unlit, nullptr, nullptr, monoManager, options.folder, options.shadows};
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
        if (table.managerClassIDs[slot] >= 0)
        {
            Object* manager = MakeDefaultManager(table.managerClassIDs[slot]);
            if (RenderSettings* settings = dynamic_cast<RenderSettings*>(manager))
            {
                SetLitSceneAmbient(*settings);
                showcase.settings = settings;
            }
            if (LightmapSettings* lightmaps = dynamic_cast<LightmapSettings*>(manager))
                showcase.lightmaps = lightmaps;
            mainData.Add(manager);
        }
    GameData game;
    // The start-up load reads the whole shared assets file; what scripts load
    // by path waits in a file of its own until they ask for it.
    FileAuthor resourceFile(kResourcesFile);
    if (options.game ? !AddGameScene(mainData, secondLevelAssets, resourceFile, *monoManager, options, resourceTable,
                                     fontShader, game)
                     : !AddEngineScene(mainData, options, monoManager, showcase))
        return false;

    FileAuthor level1(secondLevel);
    for (int slot = kGlobalManagerCount; slot < kManagerCount; ++slot)
        if (table.managerClassIDs[slot] >= 0)
            level1.Add(MakeDefaultManager(table.managerClassIDs[slot]));
    GameObject* arena = MakeNode("Arena", nullptr);
    MakeNode("Target", arena);
    level1.AddHierarchy(*arena);
    if (!options.game)
    {
        // The engine's second level carries its title in the built-in font.
        GameObject* title = fontMaterial != nullptr ? MakeLevelTitle(*fontMaterial) : nullptr;
        if (title == nullptr)
            return false;
        level1.AddHierarchy(*title);
    }
    if (options.game)
    {
        std::vector<GameObject*> services;
        const size_t scriptsBefore = game.scripts.size();
        Object* language = nullptr;
        if (!AddGameServices(*monoManager, options.folder, game, services, language))
            return false;
        for (size_t i = scriptsBefore; i < game.scripts.size(); ++i)
            mainData.Add(game.scripts[i]);
        for (GameObject* root : services)
            level1.AddHierarchy(*root);
        if (!AddPlayScene(mainData, secondLevelAssets, level1, *monoManager, options, clips, lit, resourceTable,
                          language))
            return false;
        if (!AddPopupObject(mainData, secondLevelAssets, level1, *monoManager, options.folder))
            return false;
    }

    const std::string bundle = options.folder.substr(0, options.folder.find_last_of('/'));
    return shared.Write() && levelShared.Write() && mainData.Write() && level1.Write() && builtin.Write() &&
           (!options.game || resourceFile.Write()) &&
           (!options.game || WritePictureCaptions(options.folder + "/" + kPictureCaptionsFile)) &&
           AuthorLanguageFolders(bundle) &&
           (!options.game || AuthorGameBundleSettings(bundle));
}
