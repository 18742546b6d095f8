/*
 * Packs a mesh's channels, indices and skin into vectors of few-bit values, and rebuilds the mesh
 * from them. Compress chooses the bits per float by level and leaves the vector of an absent
 * channel empty. Decompress takes the vertex count from the positions, holds the other vectors'
 * sizes against it, collects the accepted channels in a mask, lays out the vertex data for that
 * mask and only then unpacks. The two directions share unwritten conventions on the order of uvs,
 * signs and bone weights, so a change to one needs the same change in the other.
 */
#include "Runtime/Meshes/CompressedMesh.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// `dims` components of a channel for every vertex, as floats.
dynamic_array<float> ChannelFloats(const VertexData& data, int channel, int dims)
{
    dynamic_array<float> out(kMemGeometryTemp);
    const uint32_t n = data.GetVertexCount();
    // Zeros stand in for whatever the channel lacks: a 3-component channel read with dims 4 gets 0
    // as its fourth value, and an absent channel reads as all zeros.
    out.resize_initialized(size_t(n) * dims, 0.0f);
    StrideIterator<uint8_t> it = data.ChannelIterator(channel);
    if (it.IsNull())
        return out;
    const ChannelInfo& info = data.GetChannel(channel);
    const int have = std::min<int>(dims, info.dimension);
    for (uint32_t v = 0; v < n; ++v)
    {
        const uint8_t* p = &it[v];
        for (int k = 0; k < have; ++k)
        {
            // A format not handled below leaves 0. Bytes are spread over -1 to 1, so 0 gives -1
            // and 255 gives 1.
            float value = 0.0f;
            if (info.format == kChannelFormatFloat)
                std::memcpy(&value, p + 4 * k, 4);
            else if (info.format == kChannelFormatFloat16)
            {
                uint16_t half;
                std::memcpy(&half, p + 2 * k, 2);
                value = HalfToFloat(half);
            }
            else if (info.format == kChannelFormatByte)
                value = p[k] / 255.0f * 2.0f - 1.0f;
            out[size_t(v) * dims + k] = value;
        }
    }
    return out;
}

// Bounds of what a stored count may ask for: a mesh has at most 65535
// vertices; indices and bones get generous limits.
const uint32_t kMaxVertices = 65535;
const uint32_t kMaxIndices = 1u << 24;
const uint32_t kMaxBones = 1u << 16;

int LevelBits(int level, int l1, int l2, int l3)
{
    return level == 1 ? l1 : level == 2 ? l2 : level == 3 ? l3 : 0;
}

// Only reports; leaving the part out is up to the caller.
void ReportDropped(const Mesh& mesh, const char* what)
{
    RAROD_REPORT(
        FormatToString("The compressed mesh '%s' has %s of the wrong size; they are left out", mesh.GetName(), what)
            .c_str(),
        kLogModeError, mesh.GetInstanceID());
}
} // namespace

