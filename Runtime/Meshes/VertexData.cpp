/*
 * Lays out, stores and transforms mesh vertices. SetLayout turns channel masks and formats into
 * offsets and strides without touching the buffer; Resize calls it, then reallocates in place or
 * moves the shared channels into a new buffer with CopyChannels. Everything that reads vertex
 * bytes relies on m_Channels and m_Streams describing the current m_Data. TransformIntoBatch is
 * static and sees only iterators, so it can pack vertices from any source with matching formats.
 */
#include "Runtime/Meshes/VertexData.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Simd/TransformVerticesKernels.h"
#include "Runtime/Utilities/LogAssert.h"

const VertexStreamsLayout kDefaultStreamLayout = {{kAllVertexChannelsMask, 0, 0, 0}};
// Position, normal and tangent sit in the first stream, apart from colour and texture coordinates
// in the second.
const VertexStreamsLayout kSkinnedStreamLayout = {
    {kVertexChannelVertexMask | kVertexChannelNormalMask | kVertexChannelTangentMask,
     kVertexChannelColorMask | kVertexChannelTexCoord0Mask | kVertexChannelTexCoord1Mask, 0, 0}};
const VertexChannelsLayout kFloatChannelFormats = {{{kChannelFormatFloat, 3},
                                                    {kChannelFormatFloat, 3},
                                                    {kChannelFormatColor, 1},
                                                    {kChannelFormatFloat, 2},
                                                    {kChannelFormatFloat, 2},
                                                    {kChannelFormatFloat, 4}}};
// Normals take four halves, 8 bytes, although a float normal has three components; CopyChannels
// drops the fourth when it widens them.
const VertexChannelsLayout kHalfChannelFormats = {{{kChannelFormatFloat, 3},
                                                   {kChannelFormatFloat16, 4},
                                                   {kChannelFormatColor, 1},
                                                   {kChannelFormatFloat16, 2},
                                                   {kChannelFormatFloat16, 2},
                                                   {kChannelFormatFloat16, 4}}};
// Positions stay full floats here too. Normal and tangent bytes map 0..255 onto -1..1 when
// CopyChannels widens them.
const VertexChannelsLayout kByteChannelFormats = {{{kChannelFormatFloat, 3},
                                                   {kChannelFormatByte, 4},
                                                   {kChannelFormatColor, 1},
                                                   {kChannelFormatFloat16, 2},
                                                   {kChannelFormatFloat16, 2},
                                                   {kChannelFormatByte, 4}}};

// Rebuilds the bit pattern: the exponent bias goes from 15 to 127, hence the 112, and the 10-bit
// mantissa moves up 13 places to fill 23 bits. For 0x3C00 the exponent 15 becomes 127 and the
// result is 1.0.
float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ff;
    uint32_t bits;
    if (exponent == 0x1f)
        bits = sign | 0x7f800000u | (mantissa << 13); // infinity or NaN
    else if (exponent != 0)
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    else if (mantissa == 0)
        bits = sign;
    else
    {
        // Subnormal: shift the mantissa up until its leading bit is the implicit one.
        exponent = 113;
        // Ends because the mantissa is nonzero here. For 0x0001 it shifts ten times, the exponent
        // falls from 113 to 103, and the value is 2^-24.
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3ff) << 13);
    }
    float out;
    std::memcpy(&out, &bits, 4);
    return out;
}

namespace
{
// The bytes come back uninitialised. The label, the 16 spare bytes and the 32-byte alignment must
// stay the same as in the reallocation in Resize.
uint8_t* AllocateVertexBuffer(uint32_t dataSize)
{
    return static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemVertexData, size_t(dataSize) + 16, 32));
}
} // namespace

VertexData::VertexData() : m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0) {}

VertexData::~VertexData()
{
    FreeData();
}

void VertexData::FreeData()
{
    if (m_Data != nullptr)
        RAROD_FREE(kMemVertexData, m_Data);
    // Cleared so that a second call, or the destructor, does not free the buffer again.
    m_Data = nullptr;
}

