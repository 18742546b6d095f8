/*
 * Gives managers their shared defaults: the hooks do nothing and the line-of-sight raycast reports
 * no hit, so a derived manager overrides just those it needs. The destructor is the one place here
 * that touches shared state, the manager slot table. The global and level bases name themselves
 * after the runtime class of the instance.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"

RAROD_IMPLEMENT_CLASS(GameManager, true)
RAROD_IMPLEMENT_CLASS(GlobalGameManager, true)
RAROD_IMPLEMENT_CLASS(LevelGameManager, true)

GameManager::GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

GameManager::~GameManager()
{
    ManagerSlotTable& table = GetManagerSlotTable();
    // The scan goes on after a match, so a manager held by two slots leaves neither pointing at
    // freed memory; one that is in no slot changes nothing.
    for (int i = 0; i < kManagerCount; ++i)
        if (table.managers[i] == this)
            table.managers[i] = nullptr;
}

void GameManager::BeforeFixedStepsHook() {}
void GameManager::AfterLateUpdateHook() {}
void GameManager::FixedStepHook() {}
void GameManager::AfterFixedStepsHook() {}
void GameManager::AfterSceneDestroyedHook() {}
bool GameManager::LineOfSightRaycastHook(const Ray&, float, int)
{
    return false;
}
void GameManager::ZeroTimeScaleHook() {}
void GameManager::QuitHook() {}
void GameManager::FrameUpdateHook() {}

void GameManager::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

GlobalGameManager::GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
GlobalGameManager::~GlobalGameManager() {}

const char* GlobalGameManager::GetName() const
{
    return GetClassNameForID(GetClassIDOfInstance());
}

// Registered only as the base of the global managers.
void GlobalGameManager::DeclareClass() {}

LevelGameManager::LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
LevelGameManager::~LevelGameManager() {}

const char* LevelGameManager::GetName() const
{
    return GetClassNameForID(GetClassIDOfInstance());
}

void LevelGameManager::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}
