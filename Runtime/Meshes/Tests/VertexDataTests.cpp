/*
 * Checks how vertex data lays its channels out in streams, what survives a resize, which formats
 * it converts and how batches are transformed. A layout is chosen by vertex count, channel mask,
 * stream layout and formats; the resize tests write through channel iterators, change some of
 * those and read the result. Iterators are fetched again after a resize, since the storage and the
 * strides may have changed. The last test runs the same input through both transform paths and
 * compares their output.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Math/Simd/TransformVerticesKernels.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
const uint32_t kPosNormalUv = kVertexChannelVertexMask | kVertexChannelNormalMask | kVertexChannelTexCoord0Mask;

// The values tell base, vertex and component apart: base 1, vertex 3, component 2 is 1 + 30 + 2 =
// 33. The iterator steps by the stream's stride, so the address of an element is the start of that
// vertex's components.
void FillFloats(VertexData& data, int channel, int dims, float base)
{
    StrideIterator<float> it = data.ChannelIteratorAs<float>(channel);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        for (int k = 0; k < dims; ++k)
            (&it[v])[k] = base + v * 10 + k;
}
} // namespace

TEST(VertexDataLayout, StreamsOffsetsAndSizes)
{
    struct Case
    {
        const char* name;
        uint32_t mask;
        const VertexStreamsLayout* streams;
        const VertexChannelsLayout* formats;
        uint32_t stride0, stride1, offset1, dataSize;
        uint8_t normalOffset, uvOffset, uvStream;
    } cases[] = {
        {"float default", kPosNormalUv, &kDefaultStreamLayout, &kFloatChannelFormats, 32, 0, 0, 320, 12, 24, 0},
        {"float skinned", kPosNormalUv, &kSkinnedStreamLayout, &kFloatChannelFormats, 24, 8, 240, 320, 12, 0, 1},
        {"half all", kAllVertexChannelsMask, &kDefaultStreamLayout, &kHalfChannelFormats, 40, 0, 0, 400, 12, 24, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexData data;
        // Floats take 12 bytes for the position, 12 for the normal and 8 for the uv: 32 a vertex.
        // The skinned layout splits this into 24 and 8, and its second stream starts after 10 x 24
        // = 240 bytes, already a multiple of 16.
        data.Resize(10, c.mask, *c.streams, *c.formats);
        EXPECT_EQ(data.GetStream(0).stride, c.stride0);
        EXPECT_EQ(data.GetStream(0).offset, 0u);
        EXPECT_EQ(data.GetStream(1).stride, c.stride1);
        EXPECT_EQ(data.GetStream(1).offset, c.offset1);
        EXPECT_EQ(data.GetDataSize(), c.dataSize);
        EXPECT_EQ(data.GetAllocatedSize(), c.dataSize + 16);
        EXPECT_EQ(data.GetChannel(kVertexChannelVertex).offset, 0);
        EXPECT_EQ(data.GetChannel(kVertexChannelNormal).offset, c.normalOffset);
        EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord0).offset, c.uvOffset);
        EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord0).stream, c.uvStream);
        EXPECT_EQ(data.GetChannelMask(), c.mask);
        EXPECT_EQ(data.GetVertexSize(), c.stride0 + c.stride1);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetDataPtr()) % 32, 0u);
    }
    // A stream that does not start on 16 bytes is moved up to the next multiple.
    VertexData odd;
    odd.SetLayout(kVertexChannelVertexMask | kVertexChannelColorMask, 3, kSkinnedStreamLayout, kFloatChannelFormats);
    EXPECT_EQ(odd.GetStream(1).offset, 48u); // 3 x 12 = 36 rounded up
    // Three colours of 4 bytes; the end is not rounded up.
    EXPECT_EQ(odd.GetDataSize(), 48u + 12u);
    EXPECT_EQ(odd.GetChannel(kVertexChannelNormal).dimension, 0); // absent channels are all zero
}

TEST(VertexDataResize, KeepsCommonVerticesAndZeroesNewOnes)
{
    VertexData data;
    data.Resize(4, kPosNormalUv, kDefaultStreamLayout, kFloatChannelFormats);
    FillFloats(data, kVertexChannelVertex, 3, 1);
    FillFloats(data, kVertexChannelTexCoord0, 2, 100);

    // One stream, count only: in place.
    data.Resize(6, kPosNormalUv, kDefaultStreamLayout, kFloatChannelFormats);
    StrideIterator<float> pos = data.ChannelIteratorAs<float>(kVertexChannelVertex);
    EXPECT_EQ((&pos[3])[2], 1 + 30 + 2);
    EXPECT_EQ((&pos[5])[0], 0.0f);

    // A new layout copies; the new channel starts zeroed.
    data.Resize(6, kPosNormalUv | kVertexChannelColorMask, kSkinnedStreamLayout, kFloatChannelFormats);
    pos = data.ChannelIteratorAs<float>(kVertexChannelVertex);
    StrideIterator<float> uv = data.ChannelIteratorAs<float>(kVertexChannelTexCoord0);
    StrideIterator<uint32_t> color = data.ChannelIteratorAs<uint32_t>(kVertexChannelColor);
    for (uint32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ((&pos[v])[1], 1 + v * 10 + 1);
        EXPECT_EQ((&uv[v])[1], 100 + v * 10 + 1);
        EXPECT_EQ(color[v], 0u);
    }
    // Vertex 4 came with the first resize and was never filled; its zeros survive the copy.
    EXPECT_EQ((&uv[4])[0], 0.0f);
    EXPECT_TRUE(data.StreamsCompatible(kSkinnedStreamLayout));
    EXPECT_FALSE(data.StreamsCompatible(kDefaultStreamLayout));
}

TEST(VertexDataResize, ConvertsHalfAndByteToFloat)
{
    VertexData data;
    data.Resize(2,
                kVertexChannelVertexMask | kVertexChannelNormalMask | kVertexChannelTangentMask |
                    kVertexChannelTexCoord0Mask,
                kDefaultStreamLayout, kByteChannelFormats);
    StrideIterator<uint8_t> normal = data.ChannelIterator(kVertexChannelNormal);
    const uint8_t bytes[4] = {255, 0, 128, 77};
    // Bytes map to value / 255 x 2 - 1, so 255 is 1, 0 is -1 and 128 is about 0.004. The 77 is the
    // component that float normals have no place for.
    std::memcpy(&normal[0], bytes, 4);
    StrideIterator<uint16_t> uv = data.ChannelIteratorAs<uint16_t>(kVertexChannelTexCoord0);
    // 0xc100 has the sign bit, exponent 16 - 15 = 1 and mantissa 256 / 1024: -(1.25 x 2) = -2.5.
    // The pair goes into vertex 1, where a wrong stride would miss it.
    const uint16_t halves[2] = {0x3c00 /* 1 */, 0xc100 /* -2.5 */};
    std::memcpy(&uv[1], halves, 4);
    StrideIterator<uint8_t> tangent = data.ChannelIterator(kVertexChannelTangent);
    std::memset(&tangent[0], 255, 4);

    data.Resize(2, data.GetChannelMask(), kDefaultStreamLayout, kFloatChannelFormats);
    EXPECT_TRUE(data.ChannelFormatsMatch(kFloatChannelFormats));
    StrideIterator<float> n = data.ChannelIteratorAs<float>(kVertexChannelNormal);
    EXPECT_FLOAT_EQ((&n[0])[0], 1.0f);
    EXPECT_FLOAT_EQ((&n[0])[1], -1.0f);
    EXPECT_NEAR((&n[0])[2], 128 / 255.0f * 2 - 1, 1e-6f);
    EXPECT_EQ(data.GetChannel(kVertexChannelNormal).dimension, 3); // the fourth component dropped
    StrideIterator<float> u = data.ChannelIteratorAs<float>(kVertexChannelTexCoord0);
    EXPECT_EQ((&u[1])[0], 1.0f);
    EXPECT_EQ((&u[1])[1], -2.5f);
    StrideIterator<float> t = data.ChannelIteratorAs<float>(kVertexChannelTangent);
    EXPECT_EQ((&t[0])[3], 1.0f);
}

