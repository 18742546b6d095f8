#pragma once
// What the navigation manager and its agents need of the crowd that Detour's
// crowd does not offer, made over its public interface:
// - stopping an agent is a maximum speed of 0 until it resumes (the path and
//   the target stay, the agent brakes with its acceleration);
// - adjusting a move target inside the target's polygon moves the corridor's
//   end without a new path search;
// - agent storage grows: a full crowd is rebuilt at twice its capacity with
//   every agent at its old index, its target requested again;
// - per-agent walkable masks and area costs live in the crowd's 16 shared
//   query filters, one per distinct set; a polygon's flags word carries the
//   bit of its area (1 << area), so the mask's low 16 layers select areas;
// - the remaining path distance runs along the steering corners, and from the
//   last corner to the target when the corners stop short of it;
// - a tile's flags byte is the low byte of its header's user ID (bit 0: the
//   mesh has height meshes);
// - off-mesh connections carry a link-state word kept beside the mesh.
#include <cstdint>
#include <recastnavigation/DetourCrowd.h>
#include "Runtime/Utilities/dynamic_array.h"

struct CrowdAgentExtras
{
    bool stopped = false;
    float speed = 0;
};

class CrowdGlue
{
  public:
    CrowdGlue() = default;
    // A fresh start for the crowd's agents and filters (after its init).
    void Reset();

    bool StopAgent(dtCrowd& crowd, int index);
    bool ResumeAgent(dtCrowd& crowd, int index);
    bool IsStopped(int index) const;
    // The agent's speed as its parameters ask for it, kept for resuming.
    void SetAgentSpeed(int index, float speed);
    bool AdjustMoveTarget(dtCrowd& crowd, int index, dtPolyRef polygon, const float* position);
    // The crowd's add, growing the crowd when it is full; -1 when no polygon is near.
    int AddAgent(dtCrowd*& crowd, dtNavMesh& mesh, const float* position, dtCrowdAgentParams& params);
    void RemoveAgent(dtCrowd& crowd, int index);
    // The shared filter index for the costs and the walkable mask.
    int AcquireFilter(dtCrowd& crowd, const float costs[32], uint32_t walkableMask);
    static float RemainingDistance(const dtCrowdAgent& agent);
    int GetCapacity() const { return m_Capacity; }
    void SetCapacity(int capacity) { m_Capacity = capacity; }

  private:
    int GrowAndAdd(dtCrowd*& crowd, dtNavMesh& mesh, const float* position, dtCrowdAgentParams& params);

    dynamic_array<CrowdAgentExtras> m_Agents;
    bool m_FilterUsed[DT_CROWD_MAX_QUERY_FILTER_TYPE] = {};
    int m_Capacity = 0;
};

// The flags byte of a tile header.
uint8_t TileHeaderFlags(const dtMeshHeader& header);

// The agent's path flags: bit 0 valid (its target did not fail), bit 1 stale
// (the path ends short of the target).
enum
{
    kCrowdPathValid = 1,
    kCrowdPathStale = 2
};
uint32_t CrowdPathFlags(const dtCrowdAgent& agent);
