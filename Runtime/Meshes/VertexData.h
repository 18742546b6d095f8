#pragma once
// The vertices of a mesh: up to six channels stored in up to four interleaved
// streams of one buffer. Streams start on 16-byte boundaries; the buffer is
// 32-byte aligned with 16 spare bytes after the vertex data.
#include <cstdint>
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"

enum
{
    kAllVertexChannelsMask = 0x3f,
    kVertexChannelVertexMask = 1 << kVertexChannelVertex,
    kVertexChannelNormalMask = 1 << kVertexChannelNormal,
    kVertexChannelColorMask = 1 << kVertexChannelColor,
    kVertexChannelTexCoord0Mask = 1 << kVertexChannelTexCoord0,
    kVertexChannelTexCoord1Mask = 1 << kVertexChannelTexCoord1,
    kVertexChannelTangentMask = 1 << kVertexChannelTangent
};

// Channel masks of the four streams.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
};

struct VertexChannelFormatPair
{
    uint8_t format;
    uint8_t dimension;
};

// (format, dimension) of the six channels in channel order.
struct VertexChannelsLayout
{
    VertexChannelFormatPair channels[kVertexChannelCount];
};

extern const VertexStreamsLayout kDefaultStreamLayout; // {0x3f, 0, 0, 0}
extern const VertexStreamsLayout kSkinnedStreamLayout; // {0x23, 0x1c, 0, 0}
extern const VertexChannelsLayout kFloatChannelFormats;
extern const VertexChannelsLayout kHalfChannelFormats;
extern const VertexChannelsLayout kByteChannelFormats;

// IEEE 754 half to single precision (zero, subnormals, infinities, NaNs and sign kept).
float HalfToFloat(uint16_t half);

// Where a channel's value of vertex 0 lies and how far apart vertices are;
// a null pointer when the channel is absent.
template <class T> struct StrideIterator
{
    uint8_t* pointer = nullptr;
    uint32_t stride = 0;

    StrideIterator() = default;
    StrideIterator(void* p, uint32_t s) : pointer(static_cast<uint8_t*>(p)), stride(s) {}
    T& operator*() const { return *reinterpret_cast<T*>(pointer); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(pointer + i * stride); }
    StrideIterator& operator++()
    {
        pointer += stride;
        return *this;
    }
    bool IsNull() const { return pointer == nullptr; }
    template <class U> StrideIterator<U> As() const { return StrideIterator<U>(pointer, stride); }
};

class VertexData
{
  public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Computes channels, streams, sizes and counts; leaves the buffer alone.
    void SetLayout(uint32_t channelMask, uint32_t vertexCount, const VertexStreamsLayout& streams,
                   const VertexChannelsLayout& formats);
    // A new layout and buffer keeping the common channels of the common
    // vertices. New vertices and new channels are zeroed.
    void Resize(uint32_t vertexCount, uint32_t channelMask, const VertexStreamsLayout& streams,
                const VertexChannelsLayout& formats);
    // Copies the channels of the mask for n vertices between two layouts,
    // converting half and byte channels to float.
    static void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const ChannelInfo* srcChannels,
                             const StreamInfo* srcStreams, const uint8_t* srcData, const ChannelInfo* dstChannels,
                             const StreamInfo* dstStreams, uint8_t* dstData);

    VertexStreamsLayout GetStreamLayout() const;
    VertexChannelsLayout GetChannelFormats() const;
    // Every current stream's channels lie within the layout's stream.
    bool StreamsCompatible(const VertexStreamsLayout& streams) const;
    // Every present channel has the table's format and dimension.
    bool ChannelFormatsMatch(const VertexChannelsLayout& formats) const;
    void Swap(VertexData& other);

    // The channel's bytes, or a null pointer when it is absent.
    StrideIterator<uint8_t> ChannelIterator(int channel) const;
    template <class T> StrideIterator<T> ChannelIteratorAs(int channel) const
    {
        return ChannelIterator(channel).As<T>();
    }

    // Frees the vertex bytes; layout, count and channel mask stay.
    void FreeData();

    static const char* GetTypeString() { return "VertexData"; }
    static constexpr bool MightContainPPtr() { return false; }
    // Reading recomputes the layout from the stored stream masks and formats.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // n vertices of the present channels (position, normal, colour, uv, uv2,
    // tangent), transformed by M and packed one after another. The vector
    // kernels run unless `general` is set or the channels do not fit them.
    static void TransformIntoBatch(const StrideIterator<uint8_t>& position, const StrideIterator<uint8_t>& normal,
                                   const StrideIterator<uint8_t>& color, const StrideIterator<uint8_t>& uv0,
                                   const StrideIterator<uint8_t>& uv1, const StrideIterator<uint8_t>& tangent,
                                   uint8_t* destination, const Matrix4x4f& matrix, uint32_t vertexCount, bool general);

    const ChannelInfo* GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(int c) const { return m_Channels[c]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    const StreamInfo& GetStream(int s) const { return m_Streams[s]; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool HasChannel(int c) const { return (m_CurrentChannels >> c) & 1; }
    // Bytes the buffer holds: the vertex data and the spare 16.
    uint32_t GetAllocatedSize() const { return m_Data != nullptr ? m_DataSize + 16 : 0; }

  private:
    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
};
