// The mesh renderer's scaled copies, bounds and batched drawing, on a device
// that records what it is asked to draw.
#include "Runtime/Camera/DrawCallBatcher.h"
#include "Runtime/Camera/Tests/MeshRendererTestSupport.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"

namespace
{
Renderer::SubsetIndices Subsets(std::initializer_list<uint32_t> list)
{
    Renderer::SubsetIndices out;
    out.assign(list.begin(), list.end());
    return out;
}

// Owns the device and, through their instance IDs, the objects a test makes. Meshes go through
// Keep and renderers through MakeRenderer, so that TearDown can destroy them in the right order.
class MeshRendererTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureRendererEngineStarted();
        // Saved before a test can change the global caps; TearDown puts them back.
        m_SavedCaps = GetGfxDeviceCaps();
        m_Device = new BatchRecordingDevice();
        SetCurrentGfxDevice(m_Device);
        // Slot 1 matters: the batcher draws at once when a pass has nothing bound there.
        m_Bindings.Bind(kVertexChannelVertex, 1);
    }
    void TearDown() override
    {
        // Walks from back to front. After Keep(a), Keep(b) and MakeRenderer(a) the list is b, a,
        // object, so the game object goes first and the meshes follow. IDs are looked up again,
        // which skips objects already gone. The device stays current until the loop ends because
        // meshes may still hold its buffers.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(o, true);
        SetCurrentGfxDevice(nullptr);
        delete m_Device;
        GetGfxDeviceCaps() = m_SavedCaps;
    }

    Mesh* Keep(Mesh* mesh)
    {
        m_Objects.insert(m_Objects.begin(), mesh->GetInstanceID()); // destroyed after the renderers
        return mesh;
    }
    MeshRenderer* MakeRenderer(Mesh* mesh, const Vector3f& position = Vector3f(0, 0, 0))
    {
        // The null pointer ends the variable list of component names.
        GameObject* go = CreateGameObjectWithComponents("Drawn", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetWorldPosition(position);
        go->QueryComponent<MeshFilter>()->SetMesh(mesh);
        return go->QueryComponent<MeshRenderer>();
    }
    // Builds what the batcher would queue for this renderer. The refresh comes first because the
    // matrix may still be the one from before the last move.
    BatchInstance Entry(MeshRenderer* renderer, int subset)
    {
        renderer->RefreshTransformInfoIfDirty();
        const TransformInfo& info = renderer->GetTransformInfo();
        return BatchInstance{info.worldMatrix, renderer, subset, info.transformType};
    }

    BatchRecordingDevice* m_Device = nullptr;
    GfxDeviceCaps m_SavedCaps;
    ChannelBindings m_Bindings;
    std::vector<int> m_Objects;
};
} // namespace

TEST_F(MeshRendererTest, ANonUniformScaleDrawsAScaledCopyKeptUntilTheScaleOrTheMeshChanges)
{
    Mesh* mesh = Keep(NewGridMesh(3, {{0, 1, 2}}));
    MeshRenderer* renderer = MakeRenderer(mesh);
    Transform* t = renderer->GetGameObject().QueryComponent<Transform>();
    EXPECT_EQ(renderer->GetScaledMesh(), mesh) << "unscaled: the shared mesh";
    // Baseline taken with the shared mesh and the renderer already alive, so a later difference
    // comes from the scaled copy.
    const int objects = GetLiveObjectCount();

    t->SetLocalScale(Vector3f(1, 2, 1));
    Mesh* copy = renderer->GetScaledMesh();
    ASSERT_NE(copy, mesh);
    ASSERT_TRUE(renderer->HasScaledMesh());
    // The copy is in the object map once; a second entry would outlive it.
    EXPECT_EQ(GetLiveObjectCount(), objects + 1);
    EXPECT_EQ(FindObjectByInstanceID(copy->GetInstanceID()), copy);
    EXPECT_EQ(copy->GetHideFlags(), uint32_t(kHideAndDontSave));
    std::vector<Vector3f> positions(3);
    copy->CopyVertices(positions.data());
    // The x scale is 1, so x stays 2. All three vertices have y = 0 here, so the y scale cannot
    // show until the source is edited below.
    EXPECT_FLOAT_EQ(positions[2].x, 2.0f);
    EXPECT_FLOAT_EQ(positions[0].y, 0.0f);
    mesh->CopyVertices(positions.data());

    // Below 1e-5 an element the copy is kept as it was.
    t->SetLocalScale(Vector3f(1, 2.000004f, 1));
    EXPECT_EQ(renderer->GetScaledMesh(), copy);
    // With y raised to 1 the scale becomes visible: 1 x 2 gives 2. The tolerance below accepts a
    // copy built with either 2 or 2.000004.
    std::vector<Vector3f> moved = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    mesh->SetVertices(moved.data(), moved.size());
    ASSERT_EQ(renderer->GetScaledMesh(), copy) << "the copy is rebuilt in place";
    copy->CopyVertices(positions.data());
    EXPECT_NEAR(positions[0].y, 2.0f, 1e-4f) << "rebuilt from the edited source";

    t->SetLocalScale(Vector3f(3, 3, 3));
    EXPECT_EQ(renderer->GetScaledMesh(), mesh);
    EXPECT_FALSE(renderer->HasScaledMesh()) << "a uniform scale frees the copy";
    EXPECT_EQ(GetLiveObjectCount(), objects) << "no entry is left for the freed copy";
}

