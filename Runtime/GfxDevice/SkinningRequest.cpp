/*
 * Skins vertex streams on the CPU: positions, normals and tangents go through a per-vertex blend
 * of bone matrices, on a vector path or a scalar one. SkinMesh is the entry; without bones it
 * copies the stream, otherwise it tries SkinMeshVector, whose false return sends the request on to
 * SkinMeshScalar. Both paths pick a kernel from a 3 by 3 table, the row from the bones per vertex
 * and the column from the streams present. Skinning only reads the request; its bone matrices stay
 * allocated until Release.
 */
#include "Runtime/GfxDevice/SkinningRequest.h"
#include <algorithm>
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Simd/KernelMath.h"

// Drops the boneMatrices pointer without freeing it, so a request that owns matrices needs Release
// first.
void SkinningRequest::Clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

Matrix4x4f* SkinningRequest::AllocateBoneMatrices(int count)
{
    // Release reads boneMatrices, and the struct has no initial values, so a new request must go
    // through Clear before this call.
    Release();
    // A count of 0 still requests one matrix, while boneCount 0 makes SkinMesh copy the stream. No
    // constructor runs on the memory: the caller fills the matrices before skinning.
    boneMatrices = static_cast<Matrix4x4f*>(
        RAROD_MALLOC_ALIGNED(kMemSkinning, sizeof(Matrix4x4f) * size_t(std::max(count, 1)), 64));
    boneCount = count;
    return boneMatrices;
}

void SkinningRequest::Release()
{
    if (boneMatrices != nullptr)
        RAROD_FREE(kMemSkinning, boneMatrices);
    // Null makes a second Release do nothing. boneCount keeps its value, so matrices must be
    // allocated again before the request is skinned.
    boneMatrices = nullptr;
}

namespace
{
// The order matters: the values are the column indices of the kernel tables, and SkinScalar
// compares with >= so that the tangent case includes normals.
enum SkinStreams
{
    kPositions,
    kPositionsNormals,
    kPositionsNormalsTangents
};

void ReadFloats(const uint8_t* p, float* out, int n)
{
    std::memcpy(out, p, size_t(n) * sizeof(float));
}

// The blended matrix of one vertex, element by element over all sixteen.
template <int kBones> void BlendMatrix(const SkinningRequest& r, int vertex, float out[16])
{
    const float* bones = r.boneMatrices->GetPtr();
    if constexpr (kBones == 1)
    {
        const int32_t index = static_cast<const BoneInfluence1*>(r.influences)[vertex].boneIndex;
        std::memcpy(out, bones + 16 * index, 16 * sizeof(float));
    }
    else
    {
        typedef std::conditional_t<kBones == 2, BoneInfluence2, BoneInfluence4> Influence;
        const Influence& inf = static_cast<const Influence*>(r.influences)[vertex];
        const float* m0 = bones + 16 * inf.boneIndex[0];
        for (int e = 0; e < 16; ++e)
            out[e] = m0[e] * inf.weight[0];
        // Weights are used as given, not normalised. With weights 0.75 and 0.25, elements 4 and 8
        // blend to 3 + 2 = 5.
        for (int k = 1; k < kBones; ++k)
        {
            const float* m = bones + 16 * inf.boneIndex[k];
            for (int e = 0; e < 16; ++e)
                out[e] = out[e] + m[e] * inf.weight[k];
        }
    }
}

// The vector kernels' order of sums, so both paths agree on packed layouts.
void TransformPoint(const float m[16], const float v[3], float out[3])
{
    // Elements 12 to 14 are the translation, added first; float sums depend on their order, so
    // regrouping them can change the last bits. There is no divide by w.
    for (int i = 0; i < 3; ++i)
    {
        float s = m[12 + i] + m[i] * v[0];
        s = s + m[4 + i] * v[1];
        out[i] = s + m[8 + i] * v[2];
    }
}

// Leaves the translation out and does not renormalise: a bone that scales by 2 doubles the length
// of a normal.
void TransformDirection(const float m[16], const float v[3], float out[3])
{
    for (int i = 0; i < 3; ++i)
    {
        float s = m[i] * v[0];
        s = s + m[4 + i] * v[1];
        out[i] = s + m[8 + i] * v[2];
    }
}

template <int kBones, int kStreams> void SkinScalar(const SkinningRequest& r)
{
    const uint8_t* src = static_cast<const uint8_t*>(r.source);
    uint8_t* dst = static_cast<uint8_t*>(r.destination);
    const int passWords = r.passThroughSize / 4;
    for (int v = 0; v < r.vertexCount; ++v)
    {
        float m[16];
        BlendMatrix<kBones>(r, v, m);
        float in[4], out[3];
        ReadFloats(src, in, 3);
        TransformPoint(m, in, out);
        std::memcpy(dst, out, sizeof(out));
        if constexpr (kStreams >= kPositionsNormals)
        {
            ReadFloats(src + r.normalOffset, in, 3);
            TransformDirection(m, in, out);
            std::memcpy(dst + r.normalOffset, out, sizeof(out));
        }
        if constexpr (kStreams == kPositionsNormalsTangents)
        {
            ReadFloats(src + r.tangentOffset, in, 4);
            TransformDirection(m, in, out);
            std::memcpy(dst + r.tangentOffset, out, sizeof(out));
            // The tangent's w is a handedness, not a direction, so it is copied past the three
            // transformed floats (12 bytes) unchanged.
            std::memcpy(dst + r.tangentOffset + 12, &in[3], sizeof(float));
        }
        for (int w = 0; w < passWords; ++w)
            std::memcpy(dst + r.passThroughOffset + 4 * w, src + r.passThroughOffset + 4 * w, 4);
        src += r.sourceStride;
        dst += r.destinationStride;
    }
}

bool PackedLayout(const SkinningRequest& r, int& streams)
{
    // Set even when the result is false. Tangents win over normals here, so the caller must rule
    // out tangents without normals first.
    streams = r.hasTangents ? kPositionsNormalsTangents : r.hasNormals ? kPositionsNormals : kPositions;
    // Three floats make 12 bytes, a normal adds 12, and a four-float tangent adds 16, which gives
    // 40.
    const int stride = streams == kPositions ? 12 : streams == kPositionsNormals ? 24 : 40;
    return r.sourceStride == stride && r.destinationStride == stride && r.passThroughSize == 0 &&
           (!r.hasNormals || r.normalOffset == 12) && (!r.hasTangents || r.tangentOffset == 24);
}
} // namespace

