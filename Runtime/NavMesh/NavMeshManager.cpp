/*
 * Owns the Detour crowd and steps it for the registered agents. Create installs the allocator and
 * the global manager; LoadData then builds a crowd for a mesh, prepares heights, link states and
 * avoidance sets, and connects the agents. Update advances the crowd, corrects ground heights and
 * lets the agents copy the result, in that order. AddCrowdAgent can replace m_Crowd with a larger
 * one, so pointers to the crowd or its agents must not be kept across that call.
 */
#include "Runtime/NavMesh/NavMeshManager.h"
#include <algorithm>
#include <cstddef>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/NavMesh/NavAgent.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
NavMeshManager* gNavMeshManager = nullptr;
// A load starts with room for 4 agents; adding a fifth makes the glue rebuild the crowd for 8.
const int kInitialAgentCapacity = 4;

// Adaptive divisions, rings and depth of obstacle-avoidance sets 1 to 4.
const unsigned char kAvoidanceSets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
} // namespace

void* DetourAllocate(size_t size, dtAllocHint)
{
    // Detour places its objects (pointers and all) in these blocks: 4 bytes on
    // a 32-bit device, the pointer width's alignment here.
    return RAROD_MALLOC_ALIGNED(kMemNavigation, size, alignof(std::max_align_t));
}

void DetourFree(void* pointer)
{
    RAROD_FREE(kMemNavigation, pointer);
}

NavMeshManager* GetNavMeshManager()
{
    return gNavMeshManager;
}

NavMeshManager::NavMeshManager()
    : m_Agents(kMemDynamicArray), m_Crowd(nullptr), m_CrowdDebugData(nullptr), m_HeightQuery(nullptr),
      m_Profiler(nullptr), m_HeightQueryInstalled(false), m_HeightMeshes(nullptr), m_ClimbHeight(0),
      m_OffMeshLinkStates(kMemNavigation)
{
    m_Profiler = RAROD_NEW(CrowdProfiler, kMemNavigation);
}

NavMeshManager::~NavMeshManager()
{
    // The agents are not owned here and may live on, so they drop their crowd indexes before the
    // crowd goes.
    for (NavAgent* agent : m_Agents)
        agent->ForgetCrowd();
    RAROD_DELETE(m_CrowdDebugData, kMemNavigation);
    dtFreeCrowd(m_Crowd);
    RAROD_DELETE(m_HeightQuery, kMemNavigation);
    RAROD_DELETE(m_Profiler, kMemNavigation);
    m_Agents.clear();
}

void NavMeshManager::Create()
{
    // The allocator has to be in place before Detour allocates anything, or a block from its
    // default allocator could end up in DetourFree.
    dtAllocSetCustom(&DetourAllocate, &DetourFree);
    gNavMeshManager = RAROD_NEW(NavMeshManager, kMemNavigation);
    SetNavMeshModule(gNavMeshManager);
}

void NavMeshManager::Destroy()
{
    RAROD_DELETE(gNavMeshManager, kMemNavigation);
    gNavMeshManager = nullptr;
    SetNavMeshModule(nullptr);
}

dtNavMeshQuery* NavMeshManager::GetNavMeshQuery() const
{
    return m_Crowd != nullptr ? const_cast<dtNavMeshQuery*>(m_Crowd->getNavMeshQuery()) : nullptr;
}

void NavMeshManager::RegisterAgent(NavAgent& agent)
{
    // An agent is listed once at most; a second entry would update it twice per frame. Registering
    // does not put it into the crowd: that takes CreateCrowdAgent, which a load calls for each
    // listed agent.
    if (std::find(m_Agents.begin(), m_Agents.end(), &agent) == m_Agents.end())
        m_Agents.push_back(&agent);
}

void NavMeshManager::UnregisterAgent(NavAgent& agent)
{
    agent.RemoveCrowdAgent();
    auto it = std::find(m_Agents.begin(), m_Agents.end(), &agent);
    if (it != m_Agents.end())
        m_Agents.erase(it);
}