TEST(VertexDataResize, HalfValuesAndUnsupportedPairs)
{
    struct Case
    {
        uint16_t half;
        float value;
    } cases[] = {{0x0000, 0.0f},     {0x8000, -0.0f},     {0x0001, 5.9604645e-8f}, {0x7bff, 65504.0f},
                 {0x7c00, INFINITY}, {0xfc00, -INFINITY}, {0x3555, 0.33325195f}};
    // 0x0001 is the smallest subnormal, 2^-24; 0x7bff is the largest finite half, just under 2 x
    // 2^15; 0x3555 is about 1.333 x 2^-2.
    for (const Case& c : cases)
    {
        EXPECT_EQ(HalfToFloat(c.half), c.value) << std::hex << c.half;
        // 0.0f == -0.0f is true, so the sign needs its own check.
        EXPECT_EQ(std::signbit(HalfToFloat(c.half)), std::signbit(c.value));
    }
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7e00)));

    // Float back to half is no conversion the layout makes.
    VertexData data;
    data.Resize(1, kVertexChannelNormalMask | kVertexChannelVertexMask, kDefaultStreamLayout, kFloatChannelFormats);
    // The capture has to exist before the resize whose report it counts.
    ReportCapture capture;
    data.Resize(1, data.GetChannelMask(), kDefaultStreamLayout, kHalfChannelFormats);
    EXPECT_EQ(capture.Count("Unsupported conversion of vertex formats"), 1);
}

