/*
 * Tests the parts of the vertex buffers that need no graphics device: packing streams into the CPU
 * copy, channel addresses, stream mapping, primitive counts, size tables and quad index lists.
 * CopyOnlyVBO exposes the copying of BufferedVBO with empty draw methods, and TwoStreamData feeds
 * it a two-stream layout whose offsets can be worked out by hand. Most expected values follow from
 * the 16-byte rounding of each stream's end and the 16 bytes added to the allocation.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/VBO.h"

namespace
{
// A buffer that only keeps its CPU copy.
class CopyOnlyVBO : public BufferedVBO
{
public:
    void LoadVertexData(const VertexBufferData& data) override
    {
        // CopyVertexData does not record the source streams, yet HasStreamWithMode reads their
        // masks. They are copied only on success, so null data leaves them in step with the copy
        // that was kept.
        if (CopyVertexData(data))
            std::copy(data.streams, data.streams + kMaxVertexStreams, m_SourceStreams);
    }
    void LoadIndexData(const IndexBufferData&) override {}
    void DrawSubMeshRange(const ChannelBindings&, uint32_t, uint32_t, int, uint32_t, uint32_t) override {}
    void DrawWithIndices(const ChannelBindings&, const uint16_t*, uint32_t, int, uint32_t, uint32_t,
                         uint32_t) override
    {
    }
    bool VertexBufferMissing() const override { return false; }
};

// Stream 0: position (stride 12); stream 1: normal + texcoord 0 + colour at
// offsets 0, 12, 20 (stride 24), stored right after stream 0.
VertexBufferData TwoStreamData(std::vector<uint8_t>& bytes, uint32_t vertices)
{
    // The result points into the caller's vector, so the vector must outlive the load, and another
    // call with the same vector rewrites the bytes.
    VertexBufferData data;
    data.channels[kVertexChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    data.channels[kVertexChannelNormal] = {1, 0, kChannelFormatFloat, 3};
    data.channels[kVertexChannelTexCoord0] = {1, 12, kChannelFormatFloat16, 2};
    // The half-float coordinates take bytes 12 to 15, so bytes 16 to 19 of each vertex belong to
    // no channel. Offsets must come from the channel table, not from adding up sizes.
    data.channels[kVertexChannelColor] = {1, 20, kChannelFormatColor, 1};
    data.streams[0] = {1u << kVertexChannelVertex, 0, 0, 12, 0};
    data.streams[1] = {(1u << kVertexChannelNormal) | (1u << kVertexChannelTexCoord0) | (1u << kVertexChannelColor),
                       12 * vertices, 0, 24, 0};
    // 12 + 24 = 36 bytes per vertex, with no gap between the streams in the source.
    bytes.resize(36 * vertices);
    // Bytes that differ from their neighbours let the memcmp checks notice data copied from or to
    // a shifted place.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    data.data = bytes.data();
    data.dataSize = uint32_t(bytes.size());
    data.vertexCount = vertices;
    return data;
}
} // namespace

TEST(VBO, PacksStreamsOnSixteenByteBoundaries)
{
    std::vector<uint8_t> bytes;
    CopyOnlyVBO vbo;
    vbo.LoadVertexData(TwoStreamData(bytes, 100));
    EXPECT_EQ(vbo.PackedStream(0).offset, 0u);
    // 100 * 12 = 1200 is already a multiple of 16, and so is 1200 + 2400 = 3600. No padding
    // arises, which is why the whole source can be compared in one memcmp below.
    EXPECT_EQ(vbo.PackedStream(1).offset, 1200u);
    EXPECT_EQ(vbo.UsedSize(), 3600u);
    EXPECT_EQ(vbo.AllocatedSize(), 3616u);
    EXPECT_EQ(vbo.CpuCopySize(), 3616u);
    EXPECT_EQ(std::memcmp(vbo.CpuCopy(), bytes.data(), bytes.size()), 0);
    const uint8_t* first = vbo.CpuCopy();
    vbo.LoadVertexData(TwoStreamData(bytes, 100));
    EXPECT_EQ(vbo.CpuCopy(), first) << "same size, same allocation";

    // 7 vertices: stream 1 starts at 84 rounded up to 96.
    vbo.LoadVertexData(TwoStreamData(bytes, 7));
    EXPECT_EQ(vbo.PackedStream(1).offset, 96u);
    // Stream 1 ends at 96 + 7 * 24 = 264; the last 8 bytes round this up to 272.
    EXPECT_EQ(vbo.UsedSize(), 96u + 168u + 8u);
    // In the source, stream 1 still starts at 7 * 12 = 84; only the packed copy moves it to 96.
    EXPECT_EQ(std::memcmp(vbo.CpuCopy() + 96, bytes.data() + 84, 168), 0);

    const void* pointers[kVertexChannelCount];
    uint32_t strides[kVertexChannelCount];
    vbo.ChannelPointers(pointers, strides);
    EXPECT_EQ(pointers[kVertexChannelColor], vbo.CpuCopy() + 96 + 20);
    EXPECT_EQ(strides[kVertexChannelColor], 24u);
    // A channel without a dimension gives a null pointer and stride 0.
    EXPECT_EQ(pointers[kVertexChannelTangent], nullptr);
    EXPECT_EQ(strides[kVertexChannelTangent], 0u);
    uintptr_t offsets[kVertexChannelCount];
    vbo.ChannelOffsets(offsets, strides);
    EXPECT_EQ(offsets[kVertexChannelTexCoord0], 96u + 12u);
    EXPECT_EQ(offsets[kVertexChannelVertex], 0u);
}

TEST(VBO, AllEmptyStreamsGiveSixteenBytesAndNothingUsed)
{
    // The pointer must not be null, or the load would return early and never reach the
    // empty-stream case.
    static const uint8_t kNothing[1] = {0};
    VertexBufferData data;
    data.data = kNothing;
    CopyOnlyVBO vbo;
    vbo.LoadVertexData(data);
    EXPECT_EQ(vbo.UsedSize(), 0u);
    EXPECT_EQ(vbo.AllocatedSize(), 16u);
}

TEST(VBO, NullDataKeepsTheCopyAndLayout)
{
    std::vector<uint8_t> bytes;
    CopyOnlyVBO vbo;
    vbo.LoadVertexData(TwoStreamData(bytes, 10));
    const uint8_t* copy = vbo.CpuCopy();
    // Describes 20 vertices, for which stream 1 would start at 240. The 128 expected below is 10 *
    // 12 = 120 rounded up, so it shows that the old layout survived.
    VertexBufferData dropped = TwoStreamData(bytes, 20);
    dropped.data = nullptr;
    vbo.LoadVertexData(dropped);
    EXPECT_EQ(vbo.CpuCopy(), copy);
    EXPECT_EQ(vbo.VertexCount(), 10u);
    EXPECT_EQ(vbo.PackedStream(1).offset, 128u);
}

TEST(VBO, CpuMappingNeedsAStreamModeAndACopy)
{
    std::vector<uint8_t> bytes;
    CopyOnlyVBO vbo;
    vbo.LoadVertexData(TwoStreamData(bytes, 10));
    VertexStreamMapping mapping;
    EXPECT_FALSE(vbo.MapVertexStream(mapping, 1)) << "mode 0";
    EXPECT_FALSE(vbo.IsVertexStreamMapped(1));
    EXPECT_FALSE(vbo.HasStreamWithMode(2));
    vbo.SetStreamDynamic(1, 2);
    EXPECT_TRUE(vbo.HasStreamWithMode(2));
    // Stream 3 has no channels. Once stream 1 is back in mode 0, stream 3 alone carries mode 2 and
    // must not be reported.
    vbo.SetStreamDynamic(3, 2);
    vbo.SetStreamDynamic(1, 0);
    EXPECT_FALSE(vbo.HasStreamWithMode(2)) << "an empty stream's mode does not count";
    vbo.SetStreamDynamic(1, 2);
    ASSERT_TRUE(vbo.MapVertexStream(mapping, 1));
    EXPECT_EQ(mapping.data, vbo.CpuCopy() + 128);
    EXPECT_EQ(mapping.stride, 24u);
    EXPECT_EQ(mapping.vertexCount, 10u);
    // Bits 1, 2 and 3: normal, colour and first texture coordinates, the channels of stream 1.
    EXPECT_EQ(mapping.channelMask, 0x0Eu);
    EXPECT_TRUE(vbo.IsVertexStreamMapped(1));
    vbo.UnmapVertexStream(1);
    EXPECT_FALSE(vbo.IsVertexStreamMapped(1));
    // The mode of stream 1 is still 2, so the failed mapping below is due to the freed copy alone.
    vbo.FreeCpuVertexCopy();
    EXPECT_EQ(vbo.CpuCopySize(), 0u);
    EXPECT_FALSE(vbo.MapVertexStream(mapping, 1));
}

TEST(VBO, LayoutVocabulary)
{
    // The counts include leftovers: 7 indices make 2 triangles, and 10 make 2 whole quads, thus 4
    // triangles. Topologies 6 and -1 are unknown and give 0.
    struct Case
    {
        int topology, indices, primitives;
    } topologies[] = {{0, 7, 2}, {1, 5, 3}, {2, 10, 4}, {3, 5, 2}, {4, 5, 4}, {5, 5, 5}, {6, 5, 0}, {-1, 5, 0}};
    for (const Case& c : topologies)
        EXPECT_EQ(PrimitiveCountForTopology(c.topology, c.indices), c.primitives) << c.topology;
    // Vertex and index counts differ in the indexed modes to show which one is used: mode 3 gives
    // 7 - 2 = 5, not 9 - 2.
    struct ChunkCase
    {
        int mode, vertices, indices, primitives;
    } chunks[] = {{0, 9, 7, 2}, {1, 6, 0, 4}, {2, 8, 0, 4}, {3, 9, 7, 5}, {4, 9, 9, 0}};
    for (const ChunkCase& c : chunks)
        EXPECT_EQ(PrimitiveCountForChunk(c.mode, c.vertices, c.indices), c.primitives) << c.mode;
    const int sizes[] = {12, 12, 4, 8, 8, 16};
    for (int c = 0; c < kVertexChannelCount; ++c)
        EXPECT_EQ(DefaultChannelByteSize(c), sizes[c]);
    EXPECT_EQ(VertexFormatComponentSize(0), 4);
    EXPECT_EQ(VertexFormatComponentSize(1), 2);
    EXPECT_EQ(VertexFormatComponentSize(2), 4);
    EXPECT_EQ(VertexFormatComponentSize(3), 1);
    EXPECT_EQ(VertexFormatComponentSize(4), 0);
    EXPECT_EQ(ChunkStrideForMask((1u << kVertexChannelVertex) | (1u << kVertexChannelColor)), 16u);
    // All six channels: 12 + 12 + 4 + 8 + 8 + 16 = 60.
    EXPECT_EQ(ChunkStrideForMask(0x3F), 60u);
}

TEST(VBO, QuadExpansionKeepsWithinTheCapacity)
{
    const uint16_t quads[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint16_t out[24];
    // The filler marks untouched elements, so out[12] shows that writing stopped after two quads.
    std::fill(out, out + 24, 0xFFFF);
    // The capacity is in bytes, not elements: 24 / 12 = 2 quads fit, although three are offered
    // and the array itself is larger.
    EXPECT_EQ(ExpandQuadIndices(out, 24, quads, 3), 2u);
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_TRUE(std::equal(expected, expected + 12, out));
    EXPECT_EQ(out[12], 0xFFFF);
    // One byte short of a quad's six indices, so nothing is written.
    EXPECT_EQ(ExpandQuadIndices(out, 11, quads, 3), 0u);

    std::vector<uint16_t> list(kSharedQuadIndexCount);
    FillSharedQuadIndices(list.data());
    EXPECT_EQ(list.size() * 2, 196560u);
    const uint16_t firstQuad[6] = {1, 2, 0, 2, 3, 0};
    EXPECT_TRUE(std::equal(firstQuad, firstQuad + 6, list.begin()));
    // 196560 bytes are 98280 indices, or 16380 quads. The last quad starts at vertex 16379 * 4 =
    // 65516 and ends at 65519, which still fits in 16 bits.
    EXPECT_EQ(list[kSharedQuadIndexCount - 1], 65516);
    EXPECT_EQ(list[kSharedQuadIndexCount - 2], 65519);
}
