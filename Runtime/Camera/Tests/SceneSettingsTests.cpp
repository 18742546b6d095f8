// The level's occlusion data through the scene settings: the file form, the
// renderer scene's static nodes (also from faulty mappings), culling with the
// occlusion kit, and data the kit refuses.
#include "Kits/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TypeTree.h"
#include <unistd.h>

using OcclusionKit::TomeWriter;

namespace
{
// Half size 0.5 matches the local box of TestRenderer, so the data's box equals the renderer's
// world box: (1, 0, -10) gives (0.5, -0.5, -10.5) to (1.5, 0.5, -9.5).
TomeWriter::Box BoxAround(const Vector3f& p)
{
    return TomeWriter::Box{{p.x - 0.5f, p.y - 0.5f, p.z - 0.5f}, {p.x + 0.5f, p.y + 0.5f, p.z + 0.5f}};
}

// Adds a settings object in the manager slot to the empty renderer scene. Tests fill it with
// occlusion bytes and reference arrays, let the scene build its static nodes from them, then
// compare nodes and culling results.
class SceneSettingsTest : public RendererSceneTest
{
protected:
    void SetUp() override
    {
        RendererSceneTest::SetUp();
        m_Settings = static_cast<SceneSettings*>(
            CreateObjectOfClass(CLASS_SceneSettings, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kSceneSettings, m_Settings);
    }
    void TearDown() override
    {
        // The slot is emptied before the object dies, so it does not point at a destroyed manager.
        // The base comes last, as it destroys the renderers and expects a scene without nodes.
        SetManagerSlot(kSceneSettings, nullptr);
        if (m_Settings != nullptr)
            DestroyObjectNow(m_Settings);
        RendererSceneTest::TearDown();
    }

    // Five renderers in a row at x = 0..4, z = -10; object i of the data has
    // user index 4 - i, whose entry is renderer i; one cell holds the camera
    // and the row and sees every object but number 2.
    void MakeFiveObjectLevel(std::vector<TestRenderer*>& renderers, bool frustumCulled = false)
    {
        TomeWriter writer;
        for (int i = 0; i < 5; ++i)
        {
            renderers.push_back(MakeRenderer("Static", Vector3f(float(i), 0, -10)));
            // The indices run backwards so that a scene that took object numbers for user indices
            // would fail. Object 1 has user index 3, and entry 3 of the array is renderers[4 - 3],
            // renderer 1 again.
            writer.AddObject(4 - i, BoxAround(Vector3f(float(i), 0, -10)));
        }
        writer.AddCell(TomeWriter::Box{{-5, -5, -15}, {5, 5, 5}}, {{0, -1}, {1, -1}, {3, -1}, {4, -1}});
        writer.SetResultsFrustumCulled(frustumCulled);
        const std::vector<uint8_t> bytes = writer.Write();
        ASSERT_TRUE(m_Settings->SetOcclusionBytes(bytes.data(), bytes.size()));
        for (int u = 0; u < 5; ++u)
            m_Settings->GetPVSObjectsArray().push_back(PPtr<Renderer>(renderers[size_t(4 - u)]));
    }

    std::vector<BaseRenderer*> Cull(bool occlusion)
    {
        // At distance 10 the 60 degree view reaches about 5.77 to each side, so the row, whose
        // last box ends at x 4.5, lies wholly inside. What is missing from a result was therefore
        // not cut by the side planes.
        SceneCullingParameters params = ParametersFromMatrix(LookDownMinusZ(), Vector3f(0, 0, 0));
        params.useOcclusionCulling = occlusion;
        // A new state for each call, so no cull depends on the one before it.
        CameraCullState state;
        VisibleNodes visible;
        RunSceneCulling(state, params, nullptr, visible);
        std::vector<BaseRenderer*> out;
        for (const VisibleNode& v : visible)
            out.push_back(v.renderer);
        return out;
    }

    SceneSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(SceneSettingsTest, StaticNodesComeFirstInTheDatasOrder)
{
    std::vector<TestRenderer*> renderers;
    // Registered before the level exists, so it must make way: the static nodes take indices 0 to
    // 4 and it ends at 5.
    TestRenderer* dynamicBefore = MakeRenderer("Dynamic", Vector3f(0, 2, -10));
    MakeFiveObjectLevel(renderers);
    RendererScene& scene = GetRendererScene();
    // Waking only marks the occlusion data as pending; the nodes are rearranged by the call to
    // InitializeOcclusionIfPending.
    m_Settings->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(scene.IsOcclusionPending());
    scene.InitializeOcclusionIfPending();
    ASSERT_EQ(scene.GetStaticNodeCount(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(scene.GetNode(i).renderer, renderers[size_t(i)]) << i;
        EXPECT_EQ(renderers[size_t(i)]->GetSceneHandle(), i);
    }
    EXPECT_EQ(dynamicBefore->GetSceneHandle(), 5);

    // The kit hides object 2 (renderer 2); the dynamic renderer is in the cell.
    std::vector<BaseRenderer*> seen = Cull(true);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), renderers[2]), 0);
    EXPECT_EQ(Cull(false).size(), 6u) << "without occlusion culling";

