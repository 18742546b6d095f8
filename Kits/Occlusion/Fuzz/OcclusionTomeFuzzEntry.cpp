/*
 * Feeds raw bytes to the tome loader and, when they load, runs the tome through the copy, lookup,
 * query and box-test calls. Refused input ends the run at once with 0, while a wrong result calls
 * abort so that the fuzzer sees a crash. One query, one work memory and one gate buffer serve all
 * four passes, so state left by one pass meets the next. The seed maker builds tomes with the
 * writer, which gives mutations a well-formed start.
 */
#include "Kits/Occlusion/Fuzz/OcclusionTomeFuzzEntry.h"
#include <cstdlib>
#include <cstring>
#include "Kits/Occlusion/OcclusionKit.h"

using namespace OcclusionKit;

namespace
{
TomeWriter::Box MakeBox(float x, float y, float z, float half)
{
    return TomeWriter::Box{{x - half, y - half, z - half}, {x + half, y + half, z + half}};
}

// A perspective-like view down -z from the position.
void LookFrom(Camera& camera, float x, float y, float z)
{
    // Clip w is the view depth and clip z is the depth less 0.6, so the near plane falls at depth
    // 0.3. The far plane, w - z, has no normal and a constant near 0.6, so no box fails it.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, -x, -y, z - 0.6f, z};
    camera.SetWorldToClip(m);
    const float p[3] = {x, y, z};
    camera.SetPosition(p);
}
} // namespace

int FuzzOcclusionTomeInput(const uint8_t* data, size_t size)
{
    const Tome* tome = LoadTome(data, size);
    if (tome == nullptr)
        return 0;
    std::vector<uint8_t> copy(GetTomeSize(tome));
    CopyTome(tome, copy.data());
    if (copy.size() != size || memcmp(copy.data(), data, size) != 0)
        abort();
    const int objects = GetObjectCount(tome);
    for (int i = 0; i < objects; ++i)
        (void)GetObjectUserIndex(tome, i);
    for (int i = 0; i < GetGateCount(tome); ++i)
        (void)GetGateUserIndex(tome, i);

    std::vector<uint8_t> queryMemory(kQueryMemorySize);
    void* work = aligned_alloc(kWorkMemoryAlignment, kWorkMemorySize);
    // The extra byte keeps data() non-null for a tome without gates; a null buffer would mean that
    // every gate is open.
    std::vector<uint8_t> gates(GetGateStateSize(tome) + 1, 0);
    std::vector<int> indices(size_t(objects) + 1);
    Query* query = CreateQuery(queryMemory.data(), queryMemory.size(), tome);
    WorkMemory* workMemory = InitWorkMemory(work, kWorkMemorySize);
    AttachWorkMemory(query, workMemory);
    for (int pass = 0; pass < 4; ++pass)
    {
        // The query keeps the pointer, so bits written just below count for this pass. Only passes
        // 1 and 3 honour gates, and in both the odd gates are open.
        SetGateStates(query, pass == 0 ? nullptr : gates.data());
        for (int g = 0; g < GetGateCount(tome); ++g)
            SetGateOpen(gates.data(), g, (g + pass) % 2 == 0);
        Camera camera;
        LookFrom(camera, float(pass) * 3.0f - 4.0f, 0.5f, float(pass));
        IndexList list{indices.data(), objects, 0};
        QueryVisibility(query, uint32_t(pass & 1), list, camera);
        for (int i = 0; i < list.count; ++i)
            if (list.indices[i] < 0 || list.indices[i] >= objects)
                abort();
        const TomeWriter::Box box = MakeBox(0, 0, -float(pass), 1);
        (void)TestBox(workMemory, box.min, box.max);
    }
    DestroyQuery(query);
    free(work);
    ReleaseTome(tome);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeOcclusionTomeSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    TomeWriter empty;
    seeds.push_back(empty.Write());

    TomeWriter rooms;
    for (int i = 0; i < 6; ++i)
        rooms.AddObject(i, MakeBox(float(i) * 2.0f - 5.0f, 0, -3, 0.5f));
    const int door = rooms.AddGate(6);
    rooms.AddGate(7);
    // Cell 1 is named here before it is added; the writer takes indices as given and the loader
    // checks them.
    rooms.AddCell(TomeWriter::Box{{-6, -1, -6}, {0, 2, 6}}, {{0, -1}, {1, -1}, {2, -1}, {3, door}}, {{1, door}});
    rooms.AddCell(TomeWriter::Box{{0, -1, -6}, {6, 2, 6}}, {{3, -1}, {4, -1}, {5, 1}, {2, door}}, {{0, door}});
    seeds.push_back(rooms.Write());
    rooms.SetResultsFrustumCulled(true);
    seeds.push_back(rooms.Write());
    return seeds;
}
