// The occlusion kit over tomes from its own writer: what loads and what is
// refused, what a camera in a cell, behind a gate or outside every cell sees,
// and the box test after a query.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include "Kits/Occlusion/OcclusionKit.h"

using namespace OcclusionKit;

namespace
{
TomeWriter::Box BoxAt(float x, float y, float z, float half)
{
    return TomeWriter::Box{{x - half, y - half, z - half}, {x + half, y + half, z + half}};
}

// Two rooms side by side on x, a door (gate 0) between them. Objects 0 and 1
// stand in the left room, 2 and 3 in the right one; object 1 is at the far
// left, behind the camera of the tests.
std::vector<uint8_t> TwoRooms(bool frustumCulled)
{
    TomeWriter w;
    w.AddObject(10, BoxAt(-4, 0, -4, 0.5f));
    w.AddObject(11, BoxAt(-4, 0, 4, 0.5f));
    w.AddObject(12, BoxAt(4, 0, -4, 0.5f));
    w.AddObject(13, BoxAt(4, 0, 4, 0.5f));
    w.AddGate(20);
    w.AddCell(TomeWriter::Box{{-8, -2, -8}, {0, 2, 8}}, {{0, -1}, {1, -1}, {2, 0}, {3, 0}}, {{1, 0}});
    w.AddCell(TomeWriter::Box{{0, -2, -8}, {8, 2, 8}}, {{2, -1}, {3, -1}, {0, 0}, {1, 0}}, {{0, 0}});
    w.SetResultsFrustumCulled(frustumCulled);
    return w.Write();
}

// Orthographic view down -z from (x, y, z): x and y within +-10, view depth
// 0.1 to 100 (clip z = 2 (depth - near) / (far - near) - 1, depth = z - world z).
Camera LookDownZ(float x, float y, float z)
{
    const float s = 0.1f, n = 0.1f, f = 100.0f;
    const float m[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, -2 / (f - n), 0, -s * x, -s * y, (2 * z - 2 * n) / (f - n) - 1, 1};
    Camera camera;
    camera.SetWorldToClip(m);
    const float p[3] = {x, y, z};
    camera.SetPosition(p);
    return camera;
}

struct Fixture
{
    explicit Fixture(const std::vector<uint8_t>& bytes)
        : tome(LoadTome(bytes.data(), bytes.size())), queryMemory(kQueryMemorySize),
          work(aligned_alloc(kWorkMemoryAlignment, kWorkMemorySize))
    {
        query = CreateQuery(queryMemory.data(), queryMemory.size(), tome);
        workMemory = InitWorkMemory(work, kWorkMemorySize);
        AttachWorkMemory(query, workMemory);
    }
    ~Fixture()
    {
        DestroyQuery(query);
        free(work);
        ReleaseTome(tome);
    }
    std::vector<int> Visible(const Camera& camera, uint32_t flags = kQueryHonourGates)
    {
        std::vector<int> indices(size_t(GetObjectCount(tome)));
        IndexList list{indices.data(), int(indices.size()), 0};
        EXPECT_TRUE(QueryVisibility(query, flags, list, camera));
        indices.resize(size_t(list.count));
        return indices;
    }
    const Tome* tome;
    std::vector<uint8_t> queryMemory;
    void* work;
    Query* query = nullptr;
    WorkMemory* workMemory = nullptr;
};
} // namespace

TEST(OcclusionKit, TheWrittenTomeLoadsWithItsCountsAndWritesBackByteForByte)
{
    const std::vector<uint8_t> bytes = TwoRooms(false);
    const Tome* tome = LoadTome(bytes.data(), bytes.size());
    ASSERT_NE(tome, nullptr);
    EXPECT_EQ(GetObjectCount(tome), 4);
    EXPECT_EQ(GetObjectUserIndex(tome, 2), 12);
    EXPECT_EQ(GetGateCount(tome), 1);
    EXPECT_EQ(GetGateUserIndex(tome, 0), 20);
    EXPECT_EQ(GetGateStateSize(tome), 1u);
    EXPECT_FALSE(ResultsAreFrustumCulled(tome));
    std::vector<uint8_t> back(GetTomeSize(tome));
    CopyTome(tome, back.data());
    EXPECT_EQ(back, bytes);
    ReleaseTome(tome);
}

TEST(OcclusionKit, BrokenTomesAreRefused)
{
    const std::vector<uint8_t> good = TwoRooms(false);
    std::vector<std::vector<uint8_t>> bad;
    bad.push_back({});
    for (size_t cut : {size_t(3), size_t(23), good.size() - 1})
        bad.emplace_back(good.begin(), good.begin() + long(cut));
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    bad.push_back(longer);
    auto patched = [&](size_t at, uint32_t word) {
        std::vector<uint8_t> b = good;
        memcpy(&b[at], &word, 4);
        bad.push_back(b);
    };
    patched(0, 0x58585858);  // magic
    patched(4, 2);           // version
    patched(8, 4);           // unknown flag
    patched(12, 0xFFFFFFFF); // object count past the bytes
    patched(16, 0x40000000); // gate count past the bytes
    patched(20, 3);          // cell count past the bytes
    const size_t firstObject = 24;
    patched(firstObject + 4, 0x7FC00000); // a NaN corner
    patched(firstObject + 4, 0x41000000); // min x 8 above max x
    const size_t firstCell = firstObject + 4 * 28 + 4;
    patched(firstCell + 32, 9);               // an object entry out of range
    patched(firstCell + 36, 5);               // a gate out of range
    patched(firstCell + 40, 0);               // entries out of order (0 after 0)
    patched(firstCell + 24, 0xFFFFFFFF);      // visible objects past the bytes
    for (const std::vector<uint8_t>& b : bad)
        EXPECT_EQ(LoadTome(b.data(), b.size()), nullptr);
    EXPECT_EQ(LoadTome(nullptr, 0), nullptr);
}