    // Removing static node 2 empties it in place.
    renderers[2]->SetEnabled(false);
    // The count stays at 6 because a static node's index is also its object number in the data.
    // Closing the gap would shift the later objects onto wrong numbers.
    EXPECT_EQ(scene.GetNodeCount(), 6);
    EXPECT_EQ(scene.GetNode(2).renderer, nullptr);
    EXPECT_EQ(dynamicBefore->GetSceneHandle(), 5);

    // Data going away drops the empty nodes.
    SetManagerSlot(kSceneSettings, nullptr);
    DestroyObjectNow(m_Settings);
    m_Settings = nullptr;
    EXPECT_EQ(scene.GetOcclusionData(), nullptr);
    // Without the data the indices no longer matter, so empty node 2 goes: 6 - 1 = 5.
    EXPECT_EQ(scene.GetNodeCount(), 5);
    scene.InitializeOcclusionIfPending();
    EXPECT_EQ(scene.GetStaticNodeCount(), 0);
    // Four enabled renderers of the row and the dynamic one, though occlusion culling is still
    // asked for.
    EXPECT_EQ(Cull(true).size(), 5u);
}

TEST_F(SceneSettingsTest, FaultyMappingsGiveEveryObjectOneNode)
{
    TestRenderer* a = MakeRenderer("A", Vector3f(0, 0, -10));
    TestRenderer* b = MakeRenderer("B", Vector3f(1, 0, -10));
    TestRenderer* off = MakeRenderer("Off", Vector3f(2, 0, -10));
    off->SetEnabled(false);
    TomeWriter writer;
    // Objects: a, a again, out of range, b, an unregistered renderer.
    for (int user : {0, 0, 7, 1, 2})
        writer.AddObject(user, BoxAround(Vector3f(0, 0, -10)));
    // Gates whose user indices run past the portal list.
    writer.AddGate(3);
    writer.AddGate(1000);
    writer.AddGate(-50);
    const std::vector<uint8_t> bytes = writer.Write();
    ASSERT_TRUE(m_Settings->SetOcclusionBytes(bytes.data(), bytes.size()));
    for (Renderer* r : std::initializer_list<Renderer*>{a, b, off})
        m_Settings->GetPVSObjectsArray().push_back(PPtr<Renderer>(r));
    // One null entry, so 0 is the only index in range and the gates' 3, 1000 and -50 all miss it.
    m_Settings->GetPVSPortalsArray().push_back(PPtr<OcclusionPortalTypeName>());

    RendererScene& scene = GetRendererScene();
    scene.InitializeOcclusion();
    ASSERT_EQ(scene.GetNodeCount(), 5);
    const BaseRenderer* expected[5] = {a, nullptr, nullptr, b, nullptr};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scene.GetNode(i).renderer, expected[i]) << i;
    EXPECT_EQ(a->GetSceneHandle(), 0);
    EXPECT_EQ(b->GetSceneHandle(), 3);
    // The data has no cell, yet both renderers come out, and the empty nodes add nothing to the
    // result.
    EXPECT_EQ(Cull(true).size(), 2u);
}

