#pragma once
// One CPU skinning job, in the least form the device's skinning pass needs
// until the skinned-mesh code lands: interleaved source vertices (position,
// then normal, then tangent, as present), one bone-influence record per
// vertex and the bone matrices; the device points the destination at the
// mapped vertex stream.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/SkinningKernels.h"

// Influence records per vertex by bones-per-vertex (BoneInfluence1, 2, 4):
// the skinning kernels' records.
struct SkinningRequest
{
    const uint8_t* source = nullptr;
    uint32_t sourceStride = 0;
    void* destination = nullptr;
    uint32_t destinationStride = 0;
    const void* influences = nullptr;
    Matrix4x4f* boneMatrices = nullptr; // owned; freed by Release (label Skinning)
    int32_t boneCount = 0;
    int32_t vertexCount = 0;
    int32_t bonesPerVertex = 1;
    bool skinNormals = false;
    bool skinTangents = false;

    // Bone matrices owned by the request.
    Matrix4x4f* AllocateBones(int count);
    static void Release(SkinningRequest& request);
};

// Skins the request's vertices into its destination; false (nothing
// written) for a malformed request.
bool SkinVertices(const SkinningRequest& request);
