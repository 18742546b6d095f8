// The navigation manager, its height query, the layers and settings managers
// and the agents, over real Detour meshes built by Recast from a small floor,
// against answers computed here.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <recastnavigation/DetourNavMeshQuery.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/IRaycast.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/NavMesh/NavAgent.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/Tests/NavMeshTestSupport.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
const float kPi = 3.14159265358979f;

// Detour's meshes come from dtAllocNavMesh and must go back through dtFreeNavMesh; a plain delete
// would bypass Detour's allocator.
struct MeshDeleter
{
    void operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }
};

// Gives a test its own time manager, layers and mesh around the one NavMeshManager that the
// started engine keeps, so TearDown has to leave that manager without agents or a mesh. SetUp
// builds the mesh but does not load it: a test makes its agents first if they are to join during
// LoadData, then steps time with Frame.
class NavMeshTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        navtest::EnsureEngineStarted();
        m_Manager = GetNavMeshManager();
        ASSERT_NE(m_Manager, nullptr);
        m_Time =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        m_Layers = static_cast<NavMeshLayers*>(
            CreateObjectOfClass(CLASS_NavMeshLayers, 0, kMemBaseObject, kCreateObjectDefault));
        m_Layers->SetDefaults();
        SetManagerSlot(kNavMeshLayers, m_Layers);
        m_Mesh.reset(navtest::BuildFloorWithBlock());
        ASSERT_NE(m_Mesh, nullptr);
    }

    void TearDown() override
    {
        // The order counts: agents leave while their Transforms still exist, and the mesh is
        // unloaded here because m_Mesh frees it only in the fixture's destructor, after TearDown.
        for (auto& agent : m_Agents)
            m_Manager->UnregisterAgent(*agent);
        m_Manager->LoadData(nullptr, nullptr);
        // Looked up by instance id, so an object that is already gone is skipped instead of being
        // reached through a stale pointer.
        for (int id : m_Objects)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(id)))
                DestroyObjectChecked(go, true);
        SetManagerSlot(kNavMeshLayers, nullptr);
        DestroyObjectNow(m_Layers);
        SetManagerSlot(kTimeManager, nullptr);
        DestroyObjectNow(m_Time);
    }

    NavAgent& MakeAgent(const Vector3f& position, float baseOffset = 0)
    {
        GameObject* go = CreateGameObjectWithComponents("Agent", "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Transform* transform = go->QueryComponent<Transform>();
        transform->SetWorldPosition(position);
        // Held by unique_ptr, the agent stays put when m_Agents grows, so references from earlier
        // calls remain valid. Its base offset is set before it registers.
        m_Agents.push_back(std::make_unique<NavAgent>(transform));
        NavAgent& agent = *m_Agents.back();
        agent.m_BaseOffset = baseOffset;
        m_Manager->RegisterAgent(agent);
        return agent;
    }

    // One frame of dt through the manager, as the player loop calls it.
    void Frame(float dt)
    {
        // ApplyFrameTime is given the running clock rather than the step, so the steps are summed
        // in a double; a dt of 0 repeats the last time.
        m_Clock += dt;
        m_Time->ApplyFrameTime(m_Clock);
        m_Manager->Update();
    }

    dtPolyRef PolygonAt(const Vector3f& p)
    {
        // Half extents: the search box reaches 1 to each side of p. The result stays 0 when no
        // polygon is in it, and a mesh must be loaded, as the manager has no query otherwise.
        const float extents[3] = {1, 1, 1};
        dtQueryFilter filter;
        dtPolyRef polygon = 0;
        float nearest[3];
        m_Manager->GetNavMeshQuery()->findNearestPoly(p.GetPtr(), extents, &filter, &polygon, nearest);
        return polygon;
    }

    static bool InsideBlock(const Vector3f& p) { return p.x > 4 && p.x < 6 && p.z > 4 && p.z < 6; }

    NavMeshManager* m_Manager = nullptr;
    TimeManager* m_Time = nullptr;
    NavMeshLayers* m_Layers = nullptr;
    std::unique_ptr<dtNavMesh, MeshDeleter> m_Mesh;
    std::vector<std::unique_ptr<NavAgent>> m_Agents;
    std::vector<int> m_Objects;
    double m_Clock = 0;
};

// A height provider that answers one height for every object.
struct FixedHeights : IRaycast
{
    size_t RaycastBatch(const dynamic_array<RaycastSegment>&, RaycastBatchHit*, int, bool) override { return 0; }
    bool SampleHeightMesh(int, const Vector3f&, float& height) override
    {
        // The object and the position are ignored, so a test sets the height it wants through
        // answer.
        height = answer;
        return true;
    }
    float answer = 0;
};
} // namespace

