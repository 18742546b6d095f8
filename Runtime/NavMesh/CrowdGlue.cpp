/*
 * Keeps what a Detour crowd does not store for its agents, and adds stopping, resuming, growth and
 * shared filters on top of it. The extra records in m_Agents use the crowd's own agent indices, so
 * an index must mean the same agent on both sides, even after the crowd is replaced by a larger
 * one. Stopping is done by setting an agent's maximum speed to 0 and remembering the old speed for
 * the resume. Filters are shared between agents with equal settings, and m_FilterUsed tells which
 * of the crowd's filters are taken.
 */
#include "Runtime/NavMesh/CrowdGlue.h"
#include <cstring>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include "Runtime/Utilities/LogAssert.h"

void CrowdGlue::Reset()
{
    m_Agents.clear();
    for (bool& used : m_FilterUsed)
        used = false;
}

// An index beyond m_Agents counts as not stopped, since a record only exists once a speed was
// stored at or above that index.
bool CrowdGlue::IsStopped(int index) const
{
    return index >= 0 && size_t(index) < m_Agents.size() && m_Agents[index].stopped;
}

// Changes only the remembered speed, not the crowd. For a stopped agent this is the speed
// ResumeAgent will restore. Gaps below a new index are filled with default records.
void CrowdGlue::SetAgentSpeed(int index, float speed)
{
    if (index < 0)
        return;
    if (size_t(index) >= m_Agents.size())
        m_Agents.resize_initialized(size_t(index) + 1, CrowdAgentExtras());
    m_Agents[index].speed = speed;
}

bool CrowdGlue::StopAgent(dtCrowd& crowd, int index)
{
    const dtCrowdAgent* agent = crowd.getAgent(index);
    if (agent == nullptr || !agent->active)
        return false;
    // A second stop must not go on: the agent's maximum speed is already 0 and would overwrite the
    // remembered one.
    if (IsStopped(index))
        return true;
    // Comes before the stopped flag is set, because this call makes the record exist.
    SetAgentSpeed(index, agent->params.maxSpeed);
    m_Agents[index].stopped = true;
    dtCrowdAgentParams params = agent->params;
    params.maxSpeed = 0;
    crowd.updateAgentParameters(index, &params);
    return true;
}

bool CrowdGlue::ResumeAgent(dtCrowd& crowd, int index)
{
    const dtCrowdAgent* agent = crowd.getAgent(index);
    if (agent == nullptr || !agent->active)
        return false;
    // Without a preceding stop the remembered speed may be out of date, so the agent's parameters
    // are left alone.
    if (!IsStopped(index))
        return true;
    m_Agents[index].stopped = false;
    dtCrowdAgentParams params = agent->params;
    params.maxSpeed = m_Agents[index].speed;
    crowd.updateAgentParameters(index, &params);
    return true;
}

// Moves the end of the agent's corridor when the new target lies in the polygon the path already
// ends in, which avoids planning a new path. Otherwise it files an ordinary move request.
bool CrowdGlue::AdjustMoveTarget(dtCrowd& crowd, int index, dtPolyRef polygon, const float* position)
{
    dtCrowdAgent* agent = crowd.getEditableAgent(index);
    if (agent == nullptr || !agent->active || polygon == 0)
        return false;
    // Until a path exists there is no corridor end to move: ask for one.
    if (agent->targetState != DT_CROWDAGENT_TARGET_VALID || agent->corridor.getLastPoly() != polygon)
        return crowd.requestMoveTarget(index, polygon, position);
    // The crowd hands out its query as const, but moveTargetPosition takes a mutable one.
    dtNavMeshQuery* query = const_cast<dtNavMeshQuery*>(crowd.getNavMeshQuery());
    if (!agent->corridor.moveTargetPosition(position, query, crowd.getFilter(agent->params.queryFilterType)))
        return false;
    // The corridor may end somewhere other than the requested position, so the agent's target is
    // taken from the corridor to keep the two in agreement.
    dtVcopy(agent->targetPos, agent->corridor.getTarget());
    agent->targetRef = agent->corridor.getLastPoly();
    return true;
}