// A channel is laid out only if it is in the mask and in one of the stream masks; a channel named
// by no stream is dropped. Within a stream, channels follow channel order. With the skinned layout
// and float formats the first stream holds position at 0, normal at 12 and tangent at 24, a stride
// of 40.
void VertexData::SetLayout(uint32_t mask, uint32_t count, const VertexStreamsLayout& streams,
                           const VertexChannelsLayout& formats)
{
    m_CurrentChannels = 0;
    m_VertexCount = count;
    m_VertexSize = 0;
    uint32_t running = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo();
        stream.channelMask = mask & streams.channelMasks[s];
        if (stream.channelMask == 0)
            continue;
        m_CurrentChannels |= stream.channelMask;
        uint32_t stride = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = uint8_t(s);
            channel.offset = uint8_t(stride);
            channel.format = formats.channels[c].format;
            channel.dimension = formats.channels[c].dimension;
            stride += channel.dimension * VertexFormatComponentSize(channel.format);
        }
        stream.stride = uint8_t(stride);
        // Rounds the stream's start up to 16 bytes. Three vertices of stride 40 end at 120, so the
        // next stream starts at 128. The end of the last stream is not rounded.
        running = (running + 15) & ~15u;
        stream.offset = running;
        m_VertexSize += stride;
        running += count * stride;
    }
    // Absent channels go back to defaults, so stale entries cannot make the byte comparison in
    // Resize report a different layout.
    for (int c = 0; c < kVertexChannelCount; ++c)
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    m_DataSize = running;
}

void VertexData::Resize(uint32_t count, uint32_t mask, const VertexStreamsLayout& streams,
                        const VertexChannelsLayout& formats)
{
    // The old description is saved first because SetLayout overwrites it, and the old bytes can
    // only be found through it.
    ChannelInfo oldChannels[kVertexChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    uint8_t* oldData = m_Data;
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldDataSize = m_DataSize;
    SetLayout(mask, count, streams, formats);

    // The vertex count is not part of this test. With one stream a new count changes neither
    // stride nor offset, so the bytes can stay where they are; with more streams a new count
    // usually moves the later ones and forces the copy below.
    const bool sameLayout = std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
                            std::memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0;
    if (oldData != nullptr && sameLayout)
    {
        m_Data = static_cast<uint8_t*>(RAROD_REALLOC_ALIGNED(kMemVertexData, oldData, size_t(m_DataSize) + 16, 32));
        // Vertices added at the end start zeroed (one stream: the tail of the buffer).
        if (m_DataSize > oldDataSize)
            std::memset(m_Data + oldDataSize, 0, m_DataSize - oldDataSize);
        return;
    }

    m_Data = AllocateVertexBuffer(m_DataSize);
    // CopyChannels writes only shared channels of shared vertices, so this is what zeroes new
    // vertices, new channels and the padding.
    std::memset(m_Data, 0, size_t(m_DataSize) + 16);
    if (oldData != nullptr)
    {
        // The smaller count keeps the copy inside both buffers, and the common mask picks channels
        // that both descriptions define. The old buffer must live until this is done.
        CopyChannels(std::min(oldCount, count), oldMask & m_CurrentChannels, oldChannels, oldStreams, oldData,
                     m_Channels, m_Streams, m_Data);
        RAROD_FREE(kMemVertexData, oldData);
    }
}

// Walks one channel at a time, stepping source and destination by their own strides, so the two
// sides may differ in stream arrangement. Equal formats are copied raw; halves and bytes can widen
// to float. Any other pair, such as float to half, logs an error and leaves that channel's
// destination bytes as they were.
void VertexData::CopyChannels(uint32_t n, uint32_t mask, const ChannelInfo* srcChannels, const StreamInfo* srcStreams,
                              const uint8_t* srcData, const ChannelInfo* dstChannels, const StreamInfo* dstStreams,
                              uint8_t* dstData)
{
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& sc = srcChannels[c];
        const ChannelInfo& dc = dstChannels[c];
        const StreamInfo& ss = srcStreams[sc.stream];
        const StreamInfo& ds = dstStreams[dc.stream];
        const uint8_t* s = srcData + ss.offset + sc.offset;
        uint8_t* d = dstData + ds.offset + dc.offset;
        const uint32_t dims = std::min(sc.dimension, dc.dimension);
        if (sc.format == dc.format)
        {
            // Never past the destination channel when the source has more components.
            const uint32_t bytes = dims * VertexFormatComponentSize(sc.format);
            for (uint32_t v = 0; v < n; ++v, s += ss.stride, d += ds.stride)
                std::memcpy(d, s, bytes);
        }
        else if (sc.format == kChannelFormatFloat16 && dc.format == kChannelFormatFloat)
        {
            for (uint32_t v = 0; v < n; ++v, s += ss.stride, d += ds.stride)
            {
                // Components the source lacks are written as zero, since all of the destination's
                // components are stored. Four halves going into a three-float normal give dims 3
                // and 12 bytes written.
                float out[4] = {0, 0, 0, 0};
                for (uint32_t k = 0; k < dims; ++k)
                {
                    uint16_t half;
                    std::memcpy(&half, s + 2 * k, 2);
                    out[k] = HalfToFloat(half);
                }
                std::memcpy(d, out, 4 * dc.dimension);
            }
        }
        else if (sc.format == kChannelFormatByte && dc.format == kChannelFormatFloat)
        {
            for (uint32_t v = 0; v < n; ++v, s += ss.stride, d += ds.stride)
            {
                float out[4] = {0, 0, 0, 0};
                // Byte 0 becomes -1 and 255 becomes 1; no byte gives exactly 0, as 128 yields
                // about 0.004.
                for (uint32_t k = 0; k < dims; ++k)
                    out[k] = s[k] / 255.0f * 2.0f - 1.0f;
                std::memcpy(d, out, 4 * dc.dimension);
            }
        }
        else
            ErrorString("Unsupported conversion of vertex formats");
    }
}