TEST_F(SceneSettingsTest, CleaningUpWhileRemovalsWaitEnds)
{
    std::vector<TestRenderer*> renderers;
    MakeFiveObjectLevel(renderers);
    // Entry 0 is the one object 4 of the data refers to, so node 4 stays empty while renderer 4
    // remains a dynamic node: five static nodes and one more make 6.
    m_Settings->GetPVSObjectsArray()[0] = PPtr<Renderer>(); // object 0 keeps an empty node
    RendererScene& scene = GetRendererScene();
    scene.InitializeOcclusion();
    ASSERT_EQ(scene.GetNodeCount(), 6);
    scene.SetDeferRemovals(true);
    // While removals are deferred the empty node is queued and the count stays at 6, so a cleanup
    // that waited for the count to drop would not end.
    scene.InvalidateOcclusion();
    EXPECT_EQ(scene.GetNodeCount(), 6);
    EXPECT_EQ(scene.GetPendingRemovals().size(), 1u);
    scene.SetDeferRemovals(false);
    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetNodeCount(), 5);
    // Removal may move nodes, so each renderer's handle must still lead to its own node.
    for (TestRenderer* r : renderers)
        EXPECT_EQ(scene.GetNode(r->GetSceneHandle()).renderer, r);
}

TEST_F(SceneSettingsTest, TheFileFormRoundTripsAndRefusedDataCullsByPlanes)
{
    std::vector<TestRenderer*> renderers;
    MakeFiveObjectLevel(renderers, true);
    m_Settings->SetQueryMode(0);
    // No object needs to have this ID; the reference is written and read back as a number, without
    // being resolved.
    m_Settings->GetPVSPortalsArray().push_back(PPtr<OcclusionPortalTypeName>::FromInstanceID(77));
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*m_Settings, bytes, 0));

    SceneSettings* copy = static_cast<SceneSettings*>(
        CreateObjectOfClass(CLASS_SceneSettings, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    ASSERT_NE(copy->GetOcclusionData(), nullptr);
    EXPECT_EQ(OcclusionKit::GetObjectCount(copy->GetOcclusionData()), 5);
    EXPECT_TRUE(OcclusionKit::ResultsAreFrustumCulled(copy->GetOcclusionData()));
    EXPECT_EQ(copy->GetQueryMode(), 0u);
    ASSERT_EQ(copy->GetPVSObjectsArray().size(), 5u);
    // The array is in user index order, the reverse of the renderers, so its last entry is
    // renderer 0.
    EXPECT_EQ(copy->GetPVSObjectsArray()[4], PPtr<Renderer>(renderers[0]));
    ASSERT_EQ(copy->GetPVSPortalsArray().size(), 1u);
    EXPECT_EQ(copy->GetPVSPortalsArray()[0].GetInstanceID(), 77);
    dynamic_array<uint8_t> again;
    ASSERT_TRUE(WriteObjectToMemory(*copy, again, 0));
    // Equal bytes also cover fields without a check of their own, and the form of std::equal with
    // four iterators fails on different lengths.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));

    TypeTree tree;
    BuildObjectTypeTree(*copy, tree, 0);
    for (const char* path : {"m_PVSData.Array.data", "m_QueryMode", "m_PVSObjectsArray.Array.data",
                             "m_PVSPortalsArray.Array.data"})
        EXPECT_NE(TypeTree::FindNodeByPath(tree, path), nullptr) << path;
    EXPECT_EQ(std::string(TypeTree::FindNodeByPath(tree, "m_PVSData.Array.data")->m_Type.c_str()), "UInt8");
    EXPECT_EQ(std::string(TypeTree::FindNodeByPath(tree, "m_PVSObjectsArray.Array.data")->m_Type.c_str()),
              "PPtr<Renderer>");
    EXPECT_EQ(std::string(TypeTree::FindNodeByPath(tree, "m_PVSPortalsArray.Array.data")->m_Type.c_str()),
              "PPtr<OcclusionPortal>");
    DestroyObjectNow(copy);

    // A level whose data the kit refuses culls by planes and layers only.
    EXPECT_FALSE(m_Settings->SetOcclusionBytes(bytes.data(), 10));
    EXPECT_EQ(m_Settings->GetOcclusionData(), nullptr);
    m_Settings->AwakeAfterLoad(kDidLoadFromDisk);
    GetRendererScene().InitializeOcclusionIfPending();
    EXPECT_EQ(GetRendererScene().GetStaticNodeCount(), 0);
    // Renderer 2, which the cell's list leaves out, is seen as well, since no occlusion data is
    // left to hide it.
    EXPECT_EQ(Cull(true).size(), 5u);
}

TEST_F(SceneSettingsTest, ReferenceArraysInAResourceImageAreCheckedAgainstIt)
{
    // The image: eight references (instance IDs 1..8) after four bytes of padding.
    char path[] = "/tmp/rarod-scene-settings-XXXXXX";
    // mkstemp writes the final name over the X's, so the path has to be a writable array.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Word k holds the value k, so the ID at a byte offset is the offset divided by 4. The image
    // is 36 bytes long.
    std::vector<int32_t> image = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(write(fd, image.data(), image.size() * 4), ssize_t(image.size() * 4));
    close(fd);
    ResourceImage resource(path, false);
    // The name can go once the image is open, so no failure further down leaves a file behind.
    unlink(path);
    ASSERT_TRUE(resource.IsValid());

    struct Case
    {
        uint32_t count, offset;
        size_t expected;
    } cases[] = {{3, 4, 3}, {8, 4, 8}, {9, 4, 0}, {0x40000000, 4, 0}, {1, 0xFFFFFFF0u, 0}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> stream;
        // Count, then offset, each with its low byte first: count 3 becomes 3, 0, 0, 0.
        for (uint32_t v : {c.count, c.offset})
            for (int i = 0; i < 4; ++i)
                stream.push_back(uint8_t(v >> (8 * i)));
        MemoryCacheReader reader(stream);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, stream.size());
        SceneSettings::RendererReferences objects;
        // An entry from before the read, so that an expected size of 0 proves the array was
        // emptied and not just left alone.
        objects.push_back(PPtr<Renderer>::FromInstanceID(99));
        // Without an image the call must leave the stream where it is, because the next call reads
        // the same count and offset.
        EXPECT_FALSE(SceneSettings::ReadReferencesFromImage(transfer, objects)) << "no image selected";
        transfer.SetActiveResourceImage(&resource);
        LogCapture log;
        EXPECT_TRUE(SceneSettings::ReadReferencesFromImage(transfer, objects));
        // The selection serves one read and is cleared even when the range is rejected, so it
        // cannot leak into a later array.
        EXPECT_EQ(transfer.GetActiveResourceImage(), nullptr);
        EXPECT_EQ(objects.size(), c.expected) << c.count << " at " << c.offset;
        if (c.expected != 0)
        {
            // The entries lie in the image's memory, so the image must outlive the array; here it
            // is declared outside the loop.
            EXPECT_FALSE(objects.owns_data()) << "the array shows the image's bytes";
            EXPECT_EQ(objects[0].GetInstanceID(), int(c.offset / 4));
            // For three entries at offset 4 the IDs run from 4 / 4 = 1 to 1 + 3 - 1 = 3.
            EXPECT_EQ(objects[c.expected - 1].GetInstanceID(), int(c.offset / 4 + c.expected - 1));
        }
        else
            EXPECT_EQ(log.Count("corrupted"), 1) << c.count << " at " << c.offset;
    }
}
