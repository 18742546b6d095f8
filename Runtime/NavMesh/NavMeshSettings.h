#pragma once
// The level's navigation settings: which navigation mesh the level walks on.
// Its awake hands that mesh to the navigation manager; its class
// initialisation makes the manager and its clean-up destroys it.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

class NavMeshSettings : public LevelGameManager
{
    RAROD_DECLARE_CLASS(NavMeshSettings, LevelGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    NavMeshSettings(MemLabelId label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    int GetNavMeshInstanceID() const { return m_NavMesh.GetInstanceID(); }
    void SetNavMeshInstanceID(int instanceID) { m_NavMesh.SetInstanceID(instanceID); }

  private:
    // No navigation-mesh asset class is registered: the reference never resolves.
    PPtr<Object> m_NavMesh;
};
