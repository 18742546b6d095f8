#pragma once
// The base of every manager, with the hooks the player loop calls on the
// physics and network managers, and the global and level manager bases.
#include "Runtime/BaseClasses/BaseObject.h"

struct Ray;

class GameManager : public Object
{
    RAROD_DECLARE_CLASS(GameManager, Object)
public:
    GameManager(MemLabelId label, ObjectCreationMode mode);
    // Empties every manager slot that points at this manager.
    ~GameManager() override;

    virtual void BeforeFixedStepsHook();
    virtual void AfterLateUpdateHook();
    virtual void FixedStepHook();
    virtual void AfterFixedStepsHook();
    virtual void AfterSceneDestroyedHook();
    // Casts a ray up to the distance against the layers of the mask: true
    // when something was hit.
    virtual bool LineOfSightRaycastHook(const Ray& ray, float maxDistance, int layerMask);
    virtual void ZeroTimeScaleHook();
    virtual void QuitHook();
    virtual void FrameUpdateHook();
};

// Managers loaded once from the main data file; they live for the whole run.
class GlobalGameManager : public GameManager
{
    RAROD_DECLARE_CLASS(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode);
    ~GlobalGameManager() override;
    const char* GetName() const override;
};

// Managers that belong to the loaded level.
class LevelGameManager : public GameManager
{
    RAROD_DECLARE_CLASS(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode);
    ~LevelGameManager() override;
    const char* GetName() const override;
};