void NavMeshManager::Update()
{
    if (m_Crowd == nullptr || m_Crowd->getNavMeshQuery() == nullptr)
        return;
    const float dt = TimeGetDeltaTime();
    // With no time passed, nothing is stepped and the Transforms stay untouched.
    if (dt == 0)
        return;
    // Detour's update takes no context: the profiler times it from here.
    m_Profiler->startTimer(RC_TIMER_TOTAL);
    m_Crowd->update(dt, m_CrowdDebugData);
    m_Profiler->stopTimer(RC_TIMER_TOTAL);
    // This must come before the agents' updates, which copy npos into their Transforms; afterwards
    // the corrected height would show a frame late.
    ApplyGroundHeights();
    for (size_t i = 0; i < m_Agents.size(); ++i)
        if (m_Agents[i]->GetCrowdIndex() != -1)
            m_Agents[i]->UpdateFromCrowd(dt);
}

void NavMeshManager::ApplyGroundHeights()
{
    if (!m_HeightQueryInstalled)
        return;
    for (int i = 0; i < m_Crowd->getAgentCount(); ++i)
    {
        dtCrowdAgent* agent = m_Crowd->getEditableAgent(i);
        // Only walking agents are moved to the ground, so one crossing an off-mesh connection
        // keeps the height the crowd gives it.
        if (agent == nullptr || !agent->active || agent->state != DT_CROWDAGENT_STATE_WALKING)
            continue;
        float height;
        if (dtStatusSucceed(m_HeightQuery->GetHeight(agent->corridor.getFirstPoly(), agent->npos, &height)))
            agent->npos[1] = height;
    }
}

void NavMeshManager::UnloadData(const dtNavMesh* mesh)
{
    const dtNavMeshQuery* query = GetNavMeshQuery();
    // A null mesh unloads whatever is loaded; any other mesh must be the one the crowd is using,
    // or the call changes nothing.
    if (mesh != nullptr && (query == nullptr || query->getAttachedNavMesh() != mesh))
        return;
    // The agents leave while the crowd still exists, because their removal goes through it.
    for (NavAgent* agent : m_Agents)
        agent->RemoveCrowdAgent();
    // Detour's crowd has no public purge: it goes, and the next load makes one.
    dtFreeCrowd(m_Crowd);
    m_Crowd = nullptr;
    m_Glue.Reset();
    m_HeightQueryInstalled = false;
    m_OffMeshLinkStates.clear();
}

void NavMeshManager::LoadData(dtNavMesh* mesh, const HeightMeshList* heightMeshes)
{
    UnloadData(mesh);
    if (mesh == nullptr)
        return;
    // Detour's public getTile is the const overload; calling it on the non-const mesh would select
    // the private one.
    const dtNavMesh& constMesh = *mesh;
    // The first tile's header speaks for the whole mesh: its radius, climb height and flags are
    // used below. A mesh without that tile gets no crowd.
    const dtMeshTile* first = mesh->getMaxTiles() > 0 ? constMesh.getTile(0) : nullptr;
    if (first == nullptr || first->header == nullptr)
        return;
    // A crowd still serving another mesh is used again, since Detour's init clears the old
    // contents first.
    if (m_Crowd == nullptr)
    {
        m_Crowd = dtAllocCrowd();
        if (m_Crowd == nullptr)
            return;
    }
    const dtMeshHeader& header = *first->header;
    // The second argument also sizes Detour's nearest-polygon search: a walkable radius of 0.5
    // gives 5, and search half extents of 10, 7.5 and 10.
    if (!m_Crowd->init(kInitialAgentCapacity, 10.0f * header.walkableRadius, mesh))
    {
        ErrorString("The navigation crowd could not be initialised for the loaded NavMesh");
        dtFreeCrowd(m_Crowd);
        m_Crowd = nullptr;
        return;
    }
    m_Glue.Reset();
    m_Glue.SetCapacity(kInitialAgentCapacity);
    if ((heightMeshes == nullptr || heightMeshes->empty()) && (TileHeaderFlags(header) & 1) == 0)
        m_HeightQueryInstalled = false;
    else
        InstallHeightQuery(header, heightMeshes);
    SetOffMeshLinkStates(constMesh);
    SetObstacleAvoidanceSets();
    // Agents join last, as CreateCrowdAgent needs the crowd, the reset filters and the avoidance
    // sets in place.
    ReconnectAgents();
}