// Gives only channels that are present, because SetLayout stored the masks already cut down. A
// mesh with position and normal returns 0x3 for its first stream, so passing this back to Resize
// with a tangent added to the mask would drop the tangent.
VertexStreamsLayout VertexData::GetStreamLayout() const
{
    VertexStreamsLayout out;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        out.channelMasks[s] = m_Streams[s].channelMask;
    return out;
}

// Absent channels report the ChannelInfo defaults, not the formats once passed to SetLayout.
VertexChannelsLayout VertexData::GetChannelFormats() const
{
    VertexChannelsLayout out;
    for (int c = 0; c < kVertexChannelCount; ++c)
        out.channels[c] = {m_Channels[c].format, m_Channels[c].dimension};
    return out;
}

// A subset test per stream: a first stream of 0x3 fits the default layout's 0x3f, while a full
// 0x3f does not fit the skinned layout's 0x23. Empty streams fit anything.
bool VertexData::StreamsCompatible(const VertexStreamsLayout& streams) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
        if ((m_Streams[s].channelMask & streams.channelMasks[s]) != m_Streams[s].channelMask)
            return false;
    return true;
}

bool VertexData::ChannelFormatsMatch(const VertexChannelsLayout& formats) const
{
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (HasChannel(c) && (m_Channels[c].format != formats.channels[c].format ||
                              m_Channels[c].dimension != formats.channels[c].dimension))
            return false;
    return true;
}

// Exchanges the buffers by pointer, along with the layouts that describe them. Iterators taken
// earlier keep pointing into the same buffer, which the other object now owns.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

StrideIterator<uint8_t> VertexData::ChannelIterator(int channel) const
{
    // The channel mask survives FreeData, so the mask alone does not prove there are bytes to
    // point at.
    if (!HasChannel(channel) || m_Data == nullptr)
        return StrideIterator<uint8_t>();
    const ChannelInfo& info = m_Channels[channel];
    const StreamInfo& stream = m_Streams[info.stream];
    return StrideIterator<uint8_t>(m_Data + stream.offset + info.offset, stream.stride);
}

namespace
{
// Scales three floats per vertex in place; a tangent's fourth component is left alone.
void ScaleDirections(uint8_t* out, uint32_t n, uint32_t stride, uint32_t offset, float scale)
{
    for (uint32_t v = 0; v < n; ++v)
    {
        float* d = reinterpret_cast<float*>(out + v * stride + offset);
        d[0] *= scale;
        d[1] *= scale;
        d[2] *= scale;
    }
}
} // namespace