TEST_F(MeshRendererTest, StaticBatchRendererBoundsUnionItsSubmeshes)
{
    // Submesh 0 lies in the first row, x from 0 to 2. Submesh 1 uses vertices 20, 21 and 39 at (3,
    // 1), (4, 1) and (5, 2). Together they reach from (0, 0) to (5, 2), while the mesh's first row
    // runs on to x = 16, so the union differs from a box around all vertices.
    Mesh* mesh = Keep(NewGridMesh(40, {{0, 1, 2}, {20, 21, 39}}));
    MeshRenderer* renderer = MakeRenderer(mesh);
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    // The renderer sits at the origin unscaled, so world and local bounds can be compared
    // directly.
    EXPECT_EQ(bounds.GetMax(), mesh->GetLocalAABB().GetMax());
    renderer->SetMaterialCount(2);
    renderer->SetSubsetIndices(Subsets({0, 1}));
    renderer->GetWorldAABB(bounds);
    const MinMaxAABB a(mesh->GetSubMesh(0).localAABB), b(mesh->GetSubMesh(1).localAABB);
    EXPECT_EQ(bounds.GetMin(), Min(a.GetMin(), b.GetMin()));
    EXPECT_EQ(bounds.GetMax(), Max(a.GetMax(), b.GetMax()));
    // One material that shows submesh 1: the bounds must follow the subset list, not the
    // material's index, which would give submesh 0.
    renderer->SetMaterialCount(1);
    renderer->SetSubsetIndices(Subsets({1}));
    renderer->GetWorldAABB(bounds);
    EXPECT_EQ(bounds.GetMin(), b.GetMin());
    EXPECT_EQ(renderer->StaticBatchKey(), mesh->GetInstanceID());
}

TEST_F(MeshRendererTest, DynamicBatchingLimits)
{
    // Its own three vertices do not matter for the limits; the count under test is passed as an
    // argument.
    Mesh* mesh = Keep(NewGridMesh(3, {{0, 1, 2}}));
    const uint32_t three = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0);
    struct Case
    {
        uint32_t mask, vertices;
        bool allowed;
    };
    // Two limits are told apart. Vertices times channels may reach 900: 300 x 3 and 180 x 5 pass,
    // 181 x 5 = 905 does not. Position alone with 301 vertices is far below 900 and still fails,
    // which shows the separate cap of 300 vertices.
    for (const Case& c : {Case{three, 300, true}, Case{three, 301, false}, Case{1u, 301, false},
                          Case{0x1Fu, 180, true}, Case{0x1Fu, 181, false}})
        EXPECT_EQ(MeshAllowsDynamicBatching(*mesh, c.mask, c.vertices), c.allowed) << c.mask << " " << c.vertices;
    // Compression rules the mesh out at any size, even with 3 vertices and one channel.
    mesh->SetStreamCompression(1);
    EXPECT_FALSE(MeshAllowsDynamicBatching(*mesh, 1u, 3));
}

TEST_F(MeshRendererTest, StaticRunsMergeUpToTheIndexCapacity)
{
    // Two halves of 30000 indices each exceed 49152 together.
    Mesh* big = Keep(NewGridMesh(60, {TriangleIndices(30000, 60), TriangleIndices(30000, 60)}));
    Mesh* small = Keep(NewGridMesh(60, {TriangleIndices(6, 60), TriangleIndices(9, 60)}));
    std::vector<MeshRenderer*> r;
    for (Mesh* m : {big, big, small, small})
    {
        r.push_back(MakeRenderer(m));
        // This list sets these renderers apart from those of the dynamic batch test, which have
        // none.
        r.back()->SetSubsetIndices(Subsets({0}));
    }
    // The entry's subset picks the submesh: r[3] lists subset 0, but its entry names 1, and
    // submesh 1 has the 9 indices expected below. The small pair needs only 6 + 9 = 15 indices and
    // shares a mesh, so it merges; the big pair does not fit, and big and small are different
    // meshes.
    const BatchInstance entries[4] = {Entry(r[0], 0), Entry(r[1], 1), Entry(r[2], 0), Entry(r[3], 1)};
    MeshRenderer::RenderBatch(entries, 4, m_Bindings);
    EXPECT_EQ(m_Device->log, (std::vector<std::string>{"static", "range 6", "range 9", "draw static"}));
    ASSERT_EQ(m_Device->SingleDraws(), 2u) << "the big halves are drawn one by one";
    EXPECT_NE(small->GetVBO(), nullptr);
}