TEST_F(NavMeshTest, LayersDefaultCostsAndAnIndexOutOfBounds)
{
    EXPECT_EQ(m_Layers->GetLayerCost(0), 1.0f);
    EXPECT_EQ(m_Layers->GetLayerCost(1), 1.0f);
    EXPECT_EQ(m_Layers->GetLayerCost(2), 2.0f);
    for (unsigned i = 3; i < 32; ++i)
        EXPECT_EQ(m_Layers->GetLayerCost(i), 1.0f) << i;
    EXPECT_EQ(m_Layers->GetLayer(0).name, "Default");
    EXPECT_EQ(m_Layers->GetLayer(1).name, "Not Walkable");
    EXPECT_EQ(m_Layers->GetLayer(2).name, "Jump");
    LogCapture log;
    // 32 is one past the last layer: the lookup gives 0 and logs once.
    EXPECT_EQ(m_Layers->GetLayerCost(32), 0.0f);
    EXPECT_EQ(log.Count("Index out of bounds"), 1);
    EXPECT_EQ(&GetNavMeshLayers(), m_Layers);
}

TEST_F(NavMeshTest, LayersAreWrittenUnderTheirBuiltInAndUserNamesWithTheirEditFlags)
{
    TypeTree tree;
    BuildObjectTypeTree(*m_Layers, tree, 0);
    std::vector<const TypeTree*> entries;
    for (const TypeTree& child : tree.m_Children)
        entries.push_back(&child);
    // The layers are the only children, so a position in entries is also a layer's index.
    ASSERT_EQ(entries.size(), 32u);
    struct Case
    {
        // User names count from the first user layer, index 3, so index 31 is User Layer 28. A set
        // 0x10 goes with a field that cannot be edited.
        int index;
        const char* name;
        uint32_t nameFlags, costFlags;
    };
    // Default (2): the cost editable; Not Walkable (0): neither; user layers (3): both.
    const Case cases[] = {{0, "Built-in Layer 0", 0x10, 0},
                          {1, "Built-in Layer 1", 0x10, 0x10},
                          {2, "Built-in Layer 2", 0x10, 0},
                          {3, "User Layer 0", 0, 0},
                          {31, "User Layer 28", 0, 0}};
    for (const Case& c : cases)
    {
        const TypeTree& entry = *entries[c.index];
        EXPECT_EQ(std::string(entry.m_Name.c_str()), c.name);
        EXPECT_EQ(std::string(entry.m_Type.c_str()), "NavMeshLayerData");
        ASSERT_EQ(entry.m_Children.size(), 3u);
        auto field = entry.m_Children.begin();
        EXPECT_EQ(std::string(field->m_Type.c_str()), "string");
        // Just the 0x10 bit is compared, for the name and then the cost; the edit type's flags are
        // checked whole, and 17 includes that bit.
        EXPECT_EQ(field->m_MetaFlag & 0x10u, c.nameFlags) << c.name;
        ++field;
        EXPECT_EQ(field->m_MetaFlag & 0x10u, c.costFlags) << c.name;
        ++field;
        EXPECT_EQ(field->m_MetaFlag, 17u);
    }

    // Through the writer and back: name bytes padded to 4, cost, edit type.
    m_Layers->GetLayerForWriting(5).name = "Water";
    m_Layers->GetLayerForWriting(5).cost = 3.5f;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*m_Layers, bytes, 0));
    // A layer takes 4 bytes of length, its name rounded up to 4, then 8 for cost and edit type:
    // Water is 5 characters, so 4 + 8 + 8 = 20, while the 12 of Not Walkable need 24.
    size_t expected = 0;
    for (int i = 0; i < 32; ++i)
        expected += 4 + (m_Layers->GetLayer(i).name.size() + 3) / 4 * 4 + 8;
    EXPECT_EQ(bytes.size(), expected);
    // The copy does not get SetDefaults, so Water and 3.5 can only have come from the bytes.
    NavMeshLayers* copy = static_cast<NavMeshLayers*>(
        CreateObjectOfClass(CLASS_NavMeshLayers, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(copy->GetLayer(5).name, "Water");
    EXPECT_EQ(copy->GetLayerCost(5), 3.5f);
    EXPECT_EQ(copy->GetLayer(1).editType, 0);
    DestroyObjectNow(copy);
}

TEST_F(NavMeshTest, HeightsPreferTheDetailMeshOnlyWhenStrictlyCloser)
{
    dtNavMeshQuery query;
    ASSERT_TRUE(dtStatusSucceed(query.init(m_Mesh.get(), 256)));
    HeightMeshList list(kMemNavigation);
    list.push_back(HeightMeshEntry{7});
    HeightMeshQuery heights;
    heights.Init(&query, &list, navtest::kAgentClimb);
    // 0.4 * 1.05 = 0.42, the amount by which a point is raised before heights are compared.
    const float lift = navtest::kAgentClimb * 1.05f;
    EXPECT_FLOAT_EQ(heights.GetLift(), lift);
    const float extents[3] = {1, 3, 1};
    dtQueryFilter filter;
    dtPolyRef floor = 0;
    const float onFloor[3] = {2, 0, 8};
    query.findNearestPoly(onFloor, extents, &filter, &floor, nullptr);
    ASSERT_NE(floor, 0u);

    // The floor's own height there (the voxels lift it a little), read without the lift.
    float ground = 0;
    // Later heights are taken from this measured ground, not from 0, because a cell is 0.1 high
    // and can shift the floor.
    ASSERT_TRUE(heights.GetDetailHeight(floor, onFloor, ground));
    EXPECT_NEAR(ground, 0.0f, 0.15f);

    // A point whose raised height is 1 below the floor.
    const float p[3] = {2, ground - 1 - lift, 8};
    FixedHeights provider;
    struct Case
    {
        bool provider;
        float sample;  // below the floor
        bool detailWins;
    };
    const Case cases[] = {{false, 0, true},   {true, 2, false},    // a tie: the height mesh
                          {true, 1.5f, false}, {true, 2.5f, true}, // closer sample; detail strictly closer
                          {true, 0.5f, true}};                     // above the raised point: not a sample
    for (const Case& c : cases)
    {
        provider.answer = ground - c.sample;
        SetRaycastModule(c.provider ? &provider : nullptr);
        // 99 is none of the expected heights, so a call that leaves h unwritten fails the test.
        float h = 99;
        EXPECT_EQ(heights.GetHeight(floor, p, &h), DT_SUCCESS);
        EXPECT_FLOAT_EQ(h, c.detailWins ? ground : ground - c.sample) << c.sample;
    }
    SetRaycastModule(nullptr);
    float h = 0;
    // Without a polygon the call fails but still writes a height, the point's own, without the
    // lift.
    EXPECT_EQ(heights.GetHeight(0, p, &h), DT_FAILURE);
    EXPECT_EQ(h, p[1]);

    // The off-mesh connections, their ends set here: 0 up to 2, and two ends in one place.
    const dtMeshTile* tile = static_cast<const dtNavMesh&>(*m_Mesh).getTile(0);
    ASSERT_EQ(tile->header->offMeshConCount, 2);
    // A polygon's reference is the tile's base with the polygon's index in the low bits. The
    // off-mesh polygons follow the ground ones in the order of kOffMeshVerts.
    const dtPolyRef base = m_Mesh->getPolyRefBase(tile);
    const int rising = tile->header->offMeshBase, coincident = rising + 1;
    auto end = [&](int poly, int k) { return &tile->verts[tile->polys[poly].verts[k] * 3]; };
    const float ends[2][2][3] = {{{1, 0, 1}, {3, 2, 1}}, {{8, 0, 8}, {8, 0, 8}}};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2; ++k)
            std::memcpy(end(rising + c, k), ends[c][k], sizeof(ends[c][k]));
    // Halfway from (1, 0, 1) to (3, 2, 1) the line is at height 1, and the raised point lies on
    // it.
    const float middle[3] = {2, 1 - lift, 1};
    EXPECT_EQ(heights.GetHeight(base | dtPolyRef(rising), middle, &h), DT_SUCCESS);
    EXPECT_FLOAT_EQ(h, 1.0f);
    // With both ends in one place the segment has no length to divide by; the answer must be the
    // ends' height, 0, and not NaN.
    const float atEnds[3] = {8, -lift, 8};
    EXPECT_EQ(heights.GetHeight(base | dtPolyRef(coincident), atEnds, &h), DT_SUCCESS);
    EXPECT_EQ(h, 0.0f);
}