namespace
{
// The state GrowAndAdd carries from the old crowd to the new one. Corridors are not part of it;
// paths are requested again.
struct SavedAgent
{
    float position[3], velocity[3], desiredVelocity[3];
    float desiredSpeed;
    dtCrowdAgentParams params;
    unsigned char targetState;
    dtPolyRef targetRef;
    float targetPos[3];
};
} // namespace

// The crowd pointer is passed by reference because growing replaces the crowd. The caller must
// then drop pointers to the old crowd and its agents.
int CrowdGlue::AddAgent(dtCrowd*& crowd, dtNavMesh& mesh, const float* position, dtCrowdAgentParams& params)
{
    int index = crowd->addAgent(position, &params);
    // getAgentCount is the crowd's capacity, not its number of active agents; a capacity of 0
    // could not be doubled.
    if (index < 0 && crowd->getAgentCount() > 0)
        index = GrowAndAdd(crowd, mesh, position, params);
    // Detour adds an agent that found no polygon (reference 0): that is a failed add.
    if (index >= 0 && crowd->getAgent(index)->corridor.getFirstPoly() == 0)
    {
        crowd->removeAgent(index);
        return -1;
    }
    return index;
}

int CrowdGlue::GrowAndAdd(dtCrowd*& crowd, dtNavMesh& mesh, const float* position, dtCrowdAgentParams& params)
{
    for (int i = 0; i < crowd->getAgentCount(); ++i)
        if (!crowd->getAgent(i)->active)
            return -1; // room enough: no polygon near the position
    // Full: a crowd of twice the size with every agent at its old index.
    const int count = crowd->getAgentCount();
    dynamic_array<SavedAgent> saved(kMemNavigation);
    saved.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const dtCrowdAgent* agent = crowd->getAgent(i);
        SavedAgent& s = saved[i];
        dtVcopy(s.position, agent->npos);
        dtVcopy(s.velocity, agent->vel);
        dtVcopy(s.desiredVelocity, agent->dvel);
        dtVcopy(s.targetPos, agent->targetPos);
        s.desiredSpeed = agent->desiredSpeed;
        s.params = agent->params;
        s.targetState = agent->targetState;
        s.targetRef = agent->targetRef;
    }
    dtCrowd* grown = dtAllocCrowd();
    // The placement extents are (2 r, 1.5 r, 2 r) for the maximum agent radius r.
    const float maxAgentRadius = crowd->getQueryHalfExtents()[0] * 0.5f;
    // The old crowd is untouched up to this point, so on failure only the new one is freed and the
    // agents carry on.
    if (grown == nullptr || !grown->init(count * 2, maxAgentRadius, &mesh))
    {
        dtFreeCrowd(grown);
        ErrorString("The navigation crowd could not grow its agent storage");
        return -1;
    }
    // Avoidance settings and filters belong to the crowd and agents refer to them by index, so
    // they are copied index for index.
    for (int i = 0; i < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++i)
        grown->setObstacleAvoidanceParams(i, crowd->getObstacleAvoidanceParams(i));
    for (int i = 0; i < DT_CROWD_MAX_QUERY_FILTER_TYPE; ++i)
        *grown->getEditableFilter(i) = *crowd->getFilter(i);
    for (int i = 0; i < count; ++i)
    {
        const SavedAgent& s = saved[i];
        // Detour gives out the first free slot, so adding to an empty crowd in index order returns
        // the old indices.
        const int at = grown->addAgent(s.position, &s.params);
        dtCrowdAgent* agent = grown->getEditableAgent(at);
        if (at != i || agent == nullptr)
        {
            ErrorString("The navigation crowd lost an agent while growing its storage");
            continue;
        }
        // addAgent starts an agent at rest, so its motion is put back by hand.
        dtVcopy(agent->vel, s.velocity);
        dtVcopy(agent->dvel, s.desiredVelocity);
        agent->desiredSpeed = s.desiredSpeed;
        // Only a target that names a polygon can be requested again.
        if (s.targetState != DT_CROWDAGENT_TARGET_NONE && s.targetState != DT_CROWDAGENT_TARGET_FAILED &&
            s.targetState != DT_CROWDAGENT_TARGET_VELOCITY && s.targetRef != 0)
            grown->requestMoveTarget(i, s.targetRef, s.targetPos);
    }
    dtFreeCrowd(crowd);
    crowd = grown;
    m_Capacity = count * 2;
    // With 4 old agents the new crowd holds 8, and this one gets index 4.
    return crowd->addAgent(position, &params);
}