// Starting from an empty object matters, because Decompress takes an empty vector to mean that the
// channel is absent.
void CompressedMesh::Compress(Mesh& mesh, int level)
{
    *this = CompressedMesh();
    const VertexData& data = mesh.GetVertexData();
    const uint32_t n = mesh.GetVertexCount();
    if (data.HasChannel(kVertexChannelVertex))
    {
        const dynamic_array<float> p = ChannelFloats(data, kVertexChannelVertex, 3);
        // At level 1 a position takes 3 times 20 bits, 60 instead of the 96 of three floats.
        PackedBitVector::PackFloats(m_Vertices, p.data(), 3, 12, n, LevelBits(level, 20, 16, 10), false);
    }
    const bool uv0 = data.HasChannel(kVertexChannelTexCoord0), uv1 = data.HasChannel(kVertexChannelTexCoord1);
    // Decompress tells the uv sets apart by item count alone, 2 per vertex for the first and 4 for
    // both, so a second set on its own would come back as the first.
    if (uv1 && !uv0)
        RAROD_REPORT("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs "
                     "will be dropped.",
                     kLogModeError, mesh.GetInstanceID());
    else if (uv0)
    {
        dynamic_array<float> uv = ChannelFloats(data, kVertexChannelTexCoord0, 2);
        if (uv1)
        {
            const dynamic_array<float> second = ChannelFloats(data, kVertexChannelTexCoord1, 2);
            const size_t old = uv.size();
            // The second set follows the whole first set instead of being interleaved. With 6
            // vertices, floats 0 to 11 are the first set and 12 to 23 the second, which is where
            // Decompress starts reading it.
            uv.resize_uninitialized(old + second.size());
            std::memcpy(uv.data() + old, second.data(), second.size() * sizeof(float));
        }
        PackedBitVector::PackFloats(m_UV, uv.data(), 2, 8, uv.size() / 2, LevelBits(level, 16, 10, 8), true);
    }
    for (int channel : {int(kVertexChannelNormal), int(kVertexChannelTangent)})
    {
        if (!data.HasChannel(channel))
            continue;
        const bool tangent = channel == kVertexChannelTangent;
        const dynamic_array<float> values = ChannelFloats(data, channel, tangent ? 4 : 3);
        const int stride = tangent ? 4 : 3;
        dynamic_array<float> xy(kMemGeometryTemp);
        dynamic_array<uint32_t> signs(kMemGeometryTemp);
        for (uint32_t v = 0; v < n; ++v)
        {
            const float* c = values.data() + size_t(v) * stride;
            xy.push_back(c[0]);
            xy.push_back(c[1]);
            // Only the sign of z is kept, as Decompress rebuilds its size from x and y; this
            // relies on unit-length input. Tangent (0, 0.6, 0.8, -1) stores 0 and 0.6 with signs 1
            // and 0, and z returns as about sqrt(1 - 0.36) = 0.8.
            signs.push_back(c[2] > 0 ? 1 : 0);
            if (tangent)
                signs.push_back(c[3] > 0 ? 1 : 0);
        }
        PackedBitVector::PackFloats(tangent ? m_Tangents : m_Normals, xy.data(), 2, 8, n, LevelBits(level, 8, 8, 6),
                                    false);
        // Normals have one sign per vertex; tangents have two, z then w, in turn.
        PackedBitVector::PackInts(tangent ? m_TangentSigns : m_NormalSigns, signs.data(), signs.size());
    }
    if (data.HasChannel(kVertexChannelColor))
    {
        dynamic_array<uint32_t> colors(kMemGeometryTemp);
        colors.resize_uninitialized(n);
        StrideIterator<uint32_t> it = data.ChannelIteratorAs<uint32_t>(kVertexChannelColor);
        for (uint32_t v = 0; v < n; ++v)
            colors[v] = it[v];
        PackedBitVector::PackInts(m_Colors, colors.data(), n);
    }
    PackedBitVector::PackInts(m_Triangles, mesh.GetIndexBuffer().data(), mesh.GetIndexBuffer().size());

    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemGeometryTemp), indices(kMemGeometryTemp);
        for (const BoneInfluence& in : skin)
        {
            // The last influence with a weight, not the number of them: a zero between two weights
            // is still stored. With no weight at all it stays 0, and bone 0 of the four receives
            // the full 31.
            int last = 0;
            for (int k = 0; k < 4; ++k)
                if (in.weight[k] != 0.0f)
                    last = k;
            // No count is stored per vertex. The reader knows a vertex is finished when its
            // weights reach 31 or three have been read, so the weights written here must add up to
            // 31 or be followed by a fourth index.
            uint32_t sum = 0;
            for (int k = 0; k <= std::min(last, 2); ++k)
            {
                // Rounds down, so weights adding up to 1 cannot exceed 31 in total; the remainder
                // is dealt with after the loop.
                const uint32_t w = uint32_t(std::max(0.0f, 31.0f * in.weight[k]));
                weights.push_back(w);
                indices.push_back(uint32_t(in.boneIndex[k]));
                sum += w;
                if (sum > 30)
                    break;
            }
            // Weights 0.5, 0.25, 0.25, 0 become 15, 7, 7, and the last is raised by 2 to 9. If the
            // fourth weight is above zero, 15, 7, 7 stay as they are and the fourth bone index is
            // written without a weight.
            if (last == 3 && sum <= 30)
                indices.push_back(uint32_t(in.boneIndex[3])); // its weight is 31 - sum
            else if (sum <= 30)
                weights.back() += 31 - sum;
        }
        PackedBitVector::PackInts(m_Weights, weights.data(), weights.size());
        PackedBitVector::PackInts(m_BoneIndices, indices.data(), indices.size());
    }
}