TEST_F(MeshRendererTest, SmallMeshesShareADynamicBatchAndLargeOnesDrawAlone)
{
    Mesh* a = Keep(NewGridMesh(4, {{0, 1, 2, 0, 2, 3}}));
    Mesh* b = Keep(NewGridMesh(3, {{0, 1, 2}}));
    Mesh* large = Keep(NewGridMesh(301, {TriangleIndices(301 * 3, 301)}));
    MeshRenderer* ra = MakeRenderer(a, Vector3f(1, 0, 0));
    MeshRenderer* rb = MakeRenderer(b, Vector3f(0, 2, 0));
    MeshRenderer* rl = MakeRenderer(large);
    MeshRenderer* rc = MakeRenderer(b, Vector3f(0, 3, 0));
    // The order matters. The first two merge into 4 + 3 = 7 vertices and 6 + 3 = 9 indices. The
    // 301-vertex mesh is one over the limit and ends the run, which leaves the last entry without
    // a neighbour to merge with.
    const BatchInstance entries[4] = {Entry(ra, 0), Entry(rb, 0), Entry(rl, 0), Entry(rc, 0)};
    // An arbitrary marker value, checked again after the batch to see that drawing put it back.
    m_Device->GetBuiltinParams().ObjectScale().w = 0.5f;
    MeshRenderer::RenderBatch(entries, 4, m_Bindings);
    EXPECT_EQ(m_Device->log, (std::vector<std::string>{"dynamic 7 9 mask 1", "mesh 4", "mesh 3", "draw dynamic 0"}));
    EXPECT_EQ(m_Device->SingleDraws(), 2u) << "the 301-vertex mesh and the last one alone";
    EXPECT_EQ(m_Device->GetBuiltinParams().ObjectScale().w, 0.5f) << "single draws restore the saved scale";

    // Without dynamic batching every entry is a single draw.
    m_Device->log.clear();
    BuildSettings* settings = static_cast<BuildSettings*>(
        CreateObjectOfClass(CLASS_BuildSettings, 0, kMemBaseObject, kCreateObjectDefault));
    settings->enableDynamicBatching = false;
    // May be null; the slot is restored to exactly this before the temporary settings are
    // destroyed, so it never refers to a dead object.
    Object* saved = GetManagerSlotOrNull(kBuildSettings);
    SetManagerSlot(kBuildSettings, settings);
    MeshRenderer::RenderBatch(entries, 2, m_Bindings);
    SetManagerSlot(kBuildSettings, saved);
    DestroyObjectNow(settings);
    EXPECT_TRUE(m_Device->log.empty());
    // Single draws were not reset with the log: 2 from the first batch plus these 2.
    EXPECT_EQ(m_Device->SingleDraws(), 4u);
}

TEST_F(MeshRendererTest, TheBatcherDrawsLoneAndTexgenEntriesDirectly)
{
    Mesh* a = Keep(NewGridMesh(3, {{0, 1, 2}}));
    MeshRenderer* r1 = MakeRenderer(a, Vector3f(1, 0, 0));
    MeshRenderer* r2 = MakeRenderer(a, Vector3f(2, 0, 0));
    DrawCallBatcher batcher;
    // Binds positions to slot 0 only, which leaves slot 1 empty.
    ChannelBindings noSlot1;
    noSlot1.Bind(kVertexChannelVertex, 0);
    batcher.Add(r1, 0, &noSlot1, Entry(r1, 0).matrix, 0);
    EXPECT_EQ(batcher.QueuedCount(), 0u) << "a pass without target slot 1 draws at once";
    EXPECT_EQ(m_Device->SingleDraws(), 1u);
    m_Device->positionTexGen = true;
    batcher.Add(r1, 0, &m_Bindings, Entry(r1, 0).matrix, 0);
    batcher.Add(r2, 0, &m_Bindings, Entry(r2, 0).matrix, 0);
    EXPECT_EQ(batcher.QueuedCount(), 0u) << "a texgen from positions draws at once";
    // Running total: one draw from the pass without slot 1 and two from the texgen pair.
    EXPECT_EQ(m_Device->SingleDraws(), 3u);
    m_Device->positionTexGen = false;

    batcher.Add(r1, 0, &m_Bindings, Entry(r1, 0).matrix, 0);
    EXPECT_EQ(batcher.QueuedCount(), 1u);
    // Cleared so that the check below counts just the matrix set by Flush.
    m_Device->modelMatrixSets = 0;
    batcher.Flush();
    EXPECT_TRUE(m_Device->log.empty()) << "one entry is never batched";
    EXPECT_EQ(m_Device->SingleDraws(), 4u);
    EXPECT_EQ(m_Device->modelMatrixSets, 1);
    EXPECT_EQ(m_Device->ModelMatrix().GetPosition(), Vector3f(1, 0, 0));

    batcher.Add(r1, 0, &m_Bindings, Entry(r1, 0).matrix, 0);
    batcher.Add(r2, 0, &m_Bindings, Entry(r2, 0).matrix, 0);
    // Same as the fixture's bindings plus a colour channel, so the third entry cannot join the
    // first two although its renderer is already queued.
    ChannelBindings other = m_Bindings;
    other.Bind(kVertexChannelColor, 2);
    batcher.Add(r2, 0, &other, Entry(r2, 0).matrix, 0);
    // Two three-vertex triangles give 6 vertices and 6 indices. The log was still empty before, so
    // its first line comes from this flush.
    EXPECT_EQ(m_Device->log.front(), "dynamic 6 6 mask 1") << "new bindings flush the queued pair";
    EXPECT_EQ(batcher.QueuedCount(), 1u);
    // Drains the third entry, which stayed queued under the new bindings.
    batcher.Flush();
    EXPECT_EQ(batcher.QueuedCount(), 0u);
}

