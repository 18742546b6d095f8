#pragma once
// Filling the manager slots after a load and finishing level loads on the
// main thread, by load mode: 0 replaces the scene, 1 and 5 add to it, 2 is
// the start-up load of "mainData".
#include "Runtime/Utilities/EngineString.h"

class LoadedObjectAwakeQueue;
class Object;

enum LevelLoadMode
{
    kLoadLevelReplace = 0,
    kLoadLevelAdditive = 1,
    kLoadLevelStartup = 2,
    kLoadLevelAdditiveAsync = 5
};

void SetupLevelManagers(LoadedObjectAwakeQueue& queue);
void CompleteLevelLoad(const EngineString& levelPath, LoadedObjectAwakeQueue& queue);
void CompleteAdditiveLevelLoad(const EngineString& levelPath, LoadedObjectAwakeQueue& queue);
void CompleteStartupLevelLoad(LoadedObjectAwakeQueue& queue);
void DestroySceneForLevelLoad();
// An object the next DestroySceneForLevelLoad keeps, which then forgets the
// mark: a mark of its own, so that no object's hide flags change for it.
void KeepThroughSceneDestruction(int instanceID);
void MergeLoadedLightmapSettings(LoadedObjectAwakeQueue& queue);

// A default object of the class, named after it, as a missing manager gets.
Object* MakeDefaultManager(int classID);
// True for live game objects that are not assets, may be saved and are not
// kept through the scene destruction running now.
bool IsSceneGameObject(const Object& object);
// Destroys the live game objects that are not assets (only the scene's with
// sceneOnly), the roots of hierarchies first, in the order of the object
// list (by instance ID when sorted).
void DestroyGameObjectsRootsFirst(bool sceneOnly, bool sortedByID);

// The player's level-finish step of a mode-0 load: destroys the scene
// (keeping objects marked don't-destroy-on-load), records the level, completes
// the load and tells every active game object "OnLevelWasLoaded".
void PlayerFinishLevelLoad(int levelIndex, const EngineString& levelPath, LoadedObjectAwakeQueue& queue);
void MarkDontDestroyOnLoad(Object& object);
// The player replaces the level-finish step above with its own; null restores it.
typedef void LevelFinishFunction(int levelIndex, const EngineString& levelPath, LoadedObjectAwakeQueue& queue);
void SetLevelFinishFunction(LevelFinishFunction* function);
int GetLoadedLevelIndex();
const EngineString& GetLoadedLevelPath();
void ResetLoadedLevel();
