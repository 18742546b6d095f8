// The mesh's bone weights and bind poses, and what skinned renderers derive from them.
#include <algorithm>
#include <cmath>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Utilities/LogAssert.h"

// Zeroes each negative, NaN or infinite weight in place and returns how many it replaced. The
// other weights are not rescaled: (0.5, NaN, 0.25, 0) becomes (0.5, 0, 0.25, 0). A vertex whose
// weights all pass is left as it is, even when they add up to 0.
int ClampBoneWeights(BoneInfluence* influences, size_t count)
{
    int clamped = 0;
    for (size_t v = 0; v < count; ++v)
    {
        float sum = 0.0f;
        bool changed = false;
        for (float& w : influences[v].weight)
        {
            // The comparison is negated because NaN fails every comparison, so NaN is caught here
            // together with negative values.
            if (!(w >= 0.0f) || !std::isfinite(w))
                w = 0.0f, changed = true, ++clamped;
            sum += w;
        }
        // Left with no weight, the vertex would collapse onto the origin.
        if (changed && !(sum > 0.0f && std::isfinite(sum)))
            influences[v].weight[0] = 1.0f;
    }
    return clamped;
}

// A null pointer or a count of zero removes the skin and succeeds. An array of the wrong length
// returns false and leaves the old weights in m_Skin.
bool Mesh::SetBoneWeights(const BoneInfluence* data, size_t n)
{
    WaitOnCpuFence();
    ClearSkinCaches();
    if (n > 0 && data != nullptr)
    {
        if (n != GetVertexCount())
        {
            ReportError("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                        "Mesh.vertices array.");
            return false;
        }
        // Clamping works on the mesh's own copy, so the caller's array is not modified.
        m_Skin.assign(data, data + n);
        if (const int clamped = ClampBoneWeights(m_Skin.data(), m_Skin.size()))
            ReportError(FormatToString("Mesh.boneWeights holds %d weights that are not finite or are below 0; they are "
                                       "set to 0",
                                       clamped)
                            .c_str());
        MarkChanged(0, false);
        // GetBonesBounds judges its cache by the number of bones alone, so new weights over the
        // same bind poses would go unnoticed without this.
        m_CachedBonesBounds.clear();
    }
    else
        m_Skin.clear();
    ResizeVertexDataForSettings(GetVertexCount(), GetChannelMask());
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* data, size_t n)
{
    // A null pointer counts as an empty list, whatever n says.
    if (data == nullptr)
        n = 0;
    m_BindPose.assign(data, data + n);
}

// The element type behind the pointer depends on bonesPerVertex, so the caller must cast to match.
// An empty skin or a count other than 1, 2 or 4 gives null. The memory belongs to the mesh.
const void* Mesh::GetSkinInfluence(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4:
        return m_Skin.data();
    case 2:
        // Only the sizes are compared, so code that changes weights without changing their number
        // has to empty this cache.
        if (m_CachedSkin2.size() != m_Skin.size())
        {
            m_CachedSkin2.resize_uninitialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
            {
                const BoneInfluence& in = m_Skin[i];
                // The first two slots are taken as they stand, without a search for the heaviest,
                // and rescaled to add up to 1: 0.5 and 0.3 become 0.625 and 0.375.
                const float sum = in.weight[0] + in.weight[1];
                // Two zero weights stay zero rather than dividing by zero.
                const float s = sum != 0.0f ? 1.0f / sum : 0.0f;
                m_CachedSkin2[i] =
                    BoneInfluence2{{in.weight[0] * s, in.weight[1] * s}, {in.boneIndex[0], in.boneIndex[1]}};
            }
        }
        return m_CachedSkin2.data();
    case 1:
        if (m_CachedSkin1.size() != m_Skin.size())
        {
            m_CachedSkin1.resize_uninitialized(m_Skin.size());
            for (size_t i = 0; i < m_Skin.size(); ++i)
                m_CachedSkin1[i].boneIndex = m_Skin[i].boneIndex[0];
        }
        return m_CachedSkin1.data();
    default:
        return nullptr;
    }
}

// Computed when m_MaxBoneIndex is -1, then reused. Indices count even where their weight is 0, and
// an empty skin gives 0.
int Mesh::GetMaxBoneIndex()
{
    if (m_MaxBoneIndex == -1)
    {
        int32_t largest = 0;
        for (const BoneInfluence& in : m_Skin)
            for (int j = 0; j < 4; ++j)
                largest = std::max(largest, in.boneIndex[j]);
        m_MaxBoneIndex = largest;
    }
    return m_MaxBoneIndex;
}

const dynamic_array<BoneBounds>& Mesh::GetBonesBounds()
{
    const size_t bones = m_BindPose.size();
    if (m_CachedBonesBounds.size() == bones)
        return m_CachedBonesBounds;
    const size_t old = m_CachedBonesBounds.size();
    m_CachedBonesBounds.resize_uninitialized(bones);
    // An inverted box lets the first point set both corners; a bone that no vertex weights keeps
    // its minimum above its maximum.
    for (size_t b = old; b < bones; ++b)
        m_CachedBonesBounds[b] = BoneBounds{Vector3f::infinityVec, -Vector3f::infinityVec};
    StrideIterator<Vector3f> positions = m_VertexData.ChannelIteratorAs<Vector3f>(kVertexChannelVertex);
    if (positions.IsNull())
        return m_CachedBonesBounds;
    const size_t n = std::min<size_t>(m_Skin.size(), GetVertexCount());
    for (size_t v = 0; v < n; ++v)
    {
        const BoneInfluence& in = m_Skin[v];
        for (int j = 0; j < 4; ++j)
        {
            const int32_t bone = in.boneIndex[j];
            // Indices outside the bind poses name no bone.
            if (!(in.weight[j] > 0.0f) || bone < 0 || size_t(bone) >= bones)
                continue;
            // The bind pose moves the vertex into the bone's space. A vertex with several weighted
            // bones widens the box of each.
            const Vector3f q = m_BindPose[bone].MultiplyPoint3(positions[v]);
            BoneBounds& box = m_CachedBonesBounds[bone];
            box.minimum = Min(box.minimum, q);
            box.maximum = Max(box.maximum, q);
        }
    }
    return m_CachedBonesBounds;
}
