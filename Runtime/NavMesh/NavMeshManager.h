#pragma once
// The engine's one navigation object: the registered agents, the Detour crowd
// that moves them over the loaded navigation mesh, the height query that gives
// them their ground height, and the crowd update's profiling context. The
// player loop calls its update once a frame, before the scripts' Update.
// Over Detour 1.5.1: its crowd update takes no context, so the profiler times
// it from here; the installed height query sets every walking agent's height
// after the update; the crowd has no public purge, so unloading frees it and
// the next load makes a new one; its path limit is Detour's own (256).
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/Recast.h>
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/NavMesh/CrowdGlue.h"
#include "Runtime/NavMesh/HeightMeshQuery.h"
#include "Runtime/Utilities/dynamic_array.h"

class NavAgent;

// The crowd update's context: logging and timers enabled, every hook empty.
class CrowdProfiler : public rcContext
{
  public:
    CrowdProfiler() : rcContext(true) {}
    bool IsLogEnabled() const { return m_logEnabled; }
    bool IsTimerEnabled() const { return m_timerEnabled; }

  protected:
    void doResetLog() override {}
    void doLog(const rcLogCategory, const char*, const int) override {}
    void doResetTimers() override {}
    void doStartTimer(const rcTimerLabel) override {}
    void doStopTimer(const rcTimerLabel) override {}
    int doGetAccumulatedTime(const rcTimerLabel) const override { return -1; }
};

// Detour's allocation hooks, under the navigation memory label.
void* DetourAllocate(size_t size, dtAllocHint hint);
void DetourFree(void* pointer);

class NavMeshManager : public INavMeshManager
{
  public:
    // Made by the class initialisation of NavMeshSettings, destroyed by its clean-up.
    static void Create();
    static void Destroy();

    void Update() override;
    void LoadData(dtNavMesh* mesh, const HeightMeshList* heightMeshes);
    void UnloadData(const dtNavMesh* mesh);
    void ReconnectAgents();
    dtNavMeshQuery* GetNavMeshQuery() const;

    // The agent list (the agent component would fill it).
    void RegisterAgent(NavAgent& agent);
    void UnregisterAgent(NavAgent& agent);
    const dynamic_array<NavAgent*>& GetAgents() const { return m_Agents; }

    dtCrowd* GetCrowd() const { return m_Crowd; }
    CrowdGlue& GetCrowdGlue() { return m_Glue; }
    // The crowd's add through the glue (which may grow the crowd).
    int AddCrowdAgent(const float* position, dtCrowdAgentParams& params);
    // The height query installed for the loaded mesh, or null.
    const HeightMeshQuery* GetInstalledHeightQuery() const { return m_HeightQueryInstalled ? m_HeightQuery : nullptr; }
    const CrowdProfiler* GetProfiler() const { return m_Profiler; }
    // 1 (active, not occupied) once loaded; 0 for a reference that is no off-mesh connection.
    uint32_t GetOffMeshLinkState(dtPolyRef polygon) const;

    NavMeshManager();
    ~NavMeshManager();

  private:
    void InstallHeightQuery(const dtMeshHeader& header, const HeightMeshList* heightMeshes);
    void SetOffMeshLinkStates(const dtNavMesh& mesh);
    void SetObstacleAvoidanceSets();
    // Agents that stand on a ground height from the height query.
    void ApplyGroundHeights();

    dynamic_array<NavAgent*> m_Agents;
    dtCrowd* m_Crowd;
    dtCrowdAgentDebugInfo* m_CrowdDebugData;
    HeightMeshQuery* m_HeightQuery;
    CrowdProfiler* m_Profiler;
    bool m_HeightQueryInstalled;
    const HeightMeshList* m_HeightMeshes;
    float m_ClimbHeight;
    CrowdGlue m_Glue;
    struct LinkState
    {
        dtPolyRef polygon;
        uint32_t state;
    };
    dynamic_array<LinkState> m_OffMeshLinkStates;
};

NavMeshManager* GetNavMeshManager();
