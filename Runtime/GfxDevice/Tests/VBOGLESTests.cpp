/*
 * Draws small meshes through a GLES device and checks where their vertex data lives: in a GL
 * buffer, in client memory or behind a cached vertex array object. The fixture supplies the
 * device, the quads and the pixel checks, so a test sets capabilities or stream modes, loads or
 * draws, then reads GL names, frame counters, the centre pixel or the enabled-array mask.
 * Capability flags are changed before the load or draw they should affect, and counters are
 * cleared just before the step they measure.
 */
#include <cstring>
#include "Runtime/GfxDevice/Tests/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"

namespace
{
// Position, normal, first texture coordinates and tangent of one vertex.
struct FullVertex
{
    // Tightly packed floats: the members start at bytes 0, 12, 24 and 32 and the whole is 48
    // bytes. FullVertexData writes these offsets as literals, so a change here must be repeated
    // there.
    float position[3];
    float normal[3];
    float uv[2];
    float tangent[4];
};

// Describes the vertices as one interleaved stream without copying them. The result points into
// the vector, which must stay alive and unresized until the data has been loaded.
VertexBufferData FullVertexData(const std::vector<FullVertex>& vertices, bool withTangents)
{
    VertexBufferData data;
    data.channels[kVertexChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    data.channels[kVertexChannelNormal] = {0, 12, kChannelFormatFloat, 3};
    data.channels[kVertexChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
    uint32_t mask = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0);
    // Without tangents the stride stays 48 and the bytes remain in the stream; just the channel
    // entry and its mask bit are left out. Two buffers made from the same vertices therefore
    // differ in nothing but the declared channel.
    if (withTangents)
    {
        data.channels[kVertexChannelTangent] = {0, 32, kChannelFormatFloat, 4};
        mask |= 1u << kVertexChannelTangent;
    }
    data.streams[0] = {mask, 0, 0, uint8_t(sizeof(FullVertex)), 0};
    data.data = reinterpret_cast<const uint8_t*>(vertices.data());
    data.dataSize = uint32_t(vertices.size() * sizeof(FullVertex));
    data.vertexCount = uint32_t(vertices.size());
    return data;
}
} // namespace

TEST_F(DeviceGLESTest, DynamicBuffersDrawFromTheirCpuCopyExceptOnAdreno)
{
    GLESVBO* dynamic = static_cast<GLESVBO*>(MakeQuad(0.0f, true));
    // Name 0 means that no GL buffer exists. For a dynamic mesh this does not count as missing,
    // since the CPU copy is its source; the static buffer below has neither data nor name and does
    // count.
    EXPECT_EQ(dynamic->VertexBufferName(), 0u);
    EXPECT_FALSE(dynamic->VertexBufferMissing());
    EXPECT_TRUE(dynamic->HasNoIndexBuffer());

    GLESVBO* unloaded = static_cast<GLESVBO*>(m_Gfx->NewVertexBuffer());
    m_Meshes.push_back(unloaded);
    EXPECT_TRUE(unloaded->VertexBufferMissing()) << "static, without a GL buffer";

    // Drawn from client memory it still draws.
    const float white[4] = {1, 1, 1, 1};
    // White over a black clear: a white centre pixel can only come from the quad.
    m_Gfx->SetConstantColor(white);
    Clear(0, 0, 0);
    Draw(*dynamic);
    ExpectCentre(255, 255, 255, "dynamic from its CPU copy");

    // Back to static: the GL buffer is made again and uploaded.
    dynamic->SetStreamDynamic(0, 0);
    // Cleared here so that the count of 1 below belongs to the single static quad made next.
    m_Gfx->GetFrameStats().ClearCounters();
    GLESVBO* rebuilt = static_cast<GLESVBO*>(MakeQuad(0.0f));
    EXPECT_NE(rebuilt->VertexBufferName(), 0u);
    EXPECT_EQ(m_Gfx->GetFrameStats().furtherCounters[kStatVertexBufferUploads], 1);
    {
        // The mesh that was dynamic is loaded again with stream 0 back in mode 0, and must now own
        // a GL name. Only the position is declared; the stride of sizeof(Vertex) steps over the
        // rest of each vertex.
        std::vector<Vertex> vertices(4, Vertex{{0, 0, 0}, {0, 0, 1}});
        VertexBufferData data;
        data.channels[kVertexChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        data.streams[0] = {1u << kVertexChannelVertex, 0, 0, uint8_t(sizeof(Vertex)), 0};
        data.data = reinterpret_cast<const uint8_t*>(vertices.data());
        data.dataSize = uint32_t(vertices.size() * sizeof(Vertex));
        data.vertexCount = 4;
        dynamic->LoadVertexData(data);
    }
    EXPECT_NE(dynamic->VertexBufferName(), 0u);

    // Set before MakeQuad, because the same dynamic request gave name 0 further up and must now
    // give a real buffer.
    GetGfxDeviceCaps().gles1IsAdreno = true;
    GLESVBO* adreno = static_cast<GLESVBO*>(MakeQuad(0.0f, true));
    EXPECT_NE(adreno->VertexBufferName(), 0u);
}

TEST_F(DeviceGLESTest, StaticBuffersCacheOneVertexArrayPerChannelSet)
{
    const float white[4] = {1, 1, 1, 1};
    m_Gfx->SetConstantColor(white);
    GLESVBO* quad = static_cast<GLESVBO*>(MakeQuad(0.0f));
    Clear(0, 0, 0);
    Draw(*quad);
    // The second draw uses the same channels, so it must find the first draw's vertex array
    // object; the count stays at 1.
    Draw(*quad);
    EXPECT_EQ(quad->CachedVAOCount(), 1u);
    ExpectCentre(255, 255, 255, "through the vertex array object");
    EXPECT_EQ(EnabledClientArrayMaskGLES(), 0u) << "the mask outside the object is restored";
    EXPECT_GE(m_Gfx->GetFrameStats().drawCalls, 2);
}

TEST_F(DeviceGLESTest, ChunkSizesGrowTheClientMemory)
{
    EXPECT_EQ(ChunkVertexBytesGLES(12, 3), 40u); // 36 is not a multiple of 8
    EXPECT_EQ(ChunkVertexBytesGLES(12, 2), 24u);
    // A count of zero still reserves room, as if for 8 vertices: 8 * 12 = 96.
    EXPECT_EQ(ChunkVertexBytesGLES(12, 0), 96u); // 8 vertices
    DynamicGLESVBO& chunk = static_cast<DynamicGLESVBO&>(m_Gfx->SharedDynamicBuffer());
    EXPECT_EQ(chunk.VertexCapacity(), 32768u);
    EXPECT_EQ(chunk.IndexCapacity(), 8096u);
    void* vertices = nullptr;
    void* indices = nullptr;
    // Both requests just exceed the starting sizes: 2731 * 12 = 32772 bytes against 32768, and
    // 5000 two-byte indices = 10000 bytes against 8096.
    ASSERT_TRUE(chunk.TakeChunk(1u << kVertexChannelVertex, 2731, 5000, kChunkIndexedTriangles, &vertices, &indices));
    EXPECT_EQ(chunk.VertexCapacity(), 32776u); // 32772 + 4
    EXPECT_EQ(chunk.IndexCapacity(), 10000u);
    chunk.ReleaseChunk(0, 0);

    // A quad chunk drawn from client memory.
    ASSERT_TRUE(chunk.TakeChunk(1u << kVertexChannelVertex, 4, 0, kChunkQuads, &vertices, nullptr));
    // The corners run round the square, so splitting the quad along one diagonal covers all of it.
    // With position as the sole channel the stride is 12, and the 48 bytes can be copied in one
    // piece.
    const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    std::memcpy(vertices, corners, sizeof(corners));
    // The vertices are written before the release, which reports how many were used; DrawChunk
    // comes after it.
    chunk.ReleaseChunk(4, 0);
    const float green[4] = {0, 1, 0, 1};
    m_Gfx->SetConstantColor(green);
    Clear(0, 0, 0);
    ChannelBindings bindings;
    bindings.Bind(kVertexChannelVertex, 1);
    chunk.DrawChunk(bindings);
    ExpectCentre(0, 255, 0, "quad chunk");

    // The device's state reset deletes the buffer; the next use makes a new one.
    m_Gfx->DropStateCache();
    // Fetched again instead of using the reference above, which no longer refers to a live object.
    // The starting capacity, not the grown 32776, shows that the buffer is new.
    EXPECT_EQ(static_cast<DynamicGLESVBO&>(m_Gfx->SharedDynamicBuffer()).VertexCapacity(), 32768u);
}

TEST_F(DeviceGLESTest, ClientArraysFollowTheUnitCountAndMissingChannels)
{
    // Outside vertex array objects, where the enabled-array mask is kept.
    GetGfxDeviceCaps().gles1HasVertexArrayObject = false;
    // All vertices are zero, which is enough here: this test looks at client array state and GL
    // calls, not at pixels.
    std::vector<FullVertex> vertices(4);
    VBO* withTangents = m_Gfx->NewVertexBuffer();
    VBO* withoutTangents = m_Gfx->NewVertexBuffer();
    m_Meshes.push_back(withTangents);
    m_Meshes.push_back(withoutTangents);
    withTangents->LoadVertexData(FullVertexData(vertices, true));
    withoutTangents->LoadVertexData(FullVertexData(vertices, false));
    static const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    IndexBufferData indices;
    indices.indices = triangles;
    indices.count = 6;
    indices.topologyMask = 1;
    withTangents->LoadIndexData(indices);
    withoutTangents->LoadIndexData(indices);

    // A pass that reads tangents through the coordinates of unit 2 (slot 7).
    ChannelBindings bindings;
    bindings.Bind(kVertexChannelVertex, 1);
    bindings.Bind(kVertexChannelTexCoord0, 5);
    bindings.Bind(kVertexChannelTangent, 7);
    // Leaves slot 7 enabled, so that the next draw, whose mesh has no tangents, has something to
    // switch off.
    withTangents->DrawSubMeshRange(bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_NE(EnabledClientArrayMaskGLES() & (1u << 7), 0u);
    {
        // The inner scope limits the recording to this one draw. Unit 2 must be selected once and
        // its coordinate array disabled once.
        GlesCallRecorder gl;
        withoutTangents->DrawSubMeshRange(bindings, 0, 6, kPrimitiveTriangles, 0, 4);
        EXPECT_EQ(gl.Count("ClientActiveTexture", GL_TEXTURE2), 1);
        EXPECT_EQ(gl.Count("DisableClientState", GL_TEXTURE_COORD_ARRAY), 1);
    }
    EXPECT_EQ(EnabledClientArrayMaskGLES() & (1u << 7), 0u);

    // With two units, slot 7 is not a client array at all.
    ResetClientArraysGLES();
    // Coordinate slots begin at 5 for unit 0, so two units cover slots 5 and 6, while the tangent
    // binding to slot 7 would need unit 2.
    GetGfxDeviceCaps().maxTexImageUnits = 2;
    GlesCallRecorder gl;
    withTangents->DrawSubMeshRange(bindings, 0, 6, kPrimitiveTriangles, 0, 4);
    EXPECT_EQ(gl.Count("ClientActiveTexture", GL_TEXTURE2), 0) << gl.Names();
    EXPECT_EQ(EnabledClientArrayMaskGLES() & (1u << 7), 0u);
    EXPECT_NE(EnabledClientArrayMaskGLES() & (1u << 5), 0u);
}