void CrowdGlue::RemoveAgent(dtCrowd& crowd, int index)
{
    crowd.removeAgent(index);
    // Detour reuses the index, and the next agent there must not inherit a stopped state.
    if (index >= 0 && size_t(index) < m_Agents.size())
        m_Agents[index] = CrowdAgentExtras();
}

int CrowdGlue::AcquireFilter(dtCrowd& crowd, const float costs[32], uint32_t walkableMask)
{
    // Detour polygon flags have 16 bits, so masks that differ only above them share a filter.
    const unsigned short include = static_cast<unsigned short>(walkableMask & 0xFFFF);
    int free = -1;
    for (int i = 0; i < DT_CROWD_MAX_QUERY_FILTER_TYPE; ++i)
    {
        const dtQueryFilter& filter = *crowd.getFilter(i);
        if (!m_FilterUsed[i])
        {
            if (free < 0)
                free = i;
            // The search goes on past a free filter, because a later one in use may already match.
            continue;
        }
        bool same = filter.getIncludeFlags() == include;
        for (int a = 0; a < 32 && same; ++a)
            same = filter.getAreaCost(a) == costs[a];
        if (same)
            return i;
    }
    if (free < 0)
    {
        WarningString("More than 16 different walkable masks and area costs: the agent walks with the first set");
        return 0;
    }
    dtQueryFilter& filter = *crowd.getEditableFilter(free);
    filter.setIncludeFlags(include);
    filter.setExcludeFlags(0);
    for (int a = 0; a < 32; ++a)
        filter.setAreaCost(a, costs[a]);
    m_FilterUsed[free] = true;
    return free;
}

// Adds up the known corners, then a straight line to the target if the last corner is not the
// path's end. From (0,0,0) over corners (3,0,0) and (3,0,4) to a target at (3,0,10) that is 3 + 4
// + 6 = 13. The last leg ignores bends not yet among the corners, so the result can be too short.
float CrowdGlue::RemainingDistance(const dtCrowdAgent& agent)
{
    float distance = 0;
    const float* from = agent.npos;
    for (int i = 0; i < agent.ncorners; ++i)
    {
        const float* corner = &agent.cornerVerts[i * 3];
        distance += dtVdist(from, corner);
        from = corner;
    }
    const bool reachesEnd = agent.ncorners > 0 && (agent.cornerFlags[agent.ncorners - 1] & DT_STRAIGHTPATH_END) != 0;
    if (!reachesEnd && agent.corridor.getPathCount() > 0)
        distance += dtVdist(from, agent.corridor.getTarget());
    return distance;
}

// Only a failed target clears the valid flag, so an agent without a target has it too.
uint32_t CrowdPathFlags(const dtCrowdAgent& agent)
{
    uint32_t flags = 0;
    if (agent.targetState != DT_CROWDAGENT_TARGET_FAILED)
        flags |= kCrowdPathValid;
    if (agent.partial)
        flags |= kCrowdPathStale;
    return flags;
}

uint8_t TileHeaderFlags(const dtMeshHeader& header)
{
    return uint8_t(header.userId & 0xFF);
}