void NavMeshManager::InstallHeightQuery(const dtMeshHeader& header, const HeightMeshList* heightMeshes)
{
    if (m_HeightQuery == nullptr)
        m_HeightQuery = RAROD_NEW(HeightMeshQuery, kMemNavigation);
    // The list and the climb height are remembered so that AddCrowdAgent can repeat Init after the
    // crowd has grown. The list is not copied, so it must outlive its use here.
    m_HeightMeshes = heightMeshes;
    m_ClimbHeight = header.walkableClimb;
    m_HeightQuery->Init(GetNavMeshQuery(), heightMeshes, header.walkableClimb);
    m_HeightQueryInstalled = true;
}

void NavMeshManager::SetOffMeshLinkStates(const dtNavMesh& mesh)
{
    m_OffMeshLinkStates.clear();
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        // A polygon reference is the tile's base with the polygon's index in the low bits, so
        // OR-ing the two rebuilds it. Each connection starts with state 1.
        const dtPolyRef base = mesh.getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
            if (tile->polys[p].getType() == DT_POLYTYPE_OFFMESH_CONNECTION)
                m_OffMeshLinkStates.push_back(LinkState{base | dtPolyRef(p), 1});
    }
}

uint32_t NavMeshManager::GetOffMeshLinkState(dtPolyRef polygon) const
{
    for (const LinkState& link : m_OffMeshLinkStates)
        if (link.polygon == polygon)
            return link.state;
    // 0 stands for a reference that is not a listed off-mesh connection.
    return 0;
}

void NavMeshManager::SetObstacleAvoidanceSets()
{
    // Set 0 keeps Detour's defaults and is the template for the others, which change only three
    // values: i = 2 writes set 3 with 7 divisions, 2 rings and depth 3.
    const dtObstacleAvoidanceParams base = *m_Crowd->getObstacleAvoidanceParams(0);
    for (int i = 0; i < 4; ++i)
    {
        dtObstacleAvoidanceParams params = base;
        params.adaptiveDivs = kAvoidanceSets[i][0];
        params.adaptiveRings = kAvoidanceSets[i][1];
        params.adaptiveDepth = kAvoidanceSets[i][2];
        m_Crowd->setObstacleAvoidanceParams(i + 1, &params);
    }
}

void NavMeshManager::ReconnectAgents()
{
    for (size_t i = 0; i < m_Agents.size(); ++i)
        m_Agents[i]->CreateCrowdAgent();
}

int NavMeshManager::AddCrowdAgent(const float* position, dtCrowdAgentParams& params)
{
    if (m_Crowd == nullptr || m_Crowd->getNavMeshQuery() == nullptr)
        return -1;
    dtNavMesh* mesh = const_cast<dtNavMesh*>(m_Crowd->getNavMeshQuery()->getAttachedNavMesh());
    // AddAgent takes m_Crowd by reference and may put a new crowd there. The old pointer serves
    // only for the comparison below and must not be followed.
    const dtCrowd* before = m_Crowd;
    const int index = m_Glue.AddAgent(m_Crowd, *mesh, position, params);
    // A grown crowd has a query of its own.
    if (m_Crowd != before && m_HeightQueryInstalled)
        m_HeightQuery->Init(GetNavMeshQuery(), m_HeightMeshes, m_ClimbHeight);
    return index;
}