namespace
{
// A particle-system renderer as the batcher sees it: its kind, whether it
// merges, and its direct draws counted.
class StubParticleRenderer : public BaseRenderer
{
public:
    explicit StubParticleRenderer(bool merges) : BaseRenderer(kRendererParticleSystem), merges(merges) {}
    // Counts the draws that bypass the registered batch function.
    void Render(int, const ChannelBindings&) override { ++direct; }
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Object> GetMaterial(int) const override { return PPtr<Object>(); }
    bool MergesInDrawBatches() const override { return merges; }
    bool merges;
    int direct = 0;
};

// Global because the batch path is a plain function pointer that cannot carry a test's state;
// every case resets it.
size_t g_ParticleBatchEntries = 0;
void CountParticleBatch(const BatchInstance*, size_t count, const ChannelBindings&)
{
    g_ParticleBatchEntries += count;
}
} // namespace

TEST_F(MeshRendererTest, ParticleItemsMergeOnlyWhereMeshItemsWould)
{
    // The path is registered per renderer kind outside the fixture, so the test must take it out
    // again at its end, or later particle batches would still land in this counter.
    SetRendererBatchPath(kRendererParticleSystem, &CountParticleBatch);
    StubParticleRenderer a(true), b(true), meshes(false);
    const Matrix4x4f m = Matrix4x4f::Identity();
    ChannelBindings noSlot1;
    noSlot1.Bind(kVertexChannelVertex, 0);
    struct Case
    {
        const char* what;
        const ChannelBindings* bindings;
        bool positionTexGen, normalTexGen;
        StubParticleRenderer* second;
        // How many of the two queued entries must reach the batch function: both or none.
        size_t merged;
    } cases[] = {
        {"plain quads", &m_Bindings, false, false, &b, 2},
        {"position texgen", &m_Bindings, true, false, &b, 0},
        {"normal texgen", &m_Bindings, false, true, &b, 0},
        {"no target slot 1", &noSlot1, false, false, &b, 0},
        {"mesh particles", &m_Bindings, false, false, &meshes, 0},
    };
    for (const Case& c : cases)
    {
        g_ParticleBatchEntries = 0;
        a.direct = b.direct = meshes.direct = 0;
        m_Device->positionTexGen = c.positionTexGen;
        m_Device->normalTexGen = c.normalTexGen;
        DrawCallBatcher batcher;
        // The mesh-particle case queues the same non-merging stub twice, so that no merging
        // renderer takes part in it.
        StubParticleRenderer* first = c.second == &meshes ? &meshes : &a;
        batcher.Add(first, 0, c.bindings, m, 0);
        batcher.Add(c.second, 0, c.bindings, m, 0);
        batcher.Flush();
        EXPECT_EQ(g_ParticleBatchEntries, c.merged) << c.what;
        // No entry may be lost or drawn twice: a merged pair leaves 2 - 2 = 0 direct draws, an
        // unmerged one 2 - 0 = 2.
        EXPECT_EQ(size_t(a.direct + b.direct + meshes.direct), 2 - c.merged) << c.what;
    }
    m_Device->positionTexGen = m_Device->normalTexGen = false;
    SetRendererBatchPath(kRendererParticleSystem, nullptr);
}