TEST_F(NavMeshTest, WithoutAMeshNothingMovesAndAgentsReportThatTheyAreNotPlaced)
{
    NavAgent& agent = MakeAgent(Vector3f(2, 0, 2));
    LogCapture log;
    // Without a mesh the attempt logs its failure once; the count of 1 at the end also shows that
    // neither the frame nor the later calls log it again.
    m_Manager->ReconnectAgents();
    EXPECT_EQ(agent.GetCrowdIndex(), -1);
    Frame(0.1f);
    EXPECT_EQ(agent.GetTransform()->GetWorldPosition().x, 2.0f);
    EXPECT_FALSE(agent.SetDestination(Vector3f(8, 0, 8)));
    EXPECT_EQ(agent.GetRemainingDistance(), std::numeric_limits<float>::infinity());
    EXPECT_EQ(agent.GetCrowdIndex(), -1);
    EXPECT_EQ(log.Count("Failed to create agent because there is no valid NavMesh"), 1);
    EXPECT_EQ(log.Count("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."),
              1);
    EXPECT_EQ(
        log.Count("\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh."),
        1);
}

TEST_F(NavMeshTest, LoadingConnectsAgentsAndUnloadingOrALevelWithoutAMeshDisconnectsThem)
{
    NavAgent& near = MakeAgent(Vector3f(2, 0, 2));
    // 40 units past the floor's corner in both x and z, so it cannot join.
    NavAgent& far = MakeAgent(Vector3f(50, 0, 50));
    {
        LogCapture log;
        m_Manager->LoadData(m_Mesh.get(), nullptr);
        EXPECT_EQ(log.Count("Failed to create agent because it is not close enough to the NavMesh"), 1);
    }
    EXPECT_EQ(far.GetCrowdIndex(), -1);
    ASSERT_NE(near.GetCrowdIndex(), -1);
    // No height meshes and a header flag of 0: no height query is installed.
    EXPECT_EQ(m_Manager->GetInstalledHeightQuery(), nullptr);
    EXPECT_TRUE(m_Manager->GetProfiler()->IsLogEnabled());
    EXPECT_TRUE(m_Manager->GetProfiler()->IsTimerEnabled());
    // Obstacle-avoidance sets 1 to 4 differ from set 0 only in their adaptive numbers.
    const unsigned char sets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i)
    {
        // Set i + 1, as 0 is the base set; velBias is compared as a sample of the fields they
        // share.
        const dtObstacleAvoidanceParams& p = *m_Manager->GetCrowd()->getObstacleAvoidanceParams(i + 1);
        EXPECT_EQ(p.adaptiveDivs, sets[i][0]);
        EXPECT_EQ(p.adaptiveRings, sets[i][1]);
        EXPECT_EQ(p.adaptiveDepth, sets[i][2]);
        EXPECT_EQ(p.velBias, m_Manager->GetCrowd()->getObstacleAvoidanceParams(0)->velBias);
    }
    // Every off-mesh connection is active and free.
    const dtMeshTile* tile = static_cast<const dtNavMesh&>(*m_Mesh).getTile(0);
    const dtPolyRef base = m_Mesh->getPolyRefBase(tile);
    EXPECT_EQ(m_Manager->GetOffMeshLinkState(base | dtPolyRef(tile->header->offMeshBase)), 1u);
    EXPECT_EQ(m_Manager->GetOffMeshLinkState(base | dtPolyRef(tile->header->offMeshBase + 1)), 1u);
    EXPECT_EQ(m_Manager->GetOffMeshLinkState(base), 0u);

    // The same mesh again: out of the crowd and in again.
    far.GetTransform()->SetWorldPosition(Vector3f(8, 0, 2));
    m_Manager->LoadData(m_Mesh.get(), nullptr);
    EXPECT_NE(near.GetCrowdIndex(), -1);
    EXPECT_NE(far.GetCrowdIndex(), -1);
    EXPECT_NE(near.GetCrowdIndex(), far.GetCrowdIndex());

    m_Manager->LoadData(nullptr, nullptr);
    EXPECT_EQ(near.GetCrowdIndex(), -1);
    EXPECT_EQ(far.GetCrowdIndex(), -1);
    EXPECT_EQ(m_Manager->GetNavMeshQuery(), nullptr);

    // A level whose settings name no mesh unloads the one before.
    m_Manager->LoadData(m_Mesh.get(), nullptr);
    ASSERT_NE(near.GetCrowdIndex(), -1);
    NavMeshSettings* settings = static_cast<NavMeshSettings*>(
        CreateObjectOfClass(CLASS_NavMeshSettings, 0, kMemBaseObject, kCreateObjectDefault));
    // kDidLoadFromDisk is not a default awake, so AwakeAfterLoad goes on to the unload whether or
    // not the game runs.
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(near.GetCrowdIndex(), -1);
    EXPECT_EQ(m_Manager->GetNavMeshQuery(), nullptr);
    DestroyObjectNow(settings);

    // A header flag asks for the height query even without height meshes.
    std::unique_ptr<dtNavMesh, MeshDeleter> flagged(navtest::BuildFloorWithBlock(1));
    m_Manager->LoadData(flagged.get(), nullptr);
    ASSERT_NE(m_Manager->GetInstalledHeightQuery(), nullptr);
    EXPECT_FLOAT_EQ(m_Manager->GetInstalledHeightQuery()->GetLift(), navtest::kAgentClimb * 1.05f);
    // flagged is freed when this test returns, before TearDown runs, so the manager has to let go
    // of it here.
    m_Manager->LoadData(nullptr, nullptr);
}