void SkinScalar1BonePositions(const SkinningRequest& r) { SkinScalar<1, kPositions>(r); }
void SkinScalar1BonePositionsNormals(const SkinningRequest& r) { SkinScalar<1, kPositionsNormals>(r); }
void SkinScalar1BonePositionsNormalsTangents(const SkinningRequest& r) { SkinScalar<1, kPositionsNormalsTangents>(r); }
void SkinScalar2BonesPositions(const SkinningRequest& r) { SkinScalar<2, kPositions>(r); }
void SkinScalar2BonesPositionsNormals(const SkinningRequest& r) { SkinScalar<2, kPositionsNormals>(r); }
void SkinScalar2BonesPositionsNormalsTangents(const SkinningRequest& r) { SkinScalar<2, kPositionsNormalsTangents>(r); }
void SkinScalar4BonesPositions(const SkinningRequest& r) { SkinScalar<4, kPositions>(r); }
void SkinScalar4BonesPositionsNormals(const SkinningRequest& r) { SkinScalar<4, kPositionsNormals>(r); }
void SkinScalar4BonesPositionsNormalsTangents(const SkinningRequest& r) { SkinScalar<4, kPositionsNormalsTangents>(r); }

bool SkinMeshVector(const SkinningRequest& r)
{
    if (r.hasTangents && !r.hasNormals)
        return false;
    // The vector kernels write the packed layout whatever the request says:
    // other layouts go to the scalar kernels.
    int streams = kPositions;
    if (!PackedLayout(r, streams))
        return false;
    static const SkinningKernel kKernels[3][3] = {
        {NeonSkin1BonePositions, NeonSkin1BonePositionsNormals, NeonSkin1BonePositionsNormalsTangents},
        {NeonSkin2BonesPositions, NeonSkin2BonesPositionsNormals, NeonSkin2BonesPositionsNormalsTangents},
        {NeonSkin4BonesPositions, NeonSkin4BonesPositionsNormals, NeonSkin4BonesPositionsNormalsTangents}};
    const int row = r.bonesPerVertex == 1 ? 0 : r.bonesPerVertex == 2 ? 1 : r.bonesPerVertex == 4 ? 2 : -1;
    // True means nothing is left to do: for an unsupported bone count or no vertices the scalar
    // path would write nothing either.
    if (row < 0 || r.vertexCount <= 0)
        return true;
    const uint8_t* bones = reinterpret_cast<const uint8_t*>(r.boneMatrices);
    // Stops at 4096 bytes, the first 64 matrices of 64 bytes.
    for (int b = 0; b < std::min(64 * r.boneCount, 4096); b += 32)
        KernelMath::Prefetch(bones + b);
    const uint8_t* src = static_cast<const uint8_t*>(r.source);
    // Starts at the second vertex and stays within the stream: 4 vertices of 40 bytes leave 120
    // bytes, fetched at 0, 32, 64 and 96 past vertex 1.
    for (int b = 0; b < std::min(r.sourceStride * (r.vertexCount - 1), 512); b += 32)
        KernelMath::Prefetch(src + r.sourceStride + b);
    kKernels[row][streams](r.boneMatrices, src, src + size_t(r.sourceStride) * size_t(r.vertexCount), r.influences,
                           r.destination);
    return true;
}

void SkinMeshScalar(const SkinningRequest& r)
{
    typedef void (*Kernel)(const SkinningRequest&);
    static const Kernel kKernels[3][3] = {
        {SkinScalar1BonePositions, SkinScalar1BonePositionsNormals, SkinScalar1BonePositionsNormalsTangents},
        {SkinScalar2BonesPositions, SkinScalar2BonesPositionsNormals, SkinScalar2BonesPositionsNormalsTangents},
        {SkinScalar4BonesPositions, SkinScalar4BonesPositionsNormals, SkinScalar4BonesPositionsNormalsTangents}};
    const int row = r.bonesPerVertex == 1 ? 0 : r.bonesPerVertex == 2 ? 1 : r.bonesPerVertex == 4 ? 2 : -1;
    if (row < 0)
        return;
    // Tangents without normals: positions only, the tangents stay as they were.
    const int streams = !r.hasNormals ? kPositions : r.hasTangents ? kPositionsNormalsTangents : kPositionsNormals;
    kKernels[row][streams](r);
}

void SkinMesh(const SkinningRequest& r)
{
    if (r.boneCount == 0)
    {
        // The copy uses the source stride for both sides, so the destination must have the same
        // layout. The test keeps a negative count from turning into a huge size_t.
        if (r.vertexCount > 0)
            std::memcpy(r.destination, r.source, size_t(r.sourceStride) * size_t(r.vertexCount));
        return;
    }
    if (!SkinMeshVector(r))
        SkinMeshScalar(r);
}

int SkinMeshJob(void* request)
{
    SkinMesh(*static_cast<const SkinningRequest*>(request));
    return 0;
}
