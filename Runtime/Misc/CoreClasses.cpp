/*
 * Declares the core engine classes, each through its own DeclareClass, and then the placeholder
 * managers. It runs its work once per process, and the benchmark's start-up calls it before
 * RunClassRegistrations. A new core class needs its line here to be declared along with the
 * others.
 */
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Player/TimeManager.h"

void RegisterCoreClasses()
{
    static bool declared = false;
    if (declared)
        return;
    // Set before the calls, so a nested call returns at once instead of declaring again. The flag
    // is a plain bool, so the first call should finish before other threads make one.
    declared = true;
    GameObject::DeclareClass();
    Component::DeclareClass();
    LevelGameManager::DeclareClass();
    Transform::DeclareClass();
    TimeManager::DeclareClass();
    Behaviour::DeclareClass();
    GameManager::DeclareClass();
    EditorExtension::DeclareClass();
    QualitySettings::DeclareClass();
    TagManager::DeclareClass();
    DelayedCallManager::DeclareClass();
    PlayerSettings::DeclareClass();
    NamedObject::DeclareClass();
    BuildSettings::DeclareClass();
    ResourceManager::DeclareClass();
    PreloadData::DeclareClass();
    DeclarePlaceholdersForManagersWithoutLibrary();
}
