/*
 * Checks the device behaviour that needs no GPU, such as frame scopes, built-in parameter tables,
 * statistics, skinning jobs, buffer registration and state objects. The tests run on NullGfxDevice
 * or on small subclasses that record what reaches them. The current device, the clock function and
 * the device factory are process-wide, so a test that installs one sets it back to null before it
 * ends. Skinning has a fixed order of calls: start the scheduler, announce the number of jobs,
 * queue them, finish them, and only then read the results.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Platform/SystemInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Threads/JobScheduler.h"

namespace
{
// Records frames and immediate-mode vertices.
class RecordingDevice : public NullGfxDevice
{
public:
    int starts = 0, finishes = 0;
    int primitive = -1;
    std::vector<Vector3f> vertices;
    // Counts the call and then runs the base version, so the frame bookkeeping there goes on as
    // usual.
    void StartFrame() override
    {
        ++starts;
        NullGfxDevice::StartFrame();
    }
    void FinishFrame() override
    {
        ++finishes;
        NullGfxDevice::FinishFrame();
    }
    // Empties the list, so after a draw it holds the vertices of the latest batch alone.
    void OpenImmediateBatch(int p) override
    {
        primitive = p;
        vertices.clear();
    }
    void PutImmediateVertex(float x, float y, float z) override { vertices.push_back(Vector3f(x, y, z)); }
};

// Makes its device current for the length of a scope. The destructor body runs before the member
// is destroyed, so the global pointer is cleared while the device still exists.
struct CurrentDevice
{
    RecordingDevice device;
    CurrentDevice() { SetCurrentGfxDevice(&device); }
    ~CurrentDevice() { SetCurrentGfxDevice(nullptr); }
};

// Joins both streams, so a caller need not know which one a message goes to. It takes a plain
// function pointer, so only lambdas without captures can be passed.
std::string CapturedOutput(void (*body)())
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
}
} // namespace

TEST(GfxDeviceBase, TextureIdsStartAtElevenAndStayDistinctAcrossThreads)
{
    // A fresh process: its first identifier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for the child process, so no earlier test
    // has taken an identifier there. _Exit ends the child without running static destructors.
    EXPECT_EXIT(
        {
            NullGfxDevice fresh;
            std::fprintf(stderr, "first %d\n", fresh.NewTextureId());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "first 11\n");
    NullGfxDevice device;
    // Earlier tests in this process may already have taken identifiers, so the checks below are
    // relative to this one.
    const GfxTextureId before = device.NewTextureId();
    // Each thread appends to its own vector, so the identifier counter is the only thing the
    // threads share.
    std::vector<std::vector<GfxTextureId>> made(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 2000; ++i)
                    made[t].push_back(device.NewTextureId());
            });
    for (std::thread& t : threads)
        t.join();
    std::set<GfxTextureId> all;
    for (const auto& ids : made)
        all.insert(ids.begin(), ids.end());
    // 4 threads times 2000 calls make 8000. That many distinct values between before + 1 and
    // before + 8000 also means there are no gaps.
    EXPECT_EQ(all.size(), 8000u);
    EXPECT_EQ(*all.begin(), before + 1);
    EXPECT_EQ(*all.rbegin(), before + 8000);
}

TEST(GfxDeviceBase, NestedFrameScopeNeitherStartsNorFinishes)
{
    CurrentDevice current;
    {
        GfxFrameScope outer;
        EXPECT_TRUE(outer.Opened());
        EXPECT_TRUE(outer.IsUsable());
        {
            // The frame is already open, so this scope does not own it. Finishing it on exit would
            // close the frame while the outer scope still needs it.
            GfxFrameScope inner;
            EXPECT_FALSE(inner.Opened());
            EXPECT_TRUE(inner.IsUsable());
        }
        EXPECT_EQ(current.device.finishes, 0);
        EXPECT_TRUE(current.device.IsInsideFrame());
    }
    EXPECT_EQ(current.device.starts, 1);
    EXPECT_EQ(current.device.finishes, 1);
    EXPECT_FALSE(current.device.IsInsideFrame());
}

TEST(GfxDeviceBase, BuiltinNameTablesRoundTripWithAliases)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinMatrixParam("rarod_World2Shadow0", index));
    EXPECT_EQ(index, 5);
    // Reset so that the alias lookup has to write 5 itself and cannot pass on the value left by
    // the previous call.
    index = -1;
    EXPECT_TRUE(FindBuiltinMatrixParam("_World2Shadow", index));
    EXPECT_EQ(index, 5);
    EXPECT_TRUE(FindBuiltinMatrixParam("rarod_World2Shadow3", index));
    EXPECT_EQ(index, 8);
    EXPECT_TRUE(FindBuiltinVectorParam("glstate_light2_position", index));
    // The light positions take consecutive indices from 8, so light 2 is at 8 + 2 = 10.
    EXPECT_EQ(index, 10);
    EXPECT_TRUE(FindBuiltinVectorParam("glstate_light3_attenuation", index));
    EXPECT_EQ(index, 27);
    // Fixed points of the vector table.
    const struct
    {
        const char* name;
        int index;
    } vectors[] = {{"glstate_lightmodel_ambient", 32}, {"rarod_FogColor", 76},       {"_glesFFColor", 101},
                   {"_glesFrontMaterial.emission", 110}, {"_glesFrontMaterial.shininess", 114},
                   {"_glesFogParams", 117}};
    for (const auto& v : vectors)
    {
        ASSERT_TRUE(FindBuiltinVectorParam(v.name, index)) << v.name;
        EXPECT_EQ(index, v.index) << v.name;
    }
    // Whole names only; a miss leaves the index alone.
    index = 99;
    EXPECT_FALSE(FindBuiltinVectorParam("rarod_LightColor", index));
    EXPECT_FALSE(FindBuiltinVectorParam("rarod_LightColor00", index));
    EXPECT_FALSE(FindBuiltinTextureParam(nullptr, index));
    EXPECT_EQ(index, 99);
    EXPECT_TRUE(FindObjectScaleParam("rarod_Scale", index));
    EXPECT_EQ(index, 0);

    // Pairs a table's size with its lookups in both directions, so one loop can check all four
    // tables.
    struct Table
    {
        int count;
        bool (*find)(const char*, int&);
        const char* (*name)(int);
    } tables[] = {{kBuiltinObjectMatrixCount, FindBuiltinObjectMatrixParam, BuiltinObjectMatrixParamName},
                  {kBuiltinVectorCount, FindBuiltinVectorParam, BuiltinVectorParamName},
                  {kBuiltinMatrixCount, FindBuiltinMatrixParam, BuiltinMatrixParamName},
                  {kBuiltinTextureCount, FindBuiltinTextureParam, BuiltinTextureParamName}};
    for (const Table& t : tables)
    {
        std::set<std::string> names;
        for (int i = 0; i < t.count; ++i)
        {
            names.insert(t.name(i));
            ASSERT_TRUE(t.find(t.name(i), index)) << t.name(i);
            EXPECT_EQ(index, i) << t.name(i);
        }
        // A name used twice in a table would collapse in the set and leave it smaller than the
        // count.
        EXPECT_EQ(names.size(), size_t(t.count));
    }
}

TEST(GfxDeviceBase, ParamSlotsTakeOnlyTheirNames)
{
    BuiltinParamSlots slots;
    EXPECT_TRUE(slots.SetObjectMatrixSlot("_Object2World", 7, 4, 4));
    EXPECT_EQ(slots.slots[2].location, 7);
    // Each setter accepts only names from its own table and returns false for others. The two
    // refused calls must store nothing, and slot 0 still holds -1, the mark of a slot without a
    // location.
    EXPECT_FALSE(slots.SetObjectMatrixSlot("rarod_Scale", 3, 4, 4));
    EXPECT_TRUE(slots.SetScaleSlot("rarod_Scale", 9, 4));
    EXPECT_EQ(slots.slots[BuiltinParamSlots::kScaleSlot].location, 9);
    EXPECT_FALSE(slots.SetScaleSlot("_Object2World", 1, 4));
    EXPECT_EQ(slots.slots[0].location, -1);
}

TEST(GfxDeviceBase, BuiltinParamsStartZeroButTheFirstFourLightPositions)
{
    NullGfxDevice device;
    const BuiltinShaderParams& p = device.GetBuiltinParams();
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        // Indices 8 to 11 are the positions of lights 0 to 3, which start at (1, 0, 0, 0).
        const float x = (i >= 8 && i <= 11) ? 1.0f : 0.0f;
        EXPECT_EQ(p.Vector(i), Vector4f(x, 0, 0, 0)) << i;
    }
    device.SetObjectScaleParam(0.5f);
    // The scale is kept in w, and the other three components stay zero.
    EXPECT_EQ(device.GetBuiltinParams().ObjectScale(), Vector4f(0, 0, 0, 0.5f));
    // Until a program is bound, each kind points at the device's own slots. The comparison is of
    // addresses, so an equal copy would fail.
    for (int kind = 0; kind < kProgramKindCount; ++kind)
        EXPECT_EQ(device.BoundParamSlots(kind), &device.OwnParamSlots());
}

TEST(GfxDeviceBase, VertexChannelNamesAndDefaultBindings)
{
    // Names match whatever their case. An unknown one such as texcoord2 gives -1, not the nearest
    // channel.
    EXPECT_EQ(VertexInputChannelFromName("texcoord1"), 4);
    EXPECT_EQ(VertexInputChannelFromName("Vertex"), 0);
    EXPECT_EQ(VertexInputChannelFromName("TANGENT"), 5);
    EXPECT_EQ(VertexInputChannelFromName("texcoord2"), -1);
    EXPECT_EQ(VertexInputChannelFromName(""), -1);

    ChannelBindings b;
    EXPECT_EQ(b.isDefault, 1);
    b.Bind(kVertexChannelVertex, 1);
    b.Bind(kVertexChannelNormal, 3);
    EXPECT_EQ(b.isDefault, 1);
    b.Bind(kVertexChannelColor, 5);
    // Vertex on 1 and normal on 3 count as default bindings, but colour on 5 does not. Unbinding 5
    // brings the flag back, so it follows the current bindings and does not stay cleared.
    EXPECT_EQ(b.isDefault, 0);
    // Bind takes the source first and the target second. Targets 1, 3 and 5 give 2 + 8 + 32 = 42,
    // while the three sources fill bits 0 to 2 and give 7.
    EXPECT_EQ(b.targetMask, (1u << 1) | (1u << 3) | (1u << 5));
    EXPECT_EQ(b.sourceMask, 7u);
    b.Unbind(5);
    EXPECT_EQ(b.isDefault, 1);
    EXPECT_EQ(b.channels[5], ChannelBindings::kUnbound);
    b.Reset();
    EXPECT_EQ(b.targetMask, 0u);
    EXPECT_EQ(b.channels[1], ChannelBindings::kUnbound);
}

// The time returned by FakeClock. It is a global because the clock hook is a plain function
// pointer and cannot carry state.
double g_Clock = 0;
double FakeClock()
{
    return g_Clock;
}

TEST(GfxDeviceBase, StashAndUnstashLeaveTheFrameTimerAlone)
{
    // Installed before OpenFrameStats, so that the frame is timed by the fake clock from the
    // start.
    SetSecondsSinceStartupFunction(&FakeClock);
    NullGfxDevice device;
    g_Clock = 10.0;
    device.OpenFrameStats();
    GfxFrameStats& stats = device.GetFrameStats();
    stats.drawCalls = 5;
    stats.triangles = 300;
    stats.drawingTicks = 1234;
    stats.frameTime = 0.25f;
    device.StashDrawStats();
    device.ClearFrameStats();
    EXPECT_EQ(stats.drawCalls, 0);
    EXPECT_EQ(stats.drawingTicks, 0);
    EXPECT_TRUE(stats.timerRunning);
    // Moved on after the stash, so an unstash that also restored the timer would show up as 10.0
    // instead of 11.0.
    stats.frameStart = 11.0;
    device.UnstashDrawStats();
    EXPECT_EQ(stats.drawCalls, 5);
    EXPECT_EQ(stats.triangles, 300);
    EXPECT_EQ(stats.drawingTicks, 1234);
    EXPECT_EQ(stats.frameStart, 11.0);
    EXPECT_TRUE(stats.timerRunning);
    EXPECT_EQ(stats.persistent[6], 0xC000);
    g_Clock = 11.5;
    device.CloseFrameStats();
    EXPECT_FALSE(stats.timerRunning);
    // Closing adds the elapsed time to what frameTime already held: 0.25 + (11.5 - 11.0) = 0.75.
    // With the old start of 10.0 it would be 1.75.
    EXPECT_FLOAT_EQ(stats.frameTime, 0.75f);
    SetSecondsSinceStartupFunction(nullptr);
}

TEST(GfxDeviceBase, DepthBitsGiveDepthFormats)
{
    // Pairs of depth bits and expected format, chosen around the edges: zero or less gives 0, 1 to
    // 16 gives 1, and 17 to 24 gives 2.
    const int cases[][2] = {{-1, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(DepthBitsToDepthFormat(c[0]), c[1]) << c[0];
}

TEST(GfxDeviceBase, BuiltinShapes)
{
    CurrentDevice current;
    RecordingDevice& device = current.device;
    // The size is half an edge: with 0.5 around (1, 2, 3), x runs from 0.5 to 1.5. Six faces of
    // four corners make the 24 vertices.
    DrawBuiltinShapeImmediate(device, 1, 2, 3, 0.5f, kShapeCube);
    EXPECT_EQ(device.primitive, kImmediateQuads);
    ASSERT_EQ(device.vertices.size(), 24u);
    for (size_t q = 0; q < 24; q += 4)
    {
        // Every corner on the cube; the face normal (by winding) points away from the centre.
        const Vector3f c(1, 2, 3);
        for (size_t i = 0; i < 4; ++i)
        {
            const Vector3f d = device.vertices[q + i] - c;
            EXPECT_FLOAT_EQ(std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)}), 0.5f);
        }
        const Vector3f n = Cross(device.vertices[q + 1] - device.vertices[q], device.vertices[q + 2] - device.vertices[q]);
        EXPECT_GT(Dot(n, device.vertices[q] - c), 0.0f);
    }

    // Twelve pentagons, each cut into three triangles, make 36 triangles and 108 vertices.
    DrawBuiltinShapeImmediate(device, 0, 0, 0, 2.0f, kShapeDodecahedron);
    EXPECT_EQ(device.primitive, kImmediateTriangles);
    ASSERT_EQ(device.vertices.size(), 108u);
    // The factor is the ratio of a regular dodecahedron's circumscribed radius to its inscribed
    // one. The size is thus the distance from centre to face, and size 2 puts the vertices about
    // 2.517 from the centre.
    const float circumradius = 2.0f * 1.2584079504f;
    for (size_t t = 0; t < 108; t += 3)
    {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(Magnitude(device.vertices[t + i]), circumradius, circumradius * 0.002f);
        const Vector3f n = Cross(device.vertices[t + 1] - device.vertices[t], device.vertices[t + 2] - device.vertices[t]);
        // The shape is centred on the origin, so a vertex itself serves as the outward direction.
        EXPECT_GT(Dot(n, device.vertices[t]), 0.0f) << t;
    }
    // A stored vertex: (0.607, 0, 0.795) on the unit shape.
    const Vector3f expected = Vector3f(0.607f, 0.0f, 0.795f) * circumradius;
    // Radius and winding would also hold for a rotated shape; matching one known vertex pins down
    // the orientation.
    EXPECT_TRUE(std::any_of(device.vertices.begin(), device.vertices.end(),
                            [&](const Vector3f& v) { return Magnitude(v - expected) < 1e-4f; }));

    const std::string out = CapturedOutput(
        []
        {
            // The lambda cannot capture the local device, so it reaches the same one through the
            // current device. Shape 2 is neither of the known shapes.
            DrawBuiltinShapeImmediate(CurrentGfxDevice(), 0, 0, 0, 1, 2);
        });
    EXPECT_NE(out.find("Unknown ImmediateShape"), std::string::npos);
}

namespace
{
// A buffer whose stream 0 maps onto CPU memory, or refuses to.
class CpuVBO : public VBO
{
public:
    std::vector<float> stream;
    bool refuseMapping = false;
    int unmaps = 0;
    // Three floats per vertex, filled with -1 so that a vertex no job has written stands out.
    explicit CpuVBO(int vertexCount) : stream(size_t(vertexCount) * 3, -1.0f) {}
    void LoadVertexData(const VertexBufferData&) override {}
    void LoadIndexData(const IndexBufferData&) override {}
    void DrawSubMeshRange(const ChannelBindings&, uint32_t, uint32_t, int, uint32_t, uint32_t) override {}
    void DrawWithIndices(const ChannelBindings&, const uint16_t*, uint32_t, int, uint32_t, uint32_t, uint32_t) override
    {
    }
    // A refusal returns before touching the output or the mapped flag, so there is nothing to
    // unmap afterwards.
    bool MapVertexStream(VertexStreamMapping& out, int s) override
    {
        if (refuseMapping)
            return false;
        out.data = stream.data();
        // Twelve bytes are three floats with no padding. For 500 vertices the stream holds 1500
        // floats, which gives the count of 500 back.
        out.stride = 12;
        out.vertexCount = uint32_t(stream.size() / 3);
        out.channelMask = 1;
        m_StreamMapped[s] = true;
        return true;
    }
    void UnmapVertexStream(int s) override
    {
        m_StreamMapped[s] = false;
        ++unmaps;
    }
    bool VertexBufferMissing() const override { return false; }
    uint32_t CpuCopySize() const override { return 0; }
};
} // namespace

TEST(GfxDeviceBase, SkinningJobsFillMappedStreamsOnTheScheduler)
{
    StartJobScheduler();
    ASSERT_NE(GetJobSchedulerInstance(), nullptr);
    NullGfxDevice device;
    const int kMeshes = 6, kVertices = 500;
    // All six jobs read these two arrays, so they must stay alive and unchanged until
    // FinishSkinningJobs returns.
    std::vector<float> source(kVertices * 3);
    std::vector<BoneInfluence2> influences(kVertices);
    for (int v = 0; v < kVertices; ++v)
    {
        source[v * 3 + 0] = float(v);
        source[v * 3 + 1] = 1.0f;
        source[v * 3 + 2] = -2.0f;
        // The weights add up to 1, so the position is kept and each bone's shift counts by its
        // weight.
        influences[v] = BoneInfluence2{{0.25f, 0.75f}, {0, 1}};
    }
    std::vector<CpuVBO*> targets;
    // Makes room for seven jobs: the six meshes and the empty request queued later.
    device.StartSkinningJobs(kMeshes + 1);
    for (int m = 0; m < kMeshes; ++m)
    {
        targets.push_back(new CpuVBO(kVertices));
        SkinningRequest r;
        r.Clear();
        r.source = reinterpret_cast<const uint8_t*>(source.data());
        r.sourceStride = 12;
        r.destinationStride = 12;
        r.influences = influences.data();
        r.bonesPerVertex = 2;
        r.vertexCount = kVertices;
        Matrix4x4f* bones = r.AllocateBoneMatrices(2);
        // The shift differs per mesh, so a job that wrote to another mesh's buffer would give a
        // wrong x.
        bones[0].SetTranslation(Vector3f(float(m), 0, 0));
        bones[1].SetTranslation(Vector3f(0, 4, 0));
        ASSERT_TRUE(device.QueueSkinningJob(r, targets.back()));
        EXPECT_TRUE(targets.back()->IsVertexStreamMapped(0));
    }
    CpuVBO refusing(kVertices);
    refusing.refuseMapping = true;
    SkinningRequest refused;
    refused.Clear();
    refused.AllocateBoneMatrices(1);
    EXPECT_FALSE(device.QueueSkinningJob(refused, &refusing));
    // The started count reached, one more is refused with an error and maps nothing.
    SkinningRequest empty; // no vertices: its job writes nothing
    empty.Clear();
    // Takes the seventh and last place. It fits only if the request whose mapping was refused did
    // not use one up. With no vertices to write, a null target is accepted.
    EXPECT_TRUE(device.QueueSkinningJob(empty, nullptr));
    CpuVBO extra(kVertices);
    SkinningRequest beyond;
    beyond.Clear();
    beyond.AllocateBoneMatrices(1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(device.QueueSkinningJob(beyond, &extra));
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("More skinning jobs queued than were started"), std::string::npos);
    EXPECT_FALSE(extra.IsVertexStreamMapped(0));
    // Once this returns, the jobs are done and their streams unmapped. Reading or deleting the
    // targets earlier would race with the workers.
    device.FinishSkinningJobs();
    for (int m = 0; m < kMeshes; ++m)
    {
        CpuVBO& t = *targets[m];
        EXPECT_FALSE(t.IsVertexStreamMapped(0));
        EXPECT_EQ(t.unmaps, 1);
        // Checks a sample of vertices. For mesh 2 and vertex 97, x is 97 + 0.25 * 2 = 97.5 and y
        // is 1 + 0.75 * 4 = 4.
        for (int v = 0; v < kVertices; v += 97)
        {
            // 0.25 × (p + (m, 0, 0)) + 0.75 × (p + (0, 4, 0))
            EXPECT_FLOAT_EQ(t.stream[v * 3 + 0], float(v) + 0.25f * float(m));
            EXPECT_FLOAT_EQ(t.stream[v * 3 + 1], 1.0f + 3.0f);
            EXPECT_FLOAT_EQ(t.stream[v * 3 + 2], -2.0f);
        }
        delete targets[m];
    }
    EXPECT_EQ(refusing.unmaps, 0);
}

TEST(GfxDeviceBase, VBOListKeepsRegisteredBuffersUntilTheyGo)
{
    NullGfxDevice device;
    // Allocated with new because it is handed to FreeVertexBuffer, after which the test does not
    // touch it again. The other buffer lives on the stack and is only unregistered.
    CpuVBO* a = new CpuVBO(1);
    CpuVBO b(1);
    device.RegisterVBO(a);
    device.RegisterVBO(&b);
    device.RegisterVBO(a); // moves to the tail
    EXPECT_EQ(device.RegisteredVBOCount(), 2);
    device.DropAllVBOBuffers();
    device.FreeVertexBuffer(a);
    EXPECT_EQ(device.RegisteredVBOCount(), 1);
    device.UnregisterVBO(&b);
    // Unregistering a buffer that is no longer in the list does nothing, so the count stays at 0.
    device.UnregisterVBO(&b);
    EXPECT_EQ(device.RegisteredVBOCount(), 0);
}

TEST(GfxDeviceBase, StateObjectsAreSharedPerDescription)
{
    NullGfxDevice device;
    GfxBlendDesc blend;
    BlendStateObject* first = device.MakeBlendState(blend);
    EXPECT_EQ(device.MakeBlendState(blend), first);
    blend.reserved = 1; // part of the key
    // The same variable with one field changed gives a different object, so states are looked up
    // by the description's contents and not by its address.
    EXPECT_NE(device.MakeBlendState(blend), first);
    GfxRasterDesc raster;
    EXPECT_EQ(device.MakeRasterState(raster), device.MakeRasterState(raster));
}

TEST(GfxDeviceBase, FromSheetOperationsResolveProperties)
{
    class FogDevice : public NullGfxDevice
    {
    public:
        // Keeps the parameters as they arrive after property lookup, so the test can see what each
        // one resolved to.
        GfxFogParams fog;
        void FogOn(const GfxFogParams& f) override { fog = f; }
    } device;
    ShaderScript::PropertySheet sheet;
    sheet.PutFloat(3, 42.0f);
    const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    sheet.PutVectorValues(4, color[0], color[1], color[2], color[3]);
    // A property id makes the value come from the sheet; without one the literal value is used. So
    // start stays 1, end becomes 42 from property 3, and the colour comes from property 4.
    ShaderScript::VectorOrProperty fogColor;
    fogColor.id = 4;
    ShaderScript::FloatOrProperty start, end, density;
    start.value = 1.0f;
    end.id = 3;
    density.id = 99; // missing: the default
    device.FogOnFromSheet(kFogLinear, fogColor, start, end, density, &sheet);
    EXPECT_EQ(device.fog.mode, kFogLinear);
    EXPECT_FLOAT_EQ(device.fog.color[2], 0.3f);
    EXPECT_FLOAT_EQ(device.fog.start, 1.0f);
    EXPECT_FLOAT_EQ(device.fog.end, 42.0f);
    EXPECT_FLOAT_EQ(device.fog.density, 0.0f);
}

TEST(GfxDeviceBase, StartGraphicsDeviceUsesTheHostFactory)
{
    // Static, so the factory lambda can return its address without a capture. The device is not on
    // the heap, so nothing may delete it.
    static NullGfxDevice made;
    SetGfxDeviceFactory(nullptr);
    const std::string out = CapturedOutput([] { EXPECT_FALSE(StartGraphicsDevice()); });
    EXPECT_NE(out.find("No graphics device factory is installed"), std::string::npos);
    // A factory that returns null counts as a failed start and must leave no current device
    // behind.
    SetGfxDeviceFactory([]() -> GfxDevice* { return nullptr; });
    EXPECT_FALSE(StartGraphicsDevice());
    EXPECT_FALSE(HasGfxDevice());
    SetGfxDeviceFactory([]() -> GfxDevice* { return &made; });
    EXPECT_TRUE(StartGraphicsDevice());
    EXPECT_EQ(&CurrentGfxDevice(), &made);
    EXPECT_EQ(&UnderlyingGfxDevice(), &made);
    // Puts the process-wide device and factory back to none, so later tests do not pick up this
    // one.
    SetCurrentGfxDevice(nullptr);
    SetGfxDeviceFactory(nullptr);
}
