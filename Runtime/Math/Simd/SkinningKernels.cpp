/*
 * Skins packed vertex streams: for each vertex it reads one influence record, builds a single
 * matrix from the bones named there, and applies it to the position and, where present, the normal
 * and tangent. Bone count and channel set are template parameters, so each combination compiles to
 * a loop without those branches. The vector and scalar loops share the record layout and the
 * blending code and differ only in matrix type and arithmetic helpers. Macros at the end give each
 * combination a plain function name. Source, influence and destination pointers advance in step,
 * one record per vertex.
 */
#include "Runtime/Math/Simd/SkinningKernels.h"
#include "Runtime/Math/Simd/KernelMath.h"

using namespace KernelMath;

namespace
{
// The order matters: each value includes the channels of the ones before it, and the loops test
// for normals with >=.
enum SkinChannels
{
    kSkinPositions = 0,
    kSkinPositionsNormals = 1,
    kSkinPositionsNormalsTangents = 2
};

constexpr int StrideOf(int channels)
{
    // Bytes per vertex: position 12, plus normal 12, plus tangent 16 for its four floats.
    return channels == kSkinPositions ? 12 : channels == kSkinPositionsNormals ? 24 : 40;
}

constexpr int InfluenceSizeOf(int bones)
{
    return bones == 1 ? int(sizeof(BoneInfluence1)) : bones == 2 ? int(sizeof(BoneInfluence2))
                                                                 : int(sizeof(BoneInfluence4));
}

// Bone matrix of influence k of the record at inf.
inline const float* BoneOf(const float* bones, const uint8_t* inf, int bonesPerVertex, int k)
{
    // Weights come before indices in the two and four bone records, so indices start at byte 8 or
    // 16; the one bone record is just an index. For four bones, influence 3 has its index at 16 +
    // 12 = 28. The index then counts matrices of sixteen floats and must lie within the bone
    // array.
    int indexOffset = bonesPerVertex == 1 ? 0 : bonesPerVertex * int(sizeof(float));
    return bones + 16 * LoadInt(inf + indexOffset + 4 * k);
}

inline float WeightOf(const uint8_t* inf, int k)
{
    return LoadFloat(inf + 4 * k);
}

// Sums weight times matrix over the influences, in record order. The load argument chooses the
// register or the plain float matrix, and the matching Scaled and AddScaled overloads follow from
// its type.
template<int kBones, class MatT, class LoadFn>
inline MatT BlendBones(const float* bones, const uint8_t* inf, LoadFn load)
{
    // A one bone record has no weight field, so the matrix is used unscaled; WeightOf would read
    // the index bytes as a float here.
    if constexpr (kBones == 1)
        return load(BoneOf(bones, inf, 1, 0));
    else
    {
        MatT m = Scaled(load(BoneOf(bones, inf, kBones, 0)), WeightOf(inf, 0));
        // Influences with weight 0 are not skipped: their matrix is still loaded, so their index
        // must be valid too.
        for (int k = 1; k < kBones; ++k)
            m = AddScaled(m, load(BoneOf(bones, inf, kBones, k)), WeightOf(inf, k));
        return m;
    }
}

template<int kBones, int kChannels>
void SkinVector(const Matrix4x4f* boneMatrices, const void* srcBegin, const void* srcEnd, const void* influences,
                void* dst)
{
    const int kStride = StrideOf(kChannels);
    const int kInfluenceSize = InfluenceSizeOf(kBones);
    const float* bones = KernelFloats(boneMatrices);
    const uint8_t* src = static_cast<const uint8_t*>(srcBegin);
    const uint8_t* end = static_cast<const uint8_t*>(srcEnd);
    const uint8_t* inf = static_cast<const uint8_t*>(influences);
    uint8_t* out = static_cast<uint8_t*>(dst);

    // An empty range does nothing. The range should hold whole records, since a started vertex is
    // processed in full.
    while (src < end)
    {
        // Only a cache hint, which does not fault when the address lies past the end of the
        // stream.
        Prefetch(src + 256);
        if constexpr (kBones == 1)
        {
            // Finding the next bone really reads the next influence record, unlike a prefetch, so
            // the last vertex must skip this: there is no record after it.
            if (src + kStride < end)
                Prefetch(BoneOf(bones, inf + kInfluenceSize, 1, 0));
        }
        // Four bone records are 32 bytes, so this looks 8 vertices ahead.
        if constexpr (kBones == 4)
            Prefetch(inf + 256);

        Mat m = BlendBones<kBones, Mat>(bones, inf, LoadMat);
        // Positions take the translation column; normals and tangents below use only the upper
        // 3x3. The fourth lane is dropped by the 12-byte store.
        Store3(out, TransformPoint(m, src));
        if constexpr (kChannels >= kSkinPositionsNormals)
            Store3(out + 12, TransformDirection(m, src + 12));
        if constexpr (kChannels == kSkinPositionsNormalsTangents)
        {
            Store3(out + 24, TransformDirection(m, src + 24));
            memcpy(out + 36, src + 36, 4); // handedness passes unchanged
        }
        src += kStride;
        inf += kInfluenceSize;
        out += kStride;
    }
}

// Same walk as SkinVector without prefetching. Any change to the arithmetic or layout of one has
// to be made in the other to keep their results identical.
template<int kBones, int kChannels>
void SkinScalar(const Matrix4x4f* boneMatrices, const void* srcBegin, const void* srcEnd, const void* influences,
                void* dst)
{
    const int kStride = StrideOf(kChannels);
    const int kInfluenceSize = InfluenceSizeOf(kBones);
    const float* bones = KernelFloats(boneMatrices);
    const uint8_t* src = static_cast<const uint8_t*>(srcBegin);
    const uint8_t* end = static_cast<const uint8_t*>(srcEnd);
    const uint8_t* inf = static_cast<const uint8_t*>(influences);
    uint8_t* out = static_cast<uint8_t*>(dst);

    while (src < end)
    {
        ScalarMat m = BlendBones<kBones, ScalarMat>(bones, inf, LoadScalarMat);
        // Scratch for one attribute at a time; each result is stored before the next transform
        // overwrites it.
        float v[3];
        TransformPoint(m, src, v);
        StoreFloats(out, v, 3);
        if constexpr (kChannels >= kSkinPositionsNormals)
        {
            TransformDirection(m, src + 12, v);
            StoreFloats(out + 12, v, 3);
        }
        if constexpr (kChannels == kSkinPositionsNormalsTangents)
        {
            TransformDirection(m, src + 24, v);
            StoreFloats(out + 24, v, 3);
            memcpy(out + 36, src + 36, 4);
        }
        src += kStride;
        inf += kInfluenceSize;
        out += kStride;
    }
}
} // namespace

