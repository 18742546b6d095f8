/*
 * Tests the device's static and dynamic batching against a GL target, through index contents,
 * frame counters and rendered pixels. The fixture sets identity view and projection matrices, so
 * vertex positions are clip coordinates once the model matrix is applied. A batch is started with
 * a topology, ranges or meshes are appended, and one draw call submits them. The tests check how
 * strips are joined, what happens when a batch is full, and that a batch draws the same pixels as
 * separate draws.
 */
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Tests/GlesTargetTestSupport.h"

namespace
{
// 16 bytes without padding: the colour starts at byte 12, the offset that Square gives its colour
// channel.
struct BatchVertex
{
    float position[3];
    uint8_t rgba[4];
};

class BatchingTest : public GlesTargetTest
{
protected:
    void SetUp() override
    {
        GlesTargetTest::SetUp();
        // Without a context the device is left untouched, here and in TearDown.
        if (m_Context == nullptr)
            return;
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->LoadProjectionMatrix(identity);
        m_Device->LoadViewMatrix(identity);
        m_Device->SetViewportRect(0, 0, kTargetSize, kTargetSize);
        m_Bindings.Bind(kVertexChannelVertex, 1);
        m_Bindings.Bind(kVertexChannelColor, 2);
    }
    void TearDown() override
    {
        // The buffers are freed through the device, so this has to come before the base class's
        // TearDown.
        if (m_Context != nullptr)
            for (VBO* vbo : m_Meshes)
                m_Device->FreeVertexBuffer(vbo);
        GlesTargetTest::TearDown();
    }

    // A square of half-size 0.3 around the origin in one colour.
    VertexBufferData Square(std::vector<BatchVertex>& storage, uint8_t r, uint8_t g, uint8_t b)
    {
        // The returned data points into storage, which the caller must keep alive and unchanged
        // for as long as the data is used.
        const float corners[4][2] = {{-0.3f, -0.3f}, {0.3f, -0.3f}, {0.3f, 0.3f}, {-0.3f, 0.3f}};
        storage.clear();
        for (const auto& c : corners)
            storage.push_back({{c[0], c[1], 0.0f}, {r, g, b, 255}});
        VertexBufferData data;
        data.channels[kVertexChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        data.channels[kVertexChannelColor] = {0, 12, kChannelFormatColor, 1};
        data.streams[0] = {(1u << kVertexChannelVertex) | (1u << kVertexChannelColor), 0, 0,
                           uint8_t(sizeof(BatchVertex)), 0};
        data.data = reinterpret_cast<const uint8_t*>(storage.data());
        data.dataSize = uint32_t(storage.size() * sizeof(BatchVertex));
        data.vertexCount = 4;
        return data;
    }
    VBO* Mesh(const VertexBufferData& data, const uint16_t* indices, uint32_t count, int topology)
    {
        VBO* vbo = m_Device->NewVertexBuffer();
        vbo->LoadVertexData(data);
        IndexBufferData index;
        index.indices = indices;
        index.count = count;
        index.topologyMask = 1u << topology;
        vbo->LoadIndexData(index);
        // Registered here so that TearDown frees it; tests must not free it themselves.
        m_Meshes.push_back(vbo);
        return vbo;
    }
    static Matrix4x4f Translation(float x, float y)
    {
        Matrix4x4f m;
        m.SetIdentity();
        // Column 3 holds the translation, matching elements 12 to 14 of the flat matrix.
        m.Get(0, 3) = x;
        m.Get(1, 3) = y;
        return m;
    }

    ChannelBindings m_Bindings;
    std::vector<VBO*> m_Meshes;
};

const uint16_t kSquareTriangles[6] = {0, 1, 2, 0, 2, 3};
} // namespace

TEST_F(BatchingTest, StaticStripsJoinWithDegenerateTrianglesAndCountTheirPrimitives)
{
    const uint16_t first[4] = {0, 1, 2, 3};
    const uint16_t second[3] = {4, 5, 6};
    m_Device->StartStaticBatch(m_Bindings, kPrimitiveTriangleStrip);
    EXPECT_EQ(m_Device->AppendStaticBatchRange(0, 4, 0, first, 4), 1);
    EXPECT_EQ(m_Device->AppendStaticBatchRange(4, 3, 0, second, 3), 2);
    // The 10 indices are 4 of the first strip, a joint of 2 (its last index 3 and the next strip's
    // first index 4), 3 of the second strip, and a repeat of 6 because 3 is odd. The second strip
    // then starts at position 6, an even one, which keeps its winding, and the repeat leaves the
    // total even for a further strip.
    ASSERT_EQ(StaticBatchIndexCount(), 10u);
    const std::vector<uint16_t> got(StaticBatchIndices(), StaticBatchIndices() + 10);
    EXPECT_EQ(got, (std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 6}));