// Formats are not checked: position and normal must be three floats, colour 4 bytes, each uv two
// floats and the tangent four floats. The destination needs n times the packed size, 60 bytes per
// vertex with all channels. Without vertices or a position nothing is written.
void VertexData::TransformIntoBatch(const StrideIterator<uint8_t>& position, const StrideIterator<uint8_t>& normal,
                                    const StrideIterator<uint8_t>& color, const StrideIterator<uint8_t>& uv0,
                                    const StrideIterator<uint8_t>& uv1, const StrideIterator<uint8_t>& tangent,
                                    uint8_t* destination, const Matrix4x4f& m, uint32_t n, bool general)
{
    if (n == 0 || position.IsNull())
        return;
    // Undoes the matrix's scale for directions, measured on the X axis alone, so it presumes
    // uniform scale. A scale of 2 gives 0.5; a length near zero keeps 1 to avoid dividing by it.
    const float columnLength = Magnitude(m.GetAxisX());
    const float directionScale = columnLength > 1e-6f ? 1.0f / columnLength : 1.0f;
    const bool hasNormal = !normal.IsNull(), hasColor = !color.IsNull(), hasUv0 = !uv0.IsNull(), hasUv1 = !uv1.IsNull(),
               hasTangent = !tangent.IsNull();

    // The kernels read every channel at the position's stride, the normal
    // right after the position, and one contiguous block of colour, uv, uv2.
    bool kernel = !general && (!hasTangent || hasNormal) && !(hasColor && hasUv1 && !hasUv0);
    const uint32_t stride = position.stride;
    const uint8_t* extra = nullptr;
    uint32_t extraBytes = 0;
    if (kernel)
    {
        if (hasNormal && (normal.pointer != position.pointer + 12 || normal.stride != stride))
            kernel = false;
        const StrideIterator<uint8_t>* blocks[3] = {&color, &uv0, &uv1};
        const uint32_t sizes[3] = {4, 8, 8};
        for (int b = 0; b < 3 && kernel; ++b)
        {
            if (blocks[b]->IsNull())
                continue;
            // Each block must start where the previous present one ended. With colour at offset
            // 24, uv0 has to be at 28 and uv1 at 36, which makes 20 extra bytes.
            if (blocks[b]->stride != stride || (extra != nullptr && blocks[b]->pointer != extra + extraBytes))
                kernel = false;
            if (extra == nullptr)
                extra = blocks[b]->pointer;
            extraBytes += sizes[b];
        }
        if (hasTangent && tangent.stride != stride)
            kernel = false;
    }
    if (kernel)
    {
        const int channels = hasTangent ? kTransformPositionsNormalsTangents
                                        : (hasNormal ? kTransformPositionsNormals : kTransformPositions);
        // Selects the kernel by extra data: 0 for none, 1 colour, 2 one uv set, 3 colour and one
        // uv, 4 two uvs, 5 all three. A lone uv1 also gives 2, as it is the same 8-byte block.
        const int column = (hasColor ? 1 : 0) + (hasUv0 ? 2 : 0) + (hasUv1 ? 2 : 0);
        kNeonTransformVertices[channels][column](position.pointer, position.pointer + size_t(n) * stride, extra, &m,
                                                 destination, int(stride), hasTangent ? tangent.pointer : nullptr);
        // The kernel is not given the direction scale, so it is applied to the packed output
        // afterwards.
        if (directionScale != 1.0f)
        {
            const uint32_t outStride = TransformVerticesDestinationStride(channels, column);
            if (hasNormal)
                ScaleDirections(destination, n, outStride, 12, directionScale);
            // A tangent reaches this path only with a normal, so it follows 24 bytes of position
            // and normal plus the extra block: offset 44 when all channels are present.
            if (hasTangent)
                ScaleDirections(destination, n, outStride, 24 + extraBytes, directionScale);
        }
        return;
    }

    // The general path reads each channel at its own stride and packs in the same order as the
    // kernel path, so callers see one output layout.
    uint8_t* out = destination;
    for (uint32_t v = 0; v < n; ++v)
    {
        const Vector3f p = m.MultiplyPoint3(*reinterpret_cast<const Vector3f*>(position.pointer + v * position.stride));
        std::memcpy(out, &p, 12);
        out += 12;
        if (hasNormal)
        {
            const Vector3f d =
                m.MultiplyVector3(*reinterpret_cast<const Vector3f*>(normal.pointer + v * normal.stride)) *
                directionScale;
            std::memcpy(out, &d, 12);
            out += 12;
        }
        if (hasColor)
        {
            std::memcpy(out, color.pointer + v * color.stride, 4);
            out += 4;
        }
        if (hasUv0)
        {
            std::memcpy(out, uv0.pointer + v * uv0.stride, 8);
            out += 8;
        }
        if (hasUv1)
        {
            std::memcpy(out, uv1.pointer + v * uv1.stride, 8);
            out += 8;
        }
        if (hasTangent)
        {
            const uint8_t* t = tangent.pointer + v * tangent.stride;
            const Vector3f d = m.MultiplyVector3(*reinterpret_cast<const Vector3f*>(t)) * directionScale;
            std::memcpy(out, &d, 12);
            // The tangent's fourth component is copied unchanged, neither transformed nor scaled.
            std::memcpy(out + 12, t + 12, 4);
            out += 16;
        }
    }
}