TEST(OcclusionKit, ACameraSeesItsCellAndWhatAnOpenGateShows)
{
    Fixture f(TwoRooms(false));
    ASSERT_NE(f.tome, nullptr);
    ASSERT_NE(f.query, nullptr);
    ASSERT_NE(f.workMemory, nullptr);
    const Camera left = LookDownZ(-4, 0, 6);
    // No gate states: every gate is open; without the frustum flag the list
    // holds what the cell sees, also behind the camera.
    EXPECT_EQ(f.Visible(left), (std::vector<int>{0, 1, 2, 3}));
    std::vector<uint8_t> gates(GetGateStateSize(f.tome), 0);
    SetGateStates(f.query, gates.data());
    EXPECT_EQ(f.Visible(left), (std::vector<int>{0, 1}));
    EXPECT_EQ(f.Visible(left, 0), (std::vector<int>{0, 1, 2, 3})) << "gates ignored without the flag";
    SetGateOpen(gates.data(), 0, true);
    EXPECT_EQ(f.Visible(left), (std::vector<int>{0, 1, 2, 3}));
    SetGateOpen(gates.data(), 0, false);
    EXPECT_EQ(f.Visible(LookDownZ(4, 0, 6)), (std::vector<int>{2, 3}));
    EXPECT_EQ(f.Visible(LookDownZ(40, 0, 6)), (std::vector<int>{0, 1, 2, 3})) << "outside every cell";
}

TEST(OcclusionKit, AFrustumCulledTomeLeavesOutWhatTheViewMisses)
{
    Fixture f(TwoRooms(true));
    ASSERT_NE(f.tome, nullptr);
    // From z = 2 looking down -z, objects 1 and 3 at z = 4 are behind the camera.
    EXPECT_EQ(f.Visible(LookDownZ(-4, 0, 2)), (std::vector<int>{0, 2}));
    // A user clip plane x <= 0 leaves out the right room.
    Camera camera = LookDownZ(-4, 0, 2);
    const float plane[1][4] = {{-1, 0, 0, 0}};
    camera.SetUserClipPlanes(plane, 1);
    EXPECT_EQ(f.Visible(camera), (std::vector<int>{0}));
}

TEST(OcclusionKit, TheBoxTestFollowsTheLastQuery)
{
    Fixture f(TwoRooms(false));
    ASSERT_NE(f.tome, nullptr);
    const TomeWriter::Box inRight = BoxAt(4, 0, 0, 0.5f);
    const TomeWriter::Box far = BoxAt(0, 0, -500, 0.5f);
    EXPECT_TRUE(TestBox(f.workMemory, far.min, far.max)) << "before any query";
    std::vector<uint8_t> gates(GetGateStateSize(f.tome), 0);
    SetGateStates(f.query, gates.data());
    f.Visible(LookDownZ(-4, 0, 6));
    EXPECT_FALSE(TestBox(f.workMemory, inRight.min, inRight.max)) << "behind the closed door";
    EXPECT_FALSE(TestBox(f.workMemory, far.min, far.max)) << "past the far plane";
    SetGateOpen(gates.data(), 0, true);
    f.Visible(LookDownZ(-4, 0, 6));
    EXPECT_TRUE(TestBox(f.workMemory, inRight.min, inRight.max));
    f.Visible(LookDownZ(40, 0, 6));
    const TomeWriter::Box outside = BoxAt(40, 0, 0, 0.5f);
    EXPECT_TRUE(TestBox(f.workMemory, outside.min, outside.max)) << "outside every cell only the frustum counts";
}

TEST(OcclusionKit, TooSmallOrMisalignedBlocksAreRefused)
{
    const std::vector<uint8_t> bytes = TwoRooms(false);
    const Tome* tome = LoadTome(bytes.data(), bytes.size());
    std::vector<uint8_t> small(kQueryMemorySize - 1);
    EXPECT_EQ(CreateQuery(small.data(), small.size(), tome), nullptr);
    alignas(16) static uint8_t work[kWorkMemorySize + 16];
    EXPECT_EQ(InitWorkMemory(work + 4, kWorkMemorySize), nullptr);
    EXPECT_EQ(InitWorkMemory(work, kWorkMemorySize - 1), nullptr);
    EXPECT_NE(InitWorkMemory(work, kWorkMemorySize), nullptr);
    std::vector<uint8_t> memory(kQueryMemorySize);
    Query* query = CreateQuery(memory.data(), memory.size(), tome);
    std::vector<int> indices(4);
    IndexList list{indices.data(), 4, 0};
    EXPECT_FALSE(QueryVisibility(query, 1, list, Camera())) << "no work memory attached";
    DestroyQuery(query);
    ReleaseTome(tome);
}