    // The first index of a range is found at its byte offset.
    std::vector<BatchVertex> storage;
    const VertexBufferData square = Square(storage, 255, 255, 255);
    // Two indices to skip and twelve to append.
    std::vector<uint16_t> twelve(14);
    for (size_t i = 0; i < twelve.size(); ++i)
        twelve[i] = uint16_t(i % 4);
    VBO* vbo = Mesh(square, twelve.data(), 14, kPrimitiveTriangles);
    struct Case
    {
        int topology, triangles;
    };
    // Twelve indices make 12 / 3 = 4 triangles as a list, 12 - 2 = 10 as a strip, and 3 quads of
    // two triangles, so 6.
    for (const Case& c : {Case{kPrimitiveTriangles, 4}, Case{kPrimitiveTriangleStrip, 10}, Case{kPrimitiveQuads, 6}})
    {
        // Cleared for each topology, so the counts below belong to one batch alone.
        m_Device->GetFrameStats().ClearCounters();
        m_Device->StartStaticBatch(m_Bindings, c.topology);
        // The third argument is in bytes: 4 bytes skip two 16-bit indices, so the batch starts
        // with twelve[2], which is 2, where an ignored offset would give 0.
        m_Device->AppendStaticBatchRange(0, 4, 4, twelve.data(), 12);
        EXPECT_EQ(StaticBatchIndices()[0], twelve[2]);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->DrawStaticBatch(*vbo, identity, 0);
        const GfxFrameStats& stats = m_Device->GetFrameStats();
        EXPECT_EQ(stats.batchedTriangles, c.triangles) << c.topology;
        EXPECT_EQ(stats.batches, 1);
        EXPECT_EQ(stats.batchedDrawCalls, 1);
        EXPECT_EQ(stats.batchedVertices, 4);
    }
    // Adds to the counters left by the last case, quads: one more batch, 1 + 3 draw calls and 6 +
    // 7 triangles.
    m_Device->AddBatchStats(7, 8, 3);
    EXPECT_EQ(m_Device->GetFrameStats().batches, 2);
    EXPECT_EQ(m_Device->GetFrameStats().batchedDrawCalls, 4);
    EXPECT_EQ(m_Device->GetFrameStats().batchedTriangles, 6 + 7);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchingTest, OddStripsFillingTheCallersBoundsStayInsideTheBuffers)
{
    // A caller bounds one strip by its length: the odd repeat is one more.
    const uint32_t capacity = StaticBatchIndexCapacity();
    ASSERT_EQ(capacity, 0xC000u);
    // 0xC000 is even, so this length is odd, and the repeated last index fills the buffer to
    // exactly its capacity.
    std::vector<uint16_t> strip(capacity - 1);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = uint16_t(i % 4);
    m_Device->StartStaticBatch(m_Bindings, kPrimitiveTriangleStrip);
    m_Device->AppendStaticBatchRange(0, 4, 0, strip.data(), uint32_t(strip.size()));
    EXPECT_EQ(StaticBatchIndexCount(), capacity);
    const uint16_t three[3] = {0, 1, 2};
    {
        ReportCapture capture;
        // The return value stays at the one range already held, and the refusal shows up only in
        // the report and the unchanged index count.
        EXPECT_EQ(m_Device->AppendStaticBatchRange(0, 4, 0, three, 3), 1) << "refused";
        EXPECT_NE(capture.Stop().find("Static batch cannot hold"), std::string::npos);
    }
    EXPECT_EQ(StaticBatchIndexCount(), capacity);

    std::vector<BatchVertex> storage;
    const VertexBufferData square = Square(storage, 255, 0, 0);
    const uint16_t odd[5] = {0, 1, 3, 2, 2};
    // The bounds are exactly one mesh, 4 vertices and 5 indices; the sixth index that the odd
    // strip needs goes beyond what was asked for.
    ASSERT_TRUE(m_Device->StartDynamicBatch(m_Bindings, square.streams[0].channelMask, 4, 5, kPrimitiveTriangleStrip));
    EXPECT_EQ(m_Device->AppendDynamicBatchMesh(Translation(0, 0), square, 0, 4, odd, 0, 5), 1);
    EXPECT_EQ(DynamicBatchIndexCount(), 6u) << "the repeat fits in the slack";
    {
        ReportCapture capture;
        EXPECT_EQ(m_Device->AppendDynamicBatchMesh(Translation(0, 0), square, 0, 4, odd, 0, 5), 1);
        EXPECT_NE(capture.Stop().find("Dynamic batch cannot hold"), std::string::npos);
    }
    // The batch must still draw its first mesh after the refused append.
    m_Device->DrawDynamicBatch(0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BatchingTest, ADynamicBatchOfTwoMeshesMatchesTwoSeparateDraws)
{
    std::vector<BatchVertex> redStorage, greenStorage;
    const VertexBufferData red = Square(redStorage, 255, 0, 0);
    const VertexBufferData green = Square(greenStorage, 0, 255, 0);
    VBO* redMesh = Mesh(red, kSquareTriangles, 6, kPrimitiveTriangles);
    VBO* greenMesh = Mesh(green, kSquareTriangles, 6, kPrimitiveTriangles);
    // The squares span x from -0.7 to -0.1 and from 0.05 to 0.65, so they do not overlap and the
    // draw order cannot affect the pixels.
    const Matrix4x4f left = Translation(-0.4f, -0.2f), right = Translation(0.35f, 0.3f);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The separate draws come first and give the reference image; the same clear colour applies to
    // both passes.
    m_Device->SetModelMatrixWithKind(left, 0);
    redMesh->DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    m_Device->SetModelMatrixWithKind(right, 0);
    greenMesh->DrawSubMeshRange(m_Bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    const std::vector<uint8_t> separate = ReadTarget(kTargetSize, kTargetSize);

    glClear(GL_COLOR_BUFFER_BIT);
    const uint32_t mask = red.streams[0].channelMask;
    // Bounds for both meshes together: 2 x 4 vertices and 2 x 6 indices. Each append passes its
    // own matrix, so a single draw can place both squares.
    ASSERT_TRUE(m_Device->StartDynamicBatch(m_Bindings, mask, 8, 12, kPrimitiveTriangles));
    m_Device->AppendDynamicBatchMesh(left, red, 0, 4, kSquareTriangles, 0, 6);
    EXPECT_EQ(m_Device->AppendDynamicBatchMesh(right, green, 0, 4, kSquareTriangles, 0, 6), 2);
    EXPECT_EQ(DynamicBatchVertexCount(), 8u);
    // Drops what the separate draws counted, so the two draw calls and four triangles below come
    // from the batch.
    m_Device->GetFrameStats().ClearCounters();
    m_Device->DrawDynamicBatch(0);
    const std::vector<uint8_t> batched = ReadTarget(kTargetSize, kTargetSize);

    EXPECT_EQ(m_Device->GetFrameStats().batchedDrawCalls, 2);
    EXPECT_EQ(m_Device->GetFrameStats().batchedTriangles, 4);
    int lit = 0;
    // Counts pixels with some red or green, skipping alpha, which the clear already sets. Without
    // this count, two black images would pass the comparison below.
    for (size_t p = 0; p < separate.size(); p += 4)
        lit += separate[p] > 0 || separate[p + 1] > 0;
    EXPECT_GT(lit, 100) << "both squares are drawn";
    EXPECT_TRUE(separate == batched) << "the batch draws the same pixels";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