TEST_F(NavMeshTest, TheCrowdGrowsPastItsFirstFourAgentsKeepingTheirIndices)
{
    std::vector<NavAgent*> agents;
    // At x 1 to 6 and z 2 they stand clear of the block, which begins at z 4.
    for (int i = 0; i < 6; ++i)
        agents.push_back(&MakeAgent(Vector3f(1.0f + float(i), 0, 2)));
    m_Manager->LoadData(m_Mesh.get(), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(agents[i]->GetCrowdIndex(), i);
    // Six agents do not fit the first four places, and the growth to 8 happens during the load,
    // with earlier agents already in the crowd; their indices and positions have to survive it.
    EXPECT_EQ(m_Manager->GetCrowdGlue().GetCapacity(), 8);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(agents[i]->GetCrowdAgent()->npos[0], 1.0f + float(i), 1e-4f);
}

TEST_F(NavMeshTest, AnAgentJoinsBelowItsBaseOffsetAndScalesItsRadiusAndHeight)
{
    NavAgent& agent = MakeAgent(Vector3f(2, 0.5f, 2), 0.5f);
    dtCrowdAgentParams params;
    struct Case
    {
        Vector3f scale;
        float radius, height;
    };
    // The radius of 0.5 follows the larger of x and z without its sign, the height of 2 follows y:
    // scale (-2, 3, 1) gives 0.5 * 2 = 1 and 2 * 3 = 6. A scale of 0 ends at 1e-5 instead of 0.
    const Case cases[] = {{{1, 1, 1}, 0.5f, 2}, {{2, 3, 2}, 1, 6}, {{-2, 3, 1}, 1, 6}, {{0, 0, 0}, 1e-5f, 1e-5f}};
    for (const Case& c : cases)
    {
        agent.GetTransform()->SetLocalScale(c.scale);
        agent.FillCrowdAgentParams(params);
        EXPECT_FLOAT_EQ(params.radius, c.radius);
        EXPECT_FLOAT_EQ(params.height, c.height);
    }
    agent.GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
    agent.m_ObstacleAvoidanceType = 2;
    agent.m_OptionA = 1;
    agent.FillCrowdAgentParams(params);
    // 30 is four of Detour's own update flags, 2 + 4 + 8 + 16. With avoidance type 0 the 2,
    // obstacle avoidance, drops out and leaves 28; m_OptionA adds 0x20 and m_OptionB 0x40.
    EXPECT_EQ(params.updateFlags, 30 | 0x20);
    EXPECT_EQ(params.obstacleAvoidanceType, 2);
    agent.m_ObstacleAvoidanceType = 0;
    agent.m_OptionA = 0;
    agent.m_OptionB = 1;
    agent.FillCrowdAgentParams(params);
    EXPECT_EQ(params.updateFlags, 28 | 0x40);

    m_Manager->LoadData(m_Mesh.get(), nullptr);
    ASSERT_NE(agent.GetCrowdIndex(), -1);
    const dtCrowdAgent* crowdAgent = agent.GetCrowdAgent();
    // Joined at the Transform's position lowered by 0.5, on the floor.
    const float ground = crowdAgent->npos[1];
    EXPECT_NEAR(ground, 0.0f, 0.15f);
    EXPECT_NEAR(crowdAgent->npos[0], 2.0f, 1e-4f);
    // No destination was set, so the agent reports its own place on the mesh.
    EXPECT_EQ(agent.GetDestination().y, ground);
    // The layer costs reach the agent's filter.
    const dtQueryFilter* filter = m_Manager->GetCrowd()->getFilter(crowdAgent->params.queryFilterType);
    EXPECT_EQ(filter->getAreaCost(2), 2.0f);
    EXPECT_EQ(filter->getAreaCost(3), 1.0f);
    Frame(0.1f);
    EXPECT_NEAR(agent.GetTransform()->GetWorldPosition().y, crowdAgent->npos[1] + 0.5f, 1e-5f);
    EXPECT_NEAR(agent.GetTransform()->GetWorldPosition().x, 2.0f, 1e-3f);
}

TEST_F(NavMeshTest, AnAgentWalksAroundTheBlockAndTheCrowdStopsItWithinTheStoppingDistance)
{
    NavAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    agent.m_StoppingDistance = 2.0f;
    m_Manager->LoadData(m_Mesh.get(), nullptr);
    // The straight line from (1, 1) to (9, 9) runs through the block, so arriving takes a real
    // detour.
    ASSERT_TRUE(agent.SetDestination(Vector3f(9, 0, 9)));
    int frame = 0;
    // Ends as soon as the agent flags itself; 200 frames of 0.1 are 20 seconds, and reaching them
    // is a failure.
    for (; frame < 200 && (agent.m_State & NavAgent::kWithinStoppingDistance) == 0; ++frame)
    {
        Frame(0.1f);
        const Vector3f p = agent.GetTransform()->GetWorldPosition();
        ASSERT_FALSE(InsideBlock(p)) << p.x << " " << p.z << " frame " << frame;
    }
    ASSERT_LT(frame, 200);
    const Vector3f arrived = agent.GetTransform()->GetWorldPosition();
    const float left = std::hypot(9 - arrived.x, 9 - arrived.z);
    // The straight distance is allowed 0.4 of slack, the agent's own remaining distance none.
    EXPECT_LT(left, 2.0f + 0.4f);
    EXPECT_LT(agent.GetRemainingDistance(), 2.0f);
    // Stopped, it brakes and stays short of the destination.
    for (int i = 0; i < 20; ++i)
        Frame(0.1f);
    const dtCrowdAgent* crowdAgent = agent.GetCrowdAgent();
    EXPECT_LT(std::hypot(crowdAgent->vel[0], crowdAgent->vel[2]), 0.05f);
    const Vector3f stopped = agent.GetTransform()->GetWorldPosition();
    // More than 0.5 away after 2 seconds of braking shows that it did not creep on to the target.
    EXPECT_GT(std::hypot(9 - stopped.x, 9 - stopped.z), 0.5f);
    // Leaving the stopping distance resumes it.
    agent.m_StoppingDistance = 0.1f;
    // No new SetDestination is made: the old destination was kept through the stop, and the
    // smaller distance alone sets the agent moving.
    for (int i = 0; i < 40; ++i)
        Frame(0.1f);
    const Vector3f resumed = agent.GetTransform()->GetWorldPosition();
    EXPECT_LT(std::hypot(9 - resumed.x, 9 - resumed.z), 0.3f);
}

TEST_F(NavMeshTest, TheHeadingTurnsAtMostTheAngularSpeedInAFrame)
{
    NavAgent& agent = MakeAgent(Vector3f(8, 0, 8));
    agent.m_AngularSpeed = 120;
    m_Manager->LoadData(m_Mesh.get(), nullptr);
    // Facing +z, sent towards -x: a quarter turn to the left.
    ASSERT_TRUE(agent.SetDestination(Vector3f(8, 0, 8) + Vector3f(-1, 0, 0) * 6.5f));
    // 120 degrees a second over 0.1 seconds is 12 degrees, in radians.
    const float maxStep = 12.0f * kPi / 180.0f;
    float previous = 0;
    bool fullStep = false;
    // Six frames turn at most 72 degrees of the 90, so the turn is still under way at the end.
    // fullStep makes sure the limit was really reached, as an agent that hardly turns would also
    // stay under it.
    for (int i = 0; i < 6; ++i)
    {
        Frame(0.1f);
        const float yaw = agent.GetYaw();
        EXPECT_LE(std::fabs(yaw - previous), maxStep + 1e-4f);
        fullStep = fullStep || std::fabs(std::fabs(yaw - previous) - maxStep) < 1e-4f;
        previous = yaw;
        // The Transform follows the heading.
        const Quaternionf q = agent.GetTransform()->GetWorldRotation();
        // For a turn about y, the quaternion's y and w are the sine and cosine of half the angle.
        EXPECT_NEAR(2 * std::atan2(q.y, q.w), yaw, 1e-4f);
    }
    EXPECT_TRUE(fullStep);
    EXPECT_LT(previous, 0.0f);
}

TEST_F(NavMeshTest, TheSamePolygonTwiceAdjustsTheTargetAndAFrameOfZeroMovesNothing)
{
    NavAgent& agent = MakeAgent(Vector3f(1, 0, 1));
    m_Manager->LoadData(m_Mesh.get(), nullptr);
    const Vector3f first(9, 0, 9), second(9, 0, 8.6f);
    // The adjustment in place depends on both points being in one polygon, so this is checked
    // first.
    ASSERT_EQ(PolygonAt(first), PolygonAt(second));
    ASSERT_TRUE(agent.SetDestination(first));
    Frame(0.1f);
    const dtCrowdAgent* crowdAgent = agent.GetCrowdAgent();
    // The first request has to be settled, or the check for VALID below would prove nothing about
    // the second.
    ASSERT_EQ(crowdAgent->targetState, DT_CROWDAGENT_TARGET_VALID);
    const int polygon = agent.GetTargetPolygon();
    ASSERT_TRUE(agent.SetDestination(second));
    EXPECT_EQ(agent.GetTargetPolygon(), polygon);
    // Adjusted in place: no new request, the corridor's end moved.
    EXPECT_EQ(crowdAgent->targetState, DT_CROWDAGENT_TARGET_VALID);
    EXPECT_NEAR(crowdAgent->corridor.getTarget()[2], 8.6f, 1e-3f);
    EXPECT_NEAR(agent.GetDestination().z, 8.6f, 1e-3f);

    const Vector3f before = agent.GetTransform()->GetWorldPosition();
    const float x = crowdAgent->npos[0];
    // The clock does not advance, so positions must be exactly equal, not merely near.
    Frame(0.0f);
    EXPECT_EQ(agent.GetTransform()->GetWorldPosition().x, before.x);
    EXPECT_EQ(crowdAgent->npos[0], x);
}

TEST_F(NavMeshTest, AStillAgentKeepsItsHeadingAndAHeldOneStaysUntilItsNextDestination)
{
    NavAgent& agent = MakeAgent(Vector3f(2, 0, 8));
    const float half = 0.3f;
    // A quaternion holds half the angle, so 0.3 here is a heading of 0.6.
    agent.GetTransform()->SetWorldRotation(Quaternionf(0, std::sin(half), 0, std::cos(half)));
    m_Manager->LoadData(m_Mesh.get(), nullptr);
    for (int i = 0; i < 3; ++i)
        Frame(0.1f);
    EXPECT_NEAR(agent.GetYaw(), 2 * half, 1e-4f);

    agent.m_State |= NavAgent::kHeld | NavAgent::kHeldRotationFrozen;
    ASSERT_TRUE(agent.SetDestination(Vector3f(8, 0, 8)));
    EXPECT_EQ(agent.m_State & NavAgent::kHeld, 0);
    // SetDestination has just cleared the hold; setting it again leaves the agent with a target
    // but held.
    agent.m_State |= NavAgent::kHeld;
    // The first frame moves before the hold reaches the crowd, then it brakes.
    for (int i = 0; i < 10; ++i)
        Frame(0.1f);
    EXPECT_LT(agent.GetTransform()->GetWorldPosition().x, 2.2f);
    EXPECT_LT(std::fabs(agent.GetCrowdAgent()->vel[0]), 0.05f);
    // Cleared once more by the new destination, the hold no longer keeps it near x = 2.
    ASSERT_TRUE(agent.SetDestination(Vector3f(8, 0, 8)));
    for (int i = 0; i < 10; ++i)
        Frame(0.1f);
    EXPECT_GT(agent.GetTransform()->GetWorldPosition().x, 3.0f);
}

TEST_F(NavMeshTest, AFailedPathIsAskedForAgainOnlyWithAutoRepath)
{
    for (uint8_t repath : {uint8_t(0), uint8_t(1)})
    {
        NavAgent& agent = MakeAgent(Vector3f(1, 0, 1));
        agent.m_AutoRepath = repath;
        m_Manager->LoadData(m_Mesh.get(), nullptr);
        ASSERT_TRUE(agent.SetDestination(Vector3f(9, 0, 2)));
        Frame(0.1f);
        dtCrowdAgent* crowdAgent = m_Manager->GetCrowd()->getEditableAgent(agent.GetCrowdIndex());
        // The path to this target is expected to be found, so the failure is forced by hand
        // between two frames.
        crowdAgent->targetState = DT_CROWDAGENT_TARGET_FAILED;
        Frame(0.1f);
        EXPECT_EQ(crowdAgent->targetState != DT_CROWDAGENT_TARGET_FAILED, repath == 1) << int(repath);
        EXPECT_NEAR(agent.GetDestination().x, 9.0f, 1e-3f);
        m_Manager->UnregisterAgent(agent);
    }
}

TEST_F(NavMeshTest, AnInstalledHeightQueryPutsAgentsOnTheHeightMeshes)
{
    NavAgent& agent = MakeAgent(Vector3f(2, 0, 2));
    HeightMeshList list(kMemNavigation);
    list.push_back(HeightMeshEntry{11});
    m_Manager->LoadData(m_Mesh.get(), &list);
    ASSERT_NE(m_Manager->GetInstalledHeightQuery(), nullptr);
    const float ground = agent.GetCrowdAgent()->npos[1];
    // A height mesh 0.2 above the floor is nearer the lifted point than the floor.
    FixedHeights provider;
    // The lift is 0.42, so seen from the raised point the sample is 0.22 away and the floor 0.42.
    provider.answer = ground + 0.2f;
    SetRaycastModule(&provider);
    Frame(0.1f);
    // provider is local to this test and must not stay installed after it.
    SetRaycastModule(nullptr);
    EXPECT_NEAR(agent.GetCrowdAgent()->npos[1], ground + 0.2f, 1e-5f);
    EXPECT_NEAR(agent.GetTransform()->GetWorldPosition().y, ground + 0.2f, 1e-5f);
}

// A tile's data is checked before Detour takes it: every count, index and
// coordinate Detour would follow without a check (a bad one crashed
// dtNavMesh::init in addTile) refuses the tile, and the built one passes.
TEST(NavMeshTiles, TilesAreCheckedBeforeDetourTakesThem)
{
    const std::vector<unsigned char> built = navtest::BuildFloorTile();
    ASSERT_FALSE(built.empty());
    dtMeshHeader header;
    std::memcpy(&header, built.data(), sizeof header);
    // The tree and connection cases write into these sections, which therefore must not be empty.
    ASSERT_GT(header.bvNodeCount, 0);
    ASSERT_GT(header.offMeshConCount, 0);
    auto align = [](size_t n) { return (n + 3) & ~size_t(3); };
    // Worked out again here, apart from the code under test: each offset is the start of its
    // section, the one before plus its padded size; 12 is three floats.
    const size_t verts = align(sizeof(dtMeshHeader));
    const size_t polys = verts + align(size_t(header.vertCount) * 12);
    const size_t links = polys + align(size_t(header.polyCount) * sizeof(dtPoly));
    const size_t details = links + align(size_t(header.maxLinkCount) * sizeof(dtLink));
    const size_t detailVerts = details + align(size_t(header.detailMeshCount) * sizeof(dtPolyDetail));
    const size_t detailTris = detailVerts + align(size_t(header.detailVertCount) * 12);
    const size_t bvNodes = detailTris + align(size_t(header.detailTriCount) * 4);
    const size_t offMesh = bvNodes + align(size_t(header.bvNodeCount) * sizeof(dtBVNode));
    auto at = [](std::vector<unsigned char>& tile, size_t offset) { return tile.data() + offset; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> spoil;
        const char* reason;
    } cases[] = {
        {"built", [](std::vector<unsigned char>&) {}, nullptr},
        {"cut", [](std::vector<unsigned char>& t) { t.resize(t.size() - 4); }, "the tile's sections run past its data"},
        {"magic", [](std::vector<unsigned char>& t) { t[0] ^= 1; }, "the tile's magic is wrong"},
        {"polygons", [&](std::vector<unsigned char>& t) {
             // Over the 16-bit limit, so it is refused before the section sizes are added up.
             const int many = 1 << 20;
             std::memcpy(at(t, offsetof(dtMeshHeader, polyCount)), &many, 4);
         }, "the tile's polygon counts do not add up"},
        {"vertex", [&](std::vector<unsigned char>& t) { std::memcpy(at(t, verts + 4), &nan, 4); },
         "a vertex of the tile is not a finite number"},
        {"polygon vertex", [&](std::vector<unsigned char>& t) {
             // Indices run from 0, so the count itself is the first one outside.
             const unsigned short past = static_cast<unsigned short>(header.vertCount);
             std::memcpy(at(t, polys + offsetof(dtPoly, verts)), &past, 2);
         }, "a polygon's vertex is outside the tile"},
        {"neighbour", [&](std::vector<unsigned char>& t) {
             // Neighbours are numbered from 1, which makes polyCount itself valid; 5 more is past
             // the end, with DT_EXT_LINK still clear.
             const unsigned short past = static_cast<unsigned short>(header.polyCount + 5);
             std::memcpy(at(t, polys + offsetof(dtPoly, neis)), &past, 2);
         }, "a polygon's neighbour is outside the tile"},
        {"detail mesh", [&](std::vector<unsigned char>& t) {
             const unsigned int past = unsigned(header.detailTriCount);
             std::memcpy(at(t, details + offsetof(dtPolyDetail, triBase)), &past, 4);
         }, "a detail mesh runs outside the tile"},
        {"detail triangle", [&](std::vector<unsigned char>& t) { *at(t, detailTris) = 250; },
         "a detail triangle's vertex is outside its mesh"},
        {"bounding volume", [&](std::vector<unsigned char>& t) {
             // From node 0 this skips one node more than the tree has.
             const int past = -(header.bvNodeCount + 1);
             std::memcpy(at(t, bvNodes + offsetof(dtBVNode, i)), &past, 4);
         }, "a bounding-volume node is outside the tile"},
        {"off-mesh connection", [&](std::vector<unsigned char>& t) {
             const unsigned short past = static_cast<unsigned short>(header.polyCount);
             std::memcpy(at(t, offMesh + offsetof(dtOffMeshConnection, poly)), &past, 2);
         }, "an off-mesh connection of the tile is wrong"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that faults do not add up and the reason names this one.
        std::vector<unsigned char> tile = built;
        c.spoil(tile);
        std::string reason;
        EXPECT_EQ(CheckNavMeshTile(tile.data(), int(tile.size()), &reason), c.reason == nullptr);
        if (c.reason != nullptr)
        {
            EXPECT_EQ(reason, c.reason);
        }
        // With flags 0 the mesh uses the vector's bytes without owning them, so it is freed while
        // tile still exists.
        dtNavMesh* mesh = dtAllocNavMesh();
        EXPECT_EQ(dtStatusSucceed(InitNavMeshWithCheckedTile(*mesh, tile.data(), int(tile.size()), 0)),
                  c.reason == nullptr);
        dtFreeNavMesh(mesh);
    }
}
