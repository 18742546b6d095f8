#pragma once
// CPU skinning kernels: each vertex is transformed by one, two or four
// weighted bone matrices. The Neon* names are the vector (SSE2 here) forms the
// skinning code calls; the Scalar* forms are the reference they match bit for
// bit.
//
// All take (bone matrices, source begin, source end, influences, destination)
// and run from source begin up to source end (exclusive), one influence record
// per vertex. Records are packed: position (12 bytes), position + normal (24),
// position + normal + tangent xyzw (40); the destination uses the same record.
// Weights are used as given (not renormalised); normals and tangents are not
// renormalised either, and the tangent's w passes through unchanged.
#include "Runtime/Math/Simd/KernelTypes.h"

// Influence records, one per vertex.
struct BoneInfluence1
{
    int32_t boneIndex;
};
struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
// The mesh's bone-weight record.
struct BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};

typedef void (*SkinningKernel)(const Matrix4x4f* bones, const void* srcBegin, const void* srcEnd,
                               const void* influences, void* dst);

#define RAROD_DECLARE_SKIN_KERNEL(name)                                                                          \
    void name(const Matrix4x4f* bones, const void* srcBegin, const void* srcEnd, const void* influences, void* dst);

RAROD_DECLARE_SKIN_KERNEL(NeonSkin1BonePositions)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin1BonePositionsNormals)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin1BonePositionsNormalsTangents)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin2BonesPositions)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin2BonesPositionsNormals)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin2BonesPositionsNormalsTangents)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin4BonesPositions)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin4BonesPositionsNormals)
RAROD_DECLARE_SKIN_KERNEL(NeonSkin4BonesPositionsNormalsTangents)

RAROD_DECLARE_SKIN_KERNEL(ScalarSkin1BonePositions)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin1BonePositionsNormals)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin1BonePositionsNormalsTangents)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin2BonesPositions)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin2BonesPositionsNormals)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin2BonesPositionsNormalsTangents)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin4BonesPositions)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin4BonesPositionsNormals)
RAROD_DECLARE_SKIN_KERNEL(ScalarSkin4BonesPositionsNormalsTangents)

#undef RAROD_DECLARE_SKIN_KERNEL