TEST(VertexDataBatch, KernelAndGeneralPathsAgree)
{
    VertexData data;
    const uint32_t n = 5;
    data.Resize(n, kAllVertexChannelsMask, kDefaultStreamLayout, kFloatChannelFormats);
    FillFloats(data, kVertexChannelVertex, 3, 1);
    FillFloats(data, kVertexChannelNormal, 3, 2);
    FillFloats(data, kVertexChannelTexCoord0, 2, 3);
    FillFloats(data, kVertexChannelTexCoord1, 2, 4);
    FillFloats(data, kVertexChannelTangent, 4, 5);
    StrideIterator<uint32_t> color = data.ChannelIteratorAs<uint32_t>(kVertexChannelColor);
    for (uint32_t v = 0; v < n; ++v)
        color[v] = 0x11223300u + v;

    Matrix4x4f m;
    // A unit quaternion and a uniform scale of 2, so one factor is enough to take the scale out of
    // the directions below.
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    const int stride = TransformVerticesDestinationStride(kTransformPositionsNormalsTangents, 5);
    std::vector<uint8_t> kernel(n * stride), general(n * stride);
    auto it = [&](int c) { return data.ChannelIterator(c); };
    // The last argument picks the path: false for the kernel, true for the general code. The other
    // inputs are the same.
    VertexData::TransformIntoBatch(it(0), it(1), it(2), it(3), it(4), it(5), kernel.data(), m, n, false);
    VertexData::TransformIntoBatch(it(0), it(1), it(2), it(3), it(4), it(5), general.data(), m, n, true);
    for (size_t i = 0; i < kernel.size(); i += 4)
    {
        float a, b;
        std::memcpy(&a, &kernel[i], 4);
        std::memcpy(&b, &general[i], 4);
        // The bound is relative above 1 and absolute below it, as the paths may round differently.
        EXPECT_NEAR(a, b, 1e-3f * std::max(1.0f, std::fabs(b))) << "byte " << i;
    }
    // Directions come out divided by the matrix's scale, not renormalised.
    float normal[3];
    std::memcpy(normal, &general[12], 12);
    // Vertex 0 has the normal 2, 3, 4 from the fill. Multiplying by the matrix doubles its length
    // and 0.5 undoes that, leaving sqrt(29) instead of 1.
    const Vector3f expected = m.MultiplyVector3(Vector3f(2, 3, 4)) * 0.5f;
    EXPECT_NEAR(normal[0], expected.x, 1e-4f);
    EXPECT_NEAR(normal[2], expected.z, 1e-4f);
    uint32_t c0;
    std::memcpy(&c0, &general[24], 4);
    // Read as a float, this colour is around 1e-28 and would vanish in the tolerance above, so it
    // is compared as an integer.
    EXPECT_EQ(c0, 0x11223300u);
    float w;
    std::memcpy(&w, &general[stride - 4], 4);
    // The tangent ends the vertex, and its w, 5 + 0 x 10 + 3, passes through without rotation or
    // scale.
    EXPECT_EQ(w, 5 + 3.0f);
}