void CompressedMesh::Decompress(Mesh& mesh) const
{
    Mesh::IndexContainer& indexBuffer = mesh.m_IndexBuffer;
    // Cleared first, so refused triangles leave an empty buffer and not the previous one.
    indexBuffer.clear();
    if (m_Triangles.m_NumItems > 0)
    {
        // Zero-bit items take no bytes, so the count alone is bounded.
        if (m_Triangles.HoldsItsItems() && m_Triangles.m_NumItems <= kMaxIndices)
        {
            indexBuffer.resize_uninitialized(m_Triangles.m_NumItems);
            PackedBitVector::UnpackInts(m_Triangles, indexBuffer.data());
        }
        else
            ReportDropped(mesh, "triangles");
    }

    const uint32_t items = m_Vertices.m_NumItems;
    // Checked before the other channels because their expected sizes follow from this count. On
    // this return the index buffer has already been replaced, while vertex data and skin are
    // untouched.
    if (items % 3 != 0 || items / 3 > kMaxVertices || !m_Vertices.HoldsItsItems())
    {
        ReportDropped(mesh, "vertices");
        return;
    }
    const uint32_t n = items / 3;
    auto fits = [&](const auto& vector, uint64_t expected, const char* what)
    {
        // Empty means the channel was not stored, which is no error and is not reported.
        if (vector.m_NumItems == 0)
            return false;
        if (vector.m_NumItems == expected && vector.HoldsItsItems())
            return true;
        ReportDropped(mesh, what);
        return false;
    };
    const bool hasUv = m_UV.m_NumItems > 0 &&
                       (m_UV.m_NumItems == 2 * uint64_t(n) || m_UV.m_NumItems == 4 * uint64_t(n)) &&
                       m_UV.HoldsItsItems();
    if (m_UV.m_NumItems > 0 && !hasUv)
        ReportDropped(mesh, "uvs");
    const bool hasNormals = fits(m_Normals, 2 * uint64_t(n), "normals");
    // The signs are tested only when the values are there. Without usable signs the channel stays
    // out of the mask, since z could not be rebuilt.
    const bool normalSigns = hasNormals && fits(m_NormalSigns, n, "normal signs");
    const bool hasTangents = fits(m_Tangents, 2 * uint64_t(n), "tangents");
    const bool tangentSigns = hasTangents && fits(m_TangentSigns, 2 * uint64_t(n), "tangent signs");
    const bool hasColors = fits(m_Colors, n, "colours");

    uint32_t mask = 0;
    if (n > 0)
        mask |= kVertexChannelVertexMask;
    if (hasNormals && normalSigns)
        mask |= kVertexChannelNormalMask;
    if (hasUv)
        mask |= kVertexChannelTexCoord0Mask;
    if (hasUv && m_UV.m_NumItems == 4 * uint64_t(n))
        mask |= kVertexChannelTexCoord1Mask;
    if (hasTangents && tangentSigns)
        mask |= kVertexChannelTangentMask;
    if (hasColors)
        mask |= kVertexChannelColorMask;

    if (m_BindPoses.m_NumItems > 0)
    {
        if (m_BindPoses.m_NumItems % 16 == 0 && m_BindPoses.m_NumItems / 16 <= kMaxBones && m_BindPoses.HoldsItsItems())
        {
            // Sixteen floats, 64 bytes, are written straight into each matrix. When no poses are
            // stored, those the mesh has remain.
            mesh.m_BindPose.resize_uninitialized(m_BindPoses.m_NumItems / 16);
            PackedBitVector::UnpackFloats(m_BindPoses, mesh.m_BindPose.data()->GetPtr(), 16, 64, 0, -1);
        }
        else
            ReportDropped(mesh, "bind poses");
    }

    // The skin first, so the layout chosen follows it.
    const bool hasWeights = m_Weights.m_NumItems > 0 && m_Weights.m_NumItems <= 4 * uint64_t(n) &&
                            m_BoneIndices.m_NumItems <= 4 * uint64_t(n) && m_Weights.HoldsItsItems() &&
                            m_BoneIndices.HoldsItsItems();
    if (m_Weights.m_NumItems > 0 && !hasWeights)
        ReportDropped(mesh, "bone weights");
    // Emptied even when the weights are refused, so a mesh whose vertex count was accepted does
    // not keep an earlier skin.
    mesh.m_Skin.clear();
    if (hasWeights)
    {
        dynamic_array<uint32_t> weights(kMemGeometryTemp), indices(kMemGeometryTemp);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        indices.resize_uninitialized(m_BoneIndices.m_NumItems);
        PackedBitVector::UnpackInts(m_Weights, weights.data());
        PackedBitVector::UnpackInts(m_BoneIndices, indices.data());
        // Zeroed, because the stored weights may run out before the vertices do, and the rest then
        // keep no influence.
        mesh.m_Skin.resize_initialized(n, BoneInfluence{{0, 0, 0, 0}, {0, 0, 0, 0}});
        // Two cursors, because a vertex with four influences takes three weights but four indices.
        size_t w = 0, b = 0;
        for (uint32_t v = 0; v < n && w < weights.size(); ++v)
        {
            BoneInfluence& out = mesh.m_Skin[v];
            uint32_t sum = 0;
            for (int j = 0; j < 3 && w < weights.size() && b < indices.size(); ++j)
            {
                out.weight[j] = weights[w] / 31.0f;
                out.boneIndex[j] = int32_t(indices[b++]);
                sum += weights[w++];
                if (sum >= 31)
                    break;
                if (j == 2 && b < indices.size())
                {
                    // Reached only with sum below 31, so the unsigned subtraction cannot wrap.
                    // After 15, 7, 7 the fourth weight is 2/31.
                    out.weight[3] = (31 - sum) / 31.0f;
                    out.boneIndex[3] = int32_t(indices[b++]);
                }
            }
        }
    }

    mesh.m_VertexData.Resize(0, 0, mesh.GetStreamsLayout(), mesh.GetChannelsLayout());
    mesh.ResizeVertexDataForSettings(n, mask);
    if (n == 0)
        return;
    VertexData& data = mesh.m_VertexData;
    // Written as floats: decompressed channels are laid out for float formats first.
    if (!data.ChannelFormatsMatch(kFloatChannelFormats))
        data.Resize(n, mask, mesh.GetStreamsLayout(), kFloatChannelFormats);
    // `first` counts floats, not vertices, so the second uv set starts at 2 * n. The unpacking
    // writes through a float pointer, which is why the float formats had to be set above.
    auto unpackInto = [&](const PackedFloatVector& vector, int channel, int dims, size_t first)
    {
        StrideIterator<uint8_t> it = data.ChannelIterator(channel);
        PackedBitVector::UnpackFloats(vector, reinterpret_cast<float*>(it.pointer), dims, it.stride, first, int(n));
    };
    unpackInto(m_Vertices, kVertexChannelVertex, 3, 0);
    if (mask & kVertexChannelTexCoord0Mask)
        unpackInto(m_UV, kVertexChannelTexCoord0, 2, 0);
    if (mask & kVertexChannelTexCoord1Mask)
        unpackInto(m_UV, kVertexChannelTexCoord1, 2, 2 * size_t(n));
    for (int channel : {int(kVertexChannelNormal), int(kVertexChannelTangent)})
    {
        // Relies on each channel's mask being the bit at that channel's number.
        if ((mask & (1u << channel)) == 0)
            continue;
        const bool tangent = channel == kVertexChannelTangent;
        dynamic_array<float> xy(kMemGeometryTemp);
        dynamic_array<uint32_t> signs(kMemGeometryTemp);
        const PackedIntVector& signVector = tangent ? m_TangentSigns : m_NormalSigns;
        xy.resize_uninitialized(2 * size_t(n));
        signs.resize_uninitialized(signVector.m_NumItems);
        PackedBitVector::UnpackFloats(tangent ? m_Tangents : m_Normals, xy.data(), 2, 8, 0, int(n));
        PackedBitVector::UnpackInts(signVector, signs.data());
        StrideIterator<float> out = data.ChannelIteratorAs<float>(channel);
        for (uint32_t v = 0; v < n; ++v)
        {
            float x = xy[2 * v], y = xy[2 * v + 1];
            // Few-bit x and y can land just outside the unit circle: 0.8 and 0.61 give zz =
            // -0.0121, whose root would be NaN. They are then scaled back to length 1, about 0.795
            // and 0.606, with z 0. The length is above 1 there, so the division cannot be by zero.
            const float zz = 1.0f - x * x - y * y;
            float z;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
                z = 0.0f;
            }
            const uint32_t zSign = tangent ? signs[2 * v] : signs[v];
            if (zSign == 0)
                z = -z;
            float* c = &out[v];
            c[0] = x;
            c[1] = y;
            c[2] = z;
            // A stored 1 gives 1 and anything else -1, so w is one of the two whatever was read.
            if (tangent)
                c[3] = signs[2 * v + 1] == 1 ? 1.0f : -1.0f;
        }
    }
    if (mask & kVertexChannelColorMask)
    {
        dynamic_array<uint32_t> colors(kMemGeometryTemp);
        colors.resize_uninitialized(n);
        PackedBitVector::UnpackInts(m_Colors, colors.data());
        StrideIterator<uint32_t> out = data.ChannelIteratorAs<uint32_t>(kVertexChannelColor);
        for (uint32_t v = 0; v < n; ++v)
            out[v] = colors[v];
    }
}