// Defines an ordinary function that forwards to one template instance, with the signature of
// SkinningKernel so that its address can be held in such a pointer.
#define RAROD_DEFINE_SKIN_KERNEL(name, impl, bones, channels)                                                    \
    void name(const Matrix4x4f* b, const void* srcBegin, const void* srcEnd, const void* influences, void* dst)    \
    {                                                                                                             \
        impl<bones, channels>(b, srcBegin, srcEnd, influences, dst);                                              \
    }

RAROD_DEFINE_SKIN_KERNEL(NeonSkin1BonePositions, SkinVector, 1, kSkinPositions)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin1BonePositionsNormals, SkinVector, 1, kSkinPositionsNormals)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin1BonePositionsNormalsTangents, SkinVector, 1, kSkinPositionsNormalsTangents)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin2BonesPositions, SkinVector, 2, kSkinPositions)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin2BonesPositionsNormals, SkinVector, 2, kSkinPositionsNormals)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin2BonesPositionsNormalsTangents, SkinVector, 2, kSkinPositionsNormalsTangents)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin4BonesPositions, SkinVector, 4, kSkinPositions)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin4BonesPositionsNormals, SkinVector, 4, kSkinPositionsNormals)
RAROD_DEFINE_SKIN_KERNEL(NeonSkin4BonesPositionsNormalsTangents, SkinVector, 4, kSkinPositionsNormalsTangents)

RAROD_DEFINE_SKIN_KERNEL(ScalarSkin1BonePositions, SkinScalar, 1, kSkinPositions)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin1BonePositionsNormals, SkinScalar, 1, kSkinPositionsNormals)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin1BonePositionsNormalsTangents, SkinScalar, 1, kSkinPositionsNormalsTangents)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin2BonesPositions, SkinScalar, 2, kSkinPositions)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin2BonesPositionsNormals, SkinScalar, 2, kSkinPositionsNormals)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin2BonesPositionsNormalsTangents, SkinScalar, 2, kSkinPositionsNormalsTangents)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin4BonesPositions, SkinScalar, 4, kSkinPositions)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin4BonesPositionsNormals, SkinScalar, 4, kSkinPositionsNormals)
RAROD_DEFINE_SKIN_KERNEL(ScalarSkin4BonesPositionsNormalsTangents, SkinScalar, 4, kSkinPositionsNormalsTangents)
